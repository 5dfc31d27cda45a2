// Sixteen-point model: the mapping and its truncation, the specified Jacobian, the step, the fit's
// verdict, and the inputs that must end as failures.

#include "driver/engine/models/calibrationwide.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaNd = std::numeric_limits<double>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Params = std::array<double, CalibrationWide::kParams>;

Params startValues() {
    Params p{};
    p[CalibrationWide::H0] = p[CalibrationWide::H4] = 1.0;
    p[CalibrationWide::CX] = 320.0;
    p[CalibrationWide::CY] = 240.0;
    return p;
}

// A 4 x 4 grid of camera points, column by column.
void fillCameraGrid(CalibrationWide& m, float x0 = 90, float dx = 150, float y0 = 70, float dy = 110) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m.cameraPoints[4 * c + r] = {x0 + dx * c, y0 + dy * r};
}

TEST(SixteenPointMapping, StartValuesAreTheIdentity) {
    CalibrationWide m;
    m.setStartValues();
    int wrong = 0;
    for (int y = -20; y < 500 && wrong < 5; ++y)
        for (int x = -20; x < 660 && wrong < 5; ++x) {
            const auto p = m.CalPosition(x, y);
            if (!p || *p != QPoint(x, y)) {
                ++wrong;
                ADD_FAILURE() << "CalPosition(" << x << ", " << y << ")";
            }
        }
}

// Truncated toward zero, with no 0.5 added.
TEST(SixteenPointMapping, TruncatesTowardZero) {
    struct Case {
        double h2, h5;  // translation on top of the identity
        int x, y;
        int ex, ey;
    };
    const Case cases[] = {
        {12.9, -3.7, 0, 0, 12, -3},
        {12.9, -3.7, 10, 10, 22, 6},
        {12.9, -3.7, -20, 0, -7, -3},
        {-0.99, 0.99, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CalibrationWide m;
        Params p = startValues();
        p[CalibrationWide::H2] = c.h2;
        p[CalibrationWide::H5] = c.h5;
        m.setParameters(p);
        const auto r = m.CalPosition(c.x, c.y);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, QPoint(c.ex, c.ey))
            << "translation (" << c.h2 << ", " << c.h5 << ") at (" << c.x << ", " << c.y << ")";
    }
}

// The mapping is computed in 64-bit throughout: a float would lose the fraction here.
TEST(SixteenPointMapping, IsComputedInDouble) {
    CalibrationWide m;
    Params p = startValues();
    p[CalibrationWide::H2] = 16777216.0 + 0.75;  // 2^24: floats are whole numbers there
    m.setParameters(p);
    const auto r = m.CalPosition(1, 0);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->x(), 16777217);
}

struct UnmappableCase {
    const char* name;
    int param;
    double value;
    int x, y;
};

void PrintTo(const UnmappableCase& c, std::ostream* os) {
    *os << c.name;
}

class SixteenPointUnmappable : public ::testing::TestWithParam<UnmappableCase> {};

TEST_P(SixteenPointUnmappable, PixelIsReportedNotConverted) {
    const UnmappableCase& c = GetParam();
    CalibrationWide m;
    Params p = startValues();
    p[c.param] = c.value;
    m.setParameters(p);
    EXPECT_FALSE(m.CalPosition(c.x, c.y).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SixteenPointUnmappable,
    ::testing::Values(
        // w = 1 - x / 100 is 0 on the column x = 100.
        UnmappableCase{"ZeroDenominator", CalibrationWide::H6, -0.01, 100, 37},
        UnmappableCase{"OutsideIntRange", CalibrationWide::H0, 1e9, 640, 0},
        UnmappableCase{"NegativeOutsideIntRange", CalibrationWide::H4, -1e9, 0, 479},
        UnmappableCase{"NaNParameter", CalibrationWide::K1, kNaNd, 10, 10},
        // A finite numerator over an infinite denominator would give 0, a plausible pixel.
        UnmappableCase{"InfiniteDenominator", CalibrationWide::H6, std::numeric_limits<double>::infinity(), 10, 10},
        UnmappableCase{"InfiniteParameter", CalibrationWide::H2, std::numeric_limits<double>::infinity(), 10, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SixteenPointMapping, NextToTheZeroDenominatorStillMaps) {
    CalibrationWide m;
    Params p = startValues();
    p[CalibrationWide::H6] = -0.01;
    m.setParameters(p);
    const auto r = m.CalPosition(99, 1);
    ASSERT_TRUE(r.has_value());
    // w = 1 - 0.99 is a hair above 0.01, so 99 / w and 1 / w fall a hair below 9900 and 100.
    EXPECT_EQ(*r, QPoint(9899, 99));
}

// The first projection of a fit is the identity, so its sum is the sum of squared distances.
TEST(SixteenPointFit, FirstProjectionIsTheIdentity) {
    CalibrationWide m;
    fillCameraGrid(m);
    double expected = 0.0;
    for (int i = 0; i < 16; ++i) {
        m.screenPoints[i] = {m.cameraPoints[i].x * 3.0f + 7.0f, m.cameraPoints[i].y * 2.25f - 5.0f};
        const double dx = m.screenPoints[i].x - m.cameraPoints[i].x, dy = m.screenPoints[i].y - m.cameraPoints[i].y;
        expected += dx * dx + dy * dy;
    }
    m.setStartValues();
    m.CalDistortionUP();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.correctedPoints[i], m.cameraPoints[i]);
        EXPECT_EQ(m.projectedPoints[i], m.cameraPoints[i]);
    }
    EXPECT_DOUBLE_EQ(m.CalDistortionSSE(), expected);
}

// At the start values (w = 1, no distortion) the specified Jacobian is plain to read: the x row's h0
// and h1 entries are the screen point, not the camera point; its h6 and h7 entries take the screen x
// where the exact derivative takes the projected x; cx and cy vanish; k1 is (dx r2, dy r2).
TEST(SixteenPointFit, GradientAtTheStartFollowsTheSpecifiedJacobian) {
    CalibrationWide m;
    fillCameraGrid(m);
    for (int i = 0; i < 16; ++i)
        m.screenPoints[i] = {m.cameraPoints[i].x * 2.0f + 30.0f, m.cameraPoints[i].y * 1.5f + 10.0f};
    m.setStartValues();
    m.CalDistortionUP();
    m.MakeMatAB();

    // gradient_i = sum of rx * Jx_i + ry * Jy_i with rx = Sx - ex, ry = Sy - ey.
    double g[13] = {};
    double n00 = 0.0, n03 = 0.0;
    for (int i = 0; i < 16; ++i) {
        const double X = m.cameraPoints[i].x, Y = m.cameraPoints[i].y;
        const double Sx = m.screenPoints[i].x, Sy = m.screenPoints[i].y;
        const double rx = Sx - X, ry = Sy - Y;
        const double dx = X - 320.0, dy = Y - 240.0, r2 = dx * dx + dy * dy;
        g[0] += rx * Sx;
        g[1] += rx * Sy;
        g[2] += rx;
        g[3] += ry * X;
        g[4] += ry * Y;
        g[5] += ry;
        g[6] += rx * -Sx * X + ry * -Sy * X;
        g[7] += rx * -Sx * Y + ry * -Sy * Y;
        g[10] += rx * dx * r2 + ry * dy * r2;
        g[11] += rx * dx * r2 * r2 + ry * dy * r2 * r2;
        n00 += Sx * Sx;
        n03 += 0.0;  // the x row has no h3 entry and the y row no h0 entry
    }
    const auto& grad = m.gradient();
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11})
        EXPECT_NEAR(grad[i], g[i], 1e-9 * std::max(1.0, std::fabs(g[i]))) << "gradient entry " << i;
    EXPECT_EQ(grad[CalibrationWide::CX], 0.0);
    EXPECT_EQ(grad[CalibrationWide::CY], 0.0);
    EXPECT_DOUBLE_EQ(m.normalMatrix()[0][0], n00);
    EXPECT_EQ(m.normalMatrix()[0][3], n03);
}

// The step adds the damping to the diagonal, solves the damped normal equations and adds the
// solution to the parameters.
TEST(SixteenPointFit, StepSolvesTheDampedNormalEquations) {
    CalibrationWide m;
    fillCameraGrid(m);
    for (int i = 0; i < 16; ++i)
        m.screenPoints[i] = {m.cameraPoints[i].x * 2.0f + 30.0f, m.cameraPoints[i].y * 1.5f + 10.0f};
    m.setStartValues();
    m.CalDistortionUP();
    m.MakeMatAB();
    double before[13][13];
    for (int i = 0; i < 13; ++i)
        for (int j = 0; j < 13; ++j)
            before[i][j] = m.normalMatrix()[i][j];
    const auto gradient = m.gradient();
    const Params p0 = m.parameters();

    // A strong damping keeps the solve well conditioned, so that the check below is tight.
    m.setLambda(1e6);
    m.CalDeltaTheta();
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(m.normalMatrix()[i][i], before[i][i] + 1e6) << "diagonal " << i;
    EXPECT_EQ(m.normalMatrix()[0][1], before[0][1]);

    double step[13];
    for (int i = 0; i < 13; ++i)
        step[i] = m.parameters()[i] - p0[i];
    for (int i : {0, 1, 2, 3, 4, 5}) {
        double lhs = 0.0, scale = std::fabs(gradient[i]);
        for (int j = 0; j < 13; ++j) {
            lhs += m.normalMatrix()[i][j] * step[j];
            scale += std::fabs(m.normalMatrix()[i][j] * step[j]);
        }
        EXPECT_NEAR(lhs, gradient[i], 1e-6 * scale) << "row " << i;
    }
    EXPECT_NE(m.parameters(), p0);
}

// Screen points equal to the camera points: the start is already exact, no step can lower a sum of
// 0, and the fit ends after 12 rejected steps (0.001 up to 1e8) as a failure.
TEST(SixteenPointFit, NoImprovementFailsAfterTwelveSteps) {
    CalibrationWide m;
    fillCameraGrid(m);
    m.screenPoints = m.cameraPoints;
    EXPECT_FALSE(m.CalibrationMain());
    EXPECT_EQ(m.lastOutcome().accepted, 0);
    EXPECT_EQ(m.lastOutcome().steps, 12);
    EXPECT_EQ(m.lastOutcome().end, DampingEnd::Stalled);
    EXPECT_DOUBLE_EQ(m.lastOutcome().lambda, 1e8);
    EXPECT_EQ(m.parameters(), startValues());
}

// A smooth mapping with perspective and lens distortion, fitted from whole camera pixels.
void fillRealistic(CalibrationWide& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            const double sx = 70 + (1780 * c) / 3, sy = 70 + (940 * r) / 3;
            // Upright camera point of the screen point, then a mild barrel about (322, 238).
            const double w = 1.0 + 0.00004 * sx;
            const double ux = (60 + 0.28 * sx) / w, uy = (85 + 0.3 * sy) / w;
            const double dx = ux - 322, dy = uy - 238, f = 1.0 - 2.5e-7 * (dx * dx + dy * dy);
            m.cameraPoints[4 * c + r] = {float(std::floor(322 + dx * f + 0.5)), float(std::floor(238 + dy * f + 0.5))};
            m.screenPoints[4 * c + r] = {float(sx), float(sy)};
        }
}

TEST(SixteenPointFit, RealisticFitCountsAndReachesTheTargets) {
    CalibrationWide m;
    fillRealistic(m);
    ASSERT_TRUE(m.CalibrationMain());
    EXPECT_GT(m.lastOutcome().accepted, 4);
    EXPECT_LT(m.lastRmsError(), 2.0);
    for (int i = 0; i < 16; ++i) {
        const auto p = m.CalPosition(int(m.cameraPoints[i].x), int(m.cameraPoints[i].y));
        ASSERT_TRUE(p.has_value());
        EXPECT_NEAR(p->x(), m.screenPoints[i].x, 5.0) << "target " << i;
        EXPECT_NEAR(p->y(), m.screenPoints[i].y, 5.0) << "target " << i;
    }
}

// Nothing of an earlier fit is reused: the same tables give the same parameters, bit for bit.
TEST(SixteenPointFit, RepeatedFitsGiveTheSameParameters) {
    CalibrationWide first;
    fillRealistic(first);
    ASSERT_TRUE(first.CalibrationMain());

    CalibrationWide again;
    fillCameraGrid(again);
    for (int i = 0; i < 16; ++i)
        again.screenPoints[i] = {again.cameraPoints[i].y, again.cameraPoints[i].x};
    again.CalibrationMain();
    fillRealistic(again);
    ASSERT_TRUE(again.CalibrationMain());
    EXPECT_EQ(again.parameters(), first.parameters());
    EXPECT_EQ(again.lastOutcome().accepted, first.lastOutcome().accepted);
}

struct VerdictCase {
    const char* name;
    int accepted;
    DampingEnd end;
    bool finite;
    double rms;
    bool counts;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class SixteenPointVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(SixteenPointVerdict, Rule) {
    const VerdictCase& c = GetParam();
    DampingOutcome o;
    o.accepted = c.accepted;
    o.end = c.end;
    EXPECT_EQ(CalibrationWide::fitCounts(o, c.finite, c.rms), c.counts);
}

constexpr double kBound = CalibrationWide::kMaxRmsError;

INSTANTIATE_TEST_SUITE_P(
    Table, SixteenPointVerdict,
    ::testing::Values(VerdictCase{"FourAcceptedFails", 4, DampingEnd::Stalled, true, 1.0, false},
                      VerdictCase{"FiveAcceptedCounts", 5, DampingEnd::Stalled, true, 1.0, true},
                      VerdictCase{"StepLimitWithGoodResidualCounts", 900, DampingEnd::StepLimit, true, 1.0, true},
                      VerdictCase{"NonFiniteEndFails", 50, DampingEnd::NonFinite, true, 1.0, false},
                      VerdictCase{"NonFiniteParametersFail", 50, DampingEnd::Stalled, false, 1.0, false},
                      VerdictCase{"ResidualAtTheBoundFails", 50, DampingEnd::Stalled, true, kBound, false},
                      VerdictCase{"ResidualJustBelowTheBoundCounts", 50, DampingEnd::Stalled, true,
                                  std::nextafter(kBound, 0.0), true},
                      VerdictCase{"NaNResidualFails", 50, DampingEnd::Stalled, true, kNaNd, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadInputCase {
    const char* name;
    void (*prepare)(CalibrationWide&);
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.name;
}

class SixteenPointBadInput : public ::testing::TestWithParam<BadInputCase> {};

// Such inputs end as failures, within a handful of steps.
TEST_P(SixteenPointBadInput, EndsAsFailureQuickly) {
    CalibrationWide m;
    fillRealistic(m);
    GetParam().prepare(m);
    EXPECT_FALSE(m.CalibrationMain());
    EXPECT_LE(m.lastOutcome().steps, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SixteenPointBadInput,
    ::testing::Values(
        BadInputCase{"NaNCameraPoint", [](CalibrationWide& m) { m.cameraPoints[3].x = kNaN; }},
        BadInputCase{"InfiniteScreenPoint", [](CalibrationWide& m) { m.screenPoints[9].y = kInf; }},
        BadInputCase{"AllCameraPointsRepeated", [](CalibrationWide& m) { m.cameraPoints.fill(cv::Point2f(320, 240)); }},
        BadInputCase{"CameraPointsCollinear",
                     [](CalibrationWide& m) {
                         for (int i = 0; i < 16; ++i)
                             m.cameraPoints[i] = {40.0f + 35 * i, 60.0f + 20 * i};
                     }},
        BadInputCase{"TwoTargetsSwapped", [](CalibrationWide& m) { std::swap(m.cameraPoints[5], m.cameraPoints[6]); }},
        // A camera point far outside any picture: its distortion terms swamp the
        // normal matrix and no step lowers the sum.
        BadInputCase{"HugeCameraPoint",
                     [](CalibrationWide& m) {
                         m.cameraPoints[0] = {3e18f, 3e18f};
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SixteenPointFit, NaNInputLeavesAFailureAfterNoStep) {
    CalibrationWide m;
    fillRealistic(m);
    m.cameraPoints[0].y = kNaN;
    EXPECT_FALSE(m.CalibrationMain());
    EXPECT_EQ(m.lastOutcome().end, DampingEnd::NonFinite);
    EXPECT_EQ(m.lastOutcome().steps, 0);
}

}  // namespace
