#pragma once

// The tracking stages after the packet parser: the spot association that turns each completed picture's
// spot positions into the camera's ten pointer slots, the two-camera arbitration of the system cursor,
// and the hand-off of the slots to the pointer output (MouseInteration). TrackingPipeline owns both
// cameras' stages (parser, detector, association) and is what the engine's byte handlers forward to.
//
// Coordinate space: every position here is in screen (desktop) pixels; (0, 0) means "no point".
//
// Threading: each camera's byte handler runs on that camera's reader thread and is the only user of
// that camera's parser, detector and association, with one exception: the end-of-picture block
// (association or empty-picture handling, arbitration and hand-off) of both cameras runs under one lock,
// so that the arbitration sees the other camera's values of one completed picture and no SetArea plus
// on-operation pair of one camera interleaves with the other's. The slot states are atomic because the
// arbitration of one camera may suppress the other camera's slot 0 while that camera's handler marks
// its slots. Camera commands and the pauses after them are made outside the lock. The configuration
// calls (configure, setLayout, setPause, clearPacketBuffers, resetNoSpotCounters) run on the GUI thread
// while no reader runs; starting a reader afterwards publishes them to it.

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include <QPoint>
#include <QRect>

#include "driver/engine/link/camerarecord.h"
#include "driver/engine/link/monitorarea.h"
#include "driver/engine/tracking/spotdetector.h"
#include "driver/engine/tracking/trackingparser.h"

class Calibration;
class CalibrationWide;
class MouseInteration;

// One pointer slot. state: 1 a spot is present; 0 no spot (released or empty); -1 lost in this picture's
// association (turned into 0 before the picture ends); -2 no picture completed by the current byte, or
// suppressed by the two-camera arbitration. area: index of the screen area the position lies in.
struct _MultiCoodinates {
    int x = 0;
    int y = 0;
    int state = 0;
    int area = 0;
};

// One camera's association memory and slots.
class SpotAssociation {
public:
    static constexpr int kSlots = 10;
    static constexpr int kMatchDistance = 80;      // pixels, exclusive: a spot keeps its slot below this
    static constexpr int kLaserNoSpotLimit = 300;  // pictures without a spot in the area before a reset
    static constexpr int kStillDistance = 40;      // pixels, exclusive
    static constexpr int kStillLimit = 120;        // still pictures before a reset

    explicit SpotAssociation(int camera) : m_camera(camera) {}

    // Every byte that completes no picture: all ten slot states -2. Lock-free.
    void markNoPicture();

    // A completed picture's spots (at most kSlots; entries with x or y 0 are skipped) against the camera's
    // screen area. Runs the association up to the slots' output; the arbitration may then look at the
    // slots and the spots-in-area count before finishPicture() rolls the memory over. Returns how many
    // camera resets (command 13) the laser rules ask for.
    int associate(const QPoint* spots, int count, const QRect& area, bool laser);
    void finishPicture();

    // A picture without a lit pixel: everything released. Returns the resets the laser rules ask for.
    int emptyPicture(bool laser);

    // The arbitration's suppression of slot 0.
    void suppressSlot0() { m_state[0].store(-2, std::memory_order_relaxed); }

    void resetNoSpotCounter() { m_noSpotCount = 0; }

    _MultiCoodinates slot(int s) const;
    int spotsInArea() const { return m_spotsInArea; }
    int noSpotCount() const { return m_noSpotCount; }
    int stillCount(int s) const { return m_stillCount[s]; }
    QPoint previousPoint(int s) const { return m_previous[s]; }

    // The engine's distance rule: the Euclidean distance truncated toward zero, never negative.
    static int Square(int v) { return static_cast<int>(static_cast<long long>(v) * v); }
    static int CalcDistance(QPoint p, int x, int y);

private:
    static bool bothSet(QPoint p) { return p.x() != 0 && p.y() != 0; }

    const int m_camera;
    int m_x[kSlots] = {};
    int m_y[kSlots] = {};
    std::atomic<int> m_state[kSlots];  // zero-initialised
    int m_area[kSlots] = {};
    QPoint m_previous[kSlots];
    QPoint m_assigned[kSlots];
    QPoint m_new[kSlots];
    int m_spotsInArea = 0;
    // Laser mode.
    int m_noSpotCount = 0;
    QPoint m_stillReference[kSlots];
    int m_stillCount[kSlots] = {};
};

// What one camera's tracking needs of the engine, set when tracking starts.
struct TrackingContext {
    CameraRoi roi;                                     // picture pixels
    const Calibration* calibration = nullptr;          // the camera's nine-point model, or null
    const CalibrationWide* calibrationWide = nullptr;  // the camera's sixteen-point model, or null
    // The set-up values and the camera's point count, read at the end of every picture on the reader
    // thread. Empty: default settings (pen mode, no calibration).
    std::function<TrackingSettings()> settings;
    // Sends command 13 to the camera (the result is not checked). The pipeline pauses 10 ms after it.
    std::function<void()> sendCommand13;
};

// Both cameras' tracking, from the byte handlers to the pointer output. The hand-off: with one camera,
// camera 0's slots 0 to 3 drive pointers 0 (the system cursor) to 3 (pens 101 to 103), and the first
// picture of each contact is held back and delivered with the second, so that a contact seen in one
// picture only produces no input; with two cameras, slots 0 and 1 of the primary camera drive pointers 0
// and 1 and those of the other camera pointers 2 and 3, nothing held back; any other camera count passes
// nothing.
class TrackingPipeline {
public:
    static constexpr int kCameras = 2;
    static constexpr int kPointers = 4;
    static constexpr int kLaserRaise = 50;  // picture value this far above the reference resets the camera
    static constexpr int kLaserDrop = 40;   // or this far below
    static constexpr unsigned kCommandPauseMs = 10;

    // Shared by both cameras: who drives the system cursor.
    struct Arbitration {
        bool empty[kCameras] = {true, true};  // the camera's last picture had no spot in its area
        int owner = 0;                        // 1 camera 0, 2 camera 1, 0 none yet
        bool latch = false;                   // while set, the primary flags stay as they are
        // Camera 0 starts as the primary camera, so that the two cameras never drive the same pens
        // before the first arbitration.
        bool primary[kCameras] = {true, false};
    };

    // The pointer output is borrowed and outlives the pipeline.
    explicit TrackingPipeline(MouseInteration& pointer);

    // GUI thread, readers stopped.
    void configure(int camera, TrackingContext context);  // also makes the camera's ROI image, zeroed
    void setLayout(int cameraCount, const std::vector<MonitorArea>& areas);
    void clearPacketBuffers();
    void resetNoSpotCounters();
    // How the pipeline waits after a camera command; the default sleeps the reader thread.
    void setPause(std::function<void(unsigned milliseconds)> pause);

    // Byte handlers of camera 0 and camera 1 (their reader threads).
    void MultiCallback1(unsigned char byte) { handleByte(0, byte); }
    void MultiCallback2(unsigned char byte) { handleByte(1, byte); }

    // State, for the engine and tests. The per-camera ones are for when that camera's reader is not
    // running (or from its own thread).
    _MultiCoodinates slot(int camera, int s) const;
    const SpotAssociation& association(int camera) const { return m_cameras[index(camera)].association; }
    const TrackingParser& parser(int camera) const { return m_cameras[index(camera)].parser; }
    const cv::Mat& roiImage(int camera) const { return parser(camera).image(); }
    int laserReference(int camera) const { return m_cameras[index(camera)].laserReference; }
    Arbitration arbitration() const;

private:
    struct CameraStages {
        explicit CameraStages(int camera) : association(camera) {}
        TrackingParser parser;
        SpotDetector detector;
        SpotAssociation association;
        TrackingContext context;
        int laserReference = 0;
        // Hand-off memory (camera 0's handler with one camera): the first picture of a contact is held.
        int holdCount[kPointers] = {};
        QPoint held[kPointers];
    };

    static int index(int camera) { return camera == 1 ? 1 : 0; }
    QRect areaOf(int areaIndex) const;

    void handleByte(int camera, unsigned char byte);
    void endOfPicture(int camera);
    void arbitrate(int camera);
    void handOff(int camera);
    void handOffSlot(int pointer, const _MultiCoodinates& slot);
    void handOffHeld(CameraStages& stages, int pointer, const _MultiCoodinates& slot);
    void resetCamera(int camera, int times);

    MouseInteration& m_pointer;
    std::array<CameraStages, kCameras> m_cameras{CameraStages(0), CameraStages(1)};
    int m_cameraCount = 0;
    std::array<QRect, kCameras> m_areas{};  // a default QRect where the table has no record
    std::function<void(unsigned)> m_pause;

    mutable std::mutex m_pictureLock;  // the end-of-picture block of both cameras
    Arbitration m_arbitration;         // guarded by m_pictureLock
};
