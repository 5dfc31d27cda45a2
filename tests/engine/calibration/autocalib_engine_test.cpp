// The engine's automatic calibration and its screen detection before a manual calibration, run on the
// simulated camera. The camera sees the calibration window itself (the window feed copies the window
// into the bus's screen content, which the camera renders through its ground truth); where a fault
// needs a picture no window paints (a circle missing, a reflection, targets no lens can make), the
// test renders the window's screens through the ground truth itself, changes them and hands the camera
// the pictures. The reader takes them from the bridge and the run ends in exactly one outcome. On
// success the camera's model is fitted (its error against the ground truth is printed and bounded); on
// failure nothing is saved and the ROI, points and model stay as they were.

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "camsim/simcamera.h"
#include "camsim/windowfeed.h"
#include "driver/engine/calibration/autocalibrationrun.h"
#include "driver/engine/calibration/referencepoints.h"
#include "driver/engine/calibration/screendetectionrun.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/calibdlg.h"
#include "driver/engine/windows/engineermode.h"
#include "tests/support/autocalibscene.h"
#include "tests/support/enginerig.h"

namespace {

constexpr int kWaitMs = 60000;

class AutoCalibEngine : public vexatest::EngineRig {
protected:
    void SetUp() override {
        host.folder = scratch.path();
        openEngine(1);  // stepped: the camera sends only what the test gives it
        const QRect area = engine->monitorAreas()[0].area;
        width = refpoints::areaWidth(area);
        height = refpoints::areaHeight(area);
        auto log = [this](const char* name) {
            return
                [this, name](int devNum = -1) { signals_.push_back(std::string(name) + ":" + std::to_string(devNum)); };
        };
        QObject::connect(engine.get(), &vexamaincontrol::reWritePixelThreshold, &host, log("upload"));
        QObject::connect(engine.get(), &vexamaincontrol::reStartMCalibration, &host, log("manual"));
        QObject::connect(engine.get(), &vexamaincontrol::reStartAnalysis, &host, log("analysis"));
        QObject::connect(engine.get(), &vexamaincontrol::reSaveINI, &host, [l = log("save")] { l(); });
        QObject::connect(engine.get(), &vexamaincontrol::workingDone, &host, log("failed"));
        // The window's mode whenever it is told to repaint: the queued mode change comes first.
        QObject::connect(engine.get(), &vexamaincontrol::refreshPoint, &host, [this] {
            if (CalibDlg* w = engine->calibrationWindow())
                modes.push_back(w->mode);
        });
    }
    void TearDown() override {
        if (engine)
            engine->StopDevice();
        EngineRig::TearDown();
    }
    camsim::SimCamera& camera() { return EngineRig::camera(0); }
    bool waitForSignals(std::size_t n) {
        return QTest::qWaitFor([&] { return signals_.size() >= n; }, kWaitMs);
    }
    // What the camera sees of the window's screens, with the pattern changed by `paint` when given.
    vexatest::Pictures picturesOf(const camsim::GroundTruth& truth, bool ceiling,
                                  const std::function<void(QImage&)>& paint = nullptr) {
        vexatest::Screens screens = vexatest::calibrationScreens(width, height, ceiling);
        if (paint)
            paint(screens.pattern);
        return vexatest::render(vexatest::ScreenView(truth), screens);
    }
    void setMounting(const vexatest::LensCase& c) {
        host.setup.LensSelect = c.lensSelect;
        host.setup.CheckCeiling = c.ceiling;
        host.setup.CheckRear = c.rear;
    }
    // A calibration from before the run: 9 points, the manual action, a ROI of its own.
    void storePreviousCalibration() {
        engine->cameraRecord(0).pointCount = 9;
        engine->cameraRecord(0).cameraPoints[0] = PointF32{11.0f, 12.0f};
        host.setup.CalibAction = 2;
        engine->cameraRoi(0) = kPreviousRoi;
        engine->attemptCounter = 1;
    }
    void expectPreviousCalibrationKept() {
        EXPECT_EQ(engine->cameraRecord(0).pointCount, 9);
        EXPECT_FLOAT_EQ(engine->cameraRecord(0).cameraPoints[0].x, 11.0f);
        EXPECT_EQ(host.setup.CalibAction.load(), 2);
        const CameraRoi roi = engine->cameraRoi(0);
        EXPECT_EQ(roi.x, kPreviousRoi.x);
        EXPECT_EQ(roi.y, kPreviousRoi.y);
        EXPECT_EQ(roi.width, kPreviousRoi.width);
        EXPECT_EQ(roi.height, kPreviousRoi.height);
    }

    static constexpr CameraRoi kPreviousRoi{21, 22, 300, 200};
    QTemporaryDir scratch;  // the driver's folder, where the sweep's scratch pictures go
    std::vector<std::string> signals_;
    std::vector<int> modes;
    int width = 0, height = 0;
};

class AutoCalibEngineLens : public AutoCalibEngine, public ::testing::WithParamInterface<vexatest::LensCase> {};

TEST_P(AutoCalibEngineLens, FromTheFirstPictureToAFittedModel) {
    const vexatest::LensCase c = GetParam();
    setMounting(c);
    const camsim::GroundTruthParams params = vexatest::sceneFor(c, width, height);
    camera().setGroundTruth(params);
    const camsim::GroundTruth truth(params);
    engine->attemptCounter = 2;
    // A scratch picture of an earlier sweep, and a file of another name that must stay.
    const QDir folder(host.folder);
    for (const char* name : {"[D0]detect-success(7).jpg", "[D0]detect-success(21).jpg"}) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    engine->StartACalibration(0);
    CalibDlg* window = engine->calibrationWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->mode, CalibDlg::BlackScreen);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->rectangle, engine->monitorAreas()[0].area);
    EXPECT_EQ(window->lens, c.lensSelect);
    EXPECT_EQ(window->ceiling, c.ceiling ? 1 : 0);
    EXPECT_EQ(engine->engineMode(), vexamaincontrol::ModeAutoCalibration);
    EXPECT_EQ(engine->workflowStage.load(), 0);

    camera().injectBytes(vexatest::autoCalibrationStream(picturesOf(truth, c.ceiling)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return signals_.size() >= 2 || (!signals_.empty() && signals_[0] == "failed:0"); }, kWaitMs))
        << "no outcome";
    engine->StopDevice();
    QCoreApplication::processEvents();

    EXPECT_EQ(signals_, (std::vector<std::string>{"save:-1", "analysis:0"}));
    EXPECT_EQ(modes, (std::vector<int>{CalibDlg::WhiteScreen, CalibDlg::CirclePattern}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(engine->attemptCounter.load(), 0);
    EXPECT_EQ(engine->workflowStage.load(), 2);
    EXPECT_EQ(engine->cameraRecord(0).pointCount, 16);
    EXPECT_EQ(host.setup.CalibAction.load(), 3);
    EXPECT_FALSE(QFile::exists(folder.filePath("[D0]detect-success(7).jpg")));
    EXPECT_TRUE(QFile::exists(folder.filePath("[D0]detect-success(21).jpg")));

    // The ROI, in the camera's frame, holds every target.
    const CameraRoi roi = engine->cameraRoi(0);
    refpoints::TargetTable targets{};
    refpoints::fillTargets(targets, 16, refpoints::TargetOrder::RowByRow, width, height);
    for (const PointF32& t : targets) {
        const auto cam = truth.screenToCamera({t.x, t.y});
        ASSERT_TRUE(cam);
        EXPECT_GE(cam->x, roi.x);
        EXPECT_LT(cam->x, roi.x + roi.width);
        EXPECT_GE(cam->y, roi.y);
        EXPECT_LT(cam->y, roi.y + roi.height);
    }

    const CalibrationWide* wide = engine->link().calibrationWide(0);
    ASSERT_NE(wide, nullptr);
    const vexatest::ModelErrors e = vexatest::judge(*wide, truth);
    std::printf("engine %-16s %dx%d: mean %5.2f p95 %5.2f max %5.2f screen px (%ld samples)\n", c.name, width, height,
                e.mean, e.p95, e.max, e.samples);
    // One camera pixel is about W / 560 screen pixels here. The accuracy table puts the model's own
    // error, with targets at their true camera pixels, at a mean of 1 and a maximum of 3 to 9 screen
    // pixels on 1920 x 1080 (under 1 and 3 camera pixels); the fixed moves of the point order (up to 4
    // camera pixels) and the circles' centroids come on top. Judged as tracking maps a lit pixel
    // (mirrored about 639 / 479, like the calibration's points), nothing offsets the moves: the mean is
    // 3.5 to 3.8 camera pixels on the unmirrored mountings and 4.3 to 4.8 on the mirrored ones.
    const double pixel = width / 560.0;
    EXPECT_LT(e.mean, 5.0 * pixel);
    EXPECT_LT(e.max, 16.0 * pixel);
}

INSTANTIATE_TEST_SUITE_P(
    LensesAndMountings, AutoCalibEngineLens,
    ::testing::Values(vexatest::LensCase{"TA_ceiling", 1, camsim::presets::barrel, true, false},
                      vexatest::LensCase{"TA_rear", 1, camsim::presets::barrel, true, true},
                      vexatest::LensCase{"TB_ceiling", 0, camsim::presets::ninePointMatch, true, false},
                      vexatest::LensCase{"TB_rear", 0, camsim::presets::ninePointMatch, true, true},
                      vexatest::LensCase{"TU_ceiling", 2, camsim::presets::barrel, true, false},
                      vexatest::LensCase{"TU_rear", 2, camsim::presets::barrel, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- runs that fail cleanly -------------------------------------------------------------------------

const vexatest::LensCase kTa{"TA_ceiling", 1, camsim::presets::barrel, true, false};

struct FailCase {
    const char* name;
    // Changes the pattern screen; `cutOff` turns the camera's view instead.
    std::function<void(QImage&, int, int)> paint;
    bool cutOff = false;
};

class AutoCalibEngineFails : public AutoCalibEngine, public ::testing::WithParamInterface<FailCase> {};

TEST_P(AutoCalibEngineFails, NothingSavedRoiKeptOneOutcome) {
    const FailCase f = GetParam();
    setMounting(kTa);
    camsim::GroundTruthParams params = vexatest::sceneFor(kTa, width, height);
    if (f.cutOff) {
        // The camera turned so far that the screen's left quarter lies outside its picture.
        params.view =
            *camsim::presets::viewFromCorners(width, height, {{{-130, 90}, {470, 84}, {500, 400}, {-160, 405}}});
    }
    const camsim::GroundTruth truth(params);
    storePreviousCalibration();
    const std::array<double, CalibrationWide::kParams> previousModel = engine->link().calibrationWide(0)->parameters();

    engine->StartACalibration(0);
    CalibDlg* window = engine->calibrationWindow();
    ASSERT_NE(window, nullptr);
    const int w = width, h = height;
    camera().injectBytes(vexatest::autoCalibrationStream(
        picturesOf(truth, true, f.paint ? [&](QImage& p) { f.paint(p, w, h); } : std::function<void(QImage&)>())));
    ASSERT_TRUE(waitForSignals(1)) << "no outcome";
    // Anything else the run would send has been posted by now: the reader returns only after it.
    engine->StopDevice();
    QCoreApplication::processEvents();

    EXPECT_EQ(signals_, (std::vector<std::string>{"failed:0"}));
    EXPECT_EQ(engine->attemptCounter.load(), 2);
    EXPECT_EQ(engine->workflowStage.load(), 2);
    // Also after a fit of 16 found targets failed: the controller retries or gives up only on another count.
    EXPECT_NE(engine->targetCount.load(), 16);
    EXPECT_FALSE(window->isVisible());
    expectPreviousCalibrationKept();
    EXPECT_EQ(engine->link().calibrationWide(0)->parameters(), previousModel) << "the model is not touched";
}

void paintOverCircle(QImage& pattern, int w, int h, int k) {
    refpoints::TargetTable targets{};
    refpoints::fillTargets(targets, 16, refpoints::TargetOrder::RowByRow, w, h);
    QPainter painter(&pattern);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(targets[k].x, targets[k].y), 62, 62);
}

// Found, but in no layout a lens and a perspective can make of the targets: the fit fails. Before the
// mend such a run stored the unusable points and went on to the analysis as if it had succeeded.
void scatterCircles(QImage& pattern, int w, int h) {
    refpoints::TargetTable targets{};
    refpoints::fillTargets(targets, 16, refpoints::TargetOrder::RowByRow, w, h);
    QPainter painter(&pattern);
    painter.fillRect(QRect(1, 1, w - 2, h - 2), Qt::white);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Each target pushed up to 8% of the area's size away, in no common direction; 16 clear circles.
    const int dx[16] = {80, -80, 60, -40, -70, 80, -80, 70, 40, -60, 80, -80, 80, -70, 60, -80};
    const int dy[16] = {-60, 80, -80, 70, 80, -70, 60, -80, -80, 60, -70, 80, 30, -80, 70, -40};
    for (int i = 0; i < 16; ++i)
        painter.drawEllipse(QPointF(targets[i].x + dx[i] * w / 1000.0, targets[i].y + dy[i] * h / 1000.0), 24, 24);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, AutoCalibEngineFails,
    ::testing::Values(FailCase{"MissingCircle", [](QImage& p, int w, int h) { paintOverCircle(p, w, h, 5); }},
                      FailCase{"ExtraBlob",
                               [](QImage& p, int w, int h) {
                                   // A dark spot between the circles of the second row: a 17th target.
                                   QPainter painter(&p);
                                   painter.setPen(Qt::NoPen);
                                   painter.setBrush(Qt::black);
                                   painter.drawEllipse(QPointF(w / 2.0, 70 + (h - 140) / 3.0), 30, 30);
                               }},
                      FailCase{"ScreenCutOff", nullptr, true}, FailCase{"FitFails", scatterCircles}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoCalibEngine, BrightBlobDuringTheWhiteScreenFails) {
    setMounting(kTa);
    const camsim::GroundTruthParams params = vexatest::sceneFor(kTa, width, height);
    const camsim::GroundTruth truth(params);
    storePreviousCalibration();
    vexatest::Pictures pictures = picturesOf(truth, true);
    // A reflection while the white screen was up: brighter there than under the pattern, a 17th blob.
    const auto at = *truth.screenToCamera({width / 2.0, 70 + (height - 140) / 3.0});
    for (auto& white : pictures.white) {
        for (int y = -7; y <= 7; ++y)
            for (int x = -7; x <= 7; ++x)
                if (x * x + y * y <= 49)
                    white[static_cast<std::size_t>(std::lround(at.y) + y) * 640 + std::lround(at.x) + x] = 250;
    }
    engine->StartACalibration(0);
    camera().injectBytes(vexatest::autoCalibrationStream(pictures));
    ASSERT_TRUE(waitForSignals(1));
    engine->StopDevice();
    QCoreApplication::processEvents();
    EXPECT_EQ(signals_, (std::vector<std::string>{"failed:0"}));
    expectPreviousCalibrationKept();
}

// Escape, or a new start, before the run is over: no outcome of that run arrives, the window goes only
// once the reader is stopped, and a new run starts from clean images.
TEST_F(AutoCalibEngine, EscapeAndRestartBeforeTheSweep) {
    setMounting(kTa);
    const camsim::GroundTruthParams params = vexatest::sceneFor(kTa, width, height);
    const camsim::GroundTruth truth(params);
    const vexatest::Pictures pictures = picturesOf(truth, true);
    storePreviousCalibration();

    engine->StartACalibration(0);
    camera().injectBytes(vexatest::autoCalibrationStream(pictures, false));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return engine->workflowStage.load() == 2 && engine->stagePictureCount.load() == 19; }, kWaitMs));
    // A new start: the reader is joined, the images made again, the stream starts over.
    engine->StartACalibration(0);
    EXPECT_EQ(engine->workflowStage.load(), 0);
    EXPECT_EQ(engine->activeReaders(), 1);
    camera().injectBytes(vexatest::autoCalibrationStream(pictures, false));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return engine->workflowStage.load() == 2 && engine->stagePictureCount.load() == 19; }, kWaitMs));

    QPointer<CalibDlg> window = engine->calibrationWindow();
    ASSERT_FALSE(window.isNull());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.data(), &escape);
    EXPECT_EQ(engine->activeReaders(), 0);
    EXPECT_EQ(engine->calibrationWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(signals_.empty()) << "a stopped run has no outcome";
    expectPreviousCalibrationKept();
}

// The detection has decided and posted its outcome, but a stop (Escape's StopCalibration, another
// start, hot-plug) reaches the GUI thread first: the stopped run does not report afterwards. Before the
// mend its workingDone still arrived, after the controller had moved on.
TEST_F(AutoCalibEngine, OutcomeOfARunStoppedBeforeItArrivesIsDropped) {
    setMounting(kTa);
    const camsim::GroundTruth truth(vexatest::sceneFor(kTa, width, height));
    storePreviousCalibration();
    const int w = width, h = height;
    const vexatest::Pictures pictures = picturesOf(truth, true, [&](QImage& p) { paintOverCircle(p, w, h, 9); });
    engine->StartACalibration(0);
    camera().injectBytes(vexatest::autoCalibrationStream(pictures));
    // No event is processed meanwhile: the outcome stays posted, not delivered.
    const QDeadlineTimer deadline(kWaitMs);
    while (engine->attemptCounter.load() == 1 && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(engine->attemptCounter.load(), 2) << "the run did not fail";
    engine->StopDevice();
    QCoreApplication::processEvents();
    EXPECT_EQ(signals_, std::vector<std::string>{}) << "a stopped run does not report";
}

// ---- the same on the simulated camera's own view of the windows ----------------------------------------

// The window feed copies this process's visible windows into the bus's screen content, which the camera
// sees through its ground truth: the engine's calibration window is what the camera looks at. Pictures
// are stepped one at a time, each once the reader has taken the one before, with the GUI thread (the
// window's switches, the feed) run in between, as a camera at a steady rate would be read.
class OnScreen : public AutoCalibEngine {
protected:
    // `skipped`: the pictures the run skips before its first stage. Past them, the reader's handling of
    // each picture changes the stage's count or the stage, and a change of screens it asks for is queued
    // before the stage changes: the test waits for that before the GUI thread runs, so that the next
    // picture shows the screen the engine expects even when the reader is slow to get to it.
    bool stepPictures(const std::function<bool()>& done, int maxPictures,
                      int skipped = AutoCalibrationRun::kSkippedPictures) {
        for (int i = 0; i < maxPictures && !done(); ++i) {
            const std::uint64_t before = camera().bytesRead();
            const int countBefore = engine->stagePictureCount.load();
            const int stageBefore = engine->workflowStage.load();
            if (camera().step(1) != 1)
                return false;
            if (!QTest::qWaitFor([&] { return camera().bytesRead() >= before + kPictureBytes; }, kWaitMs))
                return false;
            if (i >= skipped && !QTest::qWaitFor(
                                    [&] {
                                        return engine->stagePictureCount.load() != countBefore ||
                                               engine->workflowStage.load() != stageBefore;
                                    },
                                    kWaitMs))
                return false;
            for (int k = 0; k < 3; ++k)
                QCoreApplication::processEvents();
        }
        return done();
    }
    static constexpr std::uint64_t kPictureBytes = camsim::SimCamera::kPictureBytes + 8;
    camsim::WindowFeed feed{bus.screenContent()};
};

class AutoCalibOnScreen : public OnScreen, public ::testing::WithParamInterface<vexatest::LensCase> {};

TEST_P(AutoCalibOnScreen, TheCameraSeesTheWindowFromTheFirstPictureToAFittedModel) {
    const vexatest::LensCase c = GetParam();
    setMounting(c);
    const camsim::GroundTruthParams params = vexatest::sceneFor(c, width, height);
    camera().setGroundTruth(params);
    const camsim::GroundTruth truth(params);
    // The sensor values a first live view leaves (contrast, contrast2, gain): the picture settings.
    const SensorValues first = SensorValues::firstRun();
    host.setup.Contrast = first.contrast;
    host.setup.Contrast2 = first.contrast2;
    host.setup.Gain = first.gain;

    engine->StartACalibration(0);
    // A run takes 70 pictures (10 skipped, then 20 per screen): no more are sent.
    auto outcome = [&] { return !signals_.empty() && (signals_[0] == "failed:0" || signals_.size() >= 2); };
    stepPictures(outcome, 70);
    ASSERT_TRUE(QTest::qWaitFor(outcome, kWaitMs)) << "no outcome after 70 pictures";
    engine->StopDevice();
    QCoreApplication::processEvents();
    EXPECT_EQ(signals_, (std::vector<std::string>{"save:-1", "analysis:0"}));
    EXPECT_EQ(modes, (std::vector<int>{CalibDlg::WhiteScreen, CalibDlg::CirclePattern}));
    EXPECT_EQ(camera().picturesSent(), 70u);
    EXPECT_EQ(engine->cameraRecord(0).pointCount, 16);

    const CalibrationWide* wide = engine->link().calibrationWide(0);
    ASSERT_NE(wide, nullptr);
    const vexatest::ModelErrors e = vexatest::judge(*wide, truth);
    std::printf("on screen %-16s %dx%d: mean %5.2f p95 %5.2f max %5.2f screen px (%ld samples)\n", c.name, width,
                height, e.mean, e.p95, e.max, e.samples);
    // As above; at the area's far corners, outside the targets, the TU lens's strong perspective lets
    // the fitted model stray further (up to about 30 camera pixels).
    const double pixel = width / 560.0;
    EXPECT_LT(e.mean, 5.0 * pixel);
    EXPECT_LT(e.p95, 8.0 * pixel);
    EXPECT_LT(e.max, 40.0 * pixel);
}

INSTANTIATE_TEST_SUITE_P(
    LensesAndMountings, AutoCalibOnScreen,
    ::testing::Values(vexatest::LensCase{"TA_ceiling", 1, camsim::presets::barrel, true, false},
                      vexatest::LensCase{"TA_rear", 1, camsim::presets::barrel, true, true},
                      vexatest::LensCase{"TB_ceiling", 0, camsim::presets::ninePointMatch, true, false},
                      vexatest::LensCase{"TB_rear", 0, camsim::presets::ninePointMatch, true, true},
                      vexatest::LensCase{"TU_ceiling", 2, camsim::presets::barrel, true, false},
                      vexatest::LensCase{"TU_rear", 2, camsim::presets::barrel, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- screen detection before a manual calibration -------------------------------------------------

TEST_F(OnScreen, ScreenCutOffByThePictureEdgeFailsCleanly) {
    setMounting(kTa);
    camsim::GroundTruthParams params = vexatest::sceneFor(kTa, width, height);
    // The camera turned so far that the screen's left quarter lies outside its picture.
    params.view = *camsim::presets::viewFromCorners(width, height, {{{-130, 90}, {470, 84}, {500, 400}, {-160, 405}}});
    camera().setGroundTruth(params);
    const SensorValues first = SensorValues::firstRun();
    host.setup.Contrast = first.contrast;
    host.setup.Contrast2 = first.contrast2;
    host.setup.Gain = first.gain;
    storePreviousCalibration();

    engine->StartACalibration(0);
    auto outcome = [&] { return !signals_.empty(); };
    stepPictures(outcome, 70);
    ASSERT_TRUE(QTest::qWaitFor(outcome, kWaitMs)) << "no outcome after 70 pictures";
    engine->StopDevice();
    QCoreApplication::processEvents();
    EXPECT_EQ(signals_, (std::vector<std::string>{"failed:0"}));
    EXPECT_EQ(engine->attemptCounter.load(), 2);
    expectPreviousCalibrationKept();
}

TEST_F(OnScreen, ScreenDetectionMasksTheMapAndAsksForTheManualCalibration) {
    const vexatest::LensCase tu{"TU_ceiling", 2, camsim::presets::barrel, true, false};
    setMounting(tu);
    const camsim::GroundTruthParams params = vexatest::sceneFor(tu, width, height);
    camera().setGroundTruth(params);
    const camsim::GroundTruth truth(params);
    const SensorValues first = SensorValues::firstRun();
    host.setup.Contrast = first.contrast;
    host.setup.Contrast2 = first.contrast2;
    host.setup.Gain = first.gain;
    engine->attemptCounter = 2;
    engine->thresholdMap().setTo(99);

    engine->StartPreMCalibration(0);
    CalibDlg* window = engine->calibrationWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->mode, CalibDlg::BlackScreen);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(engine->engineMode(), vexamaincontrol::ModePreManualCalibration);
    EXPECT_EQ(cv::countNonZero(engine->thresholdMap()), 0) << "the map is cleared when a run starts";

    // 25 pictures: 5 skipped, 10 of each screen.
    auto outcome = [&] { return !signals_.empty() && (signals_[0] == "failed:0" || signals_.size() >= 2); };
    stepPictures(outcome, 25, ScreenDetectionRun::kSkippedPictures);
    ASSERT_TRUE(QTest::qWaitFor(outcome, kWaitMs)) << "no outcome after 25 pictures";
    engine->StopDevice();
    QCoreApplication::processEvents();
    EXPECT_EQ(signals_, (std::vector<std::string>{"upload:0", "manual:0"}));
    EXPECT_EQ(camera().picturesSent(), 25u);
    EXPECT_EQ(modes, (std::vector<int>{CalibDlg::WhiteScreen}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(engine->attemptCounter.load(), 0);
    const cv::Mat& map = engine->thresholdMap();
    const auto centre = *truth.screenToCamera({width / 2.0, height / 2.0});
    const uchar open = map.at<uchar>(static_cast<int>(centre.y) / 4, static_cast<int>(centre.x) / 4);
    std::printf("screen detection: the centre cell's threshold %d\n", open);
    EXPECT_GT(open, 40) << "the white screen's brightness";
    EXPECT_LT(open, 255);
    EXPECT_EQ(map.at<uchar>(110, 80), 255) << "the wall below the screen is masked";
    const CameraRoi roi = engine->cameraRoi(0);
    EXPECT_LE(roi.x, static_cast<int>(centre.x));
    EXPECT_GT(roi.x + roi.width, static_cast<int>(centre.x));
    EXPECT_LE(roi.y + roi.height, 300);
}

TEST_F(AutoCalibEngine, ScreenDetectionWithoutAScreenFailsOnce) {
    const vexatest::LensCase tu{"TU_ceiling", 2, camsim::presets::barrel, true, false};
    setMounting(tu);
    storePreviousCalibration();
    engine->StartPreMCalibration(0);
    // The camera sees only the wall: the screen is switched off.
    vexatest::Pictures dark;
    for (auto* set : {&dark.black[0], &dark.black[1], &dark.white[0], &dark.white[1]})
        set->assign(640 * 480, 20);
    camera().injectBytes(vexatest::screenDetectionStream(dark));
    ASSERT_TRUE(waitForSignals(1));
    engine->StopDevice();
    QCoreApplication::processEvents();
    EXPECT_EQ(signals_, (std::vector<std::string>{"failed:0"}));
    EXPECT_EQ(engine->attemptCounter.load(), 2);
    EXPECT_EQ(engine->workflowStage.load(), 3);
    EXPECT_EQ(cv::countNonZero(engine->thresholdMap()), 0) << "nothing to upload";
    expectPreviousCalibrationKept();
}

}  // namespace
