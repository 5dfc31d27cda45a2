// Nine-point model: the fixed lens correction, the fitted projective mapping and its rounding, and
// the point sets that must not become a model.

#include "driver/engine/models/calibration.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Fills the tables from a 3 x 3 grid of camera points and a mapping of them to the screen.
template <class Map>
void fillGrid(Calibration& cal, Map toScreen, float x0 = 100, float dx = 200, float y0 = 100, float dy = 150) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            // Column by column: points 0 to 2 are the left column from top to bottom, point 4 is
            // the centre. With the defaults the grid covers x 100 to 500 and y 100 to 400.
            const int i = 3 * c + r;
            cal.cameraPoints[i] = {x0 + dx * c, y0 + dy * r};
            cal.screenPoints[i] = toScreen(cal.cameraPoints[i]);
        }
}

cv::Point2f same(cv::Point2f p) {
    return p;
}

struct UndistortCase {
    int x, y;
    int ex, ey;
};

TEST(NinePointLensCorrection, PinnedFigures) {
    Calibration cal;
    // Sets up the correction; without this call Undistorted returns its input, as
    // WithoutCoefficientColumnPixelPassesUnchanged shows.
    cal.MakeParameterMat_78();
    // The correction pushes pixels away from the centre: the corners move outward, and (100, 400)
    // goes left and down to (85, 409).
    const UndistortCase cases[] = {
        {320, 240, 320, 240},  // the centre stays
        {0, 0, -52, -42},      // -52.82 and -42.69 truncated toward zero, not floored
        {639, 479, 686, 511},
        {100, 400, 85, 409},
    };
    for (const auto& c : cases) {
        const QPoint p = cal.Undistorted(c.x, c.y);
        EXPECT_EQ(p, QPoint(c.ex, c.ey)) << "Undistorted(" << c.x << ", " << c.y << ")";
    }
}

TEST(NinePointLensCorrection, ExtremeInputsStayInIntRange) {
    Calibration cal;
    cal.MakeParameterMat_78();
    // The largest coordinates a tracking packet can carry.
    const QPoint p = cal.Undistorted(65535, 65535);
    // The result must lie further out than the input and still fit an int. Converting a
    // floating-point value beyond the int range is undefined in C++ and could give any number,
    // also a negative one.
    EXPECT_GT(p.x(), 65535);
    EXPECT_GT(p.y(), 65535);
}

TEST(NinePointLensCorrection, WithoutCoefficientColumnPixelPassesUnchanged) {
    Calibration cal;
    EXPECT_EQ(cal.Undistorted(0, 0), QPoint(0, 0));
    EXPECT_EQ(cal.Undistorted(639, 479), QPoint(639, 479));
}

// Negative pixels are left out because the rounding doesn't keep them: -1 + 0.5 = -0.5 is
// truncated to 0. The range goes well past the fitted grid, so extrapolation is tested too.
TEST(NinePointFit, IdentityGridMapsEveryNonNegativePixelToItself) {
    Calibration cal;
    fillGrid(cal, same);
    ASSERT_TRUE(cal.CalibrationMain());
    int wrong = 0;
    // Stops after five wrong pixels, or a broken fit would report up to 480000 failures.
    for (int y = 0; y < 600 && wrong < 5; ++y)
        for (int x = 0; x < 800 && wrong < 5; ++x) {
            const auto p = cal.CalcNewPoint(x, y);
            if (!p || *p != QPoint(x, y)) {
                ++wrong;
                ADD_FAILURE() << "CalcNewPoint(" << x << ", " << y << ")";
            }
        }
}

// The result is (value + 0.5) truncated toward zero: from -1.5 to 0.5 everything gives 0.
TEST(NinePointFit, RoundsByAddingOneHalfAndTruncating) {
    struct Case {
        float shift;  // screen = camera + shift
        int x, y;
        int ex, ey;
    };
    // The sums stay about 0.1 or more away from a whole number, so a tiny error of the solve can't
    // tip a case. The negative ones tell truncation from floor: -1.2 gives -1 here, where floor
    // would give -2.
    const Case cases[] = {
        {-0.7f, 0, 0, 0, 0},      // -0.7 + 0.5 = -0.2 -> 0
        {-0.7f, 10, 20, 9, 19},   // 9.3 + 0.5 -> 9
        {-0.7f, -1, -1, -1, -1},  // -1.7 + 0.5 = -1.2 -> -1
        {-0.7f, 1, 0, 0, 0},      // 0.3 + 0.5 -> 0
        {0.6f, 0, 0, 1, 1},       // 0.6 + 0.5 -> 1
        {0.0f, -1, -1, 0, 0},     // -1 + 0.5 = -0.5 -> 0
        {0.0f, -2, 5, -1, 5},     // -2 + 0.5 = -1.5 -> -1
    };
    for (const auto& c : cases) {
        Calibration cal;
        // A pure shift is a mapping the model can reproduce, so any difference in the result comes
        // from the rounding and not from a poor fit.
        fillGrid(cal, [&](cv::Point2f p) { return cv::Point2f(p.x + c.shift, p.y + c.shift); });
        ASSERT_TRUE(cal.CalibrationMain());
        const auto p = cal.CalcNewPoint(c.x, c.y);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(*p, QPoint(c.ex, c.ey)) << "shift " << c.shift << " at (" << c.x << ", " << c.y << ")";
    }
}

// The products of the system matrix are formed in float from the stored floats.
TEST(NinePointFit, SystemMatrixProductsAreFloatProducts) {
    Calibration cal;
    fillGrid(
        cal, [](cv::Point2f p) { return cv::Point2f(p.x * 3.0137f + 17.31f, p.y * 2.2219f + 9.77f); }, 101.3f, 203.7f,
        99.1f, 151.9f);
    ASSERT_TRUE(cal.CalibrationMain());
    const cv::Mat& A = cal.matA();
    // Two rows for each of the nine points, with one column for each coefficient. The even row is
    // X, Y, 1, 0, 0, 0, -Xu, -Yu, -u for the screen x; the odd row is 0, 0, 0, X, Y, 1, -Xv, -Yv,
    // -v for the screen y.
    ASSERT_EQ(A.rows, 18);
    ASSERT_EQ(A.cols, 9);
    int differsFromDouble = 0;
    for (int i = 0; i < 9; ++i) {
        const float X = cal.cameraPoints[i].x, Y = cal.cameraPoints[i].y;
        const float u = cal.screenPoints[i].x, v = cal.screenPoints[i].y;
        // Storing each product in a float rounds it to 24 significant bits before it is widened.
        // The checks below are exact, so a matrix built from double products would fail them.
        const float Xu = X * u, Yu = Y * u, Xv = X * v, Yv = Y * v;
        EXPECT_EQ(A.at<double>(2 * i, 6), -double(Xu));
        EXPECT_EQ(A.at<double>(2 * i, 7), -double(Yu));
        EXPECT_EQ(A.at<double>(2 * i, 8), -double(u));
        EXPECT_EQ(A.at<double>(2 * i + 1, 6), -double(Xv));
        EXPECT_EQ(A.at<double>(2 * i + 1, 7), -double(Yv));
        EXPECT_EQ(A.at<double>(2 * i + 1, 8), -double(v));
        EXPECT_EQ(A.at<double>(2 * i, 0), double(X));
        EXPECT_EQ(A.at<double>(2 * i + 1, 4), double(Y));
        EXPECT_EQ(A.at<double>(2 * i + 1, 5), 1.0);
        EXPECT_EQ(A.at<double>(2 * i, 3), 0.0);
        // The product of two floats has at most 48 significant bits and is exact in a double, so a
        // difference here is the rounding of the float product.
        if (double(Xu) != double(X) * double(u))
            ++differsFromDouble;
    }
    // The data are chosen so that the float and double products differ, or the test shows nothing.
    EXPECT_GT(differsFromDouble, 0);
}

TEST(NinePointFit, SecondSolveReplacesTheFirstCompletely) {
    auto second = [](cv::Point2f p) { return cv::Point2f(2.5f * p.x + 40.0f, 1.75f * p.y - 12.0f); };
    Calibration fresh;
    fillGrid(fresh, second);
    ASSERT_TRUE(fresh.CalibrationMain());

    Calibration reused;
    // The first mapping swaps the axes, so it is far from the second and anything left over from
    // it would show. The comparison at the end is exact, with no tolerance.
    fillGrid(reused, [](cv::Point2f p) { return cv::Point2f(p.y, p.x * 0.5f); });
    ASSERT_TRUE(reused.CalibrationMain());
    fillGrid(reused, second);
    ASSERT_TRUE(reused.CalibrationMain());
    EXPECT_EQ(reused.coefficients(), fresh.coefficients());
}

TEST(NinePointFit, NoMappingBeforeASolve) {
    Calibration cal;
    EXPECT_FALSE(cal.isValid());
    EXPECT_FALSE(cal.CalcNewPoint(100, 100).has_value());
}

// A mapping whose denominator vanishes on the column x = 1000 (w = 1 - x / 1000).
TEST(NinePointFit, PixelOnTheLineAtInfinityIsUnmappable) {
    Calibration cal;
    fillGrid(cal, [](cv::Point2f p) {
        // On the grid w runs from 0.9 at x = 100 to 0.5 at x = 500, so all nine points lie on the
        // same side of the line and have finite targets.
        const double w = 1.0 - p.x / 1000.0;
        return cv::Point2f(float(p.x / w), float(p.y / w));
    });
    ASSERT_TRUE(cal.CalibrationMain());
    // The coefficients come from a numerical solve, so the denominator here need not be exactly 0.
    // The pixel must still give no result, and not a huge coordinate.
    EXPECT_FALSE(cal.CalcNewPoint(1000, 0).has_value());
    EXPECT_FALSE(cal.CalcNewPoint(1000, 300).has_value());
    const auto p = cal.CalcNewPoint(100, 100);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(*p, QPoint(111, 111));  // 111.1 each
}

struct DegenerateCase {
    const char* name;
    std::vector<cv::Point2f> camera;
    std::vector<cv::Point2f> screen;
};

// GoogleTest finds this overload through the type's namespace and prints the case by its name
// instead of its raw content.
void PrintTo(const DegenerateCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<cv::Point2f> grid(float x0, float dx, float y0, float dy) {
    std::vector<cv::Point2f> out;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.emplace_back(x0 + dx * c, y0 + dy * r);
    return out;
}

// Takes the vector by value, so a shared table such as kCamera stays unchanged when a case
// replaces one of its points.
std::vector<cv::Point2f> with(std::vector<cv::Point2f> v, int i, cv::Point2f p) {
    v[i] = p;
    return v;
}

class NinePointDegenerate : public ::testing::TestWithParam<DegenerateCase> {};

// Such a set is a failure and leaves no model, also after a good solve.
TEST_P(NinePointDegenerate, IsReportedAndStoresNoModel) {
    const DegenerateCase& c = GetParam();
    Calibration cal;
    fillGrid(cal, same);
    // Solves a good set first, so that the checks below show that a failed solve also discards the
    // earlier model and doesn't leave it in use.
    ASSERT_TRUE(cal.CalibrationMain());
    for (int i = 0; i < 9; ++i) {
        cal.cameraPoints[i] = c.camera[i];
        cal.screenPoints[i] = c.screen[i];
    }
    EXPECT_FALSE(cal.CalibrationMain());
    EXPECT_FALSE(cal.isValid());
    EXPECT_FALSE(cal.CalcNewPoint(320, 240).has_value());
    EXPECT_FALSE(cal.CalcNewPoint(100, 100).has_value());
}

// Both tables run column by column like fillGrid, so equal indices are the same target. A case
// that spoils one side pairs it with the good table of the other.
const auto kCamera = grid(100, 200, 100, 150);
const auto kScreen = grid(100, 860, 100, 440);

// The nine points are distinct and evenly spaced, so these sets must be rejected for lying on a
// line and not for repeated points.
std::vector<cv::Point2f> line(float x0, float dx, float y0, float dy) {
    std::vector<cv::Point2f> out;
    for (int i = 0; i < 9; ++i)
        out.emplace_back(x0 + dx * i, y0 + dy * i);
    return out;
}

// The three points form a proper triangle, but a projective mapping needs four points with no
// three on a line. Used for both camera and screen, so the data agree with each other and only
// their number is too small.
std::vector<cv::Point2f> threeDistinct() {
    const cv::Point2f a(100, 100), b(500, 120), c(300, 400);
    return {a, a, a, b, b, b, c, c, c};
}

// In the half-pixel case y stays between 99.6 and 100.4, at most 0.4 away from the line y = 100.
// The NaN takes the place of the centre point, the infinity that of the last screen point.
INSTANTIATE_TEST_SUITE_P(Sets, NinePointDegenerate,
                         ::testing::Values(DegenerateCase{"AllCameraPointsRepeated",
                                                          std::vector<cv::Point2f>(9, cv::Point2f(320, 240)), kScreen},
                                           DegenerateCase{"AllScreenPointsRepeated", kCamera,
                                                          std::vector<cv::Point2f>(9, cv::Point2f(960, 540))},
                                           DegenerateCase{"CameraPointsCollinear", line(50, 60, 40, 45), kScreen},
                                           DegenerateCase{"ScreenPointsCollinear", kCamera, line(100, 200, 100, 100)},
                                           // Within half a pixel of a line is still a line.
                                           DegenerateCase{"CameraPointsWithinHalfAPixelOfALine",
                                                          {{100, 100.4f},
                                                           {150, 99.6f},
                                                           {200, 100.2f},
                                                           {250, 100},
                                                           {300, 99.7f},
                                                           {350, 100.3f},
                                                           {400, 100},
                                                           {450, 99.9f},
                                                           {500, 100.1f}},
                                                          kScreen},
                                           DegenerateCase{"OnlyThreeDistinctPoints", threeDistinct(), threeDistinct()},
                                           DegenerateCase{"NaNCameraPoint", with(kCamera, 4, {kNaN, 240}), kScreen},
                                           DegenerateCase{"InfiniteScreenPoint", kCamera, with(kScreen, 8, {kInf, 0})}),
                         [](const auto& info) { return std::string(info.param.name); });

// Not too strict: one target given twice still leaves eight in general position.
TEST(NinePointFit, OneRepeatedTargetStillSolves) {
    Calibration cal;
    fillGrid(cal, [](cv::Point2f p) { return cv::Point2f(3.0f * p.x, 2.0f * p.y); });
    // Point 8, the corner (500, 400), becomes a copy of point 7 at (500, 250). Camera and screen
    // are copied together, so the repeated pair still fits the mapping.
    cal.cameraPoints[8] = cal.cameraPoints[7];
    cal.screenPoints[8] = cal.screenPoints[7];
    ASSERT_TRUE(cal.CalibrationMain());
    const auto p = cal.CalcNewPoint(300, 250);
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->x(), 900, 1);
    EXPECT_NEAR(p->y(), 500, 1);
}

}  // namespace
