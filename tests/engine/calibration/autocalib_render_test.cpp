// The automatic calibration's detection on camera pictures of the calibration window's black, white
// and circle screens, rendered through the simulated camera's ground truth for every lens and
// mounting: the 16 circles found, ordered and fitted, the fitted model's error against the ground
// truth printed and bounded; and pictures that must fail (a circle missing, a bright reflection,
// the screen cut off by the picture's edge).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QPainter>

#include <gtest/gtest.h>

#include "camsim/groundtruth/groundtruth.h"
#include "driver/engine/calibration/autocalibrationrun.h"
#include "driver/engine/calibration/circledetection.h"
#include "driver/engine/calibration/referencepoints.h"
#include "driver/engine/calibration/screendetectionrun.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/windows/calibdlg.h"
#include "tests/support/autocalibscene.h"
#include "tests/support/screenview.h"
#include "tools/accuracy/accuracy.h"

namespace {

using vexatest::calibrationScreens;
using vexatest::judge;
using vexatest::LensCase;
using vexatest::ModelErrors;
using vexatest::Pictures;
using vexatest::render;
using vexatest::sceneFor;
using vexatest::Screens;

constexpr int kW = 1920;
constexpr int kH = 1080;

// A whole run, 70 pictures, then the sweep.
AutoCalibrationRun::SweepResult detect(const Pictures& p, int lens, int attempts = 0) {
    AutoCalibrationRun run;
    run.begin(lens, attempts);
    int i = 0;
    for (; i < 30; ++i)
        run.addPicture(p.black[i % 2].data());
    for (; i < 50; ++i)
        run.addPicture(p.white[i % 2].data());
    AutoCalibrationRun::Step last = AutoCalibrationRun::Step::Ended;
    for (; i < 70; ++i)
        last = run.addPicture(p.pattern[i % 2].data());
    EXPECT_EQ(last, AutoCalibrationRun::Step::Detect);
    return run.sweep([] { return false; }, nullptr);
}

class RenderedAutoCalibration : public ::testing::TestWithParam<LensCase> {};

TEST_P(RenderedAutoCalibration, FindsOrdersAndFitsTheSixteenCircles) {
    const LensCase c = GetParam();
    const camsim::GroundTruth truth(sceneFor(c));
    const vexatest::ScreenView view(truth);
    const Pictures pictures = render(view, calibrationScreens(kW, kH, c.ceiling));
    const AutoCalibrationRun::SweepResult result = detect(pictures, c.lensSelect);
    ASSERT_FALSE(result.candidates.empty()) << "no threshold found 16 circles; last count " << result.targetCount;
    const auto& chosen = result.candidates[static_cast<std::size_t>(
        AutoCalibrationRun::chosenIndex(static_cast<int>(result.candidates.size())))];

    // The screen's ROI, in the camera's frame, holds every target's camera pixel.
    const CameraRoi roi = AutoCalibrationRun::cameraRoi(chosen.roi, c.lensSelect);
    refpoints::TargetTable targets{};
    refpoints::fillTargets(targets, 16, refpoints::TargetOrder::RowByRow, kW, kH);
    for (const PointF32& t : targets) {
        const auto cam = truth.screenToCamera({t.x, t.y});
        ASSERT_TRUE(cam);
        EXPECT_GE(cam->x, roi.x);
        EXPECT_LT(cam->x, roi.x + roi.width);
        EXPECT_GE(cam->y, roi.y);
        EXPECT_LT(cam->y, roi.y + roi.height);
    }

    CameraRecord record;
    record.cameraPoints = chosen.centres;
    record.pointCount = 16;
    CircleDetection::SortPoint(record.cameraPoints, c.lensSelect, c.ceiling, c.rear);
    // Each sorted point is target k's circle: within a few pixels of where the truth puts the target
    // (in the work picture, which is turned unless the lens is TU).
    for (int k = 0; k < 16; ++k) {
        auto cam = *truth.screenToCamera({targets[k].x, targets[k].y});
        if (c.lensSelect != 2)
            cam = camsim::Point2d{639.0 - cam.x, 479.0 - cam.y};
        EXPECT_NEAR(record.cameraPoints[k].x, cam.x, 5.0) << "target " << k;
        EXPECT_NEAR(record.cameraPoints[k].y, cam.y, 5.0) << "target " << k;
    }

    Calibration nine;
    CalibrationWide wide;
    const refpoints::MakePointSettings settings{c.lensSelect, 3, c.ceiling, c.rear, 2};
    ASSERT_EQ(refpoints::makePoint(record, nine, wide, settings, &targets), refpoints::FitOutcome::SixteenSucceeded);
    const ModelErrors e = judge(wide, truth);
    // For comparison only: the same points without the order's fixed moves.
    CameraRecord unmoved;
    unmoved.cameraPoints = chosen.centres;
    unmoved.pointCount = 16;
    CircleDetection::SortPoint(unmoved.cameraPoints, -1, c.ceiling, c.rear);
    CalibrationWide plain;
    refpoints::makePoint(unmoved, nine, plain, settings, &targets);
    const ModelErrors u = judge(plain, truth);
    const char* lensName = c.lensSelect == 0 ? "TB" : c.lensSelect == 1 ? "TA" : "TU";
    std::printf(
        "%-3s %-8s %-6s thresholds %2zu, chosen t=%2d: mean %5.2f p95 %5.2f max %5.2f px; unmoved points: "
        "mean %5.2f max %5.2f (%ld samples)\n",
        lensName, c.ceiling ? "ceiling" : "desk", c.rear ? "rear" : "front", result.candidates.size(), chosen.threshold,
        e.mean, e.p95, e.max, u.mean, u.max, e.samples);
    // The accuracy table gives the model's own error with targets at their true camera pixels
    // (16-point, 1920 x 1080: mean 0.8 to 1.5, max 3 to 9 pixels). The circles' centroids and the
    // fixed moves of the point order add up to 3 camera pixels, about 10 screen pixels here.
    EXPECT_LT(e.mean, 12.0);
    EXPECT_LT(e.max, 30.0);
}

INSTANTIATE_TEST_SUITE_P(LensesAndMountings, RenderedAutoCalibration,
                         ::testing::Values(LensCase{"TA_ceiling", 1, camsim::presets::barrel, true, false},
                                           LensCase{"TA_ceiling_rear", 1, camsim::presets::barrel, true, true},
                                           LensCase{"TA_desk", 1, camsim::presets::barrel, false, false},
                                           LensCase{"TB_ceiling", 0, camsim::presets::ninePointMatch, true, false},
                                           LensCase{"TB_ceiling_rear", 0, camsim::presets::ninePointMatch, true, true},
                                           LensCase{"TU_ceiling", 2, camsim::presets::barrel, true, false},
                                           LensCase{"TU_ceiling_rear", 2, camsim::presets::barrel, true, true},
                                           LensCase{"TU_desk", 2, camsim::presets::mismatched, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- pictures that must fail -------------------------------------------------------------------------

const LensCase kTa{"TA_ceiling", 1, camsim::presets::barrel, true, false};

TEST(RenderedAutoCalibrationFails, MissingCircle) {
    const camsim::GroundTruth truth(sceneFor(kTa));
    const vexatest::ScreenView view(truth);
    Screens screens = calibrationScreens(kW, kH, true);
    refpoints::TargetTable targets{};
    refpoints::fillTargets(targets, 16, refpoints::TargetOrder::RowByRow, kW, kH);
    {
        QPainter painter(&screens.pattern);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(targets[6].x, targets[6].y), 45, 45);  // a small circle painted over
    }
    const AutoCalibrationRun::SweepResult result = detect(render(view, screens), 1);
    EXPECT_TRUE(result.candidates.empty());
    EXPECT_TRUE(result.lastScreenRoi.has_value()) << "the screen itself is found";
}

TEST(RenderedAutoCalibrationFails, BrightReflectionDuringTheWhiteScreen) {
    const camsim::GroundTruth truth(sceneFor(kTa));
    const vexatest::ScreenView view(truth);
    Pictures pictures = render(view, calibrationScreens(kW, kH, true));
    // Between two circles of the top row, a sunlit spot some 14 pixels across.
    const auto at = *truth.screenToCamera({(70.0 + 663.0) / 2.0, 400.0});
    for (auto& white : pictures.white) {
        for (int y = -7; y <= 7; ++y)
            for (int x = -7; x <= 7; ++x)
                if (x * x + y * y <= 49)
                    white[static_cast<std::size_t>(std::lround(at.y) + y) * 640 + std::lround(at.x) + x] = 250;
    }
    const AutoCalibrationRun::SweepResult result = detect(pictures, 1);
    EXPECT_TRUE(result.candidates.empty());
}

TEST(RenderedAutoCalibrationFails, ScreenCutOffByThePictureEdge) {
    camsim::GroundTruthParams p = sceneFor(kTa);
    // The camera turned so far that the screen's left quarter lies outside its picture.
    p.view = *camsim::presets::viewFromCorners(kW, kH, {{{-130, 90}, {470, 84}, {500, 400}, {-160, 405}}});
    const camsim::GroundTruth truth(p);
    const vexatest::ScreenView view(truth);
    const AutoCalibrationRun::SweepResult result = detect(render(view, calibrationScreens(kW, kH, true)), 1);
    EXPECT_TRUE(result.candidates.empty());
}

// ---- the screen detection before a manual calibration, lens TU -------------------------------------

TEST(RenderedScreenDetection, TuScreenAndItsThresholdMap) {
    for (const bool ceiling : {true, false}) {
        const LensCase c{"TU", 2, camsim::presets::barrel, ceiling, false};
        const camsim::GroundTruth truth(sceneFor(c));
        const vexatest::ScreenView view(truth);
        const Screens screens = calibrationScreens(kW, kH, ceiling);
        const auto black = view.render(screens.black, 1);
        const auto white = view.render(screens.white, 2);
        ScreenDetectionRun run;
        run.begin(2);
        for (int i = 0; i < 15; ++i)
            run.addPicture(black.data());
        for (int i = 0; i < 10; ++i)
            run.addPicture(white.data());
        cv::Mat map(120, 160, CV_8UC1, cv::Scalar(0));
        const ScreenDetectionRun::Result result = run.detect([] { return false; }, map);
        ASSERT_TRUE(result.found) << "ceiling " << ceiling;
        // The screen's centre cell is open at the white level; a corner cell and the wall below are not.
        const auto centre = *truth.screenToCamera({kW / 2.0, kH / 2.0});
        const int cx = static_cast<int>(centre.x) / 4, cy = static_cast<int>(centre.y) / 4;
        EXPECT_GT(map.at<uchar>(cy, cx), 100);
        EXPECT_LT(map.at<uchar>(cy, cx), 255);
        EXPECT_EQ(map.at<uchar>(0, 0), 255);
        EXPECT_EQ(map.at<uchar>(110, 80), 255);
        EXPECT_GT(result.roi.width, 450);
        EXPECT_LE(result.roi.y + result.roi.height, 300);
    }
}

}  // namespace
