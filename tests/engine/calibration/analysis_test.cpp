// The background analysis: accumulation over the simulated camera's pictures, the threshold rules
// with a calibration fitted to the simulated camera's view, and the step that follows a run.

#include "driver/engine/calibration/analysis.h"

#include <utility>

#include <QByteArray>

#include <gtest/gtest.h>

#include "camsim/groundtruth/groundtruth.h"
#include "camsim/simbus.h"
#include "camsim/simcamera.h"
#include "driver/engine/calibration/referencepoints.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"

using namespace analysis;

namespace {

// Qt counts the second corner as part of the rectangle, so kArea.width() returns 1921 and height()
// 1081. Code that takes the size of such an area has to subtract the corners instead.
const QRect kArea(QPoint(0, 0), QPoint(1920, 1080));  // right and bottom exclusive

// Every pixel at the middle of the area: all cells inside; the distances are the cells' own.
ScreenPositions allInside() {
    // The fixed position lies 540 pixels above the bottom edge and far from the top-left corner,
    // so a run over these positions finds neither a reference pixel nor a zone radius. The tests
    // without a radius depend on that.
    return ScreenPositions::fromFunction(true, [](int, int) { return std::optional<QPoint>(QPoint(960, 540)); });
}

// Rows come first in cv::Mat, so cells are read as at(cy, cx), the reverse of the x, y order used
// for pixels.
cv::Mat filledMap(std::uint8_t v) {
    return cv::Mat(kCellsY, kCellsX, CV_8UC1, cv::Scalar(v));
}

class SimulatedCamera : public ::testing::Test {
protected:
    // The bridge has to be on the bus before camera(0) can find a camera. A failed assertion here
    // makes googletest skip the test body, so the tests use the pointer without checking it again.
    void SetUp() override {
        bus.addBridge(camsim::BridgeConfig{});
        camera = bus.camera(0);
        ASSERT_NE(camera, nullptr);
    }
    // Gives the test its own copy of the rendered bytes, one per pixel in rows of 640, so that a
    // test can overwrite a picture without touching the camera.
    std::vector<std::uint8_t> picture(int index) const {
        const QByteArray bytes = camera->renderPicture(static_cast<std::uint64_t>(index));
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    // The sixteen-point model fitted to where the simulated camera sees the manual targets, in the
    // tracking frame of lens TA on the ceiling (the picture as sent).
    void fitWide(CalibrationWide& wide) const {
        // An assertion that fails in this helper ends the helper alone and the calling test runs
        // on, which is why the caller asserts calibrated() for itself.
        const camsim::GroundTruth truth(camera->groundTruth());
        refpoints::TargetTable targets{};
        refpoints::fillTargets(targets, 16, refpoints::TargetOrder::ColumnByColumn, 1920, 1080);
        for (int i = 0; i < 16; ++i) {
            const auto c = truth.desktopToCamera({targets[i].x, targets[i].y});
            ASSERT_TRUE(c.has_value());
            // The lens, ceiling and rear values (1, true, false) must be the ones the test hands
            // to ScreenPositions. With others, the model would be fitted in one frame and read in
            // another. The camera position is cut to whole pixels, as a lit pixel would be.
            const QPoint m =
                refpoints::mirrorToTrackingFrame(1, true, false, static_cast<int>(c->x), static_cast<int>(c->y));
            wide.cameraPoints[i] = cv::Point2f(static_cast<float>(m.x()), static_cast<float>(m.y()));
            wide.screenPoints[i] = cv::Point2f(targets[i].x, targets[i].y);
        }
        // The fit reads both point tables, so all sixteen pairs must be in place before this call.
        ASSERT_TRUE(wide.CalibrationMain());
    }
    camsim::SimBus bus;
    camsim::SimCamera* camera = nullptr;
};

TEST_F(SimulatedCamera, MapIsPerCellMaximumOfSixthToTenthPicture) {
    BackgroundAnalysis run;
    // Starts from 99 rather than 0, so that the check after begin() shows the clearing and not a
    // map that was empty anyway.
    cv::Mat map = filledMap(99);
    run.begin(ScreenPositions{}, kArea, map);
    EXPECT_EQ(cv::countNonZero(map), 0) << "a run starts from an empty map";

    // Twelve pictures are one more than a run takes: the last shows what happens to a picture that
    // arrives after completion.
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int i = 0; i < 12; ++i)
        pictures.push_back(picture(i));
    // The settling pictures and the completing one are made bright: none of them may count.
    for (int i : {0, 4, 10, 11})
        std::fill(pictures[i].begin(), pictures[i].end(), 250);

    // By index, pictures 0 to 4 are skipped, 5 to 9 accumulated, 10 completes the run without
    // being counted, and 11 is ignored.
    const BackgroundAnalysis::Step expected[] = {
        BackgroundAnalysis::Step::Skipped,     BackgroundAnalysis::Step::Skipped,
        BackgroundAnalysis::Step::Skipped,     BackgroundAnalysis::Step::Skipped,
        BackgroundAnalysis::Step::Skipped,     BackgroundAnalysis::Step::Accumulated,
        BackgroundAnalysis::Step::Accumulated, BackgroundAnalysis::Step::Accumulated,
        BackgroundAnalysis::Step::Accumulated, BackgroundAnalysis::Step::Accumulated,
        BackgroundAnalysis::Step::Completed,   BackgroundAnalysis::Step::Ignored};
    // addPicture() gets a bare pointer with no length, so each buffer must hold a whole 640 x 480
    // picture.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(run.addPicture(pictures[i].data(), map), expected[i]) << "picture " << i;
    EXPECT_TRUE(run.completed());

    int differing = 0;
    for (int cy = 0; cy < kCellsY; ++cy) {
        for (int cx = 0; cx < kCellsX; ++cx) {
            // Works out the expected value independently. A cell covers 4 x 4 pixels: cell (82,
            // 62) takes x 328 to 331 and y 248 to 251, over the pictures with index 5 to 9.
            std::uint8_t brightest = 0;
            for (int p = 5; p <= 9; ++p)
                for (int y = 4 * cy; y < 4 * cy + 4; ++y)
                    for (int x = 4 * cx; x < 4 * cx + 4; ++x)
                        brightest = std::max(brightest, pictures[p][y * 640 + x]);
            // Adds 1 for a cell that differs, so a broken map gives one failure with a count
            // instead of up to 19200 messages.
            differing += map.at<std::uint8_t>(cy, cx) != brightest;
        }
    }
    EXPECT_EQ(differing, 0);
    double lo = 0, hi = 0;
    cv::minMaxLoc(map, &lo, &hi);
    // An all-black rendering would satisfy the comparison above without proving anything.
    EXPECT_GT(hi, 0);
    // A bright picture that got in would lift every cell to at least 250, so a majority of cells
    // below that level shows that none did.
    EXPECT_GT(cv::countNonZero(map < 250), kCellCount / 2) << "a skipped or completing picture reached the map";
}

TEST_F(SimulatedCamera, CellsInsideAndOutsideTheScreenUnderFittedCalibration) {
    Calibration nine;
    CalibrationWide wide;
    fitWide(wide);
    const ScreenPositions positions(nine, wide, {1, 2, true, false, 16}, kArea);
    ASSERT_TRUE(positions.calibrated());

    BackgroundAnalysis run;
    cv::Mat map;
    run.begin(positions, kArea, map);
    // Eleven pictures complete the run: five skipped, five accumulated and one that closes it. The
    // map then holds plain maxima, and thresholds appear only with complete().
    for (int i = 0; i < 11; ++i) {
        const auto p = picture(i);
        run.addPicture(p.data(), map);
    }
    // complete() turns the maxima into thresholds in the same matrix, so the copy must be taken
    // first for the expected values to be worked out from it.
    const cv::Mat maxima = map.clone();
    ThresholdSettings pen;
    // Only the stage is set. The 88 expected below is thus what the rule adds under the default
    // settings.
    pen.stage = -1;
    const CellCount count = run.complete(pen, map);

    const camsim::GroundTruth truth(camera->groundTruth());
    // The two counters show that both branches really judged cells; otherwise a wrong view could
    // pass by reaching neither. Cells within 60 pixels of a screen edge are left unjudged.
    int checkedInside = 0;
    int checkedOutside = 0;
    for (int cy = 0; cy < kCellsY; ++cy) {
        for (int cx = 0; cx < kCellsX; ++cx) {
            // The cell's middle in pixel coordinates: cell column 80 covers pixels 320 to 323,
            // whose centre is 321.5.
            const auto desk = truth.cameraToDesktop({4.0 * cx + 1.5, 4.0 * cy + 1.5});
            if (!desk)
                continue;
            const std::uint8_t got = map.at<std::uint8_t>(cy, cx);
            // Well inside: a threshold, or excluded where the scene's hot spots saturate the sensor;
            // well outside (beyond the 14-pixel margin): excluded.
            if (desk->x > 60 && desk->x < 1860 && desk->y > 60 && desk->y < 1020) {
                const int v = maxima.at<std::uint8_t>(cy, cx);
                // A maximum of 100 gives 188 and one of 200 would give 288, so it stops at 254. A
                // maximum of 255 stays 255, the value that excludes a cell.
                EXPECT_EQ(got, v == 255 ? 255 : std::min(254, v + 88)) << cx << "," << cy;
                ++checkedInside;
            } else if (desk->x < -60 || desk->x > 1980 || desk->y < -60 || desk->y > 1140) {
                EXPECT_EQ(got, 255) << cx << "," << cy;
                ++checkedOutside;
            }
        }
    }
    EXPECT_GT(checkedInside, 1000);
    EXPECT_GT(checkedOutside, 100);
    // The reported count is the number of cells left with a value other than 255.
    EXPECT_EQ(count.cells, kCellCount - cv::countNonZero(map == 255));
    // The reference pixel lies at the middle of the bottom edge (no ceiling flag in the rule).
    const auto ref = truth.cameraToDesktop({double(run.referencePixel().x()), double(run.referencePixel().y())});
    ASSERT_TRUE(ref.has_value());
    EXPECT_NEAR(ref->x, 960, 6);
    EXPECT_NEAR(ref->y, 1080, 6);
    // A radius above 0 means that the run found the screen's top-left corner as well as the
    // reference pixel, since the radius is the distance between them.
    EXPECT_GT(run.zoneRadius(), 0);
}

TEST(ThresholdRules, PenThresholdsStopBelowExclusion) {
    // The turning point is 166, where 166 + 88 is exactly 254. From 167 on the plain sum would be
    // 255 or more and either exclude the cell or overflow the byte.
    const std::pair<int, int> cases[] = {{0, 88}, {100, 188}, {166, 254}, {167, 254}, {168, 254}, {254, 254}};
    for (const auto& [v, expected] : cases) {
        for (int stage : {-1, 0, 2, 4}) {
            BackgroundAnalysis run;
            cv::Mat map;
            // Stage 4 is the one where a manual calibration still follows, so it runs without
            // positions, while the other stages need calibrated ones.
            run.begin(stage == 4 ? ScreenPositions{} : allInside(), kArea, map);
            // Writing the map directly takes the place of accumulating pictures. It has to come
            // after begin(), which clears the map.
            map.setTo(v);
            ThresholdSettings s;
            s.stage = stage;
            const CellCount c = run.complete(s, map);
            EXPECT_EQ(map.at<std::uint8_t>(60, 80), expected) << "v " << v << " stage " << stage;
            EXPECT_EQ(c.cells, kCellCount) << "no computed threshold excludes a cell";
            // The count is split into two bytes: 160 x 120 = 19200 cells, which is 75 * 256 + 0.
            EXPECT_EQ(c.high, 75);
            EXPECT_EQ(c.low, 0);
        }
    }
}

// The laser rules' map of a background that is `background` everywhere: threshold 30, manual threshold
// 70, ThresholdStatus 0, the camera's firmware `version`.
cv::Mat laserMapOf(ScreenPositions positions, int background, const char* version) {
    // The stage keeps its default here, so whether the calibrated or the uncalibrated rule applies
    // depends on the positions passed in.
    BackgroundAnalysis run;
    cv::Mat map;
    run.begin(std::move(positions), kArea, map);
    map.setTo(background);
    ThresholdSettings s;
    s.penMode = 1;
    s.threshold = 30;
    s.manualthreshold = 70;
    s.firmwareVersion = QString::fromLatin1(version);
    run.complete(s, map);
    return map;
}

// A cell that the white screen saturates (a lamp, a reflection) is excluded by every rule: at 254 its
// light would pass the threshold in every picture and hold the cursor down.
TEST(ThresholdRules, SaturatedBackgroundIsExcludedByEveryRule) {
    struct Case {
        const char* name;
        int stage;
        int penMode;
        int thresholdStatus;
        const char* version;
    };
    // One row for each way through the rules, so that a branch that forgets the saturated cell
    // fails under its own name.
    const Case cases[] = {
        {"pen, calibrated", -1, 0, 0, "2.43"},     {"pen, manual calibration follows", 4, 0, 0, "2.43"},
        {"laser, zone rule", -1, 1, 0, "2.43"},    {"laser, zone rule with the manual threshold", 0, 1, 1, "2.43"},
        {"laser, firmware 2.50", 2, 1, 0, "2.50"}, {"laser, manual calibration follows", 4, 1, 0, "2.43"},
    };
    for (const Case& c : cases) {
        BackgroundAnalysis run;
        cv::Mat map;
        run.begin(c.stage == 4 ? ScreenPositions{} : allInside(), kArea, map);
        map.setTo(60);
        // A single saturated cell in a background of 60. The ordinary cell checked later, (10,
        // 10), is far enough away to stay outside the block that the stage 4 laser rule excludes
        // around a bright cell.
        map.at<std::uint8_t>(62, 82) = 255;
        ThresholdSettings s;
        s.stage = c.stage;
        s.penMode = c.penMode;
        s.thresholdStatus = c.thresholdStatus;
        s.threshold = 88;
        s.manualthreshold = 88;
        s.firmwareVersion = QString::fromLatin1(c.version);
        run.complete(s, map);
        EXPECT_EQ(map.at<std::uint8_t>(62, 82), 255) << c.name;
        EXPECT_LT(map.at<std::uint8_t>(10, 10), 255) << c.name << ": an ordinary cell is not excluded";
    }
}

// In laser mode a saturated background stays excluded (it would light in every picture at 254); an
// ordinary one computed from the background stops at 254 as in pen mode.
TEST(ThresholdRules, LaserSaturatedBackgroundStaysExcluded) {
    struct Case {
        const char* name;
        bool calibrated;
        const char* version;
        int background;
        int expected;
    };
    // With threshold 30, a background of 200 becomes 230, and 254 stays at 254 instead of
    // wrapping. Without calibration, 70 is not above the manual threshold of 70 and gains 24,
    // giving 94.
    const Case cases[] = {
        {"calibrated, background passed through", true, "2.44", 255, 255},
        {"calibrated, background plus threshold", true, "2.43", 255, 255},
        {"calibrated, background plus threshold at the top", true, "2.43", 254, 254},
        {"calibrated, background plus threshold below", true, "2.43", 200, 230},
        {"uncalibrated, above the manual threshold", false, "2.43", 255, 255},
        {"uncalibrated, at or below the manual threshold", false, "2.43", 70, 94},
    };
    for (const Case& c : cases) {
        const cv::Mat map = laserMapOf(c.calibrated ? allInside() : ScreenPositions{}, c.background, c.version);
        EXPECT_EQ(map.at<std::uint8_t>(60, 80), c.expected) << c.name;
    }
}

TEST(ThresholdRules, LaserByFirmwareVersion) {
    struct Case {
        const char* version;
        int expected;  // for v = 50, threshold 30, ThresholdStatus 0, no radius (counts as 300)
    };
    // Three ranges by number: below 2.44 the threshold is added (50 + 30 = 80), from 2.44 up to
    // but not including 2.5 the background is kept (50), and from 2.5 on the map is 0. "fail"
    // reads as 0 and so falls in the lowest range.
    const Case cases[] = {{"2.50", 0},  {"2.5", 0}, {"3.1", 0},   {"2.43", 80}, {"2.42", 80},
                          {"fail", 80}, {"", 80},   {"2.44", 50}, {"2.49", 50}};
    for (const Case& c : cases) {
        const cv::Mat map = laserMapOf(allInside(), 50, c.version);
        // Every inside cell alike: the corners are as far from the reference cell as cells get.
        EXPECT_EQ(map.at<std::uint8_t>(0, 0), c.expected) << c.version;
        EXPECT_EQ(map.at<std::uint8_t>(119, 159), c.expected) << c.version;
    }
}

TEST(ThresholdRules, LaserZoneRuleWithoutRadius) {
    // ThresholdStatus 1 keeps a radius of 0, so every cell keeps its maximum; other statuses too.
    for (int status : {1, 2}) {
        BackgroundAnalysis run;
        cv::Mat map;
        run.begin(allInside(), kArea, map);
        map.setTo(50);
        ThresholdSettings s;
        s.penMode = 1;
        s.thresholdStatus = status;
        // With 70, an inner zone would raise the background of 50 to 100 and a middle zone would
        // raise it to 70, so any zone drawn by mistake shows up as a changed cell.
        s.manualthreshold = 70;
        s.firmwareVersion = "2.43";
        run.complete(s, map);
        EXPECT_EQ(cv::countNonZero(map != 50), 0) << "status " << status;
    }
}

TEST(ThresholdRules, LaserZonesAroundReferenceWithRadius) {
    // Screen positions: the middle of the bottom edge at camera pixel (320, 400), the top-left corner
    // at (320 - 4 * 50, 400): a radius of 50 cells about reference cell (80, 100).
    auto f = [](int x, int y) -> std::optional<QPoint> {
        // Pixel (320, 400) is reference cell (80, 100) after division by 4. The corner pixel below
        // lies 200 pixels to its left, which makes the radius 50 cells.
        if (x == 320 && y == 400)
            return QPoint(960, 1080);
        if (x == 120 && y == 400)
            return QPoint(2, 3);
        // All other pixels land well inside the screen, so they are neither the reference nor the
        // corner and their cells are not excluded.
        return QPoint(900, 500);
    };
    BackgroundAnalysis run;
    cv::Mat map;
    run.begin(ScreenPositions::fromFunction(true, f), kArea, map);
    map.setTo(50);
    ThresholdSettings s;
    s.penMode = 1;
    s.thresholdStatus = 1;
    // 240 + 30 is 270, so the inner zone also tests the stop at 254.
    s.manualthreshold = 240;
    s.firmwareVersion = "2.40";
    run.complete(s, map);
    EXPECT_EQ(run.referencePixel(), QPoint(320, 400));
    EXPECT_EQ(run.zoneRadius(), 50);
    EXPECT_EQ(map.at<std::uint8_t>(100, 80), 254) << "inner zone: manualthreshold + 30, stopped at 254";
    EXPECT_EQ(map.at<std::uint8_t>(100, 80 + 19), 254);  // d 19 < trunc(0.4 * 50) = 20
    EXPECT_EQ(map.at<std::uint8_t>(100, 80 + 20), 240);  // middle zone
    EXPECT_EQ(map.at<std::uint8_t>(100, 80 + 59), 240);  // d 59 < 60
    EXPECT_EQ(map.at<std::uint8_t>(100, 80 + 60), 50);   // outer: background kept

    // A background brighter than the manual threshold keeps its own level in both zones: below it, the
    // light would read as a laser spot in every picture.
    run.begin(ScreenPositions::fromFunction(true, f), kArea, map);
    // Both zone levels, 88 + 30 = 118 and 88, lie below this background, so the cell keeps 200 in
    // each zone.
    map.setTo(200);
    s.manualthreshold = 88;
    run.complete(s, map);
    EXPECT_EQ(map.at<std::uint8_t>(100, 80), 200) << "inner zone";
    EXPECT_EQ(map.at<std::uint8_t>(100, 80 + 20), 200) << "middle zone";
    // Runs complete() again without begin(): the positions stay with the run, and only the map
    // needs new maxima because the last call replaced them with thresholds. Inner zone: the larger
    // of 100 and 118. Middle zone: the larger of 100 and 88.
    map.setTo(100);
    run.complete(s, map);
    EXPECT_EQ(map.at<std::uint8_t>(100, 80), 118) << "inner zone above a dim background: manualthreshold + 30";
    EXPECT_EQ(map.at<std::uint8_t>(100, 80 + 20), 100) << "middle zone: the background, above manualthreshold";
}

TEST(ThresholdRules, ReferencePixelIsPerCamera) {
    auto withReference = [](int x, int y) -> std::optional<QPoint> {
        // Row 1079 is one pixel above the area's bottom value of 1080 and still qualifies, so the
        // match is not required to be exact.
        if (x == 500 && y == 100)
            return QPoint(960, 1079);
        return QPoint(900, 500);
    };
    BackgroundAnalysis camera0;
    BackgroundAnalysis camera1;
    cv::Mat map;
    ThresholdSettings s;
    // Both runs share one map, which is harmless because each begin() clears it; the reference
    // pixel must live in the run object.
    camera0.begin(ScreenPositions::fromFunction(true, withReference), kArea, map);
    camera0.complete(s, map);
    camera1.begin(allInside(), kArea, map);
    camera1.complete(s, map);
    EXPECT_EQ(camera0.referencePixel(), QPoint(500, 100));
    EXPECT_EQ(camera1.referencePixel(), QPoint(0, 0)) << "camera 1 took camera 0's reference pixel";
    // A later run of camera 0 without a qualifying pixel keeps its own.
    camera0.begin(allInside(), kArea, map);
    camera0.complete(s, map);
    EXPECT_EQ(camera0.referencePixel(), QPoint(500, 100));
}

TEST(ThresholdRules, ModelWithoutItsPointCountExcludesEverything) {
    Calibration nine;
    CalibrationWide wide;
    // Lens 0 with a manual calibration selects the nine-point model; the record holds 16 points.
    const ScreenPositions positions(nine, wide, {0, 2, false, false, 16}, kArea);
    BackgroundAnalysis run;
    cv::Mat map;
    run.begin(positions, kArea, map);
    ThresholdSettings s;
    // The nine-point model has no use for a record of 16 points, so no cell gets a screen position
    // and all are excluded. Count and both of its bytes are then 0.
    const CellCount c = run.complete(s, map);
    EXPECT_EQ(c.cells, 0);
    EXPECT_EQ(c.high, 0);
    EXPECT_EQ(c.low, 0);
}

TEST(ThresholdRules, UncalibratedLaser) {
    BackgroundAnalysis run;
    cv::Mat map;
    run.begin(ScreenPositions{}, kArea, map);
    map.at<std::uint8_t>(0, 0) = 100;  // above manualthreshold: kept
    map.at<std::uint8_t>(0, 1) = 80;   // not above: + 24
    map.at<std::uint8_t>(0, 2) = 240;  // kept, stopped at 254 only above it
    ThresholdSettings s;
    s.penMode = 1;
    // Set equal to the second cell's 80, to pin down that the comparison is strictly "above": 80
    // gains 24 and becomes 104, while 100 is kept.
    s.manualthreshold = 80;
    const CellCount c = run.complete(s, map);
    EXPECT_EQ(map.at<std::uint8_t>(0, 0), 100);
    EXPECT_EQ(map.at<std::uint8_t>(0, 1), 104);
    EXPECT_EQ(map.at<std::uint8_t>(0, 2), 240);
    // An untouched cell has background 0 and ends at 0 + 24.
    EXPECT_EQ(map.at<std::uint8_t>(5, 5), 24);
    EXPECT_EQ(c.cells, kCellCount);
}

TEST(ThresholdRules, ManualFollowsLaserExclusionBlock) {
    struct Case {
        int cx, cy;
    };
    // One cell away from the edges and two in opposite corners, where the excluded block is cut
    // off at the map's border: 16 cells, then 4, then 9.
    for (const Case& c : {Case{50, 60}, Case{0, 0}, Case{159, 119}}) {
        BackgroundAnalysis run;
        cv::Mat map;
        run.begin(ScreenPositions{}, kArea, map);
        map.setTo(0);
        map.at<std::uint8_t>(c.cy, c.cx) = 101;  // manualthreshold + 31
        map.at<std::uint8_t>(10, 150) = 100;     // manualthreshold + 30: not bright enough
        ThresholdSettings s;
        s.stage = 4;
        s.penMode = 1;
        s.manualthreshold = 70;
        const CellCount count = run.complete(s, map);
        int expectedExcluded = 0;
        // The block is not centred: it reaches two cells back and one forward in each direction.
        // For cell (50, 60) that is columns 48 to 51 and rows 58 to 61.
        for (int x = c.cx - 2; x <= c.cx + 1; ++x) {
            for (int y = c.cy - 2; y <= c.cy + 1; ++y) {
                if (x < 0 || y < 0 || x >= kCellsX || y >= kCellsY)
                    continue;
                EXPECT_EQ(map.at<std::uint8_t>(y, x), 255) << x << "," << y;
                ++expectedExcluded;
            }
        }
        EXPECT_EQ(count.cells, kCellCount - expectedExcluded);
        // Outside the block this rule sets the manual threshold itself, 70, whatever the
        // background was. The neighbour at exactly 100 shows that the limit of 70 + 30 must be
        // exceeded.
        EXPECT_EQ(map.at<std::uint8_t>(10, 150), 70);
        EXPECT_EQ(map.at<std::uint8_t>(c.cy == 0 ? 5 : 0, 80), 70);
    }
}

TEST(ThresholdRules, OtherStagesKeepMaxima) {
    BackgroundAnalysis run;
    cv::Mat map;
    run.begin(allInside(), kArea, map);
    // Filled with the exclusion value: if stage 3 applied a rule that wrote thresholds, some cells
    // would be counted.
    map.setTo(255);
    ThresholdSettings s;
    s.stage = 3;
    EXPECT_EQ(run.complete(s, map).cells, 0);
}

TEST(FirmwareNumber, DecimalOrZero) {
    EXPECT_DOUBLE_EQ(firmwareNumber("2.43"), 2.43);
    EXPECT_DOUBLE_EQ(firmwareNumber("fail"), 0.0);
    EXPECT_DOUBLE_EQ(firmwareNumber(""), 0.0);
    // Qt's number parsing accepts "nan", and a NaN fails every ordered comparison, so it has to
    // become 0 before versions are compared.
    EXPECT_DOUBLE_EQ(firmwareNumber("nan"), 0.0);
}

TEST(FirstRun, SensorValuesOnlyWhenAllZero) {
    SensorValues zero;
    // A nonzero ThresholdStatus does not stop the first-run values from being applied; it is reset
    // to 0 along with them.
    zero.thresholdStatus = 1;
    EXPECT_TRUE(applyFirstRunSensorValues(zero));
    EXPECT_EQ(zero.contrast, 40);
    EXPECT_EQ(zero.contrast2, 60);
    EXPECT_EQ(zero.gain, 30);
    EXPECT_EQ(zero.threshold, 88);
    EXPECT_EQ(zero.manualthreshold, 88);
    EXPECT_EQ(zero.thresholdStatus, 0);
    SensorValues gain;
    // One nonzero sensor value is enough to count as configured: the call returns false and leaves
    // the zero contrast and the status as they were.
    gain.gain = 5;
    gain.thresholdStatus = 1;
    EXPECT_FALSE(applyFirstRunSensorValues(gain));
    EXPECT_EQ(gain.contrast, 0);
    EXPECT_EQ(gain.thresholdStatus, 1);
}

TEST(FirstRun, UnsetRoiBecomesWholePicture) {
    // The offset is deliberately nonzero, to show that only the size is completed and x stays at
    // 7.
    CameraRoi unset{7, 9, 0, 0};
    completeRoi(unset);
    EXPECT_EQ(unset.x, 7);
    EXPECT_EQ(unset.width, 640);
    EXPECT_EQ(unset.height, 480);
    // Only a size with both sides at 0 counts as unset. Here the height is 240, so the width of 0
    // is left alone.
    CameraRoi narrowed{0, 0, 0, 240};
    completeRoi(narrowed);
    EXPECT_EQ(narrowed.width, 0);
    EXPECT_EQ(narrowed.height, 240);
}

TEST(NextStepAfterRun, Table) {
    using K = NextStep::Kind;
    struct Case {
        int cameras, stage, dev, lens;
        K kind;
        int arg;
        bool toStage4;
    };
    // Stage 4 leads to the manual calibration of the same camera. Otherwise a single camera, or
    // the second of two, goes on to tracking, while the first of two hands over to camera 1: by
    // automatic calibration at stage 2, by screen detection at stage 0 with lens 2, and else by
    // analysis. Unsupported camera counts or numbers give None.
    const Case cases[] = {
        {1, 4, 0, 1, K::ManualCalibration, 0, false},
        {1, -1, 0, 1, K::Tracking, 0, false},
        {1, 0, 0, 2, K::Tracking, 0, false},
        {1, 2, 0, 0, K::Tracking, 0, false},
        {2, 4, 1, 1, K::ManualCalibration, 1, false},
        {2, 4, 0, 1, K::ManualCalibration, 0, false},
        {2, 2, 0, 1, K::AutoCalibration, 1, false},
        {2, 0, 0, 2, K::PreManualCalibration, 1, false},
        {2, 0, 0, 1, K::Analysis, 1, true},
        {2, 0, 0, 0, K::Analysis, 1, true},
        {2, -1, 0, 1, K::Analysis, 1, false},
        {2, -1, 1, 1, K::Tracking, 0, false},
        {2, 0, 1, 1, K::Tracking, 0, false},
        {2, 2, 1, 1, K::Tracking, 0, false},
        {2, 0, 2, 1, K::None, 0, false},
        {0, 4, 0, 1, K::None, 0, false},
        {3, -1, 0, 1, K::None, 0, false},
    };
    for (const Case& c : cases) {
        const NextStep n = nextStep(c.cameras, c.stage, c.dev, c.lens);
        EXPECT_EQ(n.kind, c.kind) << c.cameras << " cameras, stage " << c.stage << ", camera " << c.dev;
        // Tracking and None concern no single camera, so the table's 0 for them is a filler and is
        // not compared.
        if (c.kind != K::Tracking && c.kind != K::None) {
            EXPECT_EQ(n.devNum, c.arg);
        }
        // The change to stage 4 is expected only when stage 0 hands over to camera 1's analysis,
        // with lens 0 or 1. After that analysis, stage 4 selects the manual calibration.
        EXPECT_EQ(n.stageBecomesManual, c.toStage4);
    }
}

}  // namespace
