// The engine's start protocol, which every workflow follows, and the tracking workflow: StartTracking
// with the set-up it hands both cameras' tracking, and the tracking bytes each camera's reader passes
// on. The start operations run on the GUI thread, the byte handlers on the readers.

#include <algorithm>

#include <QDebug>
#include <QThread>

#include "driver/engine/link/cameralink.h"
#include "driver/engine/vexamaincontrol.h"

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

void vexamaincontrol::MultiCallback1(unsigned char byte) {
    m_tracking.MultiCallback1(byte);
}

void vexamaincontrol::MultiCallback2(unsigned char byte) {
    m_tracking.MultiCallback2(byte);
}
