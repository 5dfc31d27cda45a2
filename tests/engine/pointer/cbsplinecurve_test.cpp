// The track smoother: its results pinned to the last pixel (the order of single- and double-precision
// steps decides where a constant window truncates), its window rules and the independence of channels.

#include "driver/engine/pointer/cbsplinecurve.h"

#include <array>
#include <cmath>
#include <vector>

#include <QPoint>

#include <gtest/gtest.h>

namespace {

// The cast rounds 0.8 to about 0.80000001. The weight test widens this same float back to double,
// so its reference polynomials are taken at the parameter the curve really gets.
constexpr float kT = static_cast<float>(0.8);

struct Figure {
    const char* what;
    std::vector<QPoint> inserted;  // in order, window flag true, into a fresh channel
    QPoint expected;
};

// Ten insertions leave x from 100 to 190 in the ten entries, as the first one fills the window and
// the nine after it shift it once each. Evenly spaced control points make a Bernstein sum linear
// in t, so x comes to 100 + 90 * 0.8 = 172, the figure expected below.
std::vector<QPoint> ramp() {
    std::vector<QPoint> points;
    for (int i = 0; i < 10; ++i)
        points.push_back(QPoint(100 + 10 * i, 200));
    return points;
}

class SmoothingFigures : public ::testing::TestWithParam<Figure> {};

TEST_P(SmoothingFigures, EvaluatesAtPointEightToThePinnedPixel) {
    const Figure& f = GetParam();
    // A fresh curve for each channel, so no channel can lean on the window of the one before.
    for (int channel = 0; channel < CBSplineCurve::kChannels; ++channel) {
        CBSplineCurve curve;
        for (const QPoint& p : f.inserted)
            curve.insertConnerPoint(channel, p, true);
        EXPECT_EQ(curve.calBSpline(channel, kT), f.expected) << f.what << ", channel " << channel;
    }
}

// In the one-step case nine entries hold x 100 and the newest holds 110 with weight 0.134, giving
// 101.34, which truncates to 101. A change in the precision or order of the summation can tip a
// constant window across a whole number, so 15 becoming 14 while 300 stays 300 is part of what is
// pinned.
INSTANTIATE_TEST_SUITE_P(
    Figures, SmoothingFigures,
    ::testing::Values(Figure{"first insertion fills the window", {QPoint(500, 300)}, QPoint(500, 300)},
                      // The weights sum to just under one in single precision: a constant window truncates one lower.
                      Figure{"constant window of 15", {QPoint(15, 15)}, QPoint(14, 14)},
                      Figure{"constant window at the screen corner", {QPoint(1919, 1079)}, QPoint(1918, 1079)},
                      Figure{
                          "one step after the first insertion", {QPoint(100, 200), QPoint(110, 200)}, QPoint(101, 200)},
                      Figure{"ramp of ten distinct points", ramp(), QPoint(172, 200)}));

TEST(CBSplineCurve, WeightsAreTheDegreeNineBernsteinPolynomials) {
    // Rounded figures of the weights at 0.8, oldest entry first, and the exact polynomials behind them.
    const double rounded[10] = {5.12e-7, 1.84e-5, 0.000295, 0.00275, 0.0165, 0.0661, 0.176, 0.302, 0.302, 0.134};
    const std::array<float, 10> n = CBSplineCurve().basis(0, kT);
    const double t = kT;
    double binomial = 1.0;
    for (int j = 0; j < 10; ++j) {
        // The newest entry, 9, gets t to the ninth power, 0.134; entry 8 gets 9 * 0.2 * 0.8^8 =
        // 0.302.
        const double bernstein = binomial * std::pow(t, j) * std::pow(1.0 - t, 9 - j);
        // The relative part leaves room for single-precision rounding. The absolute part matters
        // for weight 0, about 5e-7, where a millionth of the value is only 5e-13.
        EXPECT_NEAR(n[j], bernstein, 1e-6 * bernstein + 1e-12) << "weight " << j;
        EXPECT_NEAR(n[j], rounded[j], 0.005 * rounded[j]) << "weight " << j;
        // Steps from C(9, j) to C(9, j + 1): 1, 9, 36, 84, 126 and so on. Multiplying before
        // dividing keeps each value a whole number, so the reference picks up no rounding here.
        binomial = binomial * (9 - j) / (j + 1);
    }
}

TEST(CBSplineCurve, RepeatedLastPointLeavesTheWindowAlone) {
    CBSplineCurve curve;
    curve.InsertConnerPoint(QPoint(100, 200), true);
    curve.InsertConnerPoint(QPoint(110, 200), true);
    const std::array<QPoint, 10> before = curve.window(0);
    const QPoint result = curve.CalBSpline(kT);
    // A shift at this point would put 110 in the two newest entries, with weights 0.302 and 0.134,
    // and move the result from x 101 to 104.
    curve.InsertConnerPoint(QPoint(110, 200), true);
    EXPECT_EQ(curve.window(0), before);
    EXPECT_EQ(curve.CalBSpline(kT), result);
}

// A repeat is judged against the last insertion alone. Going back to 100 is real movement and has
// to shift the window, even though nine entries already hold that point.
TEST(CBSplineCurve, PointEqualToAnOlderEntryShiftsTheWindow) {
    CBSplineCurve curve;
    curve.InsertConnerPoint(QPoint(100, 200), true);
    curve.InsertConnerPoint(QPoint(110, 200), true);
    curve.InsertConnerPoint(QPoint(100, 200), true);  // equals entries 0..8, not the last insertion
    const std::array<QPoint, 10>& w = curve.window(0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w[i], QPoint(100, 200)) << "entry " << i;
    EXPECT_EQ(w[8], QPoint(110, 200));
    EXPECT_EQ(w[9], QPoint(100, 200));
    EXPECT_EQ(curve.lastInsertedPoint(0), QPoint(100, 200));
    EXPECT_EQ(curve.insertionIndex(0), 9);
}

// With the flag true the previous newest point moves down to entry 8 as it was inserted; with it
// false the last smoothed point takes that place. (777, 333) is never inserted, so finding it in
// the window shows where it came from.
TEST(CBSplineCurve, WindowFlagDecidesWhatTheSecondNewestEntryHolds) {
    struct Case {
        bool windowFlag;
        QPoint entry8;
    };
    for (const Case& c : {Case{true, QPoint(110, 200)}, Case{false, QPoint(777, 333)}}) {
        CBSplineCurve curve;
        curve.InsertConnerPoint(QPoint(100, 200), true);
        curve.InsertConnerPoint(QPoint(110, 200), true);
        curve.setLastSmoothedPoint(0, QPoint(777, 333));
        curve.InsertConnerPoint(QPoint(120, 200), c.windowFlag);
        const std::array<QPoint, 10>& w = curve.window(0);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(w[i], QPoint(100, 200)) << "entry " << i;
        EXPECT_EQ(w[7], QPoint(100, 200)) << "entry 7 is the old entry 8";
        EXPECT_EQ(w[8], c.entry8) << "window flag " << c.windowFlag;
        EXPECT_EQ(w[9], QPoint(120, 200));
    }
}

TEST(CBSplineCurve, ClearedStartRefillsTheWindowWithTheNextPoint) {
    CBSplineCurve curve;
    for (const QPoint& p : ramp())
        curve.InsertConnerPoint(p, true);
    ASSERT_TRUE(curve.started(0));
    // With the flag cleared the next insertion overwrites all ten entries. An ordinary shift would
    // keep the ramp's 110 to 190 in front of the new point and drag the result back towards the
    // old contact.
    curve.setStarted(0, false);
    curve.InsertConnerPoint(QPoint(500, 300), true);
    EXPECT_TRUE(curve.started(0));
    for (const QPoint& p : curve.window(0))
        EXPECT_EQ(p, QPoint(500, 300));
    EXPECT_EQ(curve.CalBSpline(kT), QPoint(500, 300));
}

TEST(CBSplineCurve, NewObjectHasEmptyUnstartedChannels) {
    CBSplineCurve curve;
    for (int c = 0; c < CBSplineCurve::kChannels; ++c) {
        EXPECT_FALSE(curve.started(c));
        EXPECT_EQ(curve.lastSmoothedPoint(c), QPoint(0, 0));
        EXPECT_EQ(curve.lastInsertedPoint(c), QPoint(0, 0));
        for (const QPoint& p : curve.window(c))
            EXPECT_EQ(p, QPoint(0, 0));
    }
}

// Each named operation works on its own channel and no other.
TEST(CBSplineCurve, NamedOperationsUseTheirOwnChannel) {
    using Insert = void (CBSplineCurve::*)(QPoint, bool);
    using Evaluate = QPoint (CBSplineCurve::*)(float) const;
    // The array index is the channel number: the name without a suffix belongs to channel 0.
    const Insert inserts[4] = {&CBSplineCurve::InsertConnerPoint, &CBSplineCurve::InsertConnerPoint1,
                               &CBSplineCurve::InsertConnerPoint2, &CBSplineCurve::InsertConnerPoint3};
    const Evaluate evaluations[4] = {&CBSplineCurve::CalBSpline, &CBSplineCurve::CalBSpline1,
                                     &CBSplineCurve::CalBSpline2, &CBSplineCurve::CalBSpline3};
    for (int channel = 0; channel < 4; ++channel) {
        CBSplineCurve curve;
        (curve.*inserts[channel])(QPoint(500, 300), true);
        for (int other = 0; other < 4; ++other) {
            EXPECT_EQ(curve.started(other), other == channel) << "insert " << channel << ", channel " << other;
            // A channel that never started holds ten zero points, so evaluating it gives (0, 0).
            EXPECT_EQ((curve.*evaluations[other])(kT), other == channel ? QPoint(500, 300) : QPoint(0, 0))
                << "insert " << channel << ", evaluate " << other;
        }
    }
}

TEST(CBSplineCurve, ChannelsKeepSeparateWindows) {
    CBSplineCurve curve;
    for (const QPoint& p : ramp())
        curve.InsertConnerPoint1(p, true);
    curve.InsertConnerPoint2(QPoint(15, 15), true);
    curve.setStarted(2, false);
    EXPECT_EQ(curve.CalBSpline1(kT), QPoint(172, 200));
    EXPECT_TRUE(curve.started(1));
}

}  // namespace
