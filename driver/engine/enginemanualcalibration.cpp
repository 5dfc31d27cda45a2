// The manual calibration: its start with the calibration window's targets, the lit runs the camera's
// reader passes on, and the fit once every target is taken. The start runs on the GUI thread, the
// bytes and the fit on the reader.

#include <QDebug>

#include "driver/engine/enginehost.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/calibdlg.h"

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
