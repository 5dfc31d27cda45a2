// Target tables, screen-point rebuild, the tracking-frame mirror and loading stored points into the models.

#include "driver/engine/calibration/referencepoints.h"

#include <QRect>

#include <gtest/gtest.h>

#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"

using refpoints::TargetOrder;

namespace {

// MonitorArea rectangles: right and bottom exclusive.
QRect area(int w, int h) {
    // QRect treats the second corner as inclusive, so width() of this rectangle would be w + 1.
    // Sizes are therefore taken with areaWidth and areaHeight from refpoints.
    return QRect(QPoint(0, 0), QPoint(w, h));
}

// An area, a lens and an action, with the number of points that are rebuilt and a few of their
// coordinates. A count of 0 means that the record stays untouched.
struct ResetCase {
    int w, h, lens, action;
    int expectedCount;
    std::vector<std::tuple<int, int, int>> points;  // index, x, y
};

// Runs one case per combination of screen size, lens and action.
class ResetCoordinateTest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetCoordinateTest, RebuildsScreenPointsInWindowOrder) {
    const ResetCase& c = GetParam();
    CameraRecord record;
    // No target has a negative coordinate, so -5 shows which entries were left alone.
    for (auto& p : record.screenPoints)
        p = PointF32{-5.0f, -5.0f};
    EXPECT_EQ(refpoints::resetCoordinate(record, area(c.w, c.h), c.lens, c.action), c.expectedCount);
    for (const auto& [i, x, y] : c.points) {
        EXPECT_EQ(record.screenPoints[i].x, x) << "point " << i;
        EXPECT_EQ(record.screenPoints[i].y, y) << "point " << i;
    }
    // With nine targets the entries 9 to 15 must keep their old values; with a count of 0 all
    // sixteen must.
    for (int i = c.expectedCount; i < 16; ++i)
        EXPECT_EQ(record.screenPoints[i].x, -5.0f) << "untouched point " << i;
}

// Sixteen targets keep a margin of 70, so the second x is 70 + 1780 / 3 = 663 and the third 70 + 2
// * 1780 / 3 = 1256. Dividing before multiplying would give 1256 too, but on 1024 x 768 it would
// turn 70 + 1768 / 3 = 659 into 658. Action 2 numbers the targets down the columns, action 3 along
// the rows. Only lens 0 with action 2 uses nine targets, with a margin of 100.
INSTANTIATE_TEST_SUITE_P(
    Figures, ResetCoordinateTest,
    ::testing::Values(
        // 16 targets on 1920 x 1080: x 70, 663, 1256, 1850; y 70, 383, 696, 1010 (product divided).
        ResetCase{1920,
                  1080,
                  1,
                  2,
                  16,
                  {{0, 70, 70}, {1, 70, 383}, {3, 70, 1010}, {4, 663, 70}, {14, 1850, 696}, {15, 1850, 1010}}},
        ResetCase{1920, 1080, 2, 2, 16, {{1, 70, 383}, {4, 663, 70}, {9, 1256, 383}}},
        ResetCase{1920, 1080, 1, 3, 16, {{1, 663, 70}, {4, 70, 383}, {11, 1850, 696}, {15, 1850, 1010}}},
        ResetCase{1920, 1080, 0, 3, 16, {{1, 663, 70}, {4, 70, 383}}},
        ResetCase{1920, 1080, 0, 2, 9, {{0, 100, 100}, {1, 100, 540}, {3, 960, 100}, {8, 1820, 980}}},
        // 9 targets on 1024 x 768: x 100, 512, 924; y 100, 384, 668.
        ResetCase{1024, 768, 0, 2, 9, {{1, 100, 384}, {3, 512, 100}, {8, 924, 668}}},
        ResetCase{1024, 768, 1, 2, 16, {{1, 70, 279}, {4, 364, 70}, {15, 954, 698}}},
        ResetCase{1024, 768, 2, 3, 16, {{1, 364, 70}, {4, 70, 279}}},
        ResetCase{1024, 768, 0, 3, 16, {{1, 364, 70}, {15, 954, 698}}},
        // Any other action changes nothing.
        ResetCase{1920, 1080, 1, 0, 0, {{0, -5, -5}}}, ResetCase{1024, 768, 0, 1, 0, {{0, -5, -5}}}));

TEST(TargetTable, UnknownLensLeavesTableUnchanged) {
    refpoints::TargetTable t{};
    // A marker in the first entry, to show that the table is not cleared before the lens is
    // rejected.
    t[0] = PointF32{1.0f, 2.0f};
    EXPECT_EQ(refpoints::fillTargetsForLens(t, 5, TargetOrder::ColumnByColumn, 1920, 1080), 0);
    EXPECT_EQ(t[0].x, 1.0f);
    EXPECT_EQ(t[0].y, 2.0f);
}

TEST(TargetTable, OffsetAreaUsesItsOwnSize) {
    // The second monitor of a two-camera set-up: the table is relative to the area's top left.
    refpoints::TargetTable t{};
    // The area starts at x 1920 and is 1920 wide. Row by row, entry 3 ends the first row at 1850,
    // not at 3770, and entry 12 begins the last row.
    const QRect right(QPoint(1920, 0), QPoint(3840, 1080));
    refpoints::fillTargets(t, 16, TargetOrder::RowByRow, refpoints::areaWidth(right), refpoints::areaHeight(right));
    EXPECT_EQ(t[3].x, 1850.0f);
    EXPECT_EQ(t[12].y, 1010.0f);
}

// The expected image of the point (100, 50) for one lens and mounting.
struct MirrorCase {
    int lens;
    bool ceiling, rear;
    int x, y;
};

TEST(TrackingFrameMirror, EveryLensAndMounting) {
    // Lenses 0 and 1 flip both axes on the wall and none on the ceiling; lens 2 does the opposite.
    // Rear mounting flips x in addition, so for lens 1 on the wall x is flipped twice and stays
    // 100.
    const MirrorCase cases[] = {
        {2, false, false, 100, 50},  {2, false, true, 539, 50},  {2, true, false, 539, 429}, {2, true, true, 100, 429},
        {1, false, false, 539, 429}, {1, false, true, 100, 429}, {1, true, false, 100, 50},  {1, true, true, 539, 50},
        {0, false, false, 539, 429}, {0, true, false, 100, 50},
    };
    for (const MirrorCase& c : cases) {
        const QPoint p = refpoints::mirrorToTrackingFrame(c.lens, c.ceiling, c.rear, 100, 50);
        EXPECT_EQ(p, QPoint(c.x, c.y)) << "lens " << c.lens << " ceiling " << c.ceiling << " rear " << c.rear;
        // A mirror is its own inverse, and the picture's corners stay inside it.
        EXPECT_EQ(refpoints::mirrorToTrackingFrame(c.lens, c.ceiling, c.rear, p.x(), p.y()), QPoint(100, 50));
        // On each axis the last pixel either stays or becomes 0, since a flip is 639 - x or 479 -
        // y.
        const QPoint corner = refpoints::mirrorToTrackingFrame(c.lens, c.ceiling, c.rear, 639, 479);
        EXPECT_TRUE(QRect(0, 0, 640, 480).contains(corner));
    }
}

// A record whose camera points are an exact affine image of the 1920 x 1080 manual targets.
CameraRecord calibratedRecord(int targets, TargetOrder order) {
    // Builds a record that can be fitted. The divisions are done in floating point, so target
    // (663, 383) is stored as (225.75, 167.67) and nothing is lost until a caller rounds. The
    // number of targets also becomes the record's point count.
    CameraRecord r;
    refpoints::TargetTable screen{};
    refpoints::fillTargets(screen, targets, order, 1920, 1080);
    for (int i = 0; i < targets; ++i) {
        r.screenPoints[i] = screen[i];
        r.cameraPoints[i] = PointF32{60.0f + screen[i].x / 4.0f, 40.0f + screen[i].y / 3.0f};
    }
    r.pointCount = targets;
    return r;
}

// One mounting and where the stored point must end up, in the model and in the record alike.
struct MakePointCase {
    bool ceiling, rear;
    float x, y;  // expected model and record point for stored (100, 50)
};

TEST(MakePoint, AutomaticCalibrationMirrorsIntoRecordAndModel) {
    // The lens passed below is 1, but the expected points follow the pattern that lens 2 has in
    // the mirror test: as sent on the wall, both axes flipped on the ceiling, x flipped once more
    // for rear mounting.
    const MakePointCase cases[] = {
        {false, false, 100, 50}, {false, true, 539, 50}, {true, false, 539, 429}, {true, true, 100, 429}};
    for (const MakePointCase& c : cases) {
        CameraRecord r = calibratedRecord(16, TargetOrder::RowByRow);
        // Only point 5 is replaced by the known (100, 50); the others keep the affine image.
        r.cameraPoints[5] = PointF32{100.0f, 50.0f};
        Calibration nine;
        CalibrationWide wide;
        refpoints::TargetTable window{};
        refpoints::fillTargets(window, 16, TargetOrder::RowByRow, 1920, 1080);
        // Action 3 at stage 2 is the case that mirrors. The record is changed in place, so its
        // points are in the tracking frame afterwards.
        refpoints::makePoint(r, nine, wide, {1, 3, c.ceiling, c.rear, 2}, &window);
        EXPECT_EQ(wide.cameraPoints[5].x, c.x);
        EXPECT_EQ(wide.cameraPoints[5].y, c.y);
        EXPECT_EQ(r.cameraPoints[5].x, c.x) << "the record holds the tracking-frame point";
        EXPECT_EQ(r.cameraPoints[5].y, c.y);
        // When a window table is passed, the screen points are taken from it.
        EXPECT_EQ(wide.screenPoints[5].x, window[5].x);
    }
}

TEST(MakePoint, StoredPointsPassUnchangedAndScreenPointsComeFromRecord) {
    for (int action : {2, 3}) {
        // The order has to match the action, because the targets of action 2 run down the columns
        // and those of action 3 along the rows.
        CameraRecord r = calibratedRecord(16, action == 2 ? TargetOrder::ColumnByColumn : TargetOrder::RowByRow);
        const CameraRecord before = r;
        Calibration nine;
        CalibrationWide wide;
        // Stage -1 stands for loading a stored calibration. Lens 2 on the ceiling would flip a
        // fresh point, but these are already in the tracking frame and must not be mirrored a
        // second time.
        EXPECT_EQ(refpoints::makePoint(r, nine, wide, {2, action, true, false, -1}, nullptr),
                  refpoints::FitOutcome::SixteenSucceeded);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(wide.cameraPoints[i].x, before.cameraPoints[i].x);
            EXPECT_EQ(wide.screenPoints[i].y, before.screenPoints[i].y);
            EXPECT_EQ(r.cameraPoints[i].x, before.cameraPoints[i].x);
        }
        // The fitted model maps a stored camera point back onto its screen point.
        const auto p =
            wide.CalPosition(static_cast<int>(before.cameraPoints[6].x), static_cast<int>(before.cameraPoints[6].y));
        ASSERT_TRUE(p.has_value());
        // CalPosition takes whole pixels. For a target at x 663 the stored 225.75 is cut to 225,
        // and 0.75 camera pixels are 3 screen pixels, which is the tolerance.
        EXPECT_NEAR(p->x(), before.screenPoints[6].x, 3);
        EXPECT_NEAR(p->y(), before.screenPoints[6].y, 3);
    }
}

TEST(MakePoint, NinePointModelForLensZeroManual) {
    CameraRecord r = calibratedRecord(9, TargetOrder::ColumnByColumn);
    Calibration nine;
    nine.MakeParameterMat_78();
    CalibrationWide wide;
    // Lens 0 with action 2 selects the nine-point model, the same pair that gives nine targets in
    // resetCoordinate.
    EXPECT_EQ(refpoints::makePoint(r, nine, wide, {0, 2, false, false, -1}, nullptr), refpoints::FitOutcome::NinePoint);
    EXPECT_TRUE(nine.isValid());
    EXPECT_EQ(nine.screenPoints[8].x, r.screenPoints[8].x);
    EXPECT_EQ(wide.cameraPoints[0].x, 0.0f) << "the sixteen-point model is not touched";
}

TEST(MakePoint, FailedSixteenPointFitIsReported) {
    CameraRecord r;  // every camera point at (0, 0): no mapping can be fitted
    // The screen points are good ones, so the failure can only come from the camera points.
    refpoints::fillTargets(r.screenPoints, 16, TargetOrder::ColumnByColumn, 1920, 1080);
    Calibration nine;
    CalibrationWide wide;
    EXPECT_EQ(refpoints::makePoint(r, nine, wide, {1, 2, false, false, -1}, nullptr),
              refpoints::FitOutcome::SixteenFailed);
}

TEST(MakePoint, OtherActionLeavesModelCameraPoints) {
    CameraRecord r = calibratedRecord(16, TargetOrder::RowByRow);
    Calibration nine;
    CalibrationWide wide;
    // Marker values that the fit would replace if the record's points were copied into the model.
    wide.cameraPoints[2] = cv::Point2f(7.0f, 8.0f);
    // Action 0 is neither manual nor automatic, so the points of the record are not taken over.
    refpoints::makePoint(r, nine, wide, {1, 0, false, false, -1}, nullptr);
    EXPECT_EQ(wide.cameraPoints[2].x, 7.0f);
    // Action 3 at a stage other than -1 and 2 leaves them too.
    refpoints::makePoint(r, nine, wide, {1, 3, false, false, 0}, nullptr);
    EXPECT_EQ(wide.cameraPoints[2].y, 8.0f);
}

}  // namespace
