// The stroke smoother: its weights, the runs it hands back, and that a replay repeats a live stroke.

#include "whiteboard/model/uspline.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<SplinePointF> run(USpline& s, int x, int y) {
    const SplinePointF* out = s.MoveEvent(x, y);
    return std::vector<SplinePointF>(out, out + s.GetArrayIndex());
}

USpline startedAt(int x, int y) {
    USpline s;
    s.InitInput();
    s.DownEvent(x, y);
    return s;
}

TEST(USpline, WeightsAreTheDegreeNineBernsteinWeights) {
    const double expected[USpline::kWindow] = {0.000000512, 0.000018432, 0.000294912, 0.002752512, 0.016515072,
                                               0.066060288, 0.176160768, 0.301989888, 0.301989888, 0.134217728};
    USpline s;
    s.InitInput();
    const auto w = s.weights();
    double sum = 0.0;
    for (int k = 0; k < USpline::kWindow; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(w[k], float(expected[k]));
        sum += w[k];
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
}

// The figures of a stroke from (0, 0) that jumps to (100, 0) and stays there.
TEST(USpline, StepTowardsAStillPointerTrailsIt) {
    USpline s = startedAt(0, 0);

    const std::vector<SplinePointF> first = run(s, 100, 0);
    EXPECT_NEAR(s.splinePoint().x, 13.4217728, 1e-4);
    EXPECT_EQ(s.splinePoint().y, 0.0f);
    ASSERT_EQ(first.size(), 14u);
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(first[i].x, i + 1, 1e-4);
        EXPECT_EQ(first[i].y, 0.0f);
    }
    // The run overshoots the spline point by the fraction ceil(steps) exceeds steps, and goes on from there.
    EXPECT_EQ(s.lastOutputPoint().x, first.back().x);
    EXPECT_NEAR(s.lastOutputPoint().x - s.splinePoint().x, 0.578, 1e-3);

    const struct {
        double splineX;
        std::size_t points;
    } further[] = {{43.62, 30}, {73.82, 30}, {91.44, 18}, {98.04, 7}, {99.69, 1}};
    for (const auto& f : further) {
        SCOPED_TRACE(f.splineX);
        const float from = s.lastOutputPoint().x;
        const std::vector<SplinePointF> r = run(s, 100, 0);
        EXPECT_NEAR(s.splinePoint().x, f.splineX, 0.005);
        ASSERT_EQ(r.size(), f.points);
        // Steps of one pixel at most along the major axis, straight towards the spline point.
        float prev = from;
        for (const SplinePointF& p : r) {
            EXPECT_GT(p.x, prev);
            EXPECT_LE(p.x - prev, 1.0f + 1e-5f);
            EXPECT_EQ(p.y, 0.0f);
            prev = p.x;
        }
        EXPECT_GE(r.back().x, s.splinePoint().x - 1e-4f);
    }

    // Ten moves in all: every window slot holds (100, 0).
    for (int k = 0; k < 4; ++k)
        run(s, 100, 0);
    EXPECT_NEAR(s.splinePoint().x, 100.0f, 1e-4);
    EXPECT_NEAR(s.splinePoint().y, 0.0f, 1e-6);
}

// After (99, 0) the spline point lies less than a pixel behind the last output point (100, 0): the run is
// still one point, about a pixel towards it, and the next run starts from the spline point itself.
TEST(USpline, StepBelowOnePixelStillEmitsOnePoint) {
    USpline s = startedAt(0, 0);
    for (int k = 0; k < 6; ++k)
        run(s, 100, 0);
    ASSERT_NEAR(s.lastOutputPoint().x, 100.0f, 1e-3);
    const float from = s.lastOutputPoint().x;
    const std::vector<SplinePointF> r = run(s, 100, 0);
    const float spline = s.splinePoint().x;
    ASSERT_LT(from - spline, 0.6f);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].x, from - 1.0f, 1e-3);
    EXPECT_EQ(s.lastOutputPoint().x, spline);
}

TEST(USpline, SamplesAtThePressPointGiveOnePointThere) {
    USpline s = startedAt(37, -12);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        const std::vector<SplinePointF> r = run(s, 37, -12);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r[0].x, 37.0f, 1e-4);
        EXPECT_NEAR(r[0].y, -12.0f, 1e-4);
        EXPECT_NEAR(s.lastOutputPoint().x, 37.0f, 1e-4);
    }
}

TEST(USpline, DiagonalRunStepsAlongTheMajorAxis) {
    USpline s = startedAt(0, 0);
    const std::vector<SplinePointF> r = run(s, -40, 100);
    // Spline point (-5.37, 13.42): y is the major axis, 14 steps of one pixel, x in proportion.
    ASSERT_EQ(r.size(), 14u);
    for (std::size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(r[i].y, float(i + 1), 1e-4);
        EXPECT_NEAR(r[i].x / r[i].y, -0.4f, 1e-4);
    }
}

// A jump of more than the buffer's thousand steps stays inside the buffer and still ends on the spline
// point, and the stroke goes on from there.
TEST(USpline, JumpAcrossTheScreenStaysInsideTheBuffer) {
    const struct { int x, y; } jumps[] = {{10000, 0}, {0, -20000}, {-15000, 9000}, {INT32_MAX / 2, INT32_MIN / 2}};
    for (const auto& j : jumps) {
        SCOPED_TRACE(j.x);
        USpline s = startedAt(0, 0);
        const std::vector<SplinePointF> r = run(s, j.x, j.y);
        ASSERT_EQ(r.size(), std::size_t(USpline::kOutputCapacity));
        EXPECT_EQ(r.back().x, s.splinePoint().x);
        EXPECT_EQ(r.back().y, s.splinePoint().y);
        EXPECT_EQ(s.lastOutputPoint().x, s.splinePoint().x);
        // Equal steps: the run is a straight line from the start.
        const float stepX = r[0].x;
        EXPECT_NEAR(r[499].x, 500.0f * stepX, std::fabs(500.0f * stepX) * 1e-4f);
        EXPECT_NEAR(r[499].y, 500.0f * r[0].y, std::fabs(500.0f * r[0].y) * 1e-4f);

        const std::vector<SplinePointF> next = run(s, j.x, j.y);
        ASSERT_GE(next.size(), 1u);
        ASSERT_LE(next.size(), std::size_t(USpline::kOutputCapacity));
    }

    // Just inside the buffer the run is still one pixel per step: 1000 steps cover a spline move of 999.x.
    USpline s = startedAt(0, 0);
    const std::vector<SplinePointF> r = run(s, 7450, 0);  // 7450 * 0.134217728 = 999.92
    ASSERT_EQ(r.size(), 1000u);
    EXPECT_NEAR(r[0].x, 1.0f, 1e-4);
}

// A move that arrives before any press writes inside the window and starts from (0, 0), as a press
// there would.
TEST(USpline, MoveBeforeAnyPressIsSafe) {
    USpline fresh;  // not even InitInput: the move resets the knots itself
    USpline pressed = startedAt(0, 0);
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        const std::vector<SplinePointF> a = run(fresh, 60 + 5 * k, 30 - k);
        const std::vector<SplinePointF> b = run(pressed, 60 + 5 * k, 30 - k);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(SplinePointF)));
    }
}

// A stroke replayed from its samples must draw exactly what was drawn live, even through a smoother that
// just drew something else: the press wipes everything a run depends on.
TEST(USpline, ReplayThroughAUsedSmootherRepeatsTheLiveRunsBitForBit) {
    std::vector<std::pair<int, int>> samples;
    std::uint32_t seed = 12345;
    int x = 400, y = 300;
    for (int k = 0; k < 300; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const int jump = (k % 97 == 50) ? 1500 : 25;  // now and then a leap across the screen
        x += int(seed % (2 * jump + 1)) - jump;
        y += int((seed >> 11) % (2 * jump + 1)) - jump;
        samples.emplace_back(x, y);
    }

    USpline live;
    live.InitInput();
    live.DownEvent(samples[0].first, samples[0].second);
    std::vector<std::vector<SplinePointF>> drawn;
    for (std::size_t k = 1; k < samples.size(); ++k)
        drawn.push_back(run(live, samples[k].first, samples[k].second));

    USpline replay = startedAt(-900, 4000);
    for (int k = 0; k < 50; ++k)
        run(replay, 3 * k, -k * k);
    replay.DownEvent(samples[0].first, samples[0].second);
    for (std::size_t k = 1; k < samples.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<SplinePointF> r = run(replay, samples[k].first, samples[k].second);
        ASSERT_EQ(r.size(), drawn[k - 1].size());
        ASSERT_EQ(0, std::memcmp(r.data(), drawn[k - 1].data(), r.size() * sizeof(SplinePointF)));
    }
}

}  // namespace
