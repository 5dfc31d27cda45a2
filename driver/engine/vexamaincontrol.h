#pragma once

// The camera tracking engine: one object that holds everything the driver knows about its one or
// two cameras and runs every camera workflow. Its work is split into parts it owns (the camera link
// with its records and models, the picture assembly, one reader per camera); this class keeps the
// operations, signals and state the controller uses, and the start protocol every workflow follows.
//
// Ownership: the platform services (bus, event poster, notification center) belong to the caller and
// outlive the engine. The engine owns the pointer output (MouseInteration), which observes the
// whiteboard's status notification from construction to destruction, and the tracking of both
// cameras (TrackingPipeline), which drives it. The controller becomes the engine's Qt parent after
// construction; the engine reaches the controller's set-up through that parent (EngineHost) once per
// operation and never keeps the pointer.
//
// Threading: construction, destruction, the start operations, StopDevice and the slots run on the
// GUI thread. Each camera's reader runs on a thread of Qt's global pool; the workflow handlers run
// there and reach windows and the controller only through queued signals or calls. The engine mode,
// running flags and ready flag are atomic. Picture-assembly, ROI and tracking state is touched by
// the running readers only; the GUI thread resets it after StopDevice has joined them. Mouse events
// and pen notifications are posted from the readers; the drawing-mode switch arrives on the GUI
// thread.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <opencv2/core.hpp>

#include "driver/engine/calibration/analysis.h"
#include "driver/engine/calibration/autocalibrationrun.h"
#include "driver/engine/calibration/manualcalibration.h"
#include "driver/engine/calibration/screendetectionrun.h"
#include "driver/engine/engineservices.h"
#include "driver/engine/link/camerarecord.h"
#include "driver/engine/link/commandframes.h"
#include "driver/engine/link/monitorarea.h"
#include "driver/engine/pictureassembly.h"
#include "driver/engine/pointer/mouseinteration.h"
#include "driver/engine/setup/driversetup.h"
#include "driver/engine/tracking/spotassociation.h"
#include "platform/ftdi/ftdibus.h"
#include "platform/usbwatch/watcher.h"

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

class AlignmentDlg;
class CalibDlg;
class CameraLink;
class CameraSetupStore;
class EngineHost;

class vexamaincontrol : public QObject {
    Q_OBJECT

public:
    // What the readers do. 1, 3, 5 and 7 read pictures, 2 and 4 single bytes.
    enum EngineMode : int {
        ModeIdle = 0,
        ModeDisplay = 1,
        ModeManualCalibration = 2,
        ModeAutoCalibration = 3,
        ModeTracking = 4,
        ModeAnalysis = 5,
        ModePreManualCalibration = 7,
    };

    static constexpr int kReaderCount = 2;  // running flags and readers exist for cameras 0 and 1
    // StopDevice's pause per running reader, counted from clearing its flag (the join comes first).
    static constexpr int kStopPauseMs = 100;
    // How long StopDevice waits for one reader to return before it logs and goes on.
    static constexpr int kJoinTimeoutMs = 2000;
    // StartTracking starts camera 1's reader this long after camera 0's.
    static constexpr int kSecondReaderDelayMs = 100;

    // The services are owned by the caller and outlive the engine. GUI thread: the pointer output
    // registers its status observer there.
    explicit vexamaincontrol(const EngineServices& services, QObject* parent = nullptr);
    ~vexamaincontrol() override;

    // Workflows (GUI thread).
    void StartTracking();
    // Live view of camera devNum: a new alignment window on the camera's screen area, then the
    // picture workflow in mode 1. StopDisplay ends it and goes on to the next camera.
    void StartDisplay(int devNum);
    // Background analysis of camera devNum under a white calibration window; the run completes on
    // the reader, uploads nothing itself and signals reWritePixelThreshold and the next step.
    void StartAnalysis(int devNum);
    // Manual calibration of camera devNum: the window shows the targets, the reader takes them.
    void StartMCalibration(int devNum);
    // Automatic calibration of camera devNum, and the screen detection that comes before a manual
    // calibration with lens TU. Each run ends on its reader with exactly one outcome, whose signals
    // the GUI thread emits: on success the next step's signals, otherwise workingDone(devNum) with
    // the attempt counter one higher; the camera ROI, points and model change only on success. A run
    // stopped before its outcome is emitted (Escape, another start, hot-plug) has none.
    void StartACalibration(int devNum);
    void StartPreMCalibration(int devNum);

    // Reference points (GUI thread, readers stopped; MakePoint also on the automatic
    // calibration's reader at its end). resetCoordinate rebuilds camera 0's screen points from its
    // screen area; MakePoint loads camera devNum's stored points into its model and fits it,
    // emitting workingDone(devNum) when a sixteen-point fit fails.
    void resetCoordinate();
    void MakePoint(int devNum);
    // Whether camera devNum holds a calibration the driver can track with: a calibration action, the
    // point count of the model the set-up selects (9 for the nine-point model, else 16) and points
    // whose fit succeeds. Loads and fits the model as MakePoint does, but reports nothing: a set-up
    // without such a calibration is no stored set-up. GUI thread, readers stopped.
    bool fitStoredCalibration(int devNum);

    // The live view's picture conversion: an 8-bit three-channel image as an RGB888 QImage that owns
    // its pixels; any other image gives a warning and a null QImage. Any thread.
    static QImage IplImage2QImage(const cv::Mat& image);

    // Camera discovery and opening (GUI thread).
    quint32 deviceCount();
    void InitDeviceCheck();
    bool ReadyCameraDevicesInfo(unsigned short count);
    void GetSerialNumber(int index);
    void SuspendDeviceCheck();
    void changeDevice();

    // Command frames. CameraDeviceCmd may also be called from a reader thread.
    bool CameraDeviceCmd(int devNum, _eDeviceCommand command);
    static void BinaryFromInt(unsigned short& high, unsigned short& low, int value);
    // Stops the readers and the streams: clears each running flag that is set, returns only once
    // that reader has returned (bounded by kJoinTimeoutMs, logged when it is not), keeps a pause of
    // kStopPauseMs per running reader, and sends the stop command to each camera while ready. Once
    // no reader runs, the pointer output releases what it holds pressed.
    void StopDevice();
    void WritePixelThreshold(int devNum);

    // EEPROM user area of camera 0 and firmware versions (GUI thread).
    void FirmwareSave_Config();
    void FirmwareSave_Param();
    void FirmwareLoad();
    void FirmwareVersionCheck();

    // Screen areas per camera (GUI thread).
    void GetMonitorInf();

    // USB hot-plug (GUI thread). The watcher belongs to the caller; the engine follows it from
    // setRegistry() on and forgets it when it goes. setRegistry() starts it once (before the cameras
    // are opened) and reports a watcher that cannot start; without a watcher there is no hot-plug
    // reaction. deviceEvent(1) reacts to a camera bridge that arrived, deviceEvent(2) to one that
    // went; any other value does nothing. An event that comes while one is being handled (from an
    // event loop run inside it) is handled right after it.
    void setUsbWatcher(usbwatch::Watcher* watcher);
    void setRegistry();
    void deviceEvent(int event);

    // Reader loops of camera 0 and camera 1 (reader threads).
    void ThreadFunction1();
    void ThreadFunction2();

    // State the controller reads and sets.
    unsigned short cameraCount() const;
    bool isReady() const;
    CameraRecord& cameraRecord(int camera);
    int engineMode() const { return m_mode.load(); }
    int screenCount() const { return m_screenCount; }
    const std::vector<MonitorArea>& monitorAreas() const { return m_monitorAreas; }
    CameraRoi& cameraRoi(int camera) { return m_roi[camera == 1 ? 1 : 0]; }

    // Tracking's ROI images (8-bit, one channel, the size of each camera's ROI; 255 lit, 0 dark).
    // Made by StartTracking; drawn into by that camera's reader.
    const cv::Mat& roiImage(int camera) const { return m_tracking.roiImage(camera); }
    // The pointer output and the tracking that drives it. Their per-camera state is for when the
    // readers are stopped (or for the reader's own thread).
    MouseInteration& pointerOutput() { return m_pointer; }
    const TrackingPipeline& tracking() const { return m_tracking; }

    // The engine's distance rule, the spot association's: Euclidean distance in pixels, truncated.
    static int Square(int v) { return SpotAssociation::Square(v); }
    static int CalcDistance(QPoint p, int x, int y) { return SpotAssociation::CalcDistance(p, x, y); }
    // Reads a reader has flushed since the last start; camera 0's is also the picture count.
    int flushCount(int camera) const { return m_flushCount[camera == 1 ? 1 : 0].load(); }
    int pictureCount() const { return m_flushCount[0].load(); }
    // Per-cell thresholds, 160 x 120 CV_8UC1 (255 excludes a cell).
    cv::Mat& thresholdMap() { return m_thresholdMap; }
    // Readers between their start and their return (0 once StopDevice has joined them all).
    int activeReaders() const;
    CameraLink& link() { return *m_link; }
    // The window of the live view being shown; null between views (GUI thread).
    AlignmentDlg* alignmentWindow() const { return m_alignmentWindow; }
    // The calibration window of the running workflow; null when none (GUI thread).
    CalibDlg* calibrationWindow() const { return m_calibWindow; }
    // Each camera's background analysis (its reference pixel and corner brightness persist), and
    // the manual calibration's run; for when the readers are stopped.
    const analysis::BackgroundAnalysis& backgroundAnalysis(int camera) const { return m_analysis[camera == 1 ? 1 : 0]; }
    const manualcal::TargetRun& manualRun() const { return m_manualRun; }

    std::atomic<int> threshold{0};
    std::atomic<int> manualthreshold{0};
    std::atomic<int> workflowStage{-1};
    std::atomic<int> stagePictureCount{0};
    std::atomic<int> attemptCounter{0};
    std::atomic<int> targetCount{0};

public slots:
    void StopDisplay(int devNum);
    void StopCalibration(int devNum);
    void setSensorParameters(int devNum, int thresstatus, int contrast, int contrast2, int gain, int threshold,
                             int manualthreshold);
    void setParameterSend(QString addr, QString value);

signals:
    void newFrame(QImage qimage);
    void reSaveINI();
    void reStartTracking();
    void reStartAnalysis(int devNum);
    void reStartMCalibration(int devNum);
    void reStartPreMCalibration(int devNum);
    void reStartACalibration(int devNum);
    void workingDone(int devNum);
    void reWritePixelThreshold(int devNum);
    void refreshPoint();

private:
    class ReaderChannel;

    // Tracking's ROI over the whole camera picture (camera pixels).
    static constexpr int kTrackingRoiWidth = 640;
    static constexpr int kTrackingRoiHeight = 480;

    // One camera's reader: its running flag, the future of its task and what StopDevice joins on.
    struct ReaderSlot {
        std::atomic<bool> running{false};
        std::atomic<unsigned> generation{0};  // bumped by every start of this camera's reader
        QFuture<void> future;
        mutable std::mutex mutex;
        std::condition_variable finished;
        int active = 0;                 // tasks started and not yet returned; guarded by mutex
        ftdi::Handle handle = nullptr;  // the camera's bridge, taken when the reader starts
    };

    EngineHost* host() const;
    DriverSetup& setup();
    FrameValues frameValues();

    // Start protocol, shared by every start operation:
    //   beginStart: engine mode 0, StopDevice (which joins the old readers), and only then, for
    //   picture workflows, the picture assembly and picture count back to zero;
    //   startReader: one camera's reader onto Qt's global pool.
    // startWorkflow runs the whole protocol for a one-camera workflow: beginStart, a pause for
    // workflows that want one before their first command, the workflow's mode, the running flag,
    // the command sequence, the reader.
    void beginStart(bool pictureWorkflow);
    void startReader(int camera);
    void startWorkflow(EngineMode mode, bool pictureWorkflow, int camera, CommandSequence sequence,
                       unsigned pauseBeforeSequenceMs = 0);
    void sendSequence(int camera, CommandSequence sequence);

    // Clears one reader's flag and waits (bounded) until it has returned. False on time-out.
    bool stopReader(int camera);
    void stopAndJoinAllReaders();
    // With every reader returned: the pointer output lets go of its presses (a reader still running
    // drives it, and then the release waits for the join that frees it).
    void releasePointerOutput();
    void runReader(int camera);

    // Handlers the readers call, by engine mode (reader threads). The picture handlers begin with
    // the picture assembly; what each workflow does with a usable picture plugs in there.
    void DisplayCallback(const unsigned char* data, unsigned long length);
    void AutoCalibrationCallback(int devNum, const unsigned char* data, unsigned long length);
    void AnalysisCallback(int devNum, const unsigned char* data, unsigned long length);
    void NewCalibrationCallback(int devNum, const unsigned char* data, unsigned long length);
    void CalibrationCallback(int devNum, unsigned char byte);
    void MultiCallback1(unsigned char byte);
    void MultiCallback2(unsigned char byte);

    // Tracking state that StartTracking resets: the two packet parsers' buffers and the laser
    // no-spot counters. They belong to the packet parser and the spot association.
    // configureTracking gives both cameras' tracking the screen areas, ROIs (and so new ROI
    // images), models, set-up and camera reset. Readers stopped.
    void configureTracking(const DriverSetup& s);
    void clearTrackingPacketBuffers();
    void clearNoSpotCounters();
    // The calibration window of the running workflow, deleted when tracking starts.
    void deleteCalibrationWindow();
    // The same for a deletion that starts from the window's own signal: the window goes once its
    // handler has returned.
    void deleteCalibrationWindowLater();
    void adoptCalibrationWindow(CalibDlg* window);
    void hideCalibrationWindowQueued();
    QRect cameraArea(int devNum) const;
    void completeAnalysis(int devNum);
    void finishManualCalibration(int devNum);
    // The automatic calibration's and the screen detection's end, on the camera's reader.
    void runAutoDetection(int devNum);
    void failAutoCalibration(int devNum);
    void runScreenDetection(int devNum);
    // From a reader: the calibration window shows `mode` next, then repaints (both queued, in order).
    void switchCalibrationWindowQueued(int mode);
    // From a reader: the calibration window hidden and the run's outcome signals emitted, on the GUI
    // thread, unless StopDevice ran since the run started (Escape, another start, hot-plug), so that a
    // stopped run never reports nor touches the window a newer run uses.
    void emitOutcomeQueued(std::function<void()> emitOutcome);
    // Loads camera devNum's stored points into its model and fits it; false when a sixteen-point fit
    // failed. `fitted`, when given, is whether the model the set-up selects can map afterwards.
    bool fitReferencePoints(int devNum, bool* fitted = nullptr);
    void deleteAlignmentWindow();
    // Hot-plug: the reaction to one event, the reports that lead to it, the windows that close when
    // the camera count changes (released once the handlers running now have returned) and the stored
    // set-up of the cameras now counted.
    void handleDeviceEvent(int event);
    void bridgeArrived(const usbwatch::Device& device);
    void bridgeRemoved(const usbwatch::Device& device);
    void closeCameraWindows();
    void restoreAfterHotPlug();

    ftdi::Bus& m_bus;
    std::unique_ptr<CameraLink> m_link;
    std::unique_ptr<CameraSetupStore> m_store;
    DriverSetup m_noHostSetup;  // stands in while the engine has no controller parent

    std::atomic<int> m_mode{ModeIdle};
    std::array<ReaderSlot, kReaderCount> m_readers;
    QFutureWatcher<void> m_readerWatcher;  // follows the last reader started
    // Built after the watcher and gone before it; the readers that drive them are joined first.
    MouseInteration m_pointer;
    TrackingPipeline m_tracking{m_pointer};

    // Picture workflows: one runs at a time, with one reader, which owns these while it runs.
    PictureAssembler m_assembly;
    // Reads flushed at the start of tracking, per camera; camera 0's doubles as the picture count.
    std::array<std::atomic<int>, kReaderCount> m_flushCount{};

    int m_screenCount = 0;
    std::vector<MonitorArea> m_monitorAreas;
    CameraRoi m_roi[kReaderCount];
    cv::Mat m_thresholdMap;

    // The live view's window: created by StartDisplay, released by StopDisplay (deferred, after the
    // reader is joined) or deleteAlignmentWindow. GUI thread only; the reader never touches it.
    AlignmentDlg* m_alignmentWindow = nullptr;

    // The calibration window: created and deleted on the GUI thread, only once the readers that
    // could address it are stopped; readers reach it through queued calls on this object.
    CalibDlg* m_calibWindow = nullptr;
    // Background analysis per camera and the manual calibration's parser and targets: the reader of
    // the running workflow owns them; the GUI thread sets them up with the readers stopped.
    std::array<analysis::BackgroundAnalysis, kReaderCount> m_analysis;
    manualcal::SpotParser m_manualParser;
    manualcal::TargetRun m_manualRun;
    QElapsedTimer m_analysisTimer;
    // The automatic calibration's and the screen detection's runs: begun on the GUI thread with the
    // readers stopped, then owned by the calibrating camera's reader. The scratch folder is the
    // host's bundle folder, taken on the GUI thread when a run starts.
    AutoCalibrationRun m_autoRun;
    ScreenDetectionRun m_screenRun;
    QString m_scratchFolder;
    // Counts StopDevice calls (GUI thread); a run keeps the value it started under.
    std::atomic<unsigned> m_stopCount{0};
    unsigned m_runStartStopCount = 0;  // written before the run's reader starts

    // Hot-plug (GUI thread only).
    QPointer<usbwatch::Watcher> m_usbWatcher;
    bool m_inDeviceEvent = false;
    std::vector<int> m_pendingDeviceEvents;
};

// The engine as the hot-plug callbacks reach it.
void setPointer(void* engine);
// Reader task entry points: run camera 0's or camera 1's reader loop of the engine passed in.
void ThreadStart1(void* engine);
void ThreadStart2(void* engine);
