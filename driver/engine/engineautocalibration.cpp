// The automatic calibration and the screen detection that comes before a manual calibration with
// lens TU: each run's start under the calibration window, the pictures the camera's reader adds to it,
// and its detection and outcome at the end. The starts run on the GUI thread, the rest on the reader.

#include <array>

#include <QDebug>
#include <QDir>
#include <QFile>

#include "driver/engine/calibration/circledetection.h"
#include "driver/engine/calibration/referencepoints.h"
#include "driver/engine/enginehost.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/calibdlg.h"

// ---- the starts (GUI thread) --------------------------------------------------------------------------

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

// ---- the pictures (reader thread) ---------------------------------------------------------------------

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

// ---- the end of a run: detection and outcome (reader thread) --------------------------------------------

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

void vexamaincontrol::failAutoCalibration(int devNum) {
    attemptCounter = attemptCounter.load() + 1;
    qDebug() << "auto calibration failed, attempt" << attemptCounter.load();
    emitOutcomeQueued([this, devNum] { emit workingDone(devNum); });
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
