// What the calibration workflows share: the calibration window the engine adopts, hides and switches,
// a run's outcome handed to the GUI thread, the window's Escape, each camera's screen area and the
// reference points with their fit. GUI thread, but for the queued calls a reader makes.

#include <functional>

#include <QDebug>

#include "driver/engine/calibration/referencepoints.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/calibdlg.h"

// ---- the calibration window ----------------------------------------------------------------------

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

// ---- reference points -------------------------------------------------------------------------------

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
