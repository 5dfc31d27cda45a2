// The controller's side of the calibration chain: the engine never starts its next workflow itself;
// each step ends in a signal whose slot here calls the operation that comes next, and a failed
// calibration ends in StopCalibration, which retries or gives up and falls back to a manual
// calibration. GUI thread only.

#include <algorithm>

#include <QMessageBox>
#include <QPushButton>

#include "driver/app/applog.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/vexamaincontrol.h"

namespace {

// Workflow stages that StopCalibration tells apart: the screen detection before a manual calibration
// fails at 3 (0 when it failed before it got that far); the automatic calibration's pattern stage is 2;
// 4 makes the background analysis go on with a manual calibration.
constexpr int kStageStart = 0;
constexpr int kStagePattern = 2;
constexpr int kStageScreenCheck = 3;
constexpr int kStageManualNext = 4;

// Failed runs after which a manual calibration (its screen detection) and an automatic one give up.
constexpr int kManualRetries = 2;
constexpr int kAutomaticRetries = 3;
constexpr int kAllTargets = 16;

}  // namespace

void VexaPointer::StartDisplay() {
    m_engine->StartDisplay(0);
}

void VexaPointer::StartACalibration() {
    OffsetCorrection = false;
    m_engine->StartACalibration(0);
}

void VexaPointer::StartMCalibration() {
    // A run started from the tray or the wizard counts its failures afresh.
    m_manualRunFailures = 0;
    startManualCalibration();
}

void VexaPointer::startManualCalibration() {
    OffsetCorrection = false;
    if (LensSelect == 2) {
        // The screen detection sets its own stage and leads on to the manual calibration.
        m_engine->StartPreMCalibration(0);
        return;
    }
    m_engine->workflowStage = kStageManualNext;
    m_engine->StartAnalysis(0);
}

// The engine's next-step signals are queued: a camera pulled in between leaves a number that no longer
// names a camera, and its step is dropped.
bool VexaPointer::stillUsable(int devNum, const char* step) const {
    if (cameraUsable(devNum))
        return true;
    qCWarning(lcApp) << step << "of camera" << devNum << "dropped: the camera is gone";
    return false;
}

void VexaPointer::StartACalibration1(int devNum) {
    if (stillUsable(devNum, "automatic calibration"))
        m_engine->StartACalibration(devNum);
}

void VexaPointer::StartPreMCalibration(int devNum) {
    if (stillUsable(devNum, "screen detection"))
        m_engine->StartPreMCalibration(devNum);
}

void VexaPointer::StartMCalibration1(int devNum) {
    if (stillUsable(devNum, "manual calibration"))
        m_engine->StartMCalibration(devNum);
}

void VexaPointer::StartAnalysis(int devNum) {
    if (stillUsable(devNum, "background analysis"))
        m_engine->StartAnalysis(devNum);
}

void VexaPointer::StartTracking() {
    m_engine->StartTracking();
}

void VexaPointer::StartWritePixelThreshold(int devNum) {
    if (!stillUsable(devNum, "threshold upload"))
        return;
    // The upload uses the camera link, which a reader must not be reading at the same time.
    m_engine->StopDevice();
    if (m_engine->activeReaders() != 0) {
        qCWarning(lcApp) << "a camera reader did not stop; the threshold map of camera" << devNum << "is not sent";
        return;
    }
    m_engine->WritePixelThreshold(devNum);
}

void VexaPointer::doSaveINI() {
    // A calibration has finished: the failures of its run are over with it.
    m_manualRunFailures = 0;
    if (m_engine->cameraCount() == 1)
        m_engine->FirmwareSave_Param();
    else if (m_engine->cameraCount() == 2)
        saveParamINIFile();
}

void VexaPointer::changeDevice(bool ret) {
    ChangeDevice = ret;
    // The records follow the wizard's box: every toggle swaps them, whatever the value.
    m_engine->changeDevice();
}

bool VexaPointer::cameraUsable(int devNum) const {
    return m_engine->isReady() && devNum >= 0 && devNum < static_cast<int>(m_engine->cameraCount());
}

void VexaPointer::showGiveUpBox(int messageKey) {
    QMessageBox box(QMessageBox::Information, windowTitle(), m_texts.m(messageKey), QMessageBox::NoButton);
    QPushButton* button = box.addButton(m_texts.c(14), QMessageBox::AcceptRole);
    box.setDefaultButton(button);
    box.exec();
}

void VexaPointer::continueAfterGiveUp(int devNum, bool leaveLaserMode) {
    // However the box went (its button, the window's close button, Escape), the calibration falls
    // back to the manual one: otherwise the cameras would stay stopped with nothing running.
    // While the box was open a camera may have gone: the number is checked again.
    if (!cameraUsable(devNum)) {
        qCWarning(lcApp) << "camera" << devNum << "went while the box was open; no manual calibration follows";
        return;
    }
    showMinimized();
    setVisible(false);
    if (leaveLaserMode && Pen_Touch_Mode == 1) {
        RestoreLaserMode = true;
        Pen_Touch_Mode = 0;
    }
    m_engine->workflowStage = kStageManualNext;
    m_engine->StartAnalysis(devNum);
}

void VexaPointer::StopCalibration(int devNum) {
    m_engine->StopDevice();
    m_engine->GetMonitorInf();

    const int stage = m_engine->workflowStage.load();
    if (stage == kStageStart || stage == kStageScreenCheck) {
        // With two cameras a failure of camera 1 starts over from camera 0, whose success resets the
        // engine's counter; the run's own count of failed screen detections makes the give-up come all
        // the same. A failed fit at the end of a manual calibration (stage 0) counts in neither: the
        // user is offered the calibration again, as often as it fails.
        if (stage == kStageScreenCheck)
            ++m_manualRunFailures;
        // With one camera the engine's counter decides alone: only the restart from camera 0 hides
        // failures from it.
        const int failures = m_engine->cameraCount() == 2
                                 ? std::max(m_engine->attemptCounter.load(), m_manualRunFailures)
                                 : m_engine->attemptCounter.load();
        if (failures <= kManualRetries) {
            startManualCalibration();
            return;
        }
        m_engine->attemptCounter = 0;
        m_manualRunFailures = 0;
        if (Pen_Touch_Mode == 0) {
            m_engine->workflowStage = kStageManualNext;
            m_engine->StartAnalysis(devNum);
        } else if (Pen_Touch_Mode == 1) {
            showGiveUpBox(20);
            continueAfterGiveUp(devNum, true);
        }
        return;
    }

    if (stage == kStagePattern && m_engine->targetCount.load() != kAllTargets) {
        if (m_engine->attemptCounter.load() <= kAutomaticRetries) {
            m_engine->StartACalibration(devNum);
            return;
        }
        m_engine->attemptCounter = 0;
        showGiveUpBox(14);
        continueAfterGiveUp(devNum, true);
    }
    // Every other stage (a failed fit at start-up, after a hot-plug or right after a successful
    // target search) only stops the cameras and refreshes the screen areas.
}
