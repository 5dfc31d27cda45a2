// The engine's calibration workflows against the simulated camera: the background analysis from
// its start to its signals, Escape in the calibration window, and a whole manual calibration fed
// with lit-run packets.

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "camsim/simcamera.h"
#include "driver/engine/calibration/referencepoints.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/calibdlg.h"
#include "tests/support/enginerig.h"

namespace {

// Upper limit only: qWaitFor returns as soon as its condition holds, so just a failing test spends
// the full time.
constexpr int kWaitMs = 20000;
// The manual calibration reads one byte per bus read; under the thread sanitizer that is slow.
constexpr int kByteStreamWaitMs = 120000;

// Fixture for the workflow tests. open() must come first, since it makes the engine and hooks its
// signals; from then on a test drives the simulated camera and compares signals_ with the exact
// sequence it expects.
class CalibFlows : public vexatest::EngineRig {
protected:
    // Every connection uses host as its context object. reStartTracking and reSaveINI go through a
    // lambda that calls the logger without an argument, so they are recorded with the default
    // number, as "tracking:-1" and "save:-1".
    void open(int cameras) {
        openEngine(cameras);
        // Every signal, in the order the GUI thread receives it.
        auto log = [this](const char* name) {
            // Only the pointer to the name is captured, which is enough because every caller
            // passes a string literal. The default of -1 marks an entry that came without a device
            // number.
            return
                [this, name](int devNum = -1) { signals_.push_back(std::string(name) + ":" + std::to_string(devNum)); };
        };
        QObject::connect(engine.get(), &vexamaincontrol::reWritePixelThreshold, &host, log("upload"));
        QObject::connect(engine.get(), &vexamaincontrol::reStartTracking, &host, [l = log("tracking")] { l(); });
        QObject::connect(engine.get(), &vexamaincontrol::reStartMCalibration, &host, log("manual"));
        QObject::connect(engine.get(), &vexamaincontrol::reStartAnalysis, &host, log("analysis"));
        QObject::connect(engine.get(), &vexamaincontrol::reStartACalibration, &host, log("auto"));
        QObject::connect(engine.get(), &vexamaincontrol::reStartPreMCalibration, &host, log("premanual"));
        QObject::connect(engine.get(), &vexamaincontrol::reSaveINI, &host, [l = log("save")] { l(); });
        QObject::connect(engine.get(), &vexamaincontrol::workingDone, &host, log("failed"));
    }
    // The device is stopped while the engine still exists, before the rig takes itself down. The
    // null check covers a test that ended before it had an engine.
    void TearDown() override {
        if (engine)
            engine->StopDevice();
        EngineRig::TearDown();
    }
    // Waits for at least n entries, not exactly n, and runs the event loop meanwhile so that
    // queued signals can arrive. Tests compare the whole list afterwards, which is what catches a
    // surplus signal.
    bool waitForSignals(std::size_t n, int timeoutMs = kWaitMs) {
        return QTest::qWaitFor([&] { return signals_.size() >= n; }, timeoutMs);
    }
    // Steps pictures one at a time until the run has signalled.
    bool runAnalysis(int cam) {
        // Each poll steps the camera first and then looks for a signal, so the run advances only
        // as fast as the GUI thread polls. signals_ must be empty on entry, otherwise the wait
        // ends after a single step with a stale success.
        return QTest::qWaitFor(
            [&] {
                camera(cam).step(2);
                return !signals_.empty();
            },
            kWaitMs);
    }

    // Entries have the form "name:number", for example "upload:0", in order of arrival. It is
    // filled from the GUI thread only, so it needs no lock.
    std::vector<std::string> signals_;
};

TEST_F(CalibFlows, AnalysisOfUncalibratedCameraUploadsThenTracks) {
    open(1);
    // An all-zero region stands for a camera that has none yet; starting the analysis must replace
    // it, which the width of 640 below confirms.
    engine->cameraRoi(0) = CameraRoi{0, 0, 0, 0};
    engine->StartAnalysis(0);
    CalibDlg* window = engine->calibrationWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->mode, CalibDlg::WhiteScreen);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->rectangle, engine->monitorAreas()[0].area);
    EXPECT_EQ(engine->engineMode(), vexamaincontrol::ModeAnalysis);
    // First-run values: all five were 0.
    EXPECT_EQ(host.setup.Contrast.load(), 40);
    EXPECT_EQ(engine->manualthreshold.load(), 88);
    EXPECT_EQ(engine->cameraRoi(0).width, 640);

    ASSERT_TRUE(runAnalysis(0));
    // runAnalysis returns on the first signal, and the second may still be on its way, so it needs
    // a wait of its own.
    ASSERT_TRUE(waitForSignals(2));
    engine->StopDevice();
    // Delivers whatever was queued before the stop, so that an unexpected third signal would show
    // up in the comparison that follows.
    QCoreApplication::processEvents();
    // The order is part of the contract: the new thresholds are uploaded before tracking restarts.
    EXPECT_EQ(signals_, (std::vector<std::string>{"upload:0", "tracking:-1"}));
    EXPECT_EQ(engine->engineMode(), vexamaincontrol::ModeIdle);
    EXPECT_FALSE(window->isVisible()) << "the completion hides the window";
    EXPECT_EQ(engine->backgroundAnalysis(0).pictureCount(), 11);
    // Pen, uncalibrated: background + 88, never excluded.
    EXPECT_EQ(cv::countNonZero(engine->thresholdMap() == 255), 0);
    // The background level cannot be negative, so a threshold of background + 88 never lies below
    // 88.
    EXPECT_EQ(cv::countNonZero(engine->thresholdMap() < 88), 0);
    EXPECT_EQ(host.setup.ThresholdCellCountHigh.load(), 75);
    EXPECT_EQ(host.setup.ThresholdCellCountLow.load(), 0);
}

TEST_F(CalibFlows, AnalysisBeforeManualCalibrationAsksForIt) {
    open(1);
    host.setup.Gain = 30;  // not a first run: the sensor values stay
    // Stage 4 changes what follows the analysis: the run ends in "manual:0" where the uncalibrated
    // run above ended in "tracking:-1".
    engine->workflowStage = 4;
    engine->StartAnalysis(0);
    // A first run would have set 40 here. One sensor value that is not 0, the gain, is enough to
    // keep the other ones as they are.
    EXPECT_EQ(host.setup.Contrast.load(), 0);
    ASSERT_TRUE(runAnalysis(0));
    ASSERT_TRUE(waitForSignals(2));
    EXPECT_EQ(signals_, (std::vector<std::string>{"upload:0", "manual:0"}));
}

// The parameter is the number of calibration points stored for the camera before the analysis
// starts.
class EscapeInWhiteWindow : public CalibFlows, public ::testing::WithParamInterface<int> {};

// No picture is stepped here, so Escape meets an analysis that is still waiting for its input.
TEST_P(EscapeInWhiteWindow, StopsWithoutUploadAndResumesCalibratedTracking) {
    const int points = GetParam();
    open(1);
    engine->cameraRecord(0).pointCount = points;
    engine->StartAnalysis(0);
    // A QPointer turns null when its object is deleted, so the test can observe the deletion
    // without touching a dangling pointer.
    QPointer<CalibDlg> window = engine->calibrationWindow();
    ASSERT_FALSE(window.isNull());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent runs the handler before it returns, so the window and the readers can be checked
    // at once, without a wait.
    QCoreApplication::sendEvent(window.data(), &escape);
    EXPECT_EQ(engine->calibrationWindow(), nullptr);
    EXPECT_EQ(engine->activeReaders(), 0);
    // processEvents alone does not carry out deleteLater(), so the deferred deletions are sent
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isNull()) << "the window is deleted once its handler has returned";
    // Only 9 and 16 points make a complete calibration to go back to; with 0 points Escape ends
    // the run without any signal.
    const std::vector<std::string> expected =
        points == 9 || points == 16 ? std::vector<std::string>{"tracking:-1"} : std::vector<std::string>{};
    EXPECT_EQ(signals_, expected);
}

INSTANTIATE_TEST_SUITE_P(StoredPoints, EscapeInWhiteWindow, ::testing::Values(0, 9, 16));

// Escape after the reader completed the analysis but before the GUI thread heard of it: neither the
// upload nor the next step follows, only the Escape's own restart of tracking.
TEST_F(CalibFlows, EscapeAfterTheLastPictureDropsTheUploadAndTheNextStep) {
    // This test never enters the event loop before the key press. Signals the reader thread has
    // queued for the GUI thread therefore stay undelivered until processEvents near the end.
    open(1);
    engine->cameraRecord(0).pointCount = 16;
    engine->workflowStage = 4;  // the analysis would lead on to a manual calibration
    engine->StartAnalysis(0);
    QPointer<CalibDlg> window = engine->calibrationWindow();
    ASSERT_FALSE(window.isNull());
    // Pictures one at a time with the GUI thread held, until the reader has completed the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // The engine mode is polled because the reader changes it without help from the GUI thread.
    // Both loops share one deadline, so a stuck reader ends in the assertion below and not in a
    // hang.
    while (engine->engineMode() == vexamaincontrol::ModeAnalysis && std::chrono::steady_clock::now() < deadline) {
        // The byte count is taken before the step; once it has changed, the reader has begun to
        // read the new picture and the next one may follow.
        const std::uint64_t before = camera(0).bytesRead();
        camera(0).step(1);
        while (camera(0).bytesRead() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    ASSERT_EQ(engine->engineMode(), vexamaincontrol::ModeIdle) << "the analysis did not complete";

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.data(), &escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Now the completion queued by the reader is delivered. An engine that still acted on it would
    // add "upload:0" and "manual:0" to the list.
    QCoreApplication::processEvents();
    EXPECT_EQ(signals_, std::vector<std::string>{"tracking:-1"});
}

// Lit-run packets of one picture with a 3 x 3 blob centred at (x, y), or an empty picture.
QByteArray picture(int x, int y, bool spot) {
    QByteArray b;
    // Takes ints so that callers can write shifted and masked values without narrowing errors in
    // the braces.
    auto put = [&b](std::initializer_list<int> bytes) {
        for (int v : bytes)
            b.append(static_cast<char>(v));
    };
    if (spot) {
        for (int r = -1; r <= 1; ++r) {
            // The run starts one pixel left of the centre and is 3 long. For a centre of (320,
            // 240) x is 319, sent as 0x01 0x3F, and the rows are 239, 240 and 241.
            const int px = x - 1;
            const int py = y + r;
            put({0x24, 0x37, px >> 8, px & 255, py >> 8, py & 255, 0, 3, 0x25, 0x26});
        }
    }
    // The closing packet is sent with or without a spot, because it is what ends a picture for the
    // parser.
    put({0x24, 0x38, 0, 0, 0, 0, 0, 0, 0x25, 0x26});
    return b;
}

// Where the camera sees target k: an affine view of the 1920 x 1080 area.
QPoint cameraPointOf(const refpoints::TargetTable& t, int k) {
    // Target (663, 383) gives 60 + 165 = 225 and 40 + 127 = 167. The integer divisions drop up to
    // 0.75 camera pixels in x, which is 3 screen pixels; checks on the fitted mapping have to
    // allow for that. The farthest target, (1850, 1010), lands on (522, 376), well inside a 640 x
    // 480 picture.
    return QPoint(60 + static_cast<int>(t[k].x) / 4, 40 + static_cast<int>(t[k].y) / 3);
}

TEST_F(CalibFlows, ManualCalibrationTakesSixteenTargetsFitsSavesAndAnalyses) {
    open(1);
    host.setup.LensSelect = 1;
    host.setup.CheckCeiling = true;  // lens TA on the ceiling: the tracking frame is the picture as sent
    // Set beforehand so that finding it cleared at the end shows that the workflow did it.
    host.setup.RestoreLaserMode = true;
    host.language = 7;
    engine->StartMCalibration(0);
    CalibDlg* window = engine->calibrationWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->mode, CalibDlg::ManualTargets);
    EXPECT_TRUE(window->rightToLeft);
    EXPECT_EQ(window->instructionText1, QStringLiteral("CW1"));
    EXPECT_EQ(engine->workflowStage.load(), 0);
    EXPECT_EQ(engine->engineMode(), vexamaincontrol::ModeManualCalibration);
    // A copy, so the checks after the run do not depend on what the window holds by then.
    const refpoints::TargetTable targets = window->targets;

    for (int k = 0; k < 16; ++k) {
        const QPoint c = cameraPointOf(targets, k);
        QByteArray touch;
        for (int i = 0; i < 8; ++i)
            touch += picture(c.x(), c.y(), true);
        // The picture without a spot plays the pen being lifted; without it the next eight
        // pictures would not count as a new touch.
        touch += picture(0, 0, false);
        camera(0).injectBytes(touch);
        // After the last target the run is complete and the counter no longer moves on to 16, so
        // that step is awaited through the signals.
        if (k < 15) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->currentTarget == k + 1; }, kByteStreamWaitMs))
                << "target " << k;
        }
    }
    ASSERT_TRUE(waitForSignals(2, kByteStreamWaitMs));
    engine->StopDevice();
    QCoreApplication::processEvents();
    // The calibration is saved before the follow-up analysis is requested.
    EXPECT_EQ(signals_, (std::vector<std::string>{"save:-1", "analysis:0"}));
    EXPECT_EQ(engine->cameraRecord(0).pointCount, 16);
    EXPECT_EQ(host.setup.CalibAction.load(), 2);
    EXPECT_FALSE(host.setup.RestoreLaserMode.load());
    EXPECT_EQ(host.setup.Pen_Touch_Mode.load(), 1);
    EXPECT_FALSE(window->isVisible());
    const CalibrationWide* wide = engine->link().calibrationWide(0);
    ASSERT_NE(wide, nullptr);
    // Target 6 is one of the inner ones. Its camera point has to map back to its place on the
    // screen, within the rounding of cameraPointOf.
    const QPoint c = cameraPointOf(targets, 6);
    const auto p = wide->CalPosition(c.x(), c.y());
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->x(), targets[6].x, 6);
    EXPECT_NEAR(p->y(), targets[6].y, 6);
}

TEST_F(CalibFlows, ManualCalibrationThatCannotBeFittedKeepsTheStoredOne) {
    open(1);
    host.setup.LensSelect = 1;
    engine->cameraRecord(0).pointCount = 9;
    // Both stored values differ from what a successful run leaves, 16 points and action 2, so any
    // overwriting would be noticed.
    host.setup.CalibAction = 3;
    engine->StartMCalibration(0);
    CalibDlg* window = engine->calibrationWindow();
    ASSERT_NE(window, nullptr);
    // All touches are injected without waiting between targets; the reader works through the bytes
    // in order.
    for (int k = 0; k < 16; ++k) {
        QByteArray touch;
        for (int i = 0; i < 8; ++i)
            touch += picture(320, 240, true);  // every target touched at one camera point
        touch += picture(0, 0, false);
        camera(0).injectBytes(touch);
    }
    ASSERT_TRUE(waitForSignals(1, kByteStreamWaitMs));
    engine->StopDevice();
    QCoreApplication::processEvents();
    // Neither "save" nor "analysis" may appear: a failed fit must not reach the settings file or
    // start the next step.
    EXPECT_EQ(signals_, (std::vector<std::string>{"failed:0"}));
    EXPECT_EQ(engine->cameraRecord(0).pointCount, 9);
    EXPECT_EQ(host.setup.CalibAction.load(), 3);
}

}  // namespace

namespace {

// Stored point counts of both cameras, and whether Escape is expected to restart tracking.
struct TwoCameraEscape {
    int points0, points1;
    bool tracks;
};

class EscapeWithTwoCameras : public CalibFlows, public ::testing::WithParamInterface<TwoCameraEscape> {};

TEST_P(EscapeWithTwoCameras, ResumesTrackingOnlyWhenBothHoldTheSameCalibration) {
    const TwoCameraEscape c = GetParam();
    open(2);
    engine->cameraRecord(0).pointCount = c.points0;
    engine->cameraRecord(1).pointCount = c.points1;
    // The analysis runs on the second camera, yet the decision about tracking has to look at the
    // records of both.
    engine->StartAnalysis(1);
    CalibDlg* window = engine->calibrationWindow();
    ASSERT_NE(window, nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A plain pointer is enough here because the window is not used again after the key press.
    QCoreApplication::sendEvent(window, &escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(signals_, c.tracks ? std::vector<std::string>{"tracking:-1"} : std::vector<std::string>{});
}

// Equal counts of 16 or 9 resume tracking. A camera without points, or a mix of 9 and 16, does
// not, and neither does an equal count of 0.
INSTANTIATE_TEST_SUITE_P(StoredPoints, EscapeWithTwoCameras,
                         ::testing::Values(TwoCameraEscape{16, 16, true}, TwoCameraEscape{9, 9, true},
                                           TwoCameraEscape{16, 0, false}, TwoCameraEscape{9, 16, false},
                                           TwoCameraEscape{0, 0, false}));

}  // namespace
