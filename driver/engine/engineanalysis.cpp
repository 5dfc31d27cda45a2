// The background analysis: its start under a white calibration window, the pictures the camera's
// reader adds to it, and its completion with the threshold map and the step that follows. The start
// runs on the GUI thread, the pictures and the completion on the reader.

#include <QDebug>

#include "driver/engine/calibration/referencepoints.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/calibdlg.h"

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

void vexamaincontrol::AnalysisCallback(int devNum, const unsigned char* data, unsigned long length) {
    if (!m_assembly.feed(data, length))
        return;
    if (devNum < 0 || devNum >= kReaderCount)
        return;
    if (m_analysis[devNum].addPicture(m_assembly.picture(), m_thresholdMap) ==
        analysis::BackgroundAnalysis::Step::Completed)
        completeAnalysis(devNum);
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
