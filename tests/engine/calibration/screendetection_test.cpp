// The automatic calibration's detection stages on hand-made masks: the screen check's size and area
// rules, its ROI, the picture frame, the order in which contours are taken, the target search's
// shape, count, spacing, growth and contour-limit tests, the point order, the candidate choice, and
// the screen detection's threshold map.

#include "driver/engine/calibration/screendetection.h"

#include <array>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include "driver/engine/calibration/autocalibrationrun.h"
#include "driver/engine/calibration/circledetection.h"
#include "driver/engine/calibration/screendetectionrun.h"

namespace {

cv::Mat emptyMask() {
    return cv::Mat::zeros(480, 640, CV_8UC1);
}

void fill(cv::Mat& mask, int x, int y, int w, int h) {
    mask(cv::Rect(x, y, w, h)).setTo(255);
}

std::vector<cv::Point> box(int x0, int y0, int x1, int y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// ---- screen check ------------------------------------------------------------------------------

struct ScreenRuleCase {
    int lens, mode, width, height;
    bool found;
};

class ScreenRule : public ::testing::TestWithParam<ScreenRuleCase> {};

TEST_P(ScreenRule, SizeAndAreaOfAFilledRectangle) {
    const ScreenRuleCase c = GetParam();
    cv::Mat mask = emptyMask();
    fill(mask, 100, 50, c.width, c.height);
    const auto screen = ScreenDetection::OnCheckScreen(mask, c.lens, c.mode);
    ASSERT_EQ(screen.has_value(), c.found) << c.width << " x " << c.height << " lens " << c.lens << " mode " << c.mode;
    if (screen) {
        EXPECT_DOUBLE_EQ(screen->area, double(c.width - 1) * (c.height - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, ScreenRule,
                         ::testing::Values(ScreenRuleCase{1, 3, 121, 121, true},   // area 14400
                                           ScreenRuleCase{1, 3, 120, 120, false},  // area 14161
                                           ScreenRuleCase{0, 3, 121, 121, true}, ScreenRuleCase{0, 3, 120, 120, false},
                                           ScreenRuleCase{1, 3, 79, 400, false},  // too narrow whatever its area
                                           ScreenRuleCase{1, 3, 400, 59, false},  // too low
                                           ScreenRuleCase{2, 3, 400, 100, true}, ScreenRuleCase{2, 3, 399, 100, false},
                                           ScreenRuleCase{2, 7, 400, 300, true},    // 399 * 299 = 119301
                                           ScreenRuleCase{2, 7, 500, 300, false},   // 499 * 299 = 149201, above 140000
                                           ScreenRuleCase{2, 7, 400, 200, false}),  // 79401, below 90000
                         [](const auto& info) {
                             const ScreenRuleCase& c = info.param;
                             return "lens" + std::to_string(c.lens) + "mode" + std::to_string(c.mode) + "_" +
                                    std::to_string(c.width) + "x" + std::to_string(c.height);
                         });

TEST(ScreenCheck, RoiGrowsByFiveAndIsClampedWithoutShrinking) {
    cv::Mat mask = emptyMask();
    fill(mask, 2, 100, 200, 150);
    auto screen = ScreenDetection::OnCheckScreen(mask, 1, 3);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->roi.x, 0);
    EXPECT_EQ(screen->roi.width, 210) << "the clamp moves x, it does not take the overhang off the width";
    EXPECT_EQ(screen->roi.y, 95);
    EXPECT_EQ(screen->roi.height, 160);

    mask = emptyMask();
    fill(mask, 438, 100, 200, 150);  // right edge at 637, x + width = 638
    screen = ScreenDetection::OnCheckScreen(mask, 1, 3);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->roi.x, 433);
    EXPECT_EQ(screen->roi.x + screen->roi.width, 640);
}

// The frame decision: lit pixels on the picture's outer frame do not count, so a screen running into
// the edge ends one pixel inside it.
TEST(ScreenCheck, PictureFrameDoesNotTakePart) {
    cv::Mat mask = emptyMask();
    fill(mask, 0, 0, 300, 200);
    const auto screen = ScreenDetection::OnCheckScreen(mask, 1, 3);
    ASSERT_TRUE(screen);
    EXPECT_DOUBLE_EQ(screen->area, 298.0 * 198.0);
    const cv::Rect bounds = cv::boundingRect(screen->polygon);
    EXPECT_EQ(bounds.x, 1);
    EXPECT_EQ(bounds.y, 1);
    EXPECT_EQ(mask.at<uchar>(0, 0), 255) << "the caller's mask is not changed";

    // A lit frame alone is nothing.
    mask = emptyMask();
    cv::rectangle(mask, cv::Rect(0, 0, 640, 480), cv::Scalar(255), 1);
    EXPECT_FALSE(ScreenDetection::OnCheckScreen(mask, 1, 3));
}

// The order in which the contour search lists outer contours: the last one begun in the scan (lowest,
// then rightmost start) comes first. The screen of two equal ones is the first listed; a later one
// must be larger than the whole-number part of the first's area.
TEST(ScreenCheck, ContourOrderDecidesBetweenEqualScreens) {
    cv::Mat mask = emptyMask();
    fill(mask, 20, 20, 200, 150);    // upper left
    fill(mask, 300, 250, 200, 150);  // lower right, same size
    const ScreenDetection::MaskContours found = ScreenDetection::findMaskContours(mask);
    ASSERT_EQ(found.outer.size(), 2u);
    const cv::Rect first = cv::boundingRect(found.contours[static_cast<std::size_t>(found.outer[0])]);
    EXPECT_EQ(first.y, 250) << "the contour search lists the later start first";

    const auto screen = ScreenDetection::OnCheckScreen(mask, 1, 3);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->roi.x, 295) << "of two equal screens the first listed is taken";

    // One pixel more of height makes the upper one win.
    fill(mask, 20, 170, 200, 1);
    const auto larger = ScreenDetection::OnCheckScreen(mask, 1, 3);
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->roi.x, 15);
}

TEST(ScreenCheck, HolesDoNotCountAsScreens) {
    cv::Mat mask = emptyMask();
    fill(mask, 50, 50, 500, 380);
    mask(cv::Rect(100, 100, 300, 250)).setTo(0);  // a large hole: an inner contour
    const ScreenDetection::MaskContours found = ScreenDetection::findMaskContours(mask);
    EXPECT_EQ(found.contours.size(), 2u);
    EXPECT_EQ(found.outer.size(), 1u);
    const auto screen = ScreenDetection::OnCheckScreen(mask, 1, 3);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->roi.width, 510);
}

// ---- target search -----------------------------------------------------------------------------

const std::vector<cv::Point> kScreen = box(10, 10, 630, 470);

// 16 blobs of 11 x 11 pixels on a 4 x 4 grid with the given spacing, top left at (x0, y0).
cv::Mat grid(int x0, int y0, int dx, int dy) {
    cv::Mat mask = emptyMask();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            fill(mask, x0 + c * dx, y0 + r * dy, 11, 11);
    return mask;
}

TEST(TargetSearch, BlobShapeRules) {
    cv::Mat mask = emptyMask();
    fill(mask, 100, 100, 9, 9);     // area 64: accepted, centre at its middle pixel
    fill(mask, 200, 100, 8, 8);     // area 49: too small
    fill(mask, 300, 100, 121, 20);  // 121 wide: not target-shaped, and not the largest area
    TargetSearch s = CircleDetection::ContourMomentProcess(mask, kScreen, CircleDetection::kContourLimit);
    ASSERT_EQ(s.count, 1);
    EXPECT_FLOAT_EQ(s.centres[0].x, 104.0f);
    EXPECT_FLOAT_EQ(s.centres[0].y, 104.0f);
    EXPECT_DOUBLE_EQ(s.largestArea, 64.0);
}

TEST(TargetSearch, CentresMustLieStrictlyInsideTheScreen) {
    cv::Mat mask = emptyMask();
    fill(mask, 100, 100, 11, 11);                                 // centre (105, 105)
    fill(mask, 300, 300, 11, 11);                                 // centre (305, 305)
    const std::vector<cv::Point> screen = box(50, 50, 305, 400);  // (305, 305) lies on its edge
    const TargetSearch s = CircleDetection::ContourMomentProcess(mask, screen, CircleDetection::kContourLimit);
    EXPECT_EQ(s.count, 1);
    EXPECT_FLOAT_EQ(s.centres[0].x, 105.0f);
}

TEST(TargetSearch, CountSpacingAndGrowth) {
    CircleDetection detection;
    detection.beginRun();
    TargetSearch s;
    EXPECT_TRUE(detection.OnAutoCalib(grid(60, 60, 120, 90), kScreen, CircleDetection::kContourLimit, s));
    EXPECT_DOUBLE_EQ(detection.referenceArea(), 100.0);

    cv::Mat seventeen = grid(60, 60, 120, 90);
    fill(seventeen, 600, 420, 11, 11);
    EXPECT_FALSE(detection.OnAutoCalib(seventeen, kScreen, CircleDetection::kContourLimit, s));
    EXPECT_EQ(s.count, 17);

    // Two centres 25 pixels apart fail and the count becomes 0; 26 apart pass.
    cv::Mat close = grid(60, 60, 120, 90);
    close(cv::Rect(420, 330, 11, 11)).setTo(0);
    fill(close, 60 + 3 * 120 + 25, 60 + 2 * 90, 11, 11);
    EXPECT_FALSE(detection.OnAutoCalib(close, kScreen, CircleDetection::kContourLimit, s));
    EXPECT_EQ(s.count, 0);
    cv::Mat apart = grid(60, 60, 120, 90);
    apart(cv::Rect(420, 330, 11, 11)).setTo(0);
    fill(apart, 60 + 3 * 120 + 26, 60 + 2 * 90, 11, 11);
    EXPECT_TRUE(detection.OnAutoCalib(apart, kScreen, CircleDetection::kContourLimit, s));

    // A later threshold whose largest blob grew by more than 225 fails, the count staying 16.
    cv::Mat grown = grid(60, 60, 120, 90);
    fill(grown, 60, 60, 17, 17);  // area 256 > 100 + 225? no: 256 <= 325
    EXPECT_TRUE(detection.OnAutoCalib(grown, kScreen, CircleDetection::kContourLimit, s));
    fill(grown, 60, 60, 19, 19);  // area 324 <= 325
    EXPECT_TRUE(detection.OnAutoCalib(grown, kScreen, CircleDetection::kContourLimit, s));
    fill(grown, 60, 60, 20, 20);  // area 361 > 325
    EXPECT_FALSE(detection.OnAutoCalib(grown, kScreen, CircleDetection::kContourLimit, s));
    EXPECT_EQ(s.count, 16);
    EXPECT_DOUBLE_EQ(detection.referenceArea(), 100.0);
}

TEST(TargetSearch, ContourLimit) {
    EXPECT_EQ(CircleDetection::contourLimit(3, 2), 4096);
    EXPECT_EQ(CircleDetection::contourLimit(3, 3), 1024);
    EXPECT_EQ(CircleDetection::contourLimit(2, 2), 1024);
    EXPECT_EQ(CircleDetection::contourLimit(4, 2), 1024);

    // 16 targets and 1100 single lit pixels (each its own contour).
    cv::Mat mask = grid(60, 60, 120, 90);
    int specks = 0;
    for (int y = 20; y < 470 && specks < 1100; y += 4)
        for (int x = 20; x < 50 && specks < 1100; x += 3, ++specks)
            mask.at<uchar>(y, x) = 255;
    for (int y = 20; specks < 1100; y += 4)
        for (int x = 560; x < 630 && specks < 1100; x += 3, ++specks)
            mask.at<uchar>(y, x) = 255;
    const TargetSearch limited = CircleDetection::ContourMomentProcess(mask, kScreen, 1024);
    EXPECT_TRUE(limited.tooManyContours);
    EXPECT_EQ(limited.count, 0);
    const TargetSearch wide = CircleDetection::ContourMomentProcess(mask, kScreen, 4096);
    EXPECT_EQ(wide.count, 16);
}

// ---- point order ---------------------------------------------------------------------------------

struct SortCase {
    int lens;
    bool ceiling, rear;
    PointF32 first;  // point 0 after the sort and the move
    PointF32 last;   // point 15
};

class SortPointTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortPointTest, OrdersByMountingAndMovesByLens) {
    const SortCase c = GetParam();
    // A 4 x 4 grid, x 100..400 by 100, y 50..350 by 100, shuffled.
    std::array<PointF32, 16> points{};
    const int order[16] = {5, 14, 0, 9, 3, 12, 7, 1, 15, 10, 4, 8, 2, 13, 6, 11};
    for (int i = 0; i < 16; ++i)
        points[i] = PointF32{100.0f + 100.0f * (order[i] % 4), 50.0f + 100.0f * (order[i] / 4)};
    CircleDetection::SortPoint(points, c.lens, c.ceiling, c.rear);
    EXPECT_FLOAT_EQ(points[0].x, c.first.x);
    EXPECT_FLOAT_EQ(points[0].y, c.first.y);
    EXPECT_FLOAT_EQ(points[15].x, c.last.x);
    EXPECT_FLOAT_EQ(points[15].y, c.last.y);
    // Every row holds one y and runs monotonic in x.
    for (int r = 0; r < 4; ++r) {
        for (int k = 1; k < 4; ++k) {
            const PointF32& a = points[4 * r + k - 1];
            const PointF32& b = points[4 * r + k];
            const bool ascending = c.ceiling == c.rear;
            EXPECT_TRUE(ascending ? a.x < b.x : a.x > b.x) << "row " << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mountings, SortPointTest,
    ::testing::Values(
        // TA on the desk, front: the top-left point, +1 x, -1 y; the bottom-right one +2, 0.
        SortCase{1, false, false, {101, 49}, {402, 350}}, SortCase{1, false, true, {401, 49}, {102, 350}},
        SortCase{1, true, false, {403, 350}, {102, 49}}, SortCase{1, true, true, {103, 350}, {402, 49}},
        SortCase{0, false, false, {101, 50}, {403, 351}}, SortCase{0, true, false, {404, 351}, {102, 50}},
        SortCase{2, false, false, {97, 48}, {400, 350}}, SortCase{2, true, true, {101, 350}, {397, 48}},
        SortCase{5, false, false, {100, 50}, {400, 350}}),
    [](const auto& info) {
        const SortCase& c = info.param;
        return "lens" + std::to_string(c.lens) + (c.ceiling ? "_ceiling" : "_desk") + (c.rear ? "_rear" : "_front");
    });

// ---- run bookkeeping ---------------------------------------------------------------------------------

TEST(AutoCalibrationChoice, CandidateNumberHalfPlusOne) {
    EXPECT_EQ(AutoCalibrationRun::chosenIndex(1), 0);
    EXPECT_EQ(AutoCalibrationRun::chosenIndex(2), 1);
    EXPECT_EQ(AutoCalibrationRun::chosenIndex(3), 1);
    EXPECT_EQ(AutoCalibrationRun::chosenIndex(4), 2);
    EXPECT_EQ(AutoCalibrationRun::chosenIndex(5), 2);
    EXPECT_EQ(AutoCalibrationRun::chosenIndex(7), 3);
}

TEST(AutoCalibrationChoice, RoiBackInTheCameraFrame) {
    const CameraRoi work{100, 50, 400, 300};
    const CameraRoi turned = AutoCalibrationRun::cameraRoi(work, 1);
    EXPECT_EQ(turned.x, 140);
    EXPECT_EQ(turned.y, 130);
    EXPECT_EQ(turned.width, 400);
    EXPECT_EQ(turned.height, 300);
    const CameraRoi tu = AutoCalibrationRun::cameraRoi(work, 2);
    EXPECT_EQ(tu.x, 100);
    EXPECT_EQ(tu.y, 50);
}

TEST(AutoCalibrationRunSteps, SeventyPicturesThroughThreeScreens) {
    AutoCalibrationRun run;
    EXPECT_EQ(run.addPicture(nullptr), AutoCalibrationRun::Step::Ended) << "no run begun";
    run.begin(1, 0);
    std::vector<std::uint8_t> picture(640 * 480, 0);
    picture[0] = 77;  // row 0, column 0 of the picture as sent: row 479, column 639 of the work picture
    std::vector<AutoCalibrationRun::Step> steps;
    for (int i = 0; i < 70; ++i)
        steps.push_back(run.addPicture(picture.data()));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(steps[i], AutoCalibrationRun::Step::Skipped);
    for (int stage = 0; stage < 3; ++stage) {
        for (int k = 1; k <= 20; ++k) {
            const auto step = steps[10 + 20 * stage + k - 1];
            if (k <= 9) {
                EXPECT_EQ(step, AutoCalibrationRun::Step::Counted);
            } else if (k <= 19) {
                EXPECT_EQ(step, AutoCalibrationRun::Step::Accumulated);
            }
        }
    }
    EXPECT_EQ(steps[29], AutoCalibrationRun::Step::ToWhite);
    EXPECT_EQ(steps[49], AutoCalibrationRun::Step::ToPattern);
    EXPECT_EQ(steps[69], AutoCalibrationRun::Step::Detect);
    EXPECT_EQ(run.addPicture(picture.data()), AutoCalibrationRun::Step::Ended) << "later pictures are discarded";
    EXPECT_EQ(run.blackMaxima().at<uchar>(479, 639), 77);
    EXPECT_EQ(run.patternMaxima().at<uchar>(479, 639), 77);
}

TEST(AutoCalibrationRunSteps, LensTuIgnoresTheLowerRowsAndCancelStopsTheSweep) {
    // The screen lies wholly in rows 300 and below: with lens TU it is not there.
    std::vector<std::uint8_t> dark(640 * 480, 10);
    std::vector<std::uint8_t> bright = dark;
    for (int y = 310; y < 470; ++y)
        for (int x = 100; x < 500; ++x)
            bright[static_cast<std::size_t>(y) * 640 + x] = 200;
    for (int lens : {1, 2}) {
        AutoCalibrationRun run;
        run.begin(lens, 0);
        for (int i = 0; i < 30; ++i)
            run.addPicture(dark.data());
        for (int i = 0; i < 20; ++i)
            run.addPicture(bright.data());
        for (int i = 0; i < 20; ++i)
            run.addPicture(bright.data());
        int thresholds = 0;
        const auto result = run.sweep([] { return false; }, [&thresholds](int) { ++thresholds; });
        EXPECT_EQ(thresholds, 20);
        EXPECT_EQ(result.lastScreenRoi.has_value(), lens == 1) << "lens " << lens;
        EXPECT_TRUE(result.candidates.empty());
    }
    AutoCalibrationRun run;
    run.begin(1, 0);
    int thresholds = 0;
    const auto result = run.sweep([&thresholds] { return thresholds == 3; }, [&thresholds](int) { ++thresholds; });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(thresholds, 3);
}

// ---- screen detection's threshold map ---------------------------------------------------------------

TEST(ScreenDetectionMap, OutsideCellsExcludedInsideCellsTakeTheirWhiteMaximum) {
    cv::Mat white(480, 640, CV_8UC1, cv::Scalar(37));
    white.at<uchar>(101, 202) = 90;  // in cell (50, 25)
    cv::Mat map;
    // The polygon's left edge runs through x = 100: cell 25's top-left pixel lies on it, cell 24's
    // (x = 96) outside.
    const std::vector<cv::Point> screen = box(100, 40, 500, 400);
    ScreenDetectionRun::fillMap(white, screen, map);
    ASSERT_EQ(map.rows, 120);
    ASSERT_EQ(map.cols, 160);
    EXPECT_EQ(map.at<uchar>(20, 25), 37) << "top-left pixel on the edge: not outside";
    EXPECT_EQ(map.at<uchar>(20, 24), 255);
    EXPECT_EQ(map.at<uchar>(25, 50), 90) << "the cell's largest white value";
    EXPECT_EQ(map.at<uchar>(9, 50), 255) << "row 36 lies above the screen";
    EXPECT_EQ(map.at<uchar>(10, 50), 37);
    EXPECT_EQ(map.at<uchar>(100, 125), 37) << "(500, 400), the far corner, lies on the polygon";
    EXPECT_EQ(map.at<uchar>(100, 126), 255);

    // A cell whose top-left pixel lies outside is excluded even when the rest of it is inside.
    const std::vector<cv::Point> slanted = {{101, 40}, {500, 40}, {500, 400}, {101, 400}};
    ScreenDetectionRun::fillMap(white, slanted, map);
    EXPECT_EQ(map.at<uchar>(20, 25), 255);
}

TEST(ScreenDetectionRunSteps, TwentyFivePicturesAndTheChosenScreen) {
    ScreenDetectionRun run;
    run.begin(2);
    std::vector<std::uint8_t> dark(640 * 480, 10);
    std::vector<std::uint8_t> lit = dark;
    for (int y = 40; y < 300; ++y)
        for (int x = 100; x < 520; ++x)
            lit[static_cast<std::size_t>(y) * 640 + x] = static_cast<std::uint8_t>(10 + (x < 110 ? 12 : 60));
    std::vector<ScreenDetectionRun::Step> steps;
    for (int i = 0; i < 15; ++i)
        steps.push_back(run.addPicture(dark.data()));
    for (int i = 0; i < 10; ++i)
        steps.push_back(run.addPicture(lit.data()));
    EXPECT_EQ(steps[4], ScreenDetectionRun::Step::Skipped);
    EXPECT_EQ(steps[5], ScreenDetectionRun::Step::Accumulated);
    EXPECT_EQ(steps[14], ScreenDetectionRun::Step::ToWhite);
    EXPECT_EQ(steps[23], ScreenDetectionRun::Step::Accumulated);
    EXPECT_EQ(steps[24], ScreenDetectionRun::Step::Detect);

    cv::Mat map(120, 160, CV_8UC1, cv::Scalar(0));
    const ScreenDetectionRun::Result result = run.detect([] { return false; }, map);
    ASSERT_TRUE(result.found);
    // Thresholds 20 to 12 find only the brighter part (x 110..519, 410 x 260: area 409 * 259 =
    // 105931); 11 to 1 the whole (420 x 260). 20 candidates, the 11th chosen: threshold 10.
    EXPECT_EQ(result.candidates, 20);
    EXPECT_EQ(result.roi.x, 95);
    EXPECT_EQ(result.roi.y, 35);
    EXPECT_EQ(result.roi.width, 430);
    EXPECT_EQ(map.at<uchar>(0, 0), 255);
    EXPECT_EQ(map.at<uchar>(20, 50), 70);
}

TEST(ScreenDetectionRunSteps, NoScreenLeavesTheMapAlone) {
    ScreenDetectionRun run;
    run.begin(2);
    std::vector<std::uint8_t> dark(640 * 480, 10);
    for (int i = 0; i < 25; ++i)
        run.addPicture(dark.data());
    cv::Mat map(120, 160, CV_8UC1, cv::Scalar(0));
    const ScreenDetectionRun::Result result = run.detect([] { return false; }, map);
    EXPECT_FALSE(result.found);
    EXPECT_EQ(cv::countNonZero(map), 0);
}

}  // namespace
