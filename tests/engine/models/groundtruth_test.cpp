// The simulated camera's ground truth: the way back matches the way there, the mounting turns match
// the mirrors the driver applies, and the nine-point preset lens is the one the driver's fixed
// correction undoes.

#include "camsim/groundtruth/groundtruth.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "driver/engine/models/calibration.h"

namespace {

using camsim::GroundTruth;
using camsim::LensDistortion;
using camsim::Mounting;
using camsim::Point2d;

struct NamedLens {
    const char* name;
    LensDistortion lens;
};

// The two preset-wide tests below loop over this list, so a lens added here is checked by both,
// and its name is what identifies it in their failure messages.
std::vector<NamedLens> presetLenses() {
    return {{"distortionFree", camsim::presets::distortionFree()},
            {"barrel", camsim::presets::barrel()},
            {"ninePointMatch", camsim::presets::ninePointMatch()},
            {"mismatched", camsim::presets::mismatched()}};
}

TEST(GroundTruth, InverseUndoesTheMappingForEveryPresetAndMounting) {
    // With four lenses, two lens selections and both values of ceiling and rear, the two screens
    // give 64 scenes.
    const int screens[][2] = {{1920, 1080}, {1024, 768}};
    for (const auto& lens : presetLenses())
        for (const auto& s : screens)
            for (int lensSelect : {0, 2})
                for (bool ceiling : {false, true})
                    for (bool rear : {false, true}) {
                        const GroundTruth truth(
                            camsim::presets::scene(s[0], s[1], lens.lens, Mounting{lensSelect, ceiling, rear}));
                        double worst = 0.0;
                        // Both screens divide evenly by 12 and 16 (1080 / 12 = 90, 1920 / 16 =
                        // 120), so the sums stay exact and the grid includes the far edges: 13
                        // rows of 17 points. A size that does not divide evenly could lose its
                        // last row or column to rounding.
                        for (double y = 0; y <= s[1]; y += s[1] / 12.0)
                            for (double x = 0; x <= s[0]; x += s[0] / 16.0) {
                                const auto q = truth.screenToCamera({x, y});
                                // A failed ASSERT leaves the whole test, which keeps the empty
                                // optional from being dereferenced below but also skips the
                                // remaining scenes.
                                ASSERT_TRUE(q.has_value()) << lens.name;
                                const auto back = truth.cameraToScreen(*q);
                                ASSERT_TRUE(back.has_value()) << lens.name;
                                worst = std::max(worst, std::hypot(back->x - x, back->y - y));
                            }
                        // The error is in screen pixels. Checking the worst point once per scene
                        // gives one message instead of up to 221.
                        EXPECT_LT(worst, 1e-6) << lens.name << " " << s[0] << "x" << s[1] << " lens " << lensSelect
                                               << " ceiling " << ceiling << " rear " << rear;
                    }
}

// The scenes the accuracy figures rest on see the whole screen area.
TEST(GroundTruth, PresetScenesSeeTheWholeScreen) {
    const int screens[][2] = {{1920, 1080}, {1024, 768}, {1280, 800}};
    for (const auto& lens : presetLenses())
        for (const auto& s : screens) {
            const GroundTruth truth(camsim::presets::scene(s[0], s[1], lens.lens));
            for (Point2d corner : {Point2d{0, 0}, Point2d{double(s[0]), 0}, Point2d{0, double(s[1])},
                                   Point2d{double(s[0]), double(s[1])}}) {
                const auto q = truth.screenToCamera(corner);
                ASSERT_TRUE(q.has_value());
                // Having a camera position is not enough, since a point can map to somewhere
                // outside the picture; hence the separate check.
                EXPECT_TRUE(GroundTruth::inPicture(*q)) << lens.name << " corner (" << corner.x << ", " << corner.y
                                                        << ") at (" << q->x << ", " << q->y << ")";
            }
        }
}

// The picture as sent, for an upright point (100, 50): the same table as the driver's tracking and
// calibration mirrors (pixel flips, 639 / 479).
TEST(GroundTruth, MountingTurnsMatchTheDriversMirrors) {
    struct Case {
        int lensSelect;
        bool ceiling, rear;
        double x, y;
    };
    // Mirroring gives 639 - 100 = 539 and 479 - 50 = 429. In this table ceiling flips both axes,
    // rear flips x alone, and lens 2 is lens 1 with both axes flipped. Lens 0 is listed without
    // rear only, where it equals lens 1.
    const Case cases[] = {
        {1, false, false, 539, 429}, {1, false, true, 100, 429}, {1, true, false, 100, 50},  {1, true, true, 539, 50},
        {0, false, false, 539, 429}, {0, true, false, 100, 50},  {2, false, false, 100, 50}, {2, false, true, 539, 50},
        {2, true, false, 539, 429},  {2, true, true, 100, 429},
    };
    for (const auto& c : cases) {
        const Mounting m{c.lensSelect, c.ceiling, c.rear};
        const Point2d p = m.turn({100, 50});
        EXPECT_EQ(p.x, c.x) << "lens " << c.lensSelect << " ceiling " << c.ceiling << " rear " << c.rear;
        EXPECT_EQ(p.y, c.y) << "lens " << c.lensSelect << " ceiling " << c.ceiling << " rear " << c.rear;
        // Each turn is its own inverse (639 - 539 = 100), so the same call must lead back to the
        // upright point.
        const Point2d back = m.turn(p);
        EXPECT_EQ(back.x, 100);
        EXPECT_EQ(back.y, 50);
    }
}

// Wherever the true corrected position is not within a hair of a whole number, the driver's
// correction gives exactly its truncation.
TEST(GroundTruth, NinePointPresetIsTheDriversCorrection) {
    const LensDistortion lens = camsim::presets::ninePointMatch();
    Calibration cal;
    cal.MakeParameterMat_78();
    int compared = 0;
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7) {
            const auto ideal = lens.undistort({double(x), double(y)});
            ASSERT_TRUE(ideal.has_value());
            const QPoint driver = cal.Undistorted(x, y);
            // Close to a whole number a rounding difference changes the truncated result:
            // 299.9999999 gives 299 but 300.0000001 gives 300. Such coordinates are left out of
            // the comparison.
            const auto nearWhole = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
            if (!nearWhole(ideal->x)) {
                EXPECT_EQ(driver.x(), int(std::trunc(ideal->x))) << "(" << x << ", " << y << ")";
                ++compared;
            }
            // The axes are judged separately, so a point skipped for x can still be checked for y.
            // Only x comparisons are counted.
            if (!nearWhole(ideal->y)) {
                EXPECT_EQ(driver.y(), int(std::trunc(ideal->y))) << "(" << x << ", " << y << ")";
            }
            // And the way there is the exact inverse.
            const auto there = lens.distort(*ideal);
            ASSERT_TRUE(there.has_value());
            EXPECT_NEAR(there->x, x, 1e-7);
            EXPECT_NEAR(there->y, y, 1e-7);
        }
    // The grid has 69 rows of 92 points, 6348 in all. The floor of 5000 makes the test fail if the
    // near-whole filter discards too many of them.
    EXPECT_GT(compared, 5000);
}

TEST(GroundTruth, BarrelPullsTheCornersInAndMismatchedPushesThemOut) {
    const Point2d corner{0, 0};
    const auto barrel = camsim::presets::barrel();
    const auto b = barrel.distort(corner);
    ASSERT_TRUE(b.has_value());
    // Distances are taken from each lens's own centre. Both comparisons are strict, so a lens that
    // leaves the corner in place would fail either one.
    EXPECT_LT(std::hypot(b->x - barrel.cx, b->y - barrel.cy), std::hypot(corner.x - barrel.cx, corner.y - barrel.cy));
    const auto pin = camsim::presets::mismatched();
    const auto p = pin.distort(corner);
    ASSERT_TRUE(p.has_value());
    EXPECT_GT(std::hypot(p->x - pin.cx, p->y - pin.cy), std::hypot(corner.x - pin.cx, corner.y - pin.cy));
}

// Past the radius where a strong lens folds over there is no unique inverse.
TEST(GroundTruth, FoldedLensHasNoInverse) {
    LensDistortion strong;
    strong.k1 = -0.3;  // d(r (1 - 0.3 r^2)) / dr = 0 at r = 1.05
    EXPECT_TRUE(strong.distort({320 + 240 * 0.5, 240}).has_value());
    // Radius 1.2 lies past the fold: it lands at 1.2 (1 - 0.3 * 1.44) = 0.68, about where radius
    // 0.9 lands too.
    EXPECT_FALSE(strong.distort({320 + 240 * 1.2, 240}).has_value());
    // Here 0.9 is a radius in the image, and the largest one reachable is 1.054 * (1 - 1/3) =
    // 0.70, at the fold.
    EXPECT_FALSE(strong.undistort({320 + 240 * 0.9, 240}).has_value());  // beyond the largest image radius
}

TEST(GroundTruth, HomographyFromQuad) {
    // Corners are paired by index, so both quads must list them in the same order.
    const std::array<Point2d, 4> from{{{0, 0}, {1920, 0}, {1920, 1080}, {0, 1080}}};
    const std::array<Point2d, 4> to{{{40, 60}, {600, 50}, {620, 430}, {30, 445}}};
    const auto h = camsim::Homography::fromQuad(from, to);
    ASSERT_TRUE(h.has_value());
    for (int i = 0; i < 4; ++i) {
        const auto p = h->apply(from[i]);
        ASSERT_TRUE(p.has_value());
        // Four point pairs determine a homography exactly, so the corners must be met up to
        // rounding, not merely approximated.
        EXPECT_NEAR(p->x, to[i].x, 1e-9);
        EXPECT_NEAR(p->y, to[i].y, 1e-9);
    }
    // The first three points lie on y = x. An invertible homography keeps lines straight and
    // corners apart, so such a quad is refused both as target and as source.
    const std::array<Point2d, 4> collinear{{{0, 0}, {1, 1}, {2, 2}, {0, 5}}};
    EXPECT_FALSE(camsim::Homography::fromQuad(from, collinear).has_value());
    EXPECT_FALSE(camsim::Homography::fromQuad(collinear, to).has_value());
}

}  // namespace
