// Spot detection on ROI images: the size, area and shape filters, the contour limits, the order in which
// spots are collected, lit pixels on the image's frame, the mapping through each model and mounting, and
// the laser rules (closing, contour limit, hot spots).

#include "driver/engine/tracking/spotdetector.h"

#include <random>
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "tests/engine/tracking/trackingtesting.h"

namespace {

using tracktest::Box;
using tracktest::coords;
using Outcome = SpotDetector::Outcome;

cv::Mat imageWith(const std::vector<Box>& boxes, int cols = 640, int rows = 480) {
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_8UC1);
    for (const Box& b : boxes)
        m(cv::Rect(b.x, b.y, b.w, b.h)).setTo(255);
    return m;
}

cv::Rect litBox(const cv::Mat& m) {
    std::vector<cv::Point> lit;
    if (cv::countNonZero(m) == 0)
        return {};
    cv::findNonZero(m, lit);
    return cv::boundingRect(lit);
}

// Identity: a camera pixel maps to the same screen pixel under the TA lens with ceiling mounting.
TrackingSettings identitySettings(int penTouchMode = 0) {
    TrackingSettings s;
    s.penTouchMode = penTouchMode;
    s.lensSelect = 1;
    s.checkCeiling = true;
    s.pointCount = 16;
    return s;
}

// A sixteen-point model that shifts every camera pixel by (dx, dy) screen pixels.
void shift(CalibrationWide& model, double dx, double dy) {
    auto p = model.parameters();
    p[CalibrationWide::H2] = dx;
    p[CalibrationWide::H5] = dy;
    model.setParameters(p);
}

// The average of a box's pixel coordinates under the identity mapping.
QPoint centreOf(const Box& b) {
    return {b.x + (b.w - 1) / 2, b.y + (b.h - 1) / 2};
}

struct Detection {
    Outcome outcome;
    std::vector<QPoint> positions;
};

Detection detect(const cv::Mat& image, const TrackingSettings& settings, const SpotDetector::Camera& camera) {
    SpotDetector detector;
    const SpotDetector::Result& r = detector.detect(image, litBox(image), camera, settings);
    return {r.outcome, std::vector<QPoint>(r.positions.begin(), r.positions.begin() + r.count)};
}

class SpotDetectorTest : public ::testing::Test {
protected:
    SpotDetector::Camera camera() {
        SpotDetector::Camera c;
        c.index = 0;
        c.roi = CameraRoi{0, 0, 640, 480};
        c.area = coords(0, 0, 1920, 1080);
        c.calibration = &nine;
        c.calibrationWide = &wide;
        return c;
    }
    Calibration nine;
    CalibrationWide wide;
};

struct FilterCase {
    const char* name;
    Box box;
    bool kept;
};

TEST_F(SpotDetectorTest, SizeAreaAndShapeFilters) {
    const FilterCase cases[] = {
        {"60 wide", {100, 100, 60, 20}, false},
        {"50 wide", {100, 100, 50, 20}, true},
        {"51 wide", {100, 100, 51, 20}, false},
        {"60 high", {100, 100, 20, 60}, false},
        {"51 high", {100, 100, 20, 51}, false},
        {"50 high", {100, 100, 20, 50}, true},
        {"13 x 3: quotient 4", {100, 100, 13, 3}, false},
        {"11 x 3: quotient 3", {100, 100, 11, 3}, true},
        {"3 x 13", {100, 100, 3, 13}, false},
        {"3 x 11", {100, 100, 3, 11}, true},
        {"15 x 4: just under 4 : 1", {100, 100, 15, 4}, true},
        {"16 x 4", {100, 100, 16, 4}, false},
        {"single pixel: area 0", {100, 100, 1, 1}, false},
        {"2 x 1: area 0", {100, 100, 2, 1}, false},
        {"2 x 2: area 1", {100, 100, 2, 2}, true},
        {"45 x 45: area 1936", {100, 100, 45, 45}, true},
        {"46 x 46: area 2025", {100, 100, 46, 46}, false},
    };
    for (const FilterCase& c : cases) {
        const Detection d = detect(imageWith({c.box}), identitySettings(), camera());
        EXPECT_EQ(d.outcome, Outcome::Spots) << c.name;
        ASSERT_EQ(d.positions.size(), c.kept ? 1u : 0u) << c.name;
        if (c.kept) {
            EXPECT_EQ(d.positions[0], centreOf(c.box)) << c.name;
        }
    }
}

TEST_F(SpotDetectorTest, HolesAreNoSpots) {
    cv::Mat ring = imageWith({{100, 100, 20, 20}});
    ring(cv::Rect(107, 107, 6, 6)).setTo(0);
    const Detection d = detect(ring, identitySettings(), camera());
    ASSERT_EQ(d.positions.size(), 1u);
    EXPECT_EQ(d.positions[0], QPoint(109, 109));
}

// Spots on a grid, top-left first; 2 x 2 each, so 4 pixels apart never touch.
std::vector<Box> grid(int count, int size = 2, int pitch = 8) {
    std::vector<Box> boxes;
    for (int i = 0; i < count; ++i)
        boxes.push_back({20 + (i % 40) * pitch, 20 + (i / 40) * pitch, size, size});
    return boxes;
}

TEST_F(SpotDetectorTest, ContourLimitCountsOuterContoursAndHoles) {
    struct {
        const char* name;
        cv::Mat image;
        Outcome outcome;
    } cases[] = {
        {"100 spots", imageWith(grid(100)), Outcome::Spots},
        {"101 spots", imageWith(grid(101)), Outcome::TooManyContours},
    };
    for (auto& c : cases) {
        EXPECT_EQ(detect(c.image, identitySettings(), camera()).outcome, c.outcome) << c.name;
    }

    // 50 rings (an outer contour and a hole each) and one more spot: 101 contours.
    cv::Mat rings = imageWith(grid(51, 5, 10));
    for (int i = 0; i < 50; ++i)
        rings.at<std::uint8_t>(22 + (i / 40) * 10, 22 + (i % 40) * 10) = 0;
    EXPECT_EQ(detect(rings, identitySettings(), camera()).outcome, Outcome::TooManyContours);
    rings(cv::Rect(20 + 50 % 40 * 10, 20 + 50 / 40 * 10, 5, 5)).setTo(0);  // 100 contours
    EXPECT_EQ(detect(rings, identitySettings(), camera()).outcome, Outcome::Spots);
}

// cv::findContours hands the contours over in the reverse raster order of their first pixels, and that is
// the order spots are collected in: of eleven spots the one whose first pixel comes first in the picture
// (top row, leftmost) is the one dropped.
TEST_F(SpotDetectorTest, ElevenSpotsKeepTheFirstTenInContourOrder) {
    const std::vector<Box> boxes = {
        {300, 20, 3, 3}, {100, 20, 3, 3},  {500, 60, 3, 3},  {50, 100, 3, 3},  {400, 100, 3, 3}, {200, 150, 3, 3},
        {10, 200, 3, 3}, {600, 250, 3, 3}, {320, 300, 3, 3}, {150, 400, 3, 3}, {450, 400, 3, 3},
    };
    const Detection d = detect(imageWith(boxes), identitySettings(), camera());
    const std::vector<QPoint> expected = {{451, 401}, {151, 401}, {321, 301}, {601, 251}, {11, 201},
                                          {201, 151}, {401, 101}, {51, 101},  {501, 61},  {301, 21}};
    EXPECT_EQ(d.positions, expected);
}

// Lit pixels on the outer frame of the ROI image count: a spot in each corner keeps its whole size.
TEST_F(SpotDetectorTest, SpotsOnTheImageFrameKeepTheirSize) {
    SpotDetector::Camera c = camera();
    c.roi = CameraRoi{160, 120, 320, 240};
    const cv::Mat image = imageWith({{0, 0, 5, 5}, {315, 0, 5, 5}, {0, 235, 5, 5}, {315, 235, 5, 5}}, 320, 240);
    const Detection d = detect(image, identitySettings(), c);
    const std::vector<QPoint> expected = {
        {160 + 317, 120 + 237}, {160 + 2, 120 + 237}, {160 + 317, 120 + 2}, {160 + 2, 120 + 2}};
    EXPECT_EQ(d.positions, expected);
}

struct MountCase {
    int lens;
    bool ceiling;
    bool rear;
    bool turned;  // (lens == 2) == ceiling
};

// The sixteen-point model maps the picture mirrored by the mounting: turned, y is 479 - y and x mirrors
// unless rear-mounted; not turned, x mirrors only when rear-mounted.
TEST_F(SpotDetectorTest, SixteenPointModelSeesThePictureMirroredByTheMounting) {
    const MountCase cases[] = {
        {0, false, false, true}, {0, false, true, true}, {0, true, false, false},  {0, true, true, false},
        {1, false, false, true}, {1, true, true, false}, {2, false, false, false}, {2, false, true, false},
        {2, true, false, true},  {2, true, true, true},
    };
    const Box box{101, 51, 5, 5};  // pixels 101..105, 51..55; centre (103, 53)
    for (const MountCase& c : cases) {
        TrackingSettings s = identitySettings();
        s.lensSelect = c.lens;
        s.checkCeiling = c.ceiling;
        s.checkRear = c.rear;
        const Detection d = detect(imageWith({box}), s, camera());
        // Mirrored about the last column and row, as the calibrations mirror their points.
        QPoint expected(103, 53);
        if (c.turned) {
            expected = QPoint(c.rear ? 103 : 639 - 103, 479 - 53);
        } else if (c.rear) {
            expected = QPoint(639 - 103, 53);
        }
        ASSERT_EQ(d.positions.size(), 1u);
        EXPECT_EQ(d.positions[0], expected) << "lens " << c.lens << " ceiling " << c.ceiling << " rear " << c.rear;
    }
}

TEST_F(SpotDetectorTest, RoiOffsetGivesPicturePixels) {
    SpotDetector::Camera c = camera();
    c.roi = CameraRoi{100, 50, 200, 100};
    const Detection d = detect(imageWith({{10, 20, 5, 5}}, 200, 100), identitySettings(), c);
    ASSERT_EQ(d.positions.size(), 1u);
    EXPECT_EQ(d.positions[0], QPoint(112, 72));
}

// The nine-point set-up (lens 0, calibration action 2) maps through the nine-point model, and only with 9
// points; every other set-up through the sixteen-point model, and only with 16 points. Without its points
// a spot averages to (0, 0), which the association ignores.
TEST_F(SpotDetectorTest, TheSetUpChoosesTheModel) {
    // A translation by (1000, 500); without its lens-correction column the model corrects nothing.
    const float cam[9][2] = {{100, 100}, {320, 100}, {540, 100}, {100, 240}, {320, 240},
                             {540, 240}, {100, 380}, {320, 380}, {540, 380}};
    for (int i = 0; i < 9; ++i) {
        nine.cameraPoints[i] = cv::Point2f(cam[i][0], cam[i][1]);
        nine.screenPoints[i] = cv::Point2f(cam[i][0] + 1000, cam[i][1] + 500);
    }
    ASSERT_TRUE(nine.CalibrationMain());
    shift(wide, 10, 20);

    struct {
        int lens, action, points;
        QPoint expected;
    } cases[] = {
        {0, 2, 9, {1103, 553}}, {0, 2, 16, {0, 0}},    {0, 2, 0, {0, 0}},     {0, 3, 16, {113, 73}},
        {0, 3, 9, {0, 0}},      {1, 2, 16, {113, 73}}, {2, 0, 16, {113, 73}}, {1, 0, 0, {0, 0}},
    };
    const Box box{101, 51, 5, 5};
    for (const auto& c : cases) {
        TrackingSettings s = identitySettings();
        s.lensSelect = c.lens;
        s.calibAction = c.action;
        s.pointCount = c.points;
        // Sixteen-point cases unmirrored: TA and TB with ceiling mounting, TU without.
        s.checkCeiling = c.lens != 2;
        const Detection d = detect(imageWith({box}), s, camera());
        ASSERT_EQ(d.positions.size(), 1u);
        EXPECT_EQ(d.positions[0], c.expected) << "lens " << c.lens << " action " << c.action << " points " << c.points;
    }
}

TEST_F(SpotDetectorTest, CameraOneAddsItsAreasLeftEdge) {
    SpotDetector::Camera c = camera();
    c.index = 1;
    c.area = coords(960, 0, 1920, 1080);
    const Box box{101, 51, 5, 5};
    Detection d = detect(imageWith({box}), identitySettings(), c);
    ASSERT_EQ(d.positions.size(), 1u);
    EXPECT_EQ(d.positions[0], QPoint(960 + 103, 53));

    TrackingSettings uncalibrated = identitySettings();
    uncalibrated.pointCount = 0;
    d = detect(imageWith({box}), uncalibrated, c);
    ASSERT_EQ(d.positions.size(), 1u);
    EXPECT_EQ(d.positions[0], QPoint(960, 0));  // y 0: still ignored by the association
}

// Pixels the model cannot map are left out of the average; a spot none of whose pixels maps comes out as
// (0, 0) instead of a division by zero.
TEST_F(SpotDetectorTest, UnmappablePixelsDoNotCount) {
    // w = 1 - x / 256 is zero on column 256.
    auto p = wide.parameters();
    p[CalibrationWide::H6] = -1.0 / 256.0;
    wide.setParameters(p);
    const Box box{255, 100, 3, 3};
    long long sx = 0, sy = 0, n = 0;
    for (int y = box.y; y < box.y + box.h; ++y) {
        for (int x = box.x; x < box.x + box.w; ++x) {
            if (const auto q = wide.CalPosition(x, y)) {
                sx += q->x();
                sy += q->y();
                ++n;
            }
        }
    }
    ASSERT_EQ(n, 6) << "column 256 should be unmappable";
    Detection d = detect(imageWith({box}), identitySettings(), camera());
    ASSERT_EQ(d.positions.size(), 1u);
    EXPECT_EQ(d.positions[0], QPoint(static_cast<int>(sx / n), static_cast<int>(sy / n)));

    // A nine-point model that was never fitted maps nothing.
    TrackingSettings s = identitySettings();
    s.lensSelect = 0;
    s.calibAction = 2;
    s.pointCount = 9;
    d = detect(imageWith({box}), s, camera());
    ASSERT_EQ(d.positions.size(), 1u);
    EXPECT_EQ(d.positions[0], QPoint(0, 0));
}

TEST_F(SpotDetectorTest, OtherPenTouchModesFindNothing) {
    const Detection d = detect(imageWith({{100, 100, 5, 5}}), identitySettings(2), camera());
    EXPECT_EQ(d.outcome, Outcome::Spots);
    EXPECT_TRUE(d.positions.empty());
}

// Laser mode closes the picture (4 x 4 element anchored at (2, 2)) before it looks for contours and maps
// the closed pixels: two spots two pixels apart become one. The even element anchored off its centre
// moves what it closes one pixel right and down.
TEST_F(SpotDetectorTest, LaserClosingJoinsNearbySpots) {
    const cv::Mat image = imageWith({{100, 100, 5, 5}, {107, 100, 5, 5}});
    EXPECT_EQ(detect(image, identitySettings(0), camera()).positions.size(), 2u);
    const Detection d = detect(image, identitySettings(1), camera());
    ASSERT_EQ(d.positions.size(), 1u);
    EXPECT_EQ(d.positions[0], QPoint(106, 103));  // the closed box: columns 101..112, rows 101..105

    const Detection single = detect(imageWith({{100, 100, 5, 5}}), identitySettings(1), camera());
    ASSERT_EQ(single.positions.size(), 1u);
    EXPECT_EQ(single.positions[0], QPoint(103, 103));
}

TEST_F(SpotDetectorTest, LaserDropsPicturesWithMoreThanTenSpots) {
    EXPECT_EQ(detect(imageWith(grid(10, 3, 20)), identitySettings(1), camera()).outcome, Outcome::Spots);
    EXPECT_EQ(detect(imageWith(grid(10, 3, 20)), identitySettings(1), camera()).positions.size(), 10u);
    EXPECT_EQ(detect(imageWith(grid(11, 3, 20)), identitySettings(1), camera()).outcome, Outcome::LaserTooManySpots);
    // Pen mode has no such limit.
    EXPECT_EQ(detect(imageWith(grid(11, 3, 20)), identitySettings(0), camera()).positions.size(), 10u);
}

// Laser hot spots: in the area (0, 0, 1920, 1080) the middle is 960 and the height 1080; a spot of contour
// area below 50 with 810 < x < 1110 and 931 < y < 1081 is taken for a hot spot unless ceiling-mounted.
TEST_F(SpotDetectorTest, LaserHotSpotsNearTheBottomMiddle) {
    struct {
        int x, y;
        int w, h;  // 8 x 8 has contour area 49, 6 x 11 area 50
        bool ceiling;
        bool kept;
    } cases[] = {
        {960, 1080, 8, 8, false, false}, {960, 1080, 8, 8, true, true},    {960, 931, 8, 8, false, true},
        {960, 931, 8, 8, true, true},    {960, 932, 8, 8, false, false},   {810, 1000, 8, 8, false, true},
        {811, 1000, 8, 8, false, false}, {1109, 1000, 8, 8, false, false}, {1110, 1000, 8, 8, false, true},
        {960, 1080, 6, 11, false, true},
    };
    for (const auto& c : cases) {
        // The closed spot's average is camera (300, 300) (the closing moves it one pixel right and down);
        // shift it onto the screen position wanted.
        const Box box{299 - (c.w - 1) / 2, 299 - (c.h - 1) / 2, c.w, c.h};
        CalibrationWide model;
        TrackingSettings s = identitySettings(1);
        s.checkCeiling = c.ceiling;
        // With ceiling mounting and the TA lens the picture is not turned; without, the TU lens.
        s.lensSelect = c.ceiling ? 1 : 2;
        shift(model, c.x - 300, c.y - 300);
        SpotDetector::Camera cam = camera();
        cam.calibrationWide = &model;
        const Detection d = detect(imageWith({box}), s, cam);
        ASSERT_EQ(d.outcome, Outcome::Spots);
        ASSERT_EQ(d.positions.size(), c.kept ? 1u : 0u) << c.x << "," << c.y << " ceiling " << c.ceiling;
        if (c.kept) {
            EXPECT_EQ(d.positions[0], QPoint(c.x, c.y));
        }
    }
}

// Only the lit box (with a margin) is processed. Whatever the picture, the outcome and the spots equal
// those of the whole image, frame-touching spots and laser closing included, also with one detector
// reused from picture to picture.
TEST_F(SpotDetectorTest, ProcessingTheLitBoxEqualsProcessingTheWholeImage) {
    std::mt19937 random(7);
    SpotDetector tight;
    for (int round = 0; round < 200; ++round) {
        const int cols = (round / 50) % 2 == 0 ? 640 : 320;
        const int rows = (round / 50) % 2 == 0 ? 480 : 240;
        std::vector<Box> boxes;
        const int count = 1 + static_cast<int>(random() % 14);
        for (int i = 0; i < count; ++i) {
            const int w = 1 + static_cast<int>(random() % 14);
            const int h = 1 + static_cast<int>(random() % 14);
            const int x = static_cast<int>(random() % (cols - w + 1));
            const int y = static_cast<int>(random() % (rows - h + 1));
            boxes.push_back({x, y, w, h});
        }
        const cv::Mat image = imageWith(boxes, cols, rows);
        for (int mode : {0, 1}) {
            SpotDetector whole;
            const auto& a = tight.detect(image, litBox(image), camera(), identitySettings(mode));
            const auto& b = whole.detect(image, cv::Rect(0, 0, cols, rows), camera(), identitySettings(mode));
            ASSERT_EQ(a.outcome, b.outcome) << "round " << round << " mode " << mode;
            ASSERT_EQ(a.count, b.count) << "round " << round << " mode " << mode;
            for (int i = 0; i < a.count; ++i) {
                ASSERT_EQ(a.positions[i], b.positions[i]) << "round " << round << " mode " << mode << " spot " << i;
            }
        }
    }
}

}  // namespace
