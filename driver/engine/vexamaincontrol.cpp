#include "driver/engine/vexamaincontrol.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "driver/engine/calibration/circledetection.h"
#include "driver/engine/calibration/referencepoints.h"
#include "driver/engine/camerareader.h"
#include "driver/engine/enginehost.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/link/monitorlayout.h"
#include "driver/engine/link/userarea.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/windows/alignmentdlg.h"
#include "driver/engine/windows/calibdlg.h"
#include "driver/engine/windows/liveview.h"

Q_LOGGING_CATEGORY(lcEngine, "vexa.engine")

namespace {
void* pThis = nullptr;
CameraRecord g_noRecord;  // what cameraRecord() hands out for a camera that has no record

// Every reader start passes this mutex on the GUI thread before the task is queued, and the
// reader passes it before it touches the engine. Qt's pool orders the two as well, but inside its
// own library; this makes the order explicit, also to ThreadSanitizer. A static, so that it is
// never freshly made memory itself.
std::mutex g_readerStart;

constexpr int kTrackingRoiWidth = 640;
constexpr int kTrackingRoiHeight = 480;
}  // namespace

void setPointer(void* engine) {
    pThis = engine;
}
void ThreadStart1(void* engine) {
    static_cast<vexamaincontrol*>(engine)->ThreadFunction1();
}
void ThreadStart2(void* engine) {
    static_cast<vexamaincontrol*>(engine)->ThreadFunction2();
}

// What one reader sees of the engine: its flags to poll and the handlers of its camera.
class vexamaincontrol::ReaderChannel : public ReaderControl, public ReaderSink {
public:
    ReaderChannel(vexamaincontrol& engine, int camera, unsigned generation)
        : m_engine(engine), m_camera(camera), m_generation(generation), m_slot(engine.m_readers[camera]) {}

    bool keepRunning() const override {
        return m_slot.running.load(std::memory_order_acquire) &&
               m_slot.generation.load(std::memory_order_acquire) == m_generation;
    }
    bool ready() const override { return m_engine.isReady(); }
    int mode() const override { return m_engine.m_mode.load(std::memory_order_acquire); }
    int flushCount() const override { return m_engine.m_flushCount[m_camera].load(std::memory_order_relaxed); }
    void countFlush() override { m_engine.m_flushCount[m_camera].fetch_add(1, std::memory_order_relaxed); }

    void pictureChunk(int mode, const std::uint8_t* data, std::size_t length) override {
        const auto n = static_cast<unsigned long>(length);
        switch (mode) {
            case ModeDisplay:
                m_engine.DisplayCallback(data, n);
                break;
            case ModeAutoCalibration:
                m_engine.AutoCalibrationCallback(m_camera, data, n);
                break;
            case ModeAnalysis:
                m_engine.AnalysisCallback(m_camera, data, n);
                break;
            case ModePreManualCalibration:
                m_engine.NewCalibrationCallback(m_camera, data, n);
                break;
            default:
                break;
        }
    }
    void calibrationByte(std::uint8_t byte) override { m_engine.CalibrationCallback(m_camera, byte); }
    void trackingByte(std::uint8_t byte) override {
        if (m_camera == 0) {
            m_engine.MultiCallback1(byte);
        } else {
            m_engine.MultiCallback2(byte);
        }
    }

private:
    vexamaincontrol& m_engine;
    const int m_camera;
    const unsigned m_generation;
    ReaderSlot& m_slot;
};

vexamaincontrol::vexamaincontrol(const EngineServices& services, QObject* parent)
    : QObject(parent),
      m_bus(services.bus),
      m_link(std::make_unique<CameraLink>(services.bus)),
      m_store(std::make_unique<CameraSetupStore>(*m_link)),
      m_pointer(services.pointer, services.notify),
      m_thresholdMap(kThresholdMapRows, kThresholdMapColumns, CV_8UC1, cv::Scalar(0)) {
    setPointer(this);
    for (auto& roi : m_roi)
        roi = CameraRoi{0, 0, kTrackingRoiWidth, kTrackingRoiHeight};
    // The completion time is counted from one completed analysis to the next, the first from here.
    m_analysisTimer.start();
}

vexamaincontrol::~vexamaincontrol() {
    qDebug() << "maincontrol destroy";
    // Nothing a reader uses may go before the reader has returned.
    stopAndJoinAllReaders();
    deleteAlignmentWindow();
    deleteCalibrationWindow();
    if (pThis == this)
        pThis = nullptr;
    // The members go next: the tracking, then the pointer output, whose destructor removes the
    // whiteboard-link observer, then the reader watcher, which does not wait for its future.
}

EngineHost* vexamaincontrol::host() const {
    return dynamic_cast<EngineHost*>(parent());
}

DriverSetup& vexamaincontrol::setup() {
    EngineHost* h = host();
    return h != nullptr ? h->driverSetup() : m_noHostSetup;
}

FrameValues vexamaincontrol::frameValues() {
    return FrameValues::fromSetup(setup());
}

// ---- readers ---------------------------------------------------------------------------------

int vexamaincontrol::activeReaders() const {
    int n = 0;
    for (auto& slot : m_readers) {
        std::lock_guard lock(slot.mutex);
        n += slot.active;
    }
    return n;
}

void vexamaincontrol::startReader(int camera) {
    if (camera < 0 || camera >= kReaderCount)
        return;
    ReaderSlot& slot = m_readers[camera];
    const CameraRecord* record = m_link->record(camera);
    {
        std::lock_guard lock(slot.mutex);
        slot.generation.fetch_add(1, std::memory_order_acq_rel);
        slot.handle = record != nullptr ? record->handle : nullptr;
        ++slot.active;
    }
    { std::lock_guard handOver(g_readerStart); }
    slot.future = QtConcurrent::run(camera == 0 ? &ThreadStart1 : &ThreadStart2, static_cast<void*>(this));
    m_readerWatcher.setFuture(slot.future);
}

void vexamaincontrol::ThreadFunction1() {
    runReader(0);
}
void vexamaincontrol::ThreadFunction2() {
    runReader(1);
}

void vexamaincontrol::runReader(int camera) {
    { std::lock_guard handOver(g_readerStart); }
    ReaderSlot& slot = m_readers[camera];
    unsigned generation = 0;
    ftdi::Handle handle = nullptr;
    {
        std::lock_guard lock(slot.mutex);
        generation = slot.generation.load(std::memory_order_acquire);
        handle = slot.handle;
    }
    {
        ReaderChannel channel(*this, camera, generation);
        CameraReader reader(m_bus, handle, channel, m_assembly, channel);
        reader.run();
    }
    std::lock_guard lock(slot.mutex);
    --slot.active;
    slot.finished.notify_all();
}

bool vexamaincontrol::stopReader(int camera) {
    ReaderSlot& slot = m_readers[camera];
    slot.running.store(false, std::memory_order_release);
    std::unique_lock lock(slot.mutex);
    const bool joined =
        slot.finished.wait_for(lock, std::chrono::milliseconds(kJoinTimeoutMs), [&slot] { return slot.active == 0; });
    if (!joined) {
        qCWarning(lcEngine) << "reader of camera" << camera << "has not returned within" << kJoinTimeoutMs << "ms";
    }
    return joined;
}

void vexamaincontrol::stopAndJoinAllReaders() {
    for (int i = 0; i < kReaderCount; ++i) {
        if (!stopReader(i)) {
            // A reader still inside a handler uses the engine: wait it out rather than free it.
            m_readers[i].future.waitForFinished();
            std::unique_lock lock(m_readers[i].mutex);
            m_readers[i].finished.wait(lock, [this, i] { return m_readers[i].active == 0; });
        }
    }
    releasePointerOutput();
}

void vexamaincontrol::releasePointerOutput() {
    if (activeReaders() == 0)
        m_pointer.releasePressed();
}

void vexamaincontrol::StopDevice() {
    m_stopCount.fetch_add(1);
    const int cameras = std::min<int>(cameraCount(), kReaderCount);
    for (int i = 0; i < kReaderCount; ++i) {
        ReaderSlot& slot = m_readers[i];
        if (i >= cameras) {
            // No camera i any more (a re-enumeration lowered the count): its reader still has to go.
            if (slot.running.load())
                stopReader(i);
            continue;
        }
        if (slot.running.load()) {
            const auto cleared = std::chrono::steady_clock::now();
            stopReader(i);
            const auto left = std::chrono::milliseconds(kStopPauseMs) - (std::chrono::steady_clock::now() - cleared);
            if (left > std::chrono::steady_clock::duration::zero())
                std::this_thread::sleep_for(left);
        }
        if (isReady())
            CameraDeviceCmd(i, eCmdStop);
    }
    releasePointerOutput();
}

// ---- start protocol ----------------------------------------------------------------------------

void vexamaincontrol::beginStart(bool pictureWorkflow) {
    m_mode.store(ModeIdle);
    StopDevice();
    // The old readers have returned: their state can be reset now.
    if (pictureWorkflow) {
        m_assembly.reset();
        m_flushCount[0].store(0);
    }
}

void vexamaincontrol::sendSequence(int camera, CommandSequence sequence) {
    m_link->sendSequence(camera, sequence, frameValues());
}

void vexamaincontrol::startWorkflow(EngineMode mode, bool pictureWorkflow, int camera, CommandSequence sequence,
                                    unsigned pauseBeforeSequenceMs) {
    if (camera < 0 || camera >= kReaderCount)
        return;
    beginStart(pictureWorkflow);
    m_runStartStopCount = m_stopCount.load();
    if (pauseBeforeSequenceMs > 0)
        QThread::msleep(pauseBeforeSequenceMs);
    m_mode.store(mode);
    m_readers[camera].running.store(true);
    sendSequence(camera, sequence);
    startReader(camera);
}

void vexamaincontrol::StartTracking() {
    deleteCalibrationWindow();

    CameraRoi roi[kReaderCount] = {m_roi[0], m_roi[1]};
    const DriverSetup& s = setup();
    if (s.LensSelect.load() == 0 && s.CalibAction.load() == 2) {
        // The nine-point model maps the whole picture.
        for (auto& r : roi)
            r = CameraRoi{0, 0, kTrackingRoiWidth, kTrackingRoiHeight};
    }
    for (const auto& r : roi)
        qDebug() << r.x << r.y << r.width << r.height;

    m_mode.store(ModeIdle);
    StopDevice();
    // The old readers have returned: the ROIs, their images and the tracking state they used are
    // reset only now, and starting the new readers publishes it to them.
    for (int i = 0; i < kReaderCount; ++i) {
        m_roi[i] = roi[i];
        m_flushCount[i].store(0);
    }
    configureTracking(s);
    clearTrackingPacketBuffers();
    clearNoSpotCounters();
    m_mode.store(ModeTracking);

    const int cameras = std::min<int>(cameraCount(), kReaderCount);
    const CommandSequence sequence =
        s.Pen_Touch_Mode.load() == 0 ? CommandSequence::TrackingPen : CommandSequence::TrackingLaser;
    for (int i = 0; i < cameras; ++i) {
        qDebug() << "----------  Start Tracking --------- ";
        m_readers[i].running.store(true);
        sendSequence(i, sequence);
    }

    if (cameraCount() == 1) {
        startReader(0);
    } else if (cameraCount() == 2) {
        startReader(0);
        QThread::msleep(kSecondReaderDelayMs);
        startReader(1);
    }
}

// ---- handlers (reader threads) --------------------------------------------------------------------

void vexamaincontrol::DisplayCallback(const unsigned char* data, unsigned long length) {
    if (!m_assembly.feed(data, length))
        return;
    // A whole, aligned picture. The QImage owns its pixels, so it crosses to the window's thread
    // while the assembly goes on with the next picture.
    emit newFrame(liveview::picture(m_assembly.picture(), setup().LensSelect.load()));
}

QImage vexamaincontrol::IplImage2QImage(const cv::Mat& image) {
    return liveview::IplImage2QImage(image);
}

void vexamaincontrol::AutoCalibrationCallback(int devNum, const unsigned char* data, unsigned long length) {
    if (!m_assembly.feed(data, length))
        return;
    if (devNum < 0 || devNum >= kReaderCount)
        return;
    // A whole, aligned picture. A stage ends on a completed picture, so the assembly's fill is
    // already 0 when the window changes screens.
    const AutoCalibrationRun::Step step = m_autoRun.addPicture(m_assembly.picture());
    stagePictureCount = m_autoRun.stagePictureCount();
    switch (step) {
        case AutoCalibrationRun::Step::ToWhite:
            switchCalibrationWindowQueued(CalibDlg::WhiteScreen);
            workflowStage = AutoCalibrationRun::White;
            break;
        case AutoCalibrationRun::Step::ToPattern:
            switchCalibrationWindowQueued(CalibDlg::CirclePattern);
            workflowStage = AutoCalibrationRun::Pattern;
            break;
        case AutoCalibrationRun::Step::Detect:
            runAutoDetection(devNum);
            break;
        default:
            break;
    }
}

void vexamaincontrol::AnalysisCallback(int devNum, const unsigned char* data, unsigned long length) {
    if (!m_assembly.feed(data, length))
        return;
    if (devNum < 0 || devNum >= kReaderCount)
        return;
    if (m_analysis[devNum].addPicture(m_assembly.picture(), m_thresholdMap) ==
        analysis::BackgroundAnalysis::Step::Completed)
        completeAnalysis(devNum);
}

void vexamaincontrol::NewCalibrationCallback(int devNum, const unsigned char* data, unsigned long length) {
    if (!m_assembly.feed(data, length))
        return;
    if (devNum < 0 || devNum >= kReaderCount)
        return;
    const ScreenDetectionRun::Step step = m_screenRun.addPicture(m_assembly.picture());
    stagePictureCount = m_screenRun.stagePictureCount();
    if (step == ScreenDetectionRun::Step::ToWhite) {
        switchCalibrationWindowQueued(CalibDlg::WhiteScreen);
        workflowStage = ScreenDetectionRun::White;
    } else if (step == ScreenDetectionRun::Step::Detect) {
        runScreenDetection(devNum);
    }
}

void vexamaincontrol::CalibrationCallback(int devNum, unsigned char byte) {
    _MultiCoodinates slot;
    slot.state = -2;
    m_manualParser.GetCalibrationCoodinates(byte, slot);
    if (slot.state == -2)
        return;
    const Calibration* nine = m_link->calibration(devNum);
    if (nine == nullptr)
        return;
    const DriverSetup& s = setup();
    const manualcal::TargetSettings settings{s.LensSelect.load(), s.CheckCeiling.load(), s.CheckRear.load()};
    const manualcal::TargetRun::Event event = m_manualRun.onSlot(slot, *nine, settings);
    if (event == manualcal::TargetRun::Event::None)
        return;
    // The window gets a copy of the current target; it never reads the run.
    const int target = m_manualRun.currentTarget();
    QMetaObject::invokeMethod(
        this,
        [this, target] {
            if (m_calibWindow != nullptr)
                m_calibWindow->setCurrentTarget(target);
        },
        Qt::QueuedConnection);
    emit refreshPoint();
    if (event == manualcal::TargetRun::Event::RunComplete)
        finishManualCalibration(devNum);
}

void vexamaincontrol::MultiCallback1(unsigned char byte) {
    m_tracking.MultiCallback1(byte);
}

void vexamaincontrol::MultiCallback2(unsigned char byte) {
    m_tracking.MultiCallback2(byte);
}

void vexamaincontrol::configureTracking(const DriverSetup& s) {
    m_tracking.setLayout(cameraCount(), m_monitorAreas);
    for (int i = 0; i < kReaderCount; ++i) {
        TrackingContext context;
        context.roi = m_roi[i];
        context.calibration = m_link->calibration(i);
        context.calibrationWide = m_link->calibrationWide(i);
        // The set-up is read live at the end of every picture (its fields are atomic); the point
        // count is a plain field of the record, which nothing changes while tracking runs, so it is
        // taken now, before the readers start.
        const CameraRecord* record = m_link->record(i);
        const int pointCount = record != nullptr ? record->pointCount : 0;
        const DriverSetup* live = &s;
        context.settings = [live, pointCount] {
            TrackingSettings t;
            t.penTouchMode = live->Pen_Touch_Mode.load();
            t.lensSelect = live->LensSelect.load();
            t.calibAction = live->CalibAction.load();
            t.checkCeiling = live->CheckCeiling.load();
            t.checkRear = live->CheckRear.load();
            t.pointCount = pointCount;
            return t;
        };
        context.sendCommand13 = [this, i] { CameraDeviceCmd(i, eCmd13); };
        m_tracking.configure(i, std::move(context));
    }
}

void vexamaincontrol::clearTrackingPacketBuffers() {
    m_tracking.clearPacketBuffers();
}

void vexamaincontrol::clearNoSpotCounters() {
    m_tracking.resetNoSpotCounters();
}

namespace {
// Takes a camera window out of the engine: the member is cleared, every connection between the two goes
// and the window is hidden. The caller decides whether it is deleted at once or later.
template <class Window>
Window* detachWindow(QObject* engine, Window*& member) {
    Window* window = member;
    if (window == nullptr)
        return nullptr;
    member = nullptr;
    QObject::disconnect(engine, nullptr, window, nullptr);
    QObject::disconnect(window, nullptr, engine, nullptr);
    window->setVisible(false);
    return window;
}
}  // namespace

void vexamaincontrol::deleteCalibrationWindow() {
    // Readers reach the window only through queued calls on the engine, which look it up when they
    // run, so deleting it here leaves no reader with a dangling pointer.
    delete detachWindow(this, m_calibWindow);
}

void vexamaincontrol::deleteCalibrationWindowLater() {
    if (CalibDlg* window = detachWindow(this, m_calibWindow))
        window->deleteLater();
}

void vexamaincontrol::deleteAlignmentWindow() {
    // Called where no handler of the window is running (hot-plug, the destructor), after the
    // readers have stopped: the window goes at once, its engineer dialog with it.
    delete detachWindow(this, m_alignmentWindow);
}

// ---- live view (GUI thread) -------------------------------------------------------------------------

void vexamaincontrol::StartDisplay(int devNum) {
    // A view still open (the view asked for again) is closed first, once its reader has stopped,
    // rather than left behind on the screen, connected, with no one to delete it.
    if (m_alignmentWindow != nullptr) {
        StopDevice();
        deleteAlignmentWindow();
    }

    auto* window = new AlignmentDlg(nullptr);
    m_alignmentWindow = window;

    DriverSetup& s = setup();
    if (s.FirstRun.load()) {
        const SensorValues first = SensorValues::firstRun();
        s.Contrast = first.contrast;
        s.Contrast2 = first.contrast2;
        s.Gain = first.gain;
        s.ThresholdStatus = first.thresstatus;
        threshold = first.threshold;
        manualthreshold = first.manualthreshold;
    }
    window->setSensorValues(SensorValues{s.Contrast.load(), s.Contrast2.load(), s.Gain.load(), threshold.load(),
                                         manualthreshold.load(), s.ThresholdStatus.load()});

    // newFrame comes from the reader's thread: queued, so the window draws on its own thread.
    connect(this, &vexamaincontrol::newFrame, window, &AlignmentDlg::drawImage, Qt::QueuedConnection);
    connect(window, &AlignmentDlg::workingDone, this, &vexamaincontrol::StopDisplay);
    connect(window, &AlignmentDlg::setSensorParameters, this, &vexamaincontrol::setSensorParameters);
    connect(window, &AlignmentDlg::setParameterSend, this, &vexamaincontrol::setParameterSend);

    window->setCameraNumber(devNum);
    if (devNum >= 0 && devNum < static_cast<int>(m_monitorAreas.size()))
        window->setArea(m_monitorAreas[static_cast<std::size_t>(devNum)].area);
    window->setRect();
    window->show();

    startWorkflow(ModeDisplay, true, devNum, CommandSequence::LiveView);
}

// ---- camera link ---------------------------------------------------------------------------------

quint32 vexamaincontrol::deviceCount() {
    return m_link->deviceCount();
}
void vexamaincontrol::InitDeviceCheck() {
    m_link->InitDeviceCheck();
}
bool vexamaincontrol::ReadyCameraDevicesInfo(unsigned short count) {
    return m_link->ReadyCameraDevicesInfo(count);
}
void vexamaincontrol::GetSerialNumber(int index) {
    m_link->GetSerialNumber(index);
}
void vexamaincontrol::SuspendDeviceCheck() {
    // The records and handles change only once every reader has returned, also one that outlasts
    // StopDevice's bounded wait.
    m_link->SuspendDeviceCheck([this] {
        StopDevice();
        stopAndJoinAllReaders();
    });
}
void vexamaincontrol::changeDevice() {
    m_link->changeDevice();
}

unsigned short vexamaincontrol::cameraCount() const {
    return m_link->cameraCount();
}
bool vexamaincontrol::isReady() const {
    return m_link->isReady();
}

CameraRecord& vexamaincontrol::cameraRecord(int camera) {
    CameraRecord* record = m_link->record(camera);
    return record != nullptr ? *record : g_noRecord;
}

bool vexamaincontrol::CameraDeviceCmd(int devNum, _eDeviceCommand command) {
    return m_link->sendCommand(devNum, command, frameValues());
}

void vexamaincontrol::BinaryFromInt(unsigned short& high, unsigned short& low, int value) {
    ::BinaryFromInt(high, low, value);
}

void vexamaincontrol::WritePixelThreshold(int devNum) {
    const std::vector<std::uint8_t> upload = buildThresholdUpload(m_thresholdMap);
    if (upload.empty() || !m_link->writeBytes(devNum, upload.data(), upload.size())) {
        qCWarning(lcEngine) << "threshold map upload to camera" << devNum << "failed";
    }
}

void vexamaincontrol::FirmwareSave_Config() {
    m_store->FirmwareSave_Config(setup());
}
void vexamaincontrol::FirmwareSave_Param() {
    m_store->FirmwareSave_Param(setup(), m_mode.load(), m_roi[0]);
}
void vexamaincontrol::FirmwareLoad() {
    m_store->FirmwareLoad(setup(), m_roi[0]);
}
void vexamaincontrol::FirmwareVersionCheck() {
    m_store->FirmwareVersionCheck();
}

void vexamaincontrol::GetMonitorInf() {
    const QList<QSize> sizes = currentScreenSizes();
    m_screenCount = static_cast<int>(sizes.size());
    m_monitorAreas = computeMonitorAreas(sizes, cameraCount());
    logMonitorAreas(m_monitorAreas);
}

// ---- slots ---------------------------------------------------------------------------------------

void vexamaincontrol::StopDisplay(int devNum) {
    // Joins the view's reader: nothing of the view runs once the window goes.
    StopDevice();

    if (AlignmentDlg* window = m_alignmentWindow) {
        m_alignmentWindow = nullptr;
        disconnect(this, &vexamaincontrol::newFrame, window, &AlignmentDlg::drawImage);
        disconnect(window, &AlignmentDlg::workingDone, this, &vexamaincontrol::StopDisplay);
        disconnect(window, &AlignmentDlg::setSensorParameters, this, &vexamaincontrol::setSensorParameters);
        disconnect(window, &AlignmentDlg::setParameterSend, this, &vexamaincontrol::setParameterSend);
        // This slot runs inside the window's own OK handler: it goes once that has returned.
        window->deleteLater();
    }

    const int cameras = cameraCount();
    if (devNum + 1 < cameras) {
        StartDisplay(devNum + 1);
        return;
    }
    auto calibrated = [this](int camera) {
        const int points = cameraRecord(camera).pointCount;
        return points == 9 || points == 16;
    };
    if (cameras == 1) {
        if (calibrated(0))
            emit reStartAnalysis(0);
    } else if (cameras == 2) {
        workflowStage = -1;
        if (calibrated(0) && cameraRecord(0).pointCount == cameraRecord(1).pointCount)
            emit reStartAnalysis(0);
    }
}

void vexamaincontrol::StopCalibration(int devNum) {
    Q_UNUSED(devNum);  // the window always sends 0
    StopDevice();
    // A reader in the middle of a detection sweep may outlast StopDevice's bounded wait; the window
    // goes only once it has returned.
    stopAndJoinAllReaders();
    // This slot runs inside the window's own Escape handler.
    deleteCalibrationWindowLater();
    DriverSetup& s = setup();
    if (s.RestoreLaserMode.load()) {
        s.RestoreLaserMode = false;
        s.Pen_Touch_Mode = 1;
    }
    auto points = [this](int camera) { return cameraRecord(camera).pointCount; };
    const int cameras = cameraCount();
    if (cameras == 1) {
        if (points(0) == 9 || points(0) == 16)
            emit reStartTracking();
    } else if (cameras == 2) {
        // As after the live view: tracking resumes when both cameras hold the same kind of calibration.
        if ((points(0) == 9 || points(0) == 16) && points(0) == points(1))
            emit reStartTracking();
    }
}

void vexamaincontrol::setSensorParameters(int devNum, int thresstatus, int contrast, int contrast2, int gain,
                                          int threshold, int manualthreshold) {
    DriverSetup& s = setup();
    s.Contrast = contrast;
    s.Contrast2 = contrast2;
    s.Gain = gain;
    s.ThresholdStatus = thresstatus;
    this->threshold = threshold;
    this->manualthreshold = manualthreshold;
    if (EngineHost* h = host())
        h->saveSensorParameters(devNum);
    sendSequence(devNum, CommandSequence::Sensor);
}

void vexamaincontrol::setParameterSend(QString addr, QString value) {
    qDebug() << addr << value;
    QString why;
    const std::optional<CommandFrame> frame = registerWriteFrame(addr, value, &why);
    if (!frame) {
        if (!why.isEmpty())
            qCWarning(lcEngine) << "register write refused:" << why;
        return;
    }
    // To the camera of the live view whose engineer dialog sent it (the only window connected to
    // this slot); camera 0 when no view is open.
    const int camera = m_alignmentWindow != nullptr ? m_alignmentWindow->cameraNumber() : 0;
    m_link->writeFrame(camera, *frame);
}

// ---- calibration workflows: background analysis, manual calibration, reference points -------------

QRect vexamaincontrol::cameraArea(int devNum) const {
    for (const MonitorArea& m : m_monitorAreas) {
        if (m.index == devNum)
            return m.area;
    }
    if (devNum >= 0 && devNum < static_cast<int>(m_monitorAreas.size()))
        return m_monitorAreas[static_cast<std::size_t>(devNum)].area;
    return QRect();
}

void vexamaincontrol::adoptCalibrationWindow(CalibDlg* window) {
    m_calibWindow = window;
    connect(window, &CalibDlg::workingDone, this, &vexamaincontrol::StopCalibration, Qt::UniqueConnection);
    connect(this, &vexamaincontrol::refreshPoint, window, &CalibDlg::refreshPoint, Qt::UniqueConnection);
}

void vexamaincontrol::hideCalibrationWindowQueued() {
    // From a reader: the GUI thread hides whatever window is current when the call arrives (none,
    // when it was deleted meanwhile).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_calibWindow != nullptr)
                m_calibWindow->setVisible(false);
        },
        Qt::QueuedConnection);
}

void vexamaincontrol::StartAnalysis(int devNum) {
    qDebug() << "analysis1";
    // The old window goes only after the readers that could still address it have stopped. The
    // cameras get their stop command once, from the start protocol below.
    m_mode.store(ModeIdle);
    stopAndJoinAllReaders();
    deleteCalibrationWindow();
    qDebug() << "analysis2";

    if (devNum >= 0 && devNum < kReaderCount)
        analysis::completeRoi(m_roi[devNum]);

    DriverSetup& s = setup();
    analysis::SensorValues values{s.Contrast.load(), s.Contrast2.load(),     s.Gain.load(),
                                  threshold.load(),  manualthreshold.load(), s.ThresholdStatus.load()};
    if (analysis::applyFirstRunSensorValues(values)) {
        s.Contrast = values.contrast;
        s.Contrast2 = values.contrast2;
        s.Gain = values.gain;
        threshold = values.threshold;
        manualthreshold = values.manualthreshold;
        s.ThresholdStatus = values.thresholdStatus;
    }

    const QRect area = cameraArea(devNum);
    auto* window = new CalibDlg(nullptr);
    adoptCalibrationWindow(window);
    window->mode = CalibDlg::WhiteScreen;
    window->rectangle = area;
    window->setGeometry(area.left(), area.top(), refpoints::areaWidth(area), refpoints::areaHeight(area));
    window->setVisible(true);
    qDebug() << workflowStage.load();

    if (devNum >= 0 && devNum < kReaderCount) {
        // The readers are stopped: the models can be mapped through once, here.
        analysis::ScreenPositions positions;
        const Calibration* nine = m_link->calibration(devNum);
        const CalibrationWide* wide = m_link->calibrationWide(devNum);
        if (nine != nullptr && wide != nullptr) {
            positions = analysis::ScreenPositions(*nine, *wide,
                                                  {s.LensSelect.load(), s.CalibAction.load(), s.CheckCeiling.load(),
                                                   s.CheckRear.load(), cameraRecord(devNum).pointCount},
                                                  area);
        }
        m_analysis[devNum].begin(std::move(positions), area, m_thresholdMap);
    } else {
        m_thresholdMap.setTo(0);
    }
    qDebug() << "----------  Start Analisys --------- ";

    const CommandSequence sequence =
        s.Pen_Touch_Mode.load() == 0 ? CommandSequence::AnalysisPen : CommandSequence::AnalysisLaser;
    startWorkflow(ModeAnalysis, true, devNum, sequence, 100);
}

void vexamaincontrol::completeAnalysis(int devNum) {
    analysis::BackgroundAnalysis& run = m_analysis[devNum];
    DriverSetup& s = setup();
    qDebug() << run.cornerBrightness();
    qDebug() << "Analisys Complete Time :" << m_analysisTimer.restart();

    analysis::ThresholdSettings t;
    t.stage = workflowStage.load();
    t.penMode = s.Pen_Touch_Mode.load();
    t.thresholdStatus = s.ThresholdStatus.load();
    t.threshold = threshold.load();
    t.manualthreshold = manualthreshold.load();
    t.ceiling = s.CheckCeiling.load();
    t.firmwareVersion = cameraRecord(devNum).firmwareVersion;
    const analysis::CellCount count = run.complete(t, m_thresholdMap);
    s.ThresholdCellCountHigh = count.high;
    s.ThresholdCellCountLow = count.low;

    hideCalibrationWindowQueued();
    m_mode.store(ModeIdle);
    qDebug() << "write pixel threshold";

    const analysis::NextStep next = analysis::nextStep(cameraCount(), t.stage, devNum, s.LensSelect.load());
    if (next.printStage)
        qDebug() << t.stage;
    if (next.stageBecomesManual)
        workflowStage = 4;
    // The upload and the next step reach the GUI thread together, and neither once the run was stopped
    // meanwhile (Escape in the white window while this picture completed it, a camera pulled).
    emitOutcomeQueued([this, devNum, next] {
        emit reWritePixelThreshold(devNum);
        switch (next.kind) {
            case analysis::NextStep::ManualCalibration:
                emit reStartMCalibration(next.devNum);
                break;
            case analysis::NextStep::Tracking:
                emit reStartTracking();
                break;
            case analysis::NextStep::AutoCalibration:
                emit reStartACalibration(next.devNum);
                break;
            case analysis::NextStep::PreManualCalibration:
                emit reStartPreMCalibration(next.devNum);
                break;
            case analysis::NextStep::Analysis:
                emit reStartAnalysis(next.devNum);
                break;
            case analysis::NextStep::None:
                break;
        }
    });
}

void vexamaincontrol::StartMCalibration(int devNum) {
    CalibDlg* window = m_calibWindow;
    if (window == nullptr)
        window = new CalibDlg(nullptr);
    adoptCalibrationWindow(window);  // a window already connected is not connected twice
    workflowStage = 0;

    DriverSetup& s = setup();
    EngineHost* h = host();
    window->instructionText1 = h != nullptr ? h->calibrationText(0) : QString();
    window->instructionText2 = h != nullptr ? h->calibrationText(1) : QString();
    window->mode = CalibDlg::ManualTargets;
    window->lens = s.LensSelect.load();
    window->currentTarget = 0;
    window->rectangle = cameraArea(devNum);
    const int language = h != nullptr ? h->languageIndex() : -1;
    window->rightToLeft = language == 0 || language == 7;
    window->InitialMCalibration();
    window->setVisible(true);

    // The run's state belongs to the reader: set up once the old readers have stopped (the stop
    // command goes out once, from the start protocol below).
    m_mode.store(ModeIdle);
    stopAndJoinAllReaders();
    m_manualParser.clearImage();
    m_manualRun.begin(window->targets, window->lens);

    const CommandSequence sequence =
        s.Pen_Touch_Mode.load() == 0 ? CommandSequence::ManualCalibrationPen : CommandSequence::ManualCalibrationLaser;
    startWorkflow(ModeManualCalibration, false, devNum, sequence);
}

void vexamaincontrol::finishManualCalibration(int devNum) {
    Calibration* nine = m_link->calibration(devNum);
    CalibrationWide* wide = m_link->calibrationWide(devNum);
    if (nine == nullptr || wide == nullptr)
        return;
    const manualcal::FinishResult result = manualcal::finishRun(m_manualRun, cameraRecord(devNum), *nine, *wide);
    hideCalibrationWindowQueued();
    if (!result.succeeded) {
        // Nothing is saved and the previous calibration stays; the controller's failure handling
        // takes it from here (at stage 0 it offers the manual calibration again).
        qCWarning(lcEngine) << "manual calibration of camera" << devNum
                            << "could not be fitted; the previous calibration stays";
        emit workingDone(devNum);
        return;
    }
    DriverSetup& s = setup();
    s.CalibAction = 2;
    if (result.points == 16 && s.LensSelect.load() == 2 && devNum >= 0 && devNum < kReaderCount)
        manualcal::narrowRoiAfterManual(m_roi[devNum]);
    if (devNum == cameraCount() - 1) {
        if (s.RestoreLaserMode.load()) {
            s.RestoreLaserMode = false;
            s.Pen_Touch_Mode = 1;
        }
        emit reSaveINI();
    }
    emit reStartAnalysis(devNum);
}

void vexamaincontrol::resetCoordinate() {
    const DriverSetup& s = setup();
    refpoints::resetCoordinate(cameraRecord(0), cameraArea(0), s.LensSelect.load(), s.CalibAction.load());
}

void vexamaincontrol::MakePoint(int devNum) {
    if (!fitReferencePoints(devNum))
        emit workingDone(devNum);
}

bool vexamaincontrol::fitStoredCalibration(int devNum) {
    const DriverSetup& s = setup();
    const int action = s.CalibAction.load();
    if (action != 2 && action != 3)
        return false;
    const bool ninePointModel = s.LensSelect.load() == 0 && action == 2;
    if (cameraRecord(devNum).pointCount != (ninePointModel ? 9 : 16))
        return false;
    bool fitted = false;
    fitReferencePoints(devNum, &fitted);
    return fitted;
}

bool vexamaincontrol::fitReferencePoints(int devNum, bool* fitted) {
    if (fitted != nullptr)
        *fitted = false;
    Calibration* nine = m_link->calibration(devNum);
    CalibrationWide* wide = m_link->calibrationWide(devNum);
    if (nine == nullptr || wide == nullptr)
        return true;
    const DriverSetup& s = setup();
    refpoints::MakePointSettings settings{s.LensSelect.load(), s.CalibAction.load(), s.CheckCeiling.load(),
                                          s.CheckRear.load(), workflowStage.load()};
    // The targets the calibration window showed, computed here rather than read from the window,
    // which belongs to the GUI thread (the automatic calibration calls this on its reader).
    const QRect area = cameraArea(devNum);
    refpoints::TargetTable targets{};
    if (settings.calibAction == 3)
        refpoints::fillTargets(targets, 16, refpoints::TargetOrder::RowByRow, refpoints::areaWidth(area),
                               refpoints::areaHeight(area));
    else
        refpoints::fillTargetsForLens(targets, settings.lens, refpoints::TargetOrder::ColumnByColumn,
                                      refpoints::areaWidth(area), refpoints::areaHeight(area));
    const refpoints::FitOutcome outcome =
        refpoints::makePoint(cameraRecord(devNum), *nine, *wide, settings, settings.stage == -1 ? nullptr : &targets);
    if (fitted != nullptr)
        *fitted = outcome == refpoints::FitOutcome::NinePoint ? nine->isValid()
                                                              : outcome == refpoints::FitOutcome::SixteenSucceeded;
    return outcome != refpoints::FitOutcome::SixteenFailed;
}

// ---- automatic calibration and the screen detection before a manual calibration ---------------------

void vexamaincontrol::switchCalibrationWindowQueued(int mode) {
    // The mode change and the repaint reach the GUI thread in this order; a window deleted meanwhile
    // is simply not there any more, and one that a newer run has taken over keeps that run's screen.
    const unsigned started = m_runStartStopCount;
    QMetaObject::invokeMethod(
        this,
        [this, mode, started] {
            if (m_calibWindow != nullptr && m_stopCount.load() == started)
                m_calibWindow->mode = mode;
        },
        Qt::QueuedConnection);
    emit refreshPoint();
}

void vexamaincontrol::emitOutcomeQueued(std::function<void()> emitOutcome) {
    const unsigned started = m_runStartStopCount;
    QMetaObject::invokeMethod(
        this,
        [this, started, emitOutcome = std::move(emitOutcome)] {
            if (m_stopCount.load() != started) {
                qDebug() << "outcome of a stopped calibration run dropped";
                return;
            }
            // The window goes out of sight before the next step starts.
            if (m_calibWindow != nullptr)
                m_calibWindow->setVisible(false);
            emitOutcome();
        },
        Qt::QueuedConnection);
}

void vexamaincontrol::StartACalibration(int devNum) {
    if (devNum < 0 || devNum >= kReaderCount)
        return;
    CalibDlg* window = m_calibWindow;
    if (window == nullptr)
        window = new CalibDlg(nullptr);
    adoptCalibrationWindow(window);  // a window already connected is not connected twice
    workflowStage = AutoCalibrationRun::Black;
    stagePictureCount = 0;

    DriverSetup& s = setup();
    window->mode = CalibDlg::BlackScreen;
    window->currentTarget = 0;
    window->lens = s.LensSelect.load();
    window->ceiling = s.CheckCeiling.load() ? 1 : 0;
    window->rectangle = cameraArea(devNum);
    window->InitialACalibration();
    window->setVisible(true);

    // The start protocol, with the run's images made once the old readers have returned (one may be
    // in the middle of a sweep, which its cleared running flag ends; StopDevice's wait is bounded, so
    // the join is completed here).
    beginStart(true);
    stopAndJoinAllReaders();
    EngineHost* h = host();
    m_scratchFolder = h != nullptr ? h->bundleFolder() : QString();
    m_autoRun.begin(s.LensSelect.load(), attemptCounter.load());
    m_runStartStopCount = m_stopCount.load();
    m_mode.store(ModeAutoCalibration);
    m_readers[devNum].running.store(true);
    sendSequence(devNum, CommandSequence::AutoCalibration);
    startReader(devNum);
}

void vexamaincontrol::failAutoCalibration(int devNum) {
    attemptCounter = attemptCounter.load() + 1;
    qDebug() << "auto calibration failed, attempt" << attemptCounter.load();
    emitOutcomeQueued([this, devNum] { emit workingDone(devNum); });
}

void vexamaincontrol::runAutoDetection(int devNum) {
    const DriverSetup& s = setup();
    const int lens = s.LensSelect.load();
    const QString folder = m_scratchFolder;
    // Scratch pictures of earlier sweeps: only this name pattern, only in the driver's own folder.
    auto removeScratch = [folder, devNum](int t) {
        if (folder.isEmpty())
            return;
        const QString path = QDir(folder).filePath(QString::asprintf("[D%d]detect-success(%d).jpg", devNum, t));
        if (QFile::exists(path) && !QFile::remove(path))
            qCWarning(lcEngine) << "could not remove" << path;
    };
    ReaderSlot& slot = m_readers[devNum];
    auto cancelled = [&slot] { return !slot.running.load(std::memory_order_acquire); };

    const AutoCalibrationRun::SweepResult result = m_autoRun.sweep(cancelled, removeScratch);
    targetCount = result.targetCount;
    m_autoRun.release();
    stagePictureCount = 0;
    if (result.cancelled) {
        // Escape or another start stopped this reader: whoever did so decides what follows.
        qDebug() << "auto calibration detection stopped";
        return;
    }
    const int n = static_cast<int>(result.candidates.size());
    if (n == 0) {
        failAutoCalibration(devNum);
        return;
    }
    const int index = AutoCalibrationRun::chosenIndex(n);
    const AutoCalibrationRun::Candidate& chosen = result.candidates[static_cast<std::size_t>(index)];
    qDebug() << "total success count :" << n << "chosen :" << index + 1 << "threshold :" << chosen.threshold;

    // The fit decides whether anything of this run is kept: until then the previous record, model,
    // calibration action and ROI stay restorable.
    CameraRecord& record = cameraRecord(devNum);
    const CameraRecord previousRecord = record;
    CalibrationWide* wide = m_link->calibrationWide(devNum);
    std::array<cv::Point2f, CalibrationWide::kPoints> previousCamera{};
    std::array<cv::Point2f, CalibrationWide::kPoints> previousScreen{};
    std::array<double, CalibrationWide::kParams> previousParams{};
    if (wide != nullptr) {
        previousCamera = wide->cameraPoints;
        previousScreen = wide->screenPoints;
        previousParams = wide->parameters();
    }
    DriverSetup& live = setup();
    const int previousAction = live.CalibAction.load();

    record.cameraPoints = chosen.centres;
    record.pointCount = CircleDetection::kTargets;
    live.CalibAction = 3;
    CircleDetection::SortPoint(record.cameraPoints, lens, live.CheckCeiling.load(), live.CheckRear.load());
    if (!fitReferencePoints(devNum)) {
        qCWarning(lcEngine) << "automatic calibration of camera" << devNum
                            << "found its targets but could not be fitted; the previous calibration stays";
        record = previousRecord;
        if (wide != nullptr) {
            wide->cameraPoints = previousCamera;
            wide->screenPoints = previousScreen;
            wide->setParameters(previousParams);
        }
        live.CalibAction = previousAction;
        // The run failed as a whole: with the search's 16 still standing, the controller would take it
        // for a failed fit whose run goes on, and neither retry nor give up.
        targetCount = 0;
        failAutoCalibration(devNum);
        return;
    }
    m_roi[devNum] = AutoCalibrationRun::cameraRoi(chosen.roi, lens);
    attemptCounter = 0;
    const bool last = devNum == cameraCount() - 1;
    emitOutcomeQueued([this, devNum, last] {
        if (last)
            emit reSaveINI();
        emit reStartAnalysis(devNum);
    });
}

void vexamaincontrol::StartPreMCalibration(int devNum) {
    if (devNum < 0 || devNum >= kReaderCount)
        return;
    CalibDlg* window = m_calibWindow;
    if (window == nullptr)
        window = new CalibDlg(nullptr);
    adoptCalibrationWindow(window);
    stagePictureCount = 0;
    workflowStage = ScreenDetectionRun::Black;
    window->mode = CalibDlg::BlackScreen;
    window->rectangle = cameraArea(devNum);
    const QRect area = window->rectangle;
    window->setGeometry(area.left(), area.top(), refpoints::areaWidth(area), refpoints::areaHeight(area));
    window->setVisible(true);

    beginStart(true);
    stopAndJoinAllReaders();
    m_screenRun.begin(setup().LensSelect.load());
    m_thresholdMap.setTo(0);
    m_runStartStopCount = m_stopCount.load();
    m_mode.store(ModePreManualCalibration);
    m_readers[devNum].running.store(true);
    qDebug() << "----------  Start Pre MCalibration --------- ";
    sendSequence(devNum, CommandSequence::PreManualCalibration);
    startReader(devNum);
}

void vexamaincontrol::runScreenDetection(int devNum) {
    ReaderSlot& slot = m_readers[devNum];
    auto cancelled = [&slot] { return !slot.running.load(std::memory_order_acquire); };
    const ScreenDetectionRun::Result result = m_screenRun.detect(cancelled, m_thresholdMap);
    m_screenRun.release();
    stagePictureCount = 0;
    if (result.cancelled) {
        qDebug() << "screen detection stopped";
        return;
    }
    if (!result.found) {
        attemptCounter = attemptCounter.load() + 1;
        qDebug() << "screen detection failed, attempt" << attemptCounter.load();
        emitOutcomeQueued([this, devNum] { emit workingDone(devNum); });
        return;
    }
    m_roi[devNum] = result.roi;
    attemptCounter = 0;
    emitOutcomeQueued([this, devNum] {
        emit reWritePixelThreshold(devNum);
        emit reStartMCalibration(devNum);
    });
}
