// The controller's calibration chain on simulated cameras: what StopCalibration starts after a failed
// calibration (retry, give-up box, fall-back to a manual calibration) by stage, attempt counter, target
// count, pen mode and lens; the save slot by camera count; the change-device slot; and the start
// sequence with no camera, one camera with an empty or a stored set-up, and two cameras by param.ini.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "camsim/storedsetup.h"
#include "driver/app/emptybus.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/vexamaincontrol.h"
#include "tests/app/messagelog.h"
#include "tests/app/testfiles.h"
#include "tests/support/groundtruthcalibration.h"
#include "tests/support/testservices.h"

namespace {

constexpr int kWaitMs = 30000;
using Mode = vexamaincontrol::EngineMode;

// Answers the next message box that opens: records its text and buttons, then presses its button or
// closes it another way. Polls on a timer, so it works inside the box's own event loop.
class BoxAnswerer : public QObject {
public:
    enum class How { Button, Close };

    explicit BoxAnswerer(How how) : m_how(how) {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::look);
        m_timer.start(10);
    }

    bool seen() const { return m_text.has_value(); }
    QString text() const { return m_text.value_or(QString()); }
    QStringList buttons() const { return m_buttons; }
    QString title() const { return m_title; }

private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || m_text)
            return;
        m_text = box->text();
        m_title = box->windowTitle();
        for (QAbstractButton* button : box->buttons())
            m_buttons << button->text();
        if (m_how == How::Button && !box->buttons().isEmpty())
            box->buttons().first()->click();
        else
            box->done(-1);
    }

    How m_how;
    QTimer m_timer;
    std::optional<QString> m_text;
    QString m_title;
    QStringList m_buttons;
};

class Sequencing : public ::testing::Test {
protected:
    void SetUp() override { QDir(bundle()).removeRecursively(); }
    void TearDown() override { QDir(bundle()).removeRecursively(); }

    static QString bundle() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation); }

    // Bridges with cameras whose user areas hold no set-up (first run), serials VX0, VX1 ...
    void addCameras(int count, const QByteArray& userArea = QByteArray(100, '\0')) {
        for (int i = 0; i < count; ++i) {
            camsim::BridgeConfig config;
            config.serialNumber = "VX" + QByteArray::number(i);
            config.userArea = userArea;
            bus.addBridge(config);
        }
    }

    std::unique_ptr<VexaPointer> controller() {
        auto c = std::make_unique<VexaPointer>(services);
        c->loadLanguage();
        return c;
    }

    // A controller whose cameras are open and whose tray is built, with nothing running.
    std::unique_ptr<VexaPointer> openedController() {
        auto c = controller();
        c->engine()->InitDeviceCheck();
        c->engine()->GetMonitorInf();
        c->createTrayActions();
        c->setupTray();
        return c;
    }

    camsim::SimBus bus;
    vexatest::TestServices services{bus};
};

// What StopCalibration starts, seen in the engine once the slot has returned.
enum class Next { Nothing, AnalysisThenManual, ScreenDetection, AutomaticAgain };

struct StopRow {
    const char* name;
    int stage;
    int attempts;
    int targets;
    int penMode;
    int lens;
    Next next;
    int box;  // message key of the give-up box, 0 for none
    int attemptsAfter;
    int penModeAfter;
    bool restoreAfter;
};

TEST_F(Sequencing, StopCalibrationRetriesOrGivesUpByStageCounterTargetsAndMode) {
    const StopRow rows[] = {
        {"screen check, counter 2, pen: manual again", 3, 2, 0, 0, 1, Next::AnalysisThenManual, 0, 2, 0, false},
        {"screen check, counter 2, laser, TU: detection again", 3, 2, 0, 1, 2, Next::ScreenDetection, 0, 2, 1, false},
        {"start stage, counter 0: manual again", 0, 0, 0, 0, 0, Next::AnalysisThenManual, 0, 0, 0, false},
        {"screen check, counter 3, pen: no box, analysis", 3, 3, 0, 0, 2, Next::AnalysisThenManual, 0, 0, 0, false},
        {"screen check, counter 3, laser: box M20", 3, 3, 0, 1, 2, Next::AnalysisThenManual, 20, 0, 0, true},
        {"screen check, counter 3, mode 2: nothing", 3, 3, 0, 2, 1, Next::Nothing, 0, 0, 2, false},
        {"pattern, 12 targets, counter 3: automatic again", 2, 3, 12, 0, 1, Next::AutomaticAgain, 0, 3, 0, false},
        {"pattern, 12 targets, counter 4, pen: box M14", 2, 4, 12, 0, 1, Next::AnalysisThenManual, 14, 0, 0, false},
        {"pattern, 12 targets, counter 4, laser: box M14", 2, 4, 12, 1, 1, Next::AnalysisThenManual, 14, 0, 0, true},
        {"pattern, 16 targets: nothing", 2, 4, 16, 0, 1, Next::Nothing, 0, 4, 0, false},
        {"start-up fit (-1): nothing", -1, 1, 0, 0, 1, Next::Nothing, 0, 1, 0, false},
        {"analysis stage 4: nothing", 4, 3, 0, 1, 1, Next::Nothing, 0, 3, 1, false},
    };
    addCameras(1);
    for (const StopRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A controller of its own per row: the run's failure count starts afresh.
        auto c = openedController();
        vexamaincontrol& engine = *c->engine();
        ASSERT_TRUE(engine.isReady());
        engine.workflowStage = row.stage;
        engine.attemptCounter = row.attempts;
        engine.targetCount = row.targets;
        c->Pen_Touch_Mode = row.penMode;
        c->LensSelect = row.lens;
        c->RestoreLaserMode = false;

        BoxAnswerer answerer(BoxAnswerer::How::Button);
        c->StopCalibration(0);

        EXPECT_EQ(answerer.seen(), row.box != 0);
        if (row.box != 0) {
            EXPECT_EQ(answerer.text(), c->texts().m(row.box));
            EXPECT_EQ(answerer.buttons(), QStringList{c->texts().c(14)});
            EXPECT_TRUE(answerer.title().isEmpty());
        }
        EXPECT_EQ(engine.attemptCounter.load(), row.attemptsAfter);
        EXPECT_EQ(c->Pen_Touch_Mode.load(), row.penModeAfter);
        EXPECT_EQ(c->RestoreLaserMode.load(), row.restoreAfter);
        switch (row.next) {
            case Next::Nothing:
                EXPECT_EQ(engine.activeReaders(), 0) << "a workflow started";
                EXPECT_EQ(engine.workflowStage.load(), row.stage);
                break;
            case Next::AnalysisThenManual:
                EXPECT_EQ(engine.engineMode(), Mode::ModeAnalysis);
                EXPECT_EQ(engine.workflowStage.load(), 4) << "the analysis would not lead to a manual calibration";
                break;
            case Next::ScreenDetection:
                EXPECT_EQ(engine.engineMode(), Mode::ModePreManualCalibration);
                break;
            case Next::AutomaticAgain:
                EXPECT_EQ(engine.engineMode(), Mode::ModeAutoCalibration);
                break;
        }
        EXPECT_FALSE(c->isVisible()) << "the controller window stayed shown";
        engine.StopDevice();
    }
}

// However the give-up box goes away, the calibration falls back to the manual one: otherwise the
// cameras stay stopped with nothing running.
TEST_F(Sequencing, GiveUpBoxClosedWithoutItsButtonStillGoesOn) {
    addCameras(1);
    auto c = openedController();
    vexamaincontrol& engine = *c->engine();
    engine.workflowStage = 2;
    engine.attemptCounter = 4;
    engine.targetCount = 3;
    c->Pen_Touch_Mode = 1;

    BoxAnswerer answerer(BoxAnswerer::How::Close);
    c->StopCalibration(0);
    ASSERT_TRUE(answerer.seen());
    EXPECT_EQ(engine.engineMode(), Mode::ModeAnalysis);
    EXPECT_EQ(engine.workflowStage.load(), 4);
    EXPECT_EQ(c->Pen_Touch_Mode.load(), 0);
    EXPECT_TRUE(c->RestoreLaserMode.load());
    engine.StopDevice();
}

// A camera pulled while the box is open: the camera number carried in is no longer valid afterwards.
TEST_F(Sequencing, CameraGoneDuringTheBoxStartsNothing) {
    addCameras(1);
    auto c = openedController();
    vexamaincontrol& engine = *c->engine();
    engine.workflowStage = 2;
    engine.attemptCounter = 4;
    engine.targetCount = 0;

    QTimer pull;
    QObject::connect(&pull, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == nullptr)
            return;
        pull.stop();
        engine.StopDevice();
        bus.pull(0);
        engine.SuspendDeviceCheck();
        QApplication::activeModalWidget()->close();
    });
    pull.start(10);
    c->StopCalibration(0);
    EXPECT_FALSE(engine.isReady());
    EXPECT_EQ(engine.activeReaders(), 0);
}

// Two cameras with lens TU: a failing camera 1 starts over from camera 0, whose successful screen
// detection resets the engine's counter. The run still gives up after its third failure.
TEST_F(Sequencing, TwoCameraScreenDetectionReachesItsGiveUp) {
    addCameras(2);
    auto c = openedController();
    vexamaincontrol& engine = *c->engine();
    ASSERT_EQ(engine.cameraCount(), 2);
    c->LensSelect = 2;
    c->Pen_Touch_Mode = 0;
    c->StartMCalibration();

    int retries = 0;
    for (int failure = 1; failure <= 5; ++failure) {
        // Camera 0's detection succeeded (counter back to 0), camera 1's failed.
        engine.attemptCounter = 1;
        engine.workflowStage = 3;
        c->StopCalibration(1);
        if (engine.engineMode() == Mode::ModeAnalysis)
            break;
        ASSERT_EQ(engine.engineMode(), Mode::ModePreManualCalibration) << "failure " << failure;
        ++retries;
    }
    EXPECT_EQ(retries, 2) << "the run never gave up, or gave up early";
    EXPECT_EQ(engine.workflowStage.load(), 4);
    EXPECT_EQ(engine.attemptCounter.load(), 0);

    // A new run from the tray counts afresh.
    engine.StopDevice();
    c->StartMCalibration();
    engine.attemptCounter = 1;
    engine.workflowStage = 3;
    c->StopCalibration(1);
    EXPECT_EQ(engine.engineMode(), Mode::ModePreManualCalibration);
    engine.StopDevice();

    // So does the run after one that finished: its failure left no count behind for a manual
    // calibration that the tray did not start (the fall-back after the automatic one gave up).
    emit engine.reSaveINI();
    for (int failure = 1; failure <= 2; ++failure) {
        engine.attemptCounter = 1;
        engine.workflowStage = 3;
        c->StopCalibration(1);
        EXPECT_EQ(engine.engineMode(), Mode::ModePreManualCalibration) << "failure " << failure;
        engine.StopDevice();
    }
}

// Failures the controller offers again each time, never giving up, with one camera (lens TU): screen
// detections that fail after one that succeeded (the engine's counter back at 1, which alone decides
// with one camera), and manual calibrations whose fit fails (stage 0, the counter untouched).
TEST_F(Sequencing, FailuresRetriedEveryTimeWithOneCamera) {
    const struct {
        const char* name;
        int attemptCounter;
        int stage;
        int penMode;
    } rows[] = {{"screen detection, counter 1", 1, 3, 0}, {"manual fit, laser mode", 0, 0, 1}};
    addCameras(1);
    auto c = openedController();
    vexamaincontrol& engine = *c->engine();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        c->LensSelect = 2;
        c->Pen_Touch_Mode = row.penMode;
        c->StartMCalibration();
        for (int failure = 1; failure <= 5; ++failure) {
            engine.StopDevice();
            engine.attemptCounter = row.attemptCounter;
            engine.workflowStage = row.stage;
            c->StopCalibration(0);
            EXPECT_EQ(engine.engineMode(), Mode::ModePreManualCalibration) << "failure " << failure;
            EXPECT_EQ(c->Pen_Touch_Mode.load(), row.penMode) << "the mode was given up";
        }
        engine.StopDevice();
    }
}

// A next-step signal queued for a camera that went before it arrived starts nothing.
TEST_F(Sequencing, NextStepForACameraThatWentIsDropped) {
    addCameras(1);
    auto c = openedController();
    vexamaincontrol& engine = *c->engine();
    const int uploads = bus.camera(0)->thresholdUploads();
    emit engine.reStartAnalysis(1);
    emit engine.reStartMCalibration(1);
    emit engine.reStartPreMCalibration(1);
    emit engine.reStartACalibration(1);
    emit engine.reWritePixelThreshold(1);
    EXPECT_EQ(engine.activeReaders(), 0);
    EXPECT_EQ(bus.camera(0)->thresholdUploads(), uploads);
    emit engine.reStartAnalysis(0);
    EXPECT_EQ(engine.engineMode(), Mode::ModeAnalysis) << "camera 0 is still there";
    engine.StopDevice();
}

TEST_F(Sequencing, ManualCalibrationStartsByLens) {
    addCameras(1);
    auto c = openedController();
    vexamaincontrol& engine = *c->engine();
    const struct {
        int lens;
        Mode mode;
        int stage;
    } rows[] = {{0, Mode::ModeAnalysis, 4}, {1, Mode::ModeAnalysis, 4}, {2, Mode::ModePreManualCalibration, -1}};
    for (const auto& row : rows) {
        engine.StopDevice();
        engine.workflowStage = -1;
        c->LensSelect = row.lens;
        c->OffsetCorrection = true;
        c->StartMCalibration();
        EXPECT_EQ(engine.engineMode(), row.mode) << "lens " << row.lens;
        if (row.lens != 2) {
            EXPECT_EQ(engine.workflowStage.load(), row.stage) << "lens " << row.lens;
        }
        EXPECT_FALSE(c->OffsetCorrection.load());
    }
    engine.StopDevice();
}

TEST_F(Sequencing, SaveSlotWritesWhereTheCameraCountKeepsTheSetUp) {
    for (int cameras : {0, 1, 2, 3}) {
        SCOPED_TRACE(cameras);
        camsim::SimBus localBus;
        for (int i = 0; i < cameras; ++i) {
            camsim::BridgeConfig config;
            config.serialNumber = "VS" + QByteArray::number(i);
            config.userArea = QByteArray(100, '\0');
            localBus.addBridge(config);
        }
        vexatest::TestServices localServices{localBus};
        VexaPointer c(localServices);
        c.engine()->InitDeviceCheck();
        MessageLog log;
        c.doSaveINI();
        // The EEPROM save names itself in the log (it keeps the stored set-up outside a calibration).
        EXPECT_EQ(log.messages().filter(QStringLiteral("FirmwareSave_Param")).isEmpty(), cameras != 1);
        EXPECT_EQ(QFile::exists(c.paramFilePath()), cameras == 2);
        QFile::remove(c.paramFilePath());
    }
}

TEST_F(Sequencing, ChangeDeviceSwapsTheRecordsAtEveryToggle) {
    addCameras(2);
    auto c = openedController();
    vexamaincontrol& engine = *c->engine();
    const auto serial = [&](int camera) { return QByteArray(engine.cameraRecord(camera).serialNumber.data()); };
    ASSERT_EQ(serial(0), "VX0");
    c->changeDevice(false);
    EXPECT_EQ(serial(0), "VX1");
    EXPECT_FALSE(c->ChangeDevice.load());
    c->changeDevice(true);
    EXPECT_EQ(serial(0), "VX0");
    EXPECT_TRUE(c->ChangeDevice.load());
}

TEST_F(Sequencing, StartWithoutACameraBuildsOnlyTheTray) {
    auto c = controller();
    c->initialStart();
    EXPECT_FALSE(c->engine()->isReady());
    ASSERT_NE(c->trayIcon(), nullptr);
    EXPECT_FALSE(c->trayAction(1)->isEnabled());
    EXPECT_FALSE(c->FirstRun.load());
    EXPECT_EQ(c->engine()->activeReaders(), 0);
    EXPECT_FALSE(QFile::exists(c->configFilePath()));
}

TEST_F(Sequencing, StartWithAnEmptyCameraIsAFirstRunWithTheTaPreset) {
    addCameras(1);
    auto c = controller();
    c->initialStart();
    EXPECT_TRUE(c->FirstRun.load());
    EXPECT_EQ(c->LensSelect.load(), 1);
    EXPECT_TRUE(c->CheckCeiling.load());
    EXPECT_EQ(c->engine()->activeReaders(), 0) << "no analysis runs until the wizard starts one";
}

TEST_F(Sequencing, StartWithAStoredSetUpFitsTheModelAndRunsTheAnalysis) {
    const struct {
        const char* name;
        int lens;
        bool ceiling;
        bool rear;
    } rows[] = {{"TA ceiling", 1, true, false}, {"TB rear only", 0, false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        camsim::SimBus localBus;
        // The set-up as an automatic calibration of this camera stored it (the simulated camera's own
        // encoding of the area, read back by the driver's).
        camsim::BridgeConfig config;
        config.camera.groundTruth.mounting = camsim::Mounting{row.lens, row.ceiling, row.rear};
        const std::optional<QByteArray> area =
            camsim::automaticSetupArea(camsim::GroundTruth(config.camera.groundTruth));
        ASSERT_TRUE(area.has_value());
        config.userArea = *area;
        localBus.addBridge(config);
        vexatest::TestServices localServices{localBus};
        VexaPointer c(localServices);
        c.loadLanguage();
        int failedFits = 0;
        QObject::connect(c.engine(), &vexamaincontrol::workingDone, [&failedFits](int) { ++failedFits; });
        c.initialStart();

        vexamaincontrol& engine = *c.engine();
        EXPECT_FALSE(c.FirstRun.load());
        EXPECT_EQ(c.LensSelect.load(), row.lens);
        EXPECT_EQ(c.CheckRear.load(), row.rear);
        EXPECT_EQ(failedFits, 0);
        EXPECT_EQ(engine.engineMode(), Mode::ModeAnalysis);
        EXPECT_EQ(engine.workflowStage.load(), -1) << "tracking would not follow the analysis";
        const CameraRecord& record = engine.cameraRecord(0);
        const auto mapped = engine.link().calibrationWide(0)->CalPosition(static_cast<int>(record.cameraPoints[5].x),
                                                                          static_cast<int>(record.cameraPoints[5].y));
        ASSERT_TRUE(mapped.has_value());
        EXPECT_NEAR(mapped->x(), record.screenPoints[5].x, 3);
        EXPECT_NEAR(mapped->y(), record.screenPoints[5].y, 3);
        engine.StopDevice();
    }
}

// A head that holds no calibration the driver can fit is no stored set-up: the first run follows,
// with no analysis, no tracking and no failed fit reported.
TEST_F(Sequencing, StartWithAHeadButNoUsableCalibrationIsAFirstRun) {
    const struct {
        const char* name;
        int lens;
        bool ceiling;
        bool rear;
        int calibAction;
        int points;
    } rows[] = {
        // What the wizard writes on its first page: a first run cancelled after it leaves this.
        {"lens and mounting only", 1, true, false, 0, 0},
        {"rear only", 0, false, true, 0, 0},
        {"an automatic calibration without its points", 1, true, false, 3, 16},
        {"the nine-point model with sixteen points", 0, false, false, 2, 16},
        {"the sixteen-point model with nine points", 1, true, false, 2, 9},
        {"points without a calibration action", 1, true, false, 0, 16},
    };
    addCameras(1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // The head as the wizard's first page writes it; the point area stays zero.
            auto writer = openedController();
            writer->LensSelect = row.lens;
            writer->CheckCeiling = row.ceiling;
            writer->CheckRear = row.rear;
            writer->CalibAction = row.calibAction;
            writer->engine()->cameraRecord(0).pointCount = row.points;
            writer->engine()->FirmwareSave_Config();
        }
        auto c = controller();
        int failedFits = 0;
        QObject::connect(c->engine(), &vexamaincontrol::workingDone, [&failedFits](int) { ++failedFits; });
        c->initialStart();

        EXPECT_TRUE(c->FirstRun.load());
        EXPECT_EQ(c->engine()->activeReaders(), 0) << "no analysis runs until the wizard starts one";
        EXPECT_EQ(c->engine()->engineMode(), Mode::ModeIdle);
        EXPECT_EQ(failedFits, 0);
        EXPECT_EQ(c->LensSelect.load(), 1) << "the first run presets lens TA on the ceiling";
        EXPECT_TRUE(c->CheckCeiling.load());
        c->engine()->StopDevice();
    }
}

// param.ini with the given counts for both cameras and the points of the models it saves from: with
// nine points an affine 3 x 3 grid (column by column), with sixteen the camera's ground truth.
void writeParam(VexaPointer& writer, int first, int second, bool rear) {
    vexamaincontrol& engine = *writer.engine();
    // Nine points are a manual calibration with lens TB, sixteen an automatic one with lens TA.
    const bool nine = first == 9;
    for (int camera = 0; camera < 2; ++camera) {
        CameraRecord& record = engine.cameraRecord(camera);
        if (nine) {
            Calibration& model = *engine.link().calibration(camera);
            for (int k = 0; k < Calibration::kPoints; ++k) {
                const int column = k / 3;
                const int row = k % 3;
                model.screenPoints[static_cast<std::size_t>(k)] =
                    cv::Point2f(100.f + 860.f * column, 100.f + 440.f * row);
                model.cameraPoints[static_cast<std::size_t>(k)] =
                    cv::Point2f(120.f + 200.f * column, 90.f + 150.f * row);
            }
        } else {
            const camsim::GroundTruth truth(camsim::CameraConfig{}.groundTruth);
            ASSERT_TRUE(vexatest::calibrateFromGroundTruth(truth, record, *engine.link().calibrationWide(camera)));
        }
        record.pointCount = camera == 0 ? first : second;
    }
    writer.LensSelect = nine ? 0 : 1;
    writer.CheckCeiling = true;
    writer.CheckRear = rear;
    writer.CalibAction = nine ? 2 : 3;
    ASSERT_TRUE(writer.saveParamINIFile());
}

TEST_F(Sequencing, StartWithTwoCamerasFollowsParamIni) {
    const struct {
        const char* name;
        bool file;
        int first;
        int second;
        bool restored;
        bool fittable = true;  // false: the counts stand in param.ini, the points are all zero
    } rows[] = {{"no param.ini", false, 0, 0, false},
                {"16 and 16", true, 16, 16, true},
                {"9 and 9", true, 9, 9, true},
                {"9 and 16", true, 9, 16, false},
                {"16 and 16 without points", true, 16, 16, false, false},
                {"9 and 9 without points", true, 9, 9, false, false}};
    addCameras(2);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(bundle() + "/param.ini");
        if (row.file) {
            auto writer = openedController();
            writeParam(*writer, row.first, row.second, true);
            if (!row.fittable) {
                // What a calibration that never ran leaves in the models.
                QFile::remove(bundle() + "/param.ini");
                for (int camera = 0; camera < 2; ++camera) {
                    Calibration& nine = *writer->engine()->link().calibration(camera);
                    CalibrationWide& wide = *writer->engine()->link().calibrationWide(camera);
                    nine.cameraPoints.fill({});
                    nine.screenPoints.fill({});
                    wide.cameraPoints.fill({});
                    wide.screenPoints.fill({});
                }
                ASSERT_TRUE(writer->saveParamINIFile());
            }
        }
        auto c = controller();
        c->initialStart();
        vexamaincontrol& engine = *c->engine();
        EXPECT_EQ(c->FirstRun.load(), !row.restored);
        if (row.restored) {
            EXPECT_EQ(engine.engineMode(), Mode::ModeAnalysis);
            EXPECT_EQ(engine.cameraRecord(1).pointCount, row.second);
        } else {
            EXPECT_EQ(engine.activeReaders(), 0);
            EXPECT_EQ(c->LensSelect.load(), 1) << "the first run presets lens TA";
            EXPECT_TRUE(c->CheckCeiling.load());
            EXPECT_EQ(c->CheckRear.load(), row.file) << "rear is kept as read";
        }
        engine.StopDevice();
    }
}

}  // namespace
