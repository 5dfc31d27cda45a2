// The damping schedule of the sixteen-point fit, driven by scripted problems: each case lists the
// sums of squares the steps produce and the damping each step must be taken with.

#include "driver/engine/models/dampingschedule.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A problem whose steps return scripted sums; past the script every step is worse than anything.
struct ScriptedProblem {
    double start;
    std::vector<double> sums;
    int badParametersFromStep = -1;  // from this step on (1-based) the parameters are not finite

    std::vector<double> lambdas;  // damping of every step taken, in order
    int applied = 0;              // steps applied to the parameters (none is ever undone)

    double sumOfSquares() { return start; }
    double step(double lambda) {
        lambdas.push_back(lambda);
        ++applied;
        const size_t i = lambdas.size() - 1;
        return i < sums.size() ? sums[i] : 1e30;
    }
    bool parametersFinite() const { return badParametersFromStep < 0 || applied < badParametersFromStep; }
};

// The damping of a run of rejected steps that starts at 0.001 and ends the fit: 0.001 to 1e8.
std::vector<double> stallRun() {
    std::vector<double> out{0.001};
    double l = 0.001;
    for (int i = 0; i < 11; ++i)
        out.push_back(l *= 10.0);
    return out;
}

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ScheduleCase {
    const char* name;
    double start;
    std::vector<double> sums;
    int badParametersFromStep;
    std::vector<double> expectedLambdas;
    int expectedAccepted;
    DampingEnd expectedEnd;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) {
    *os << c.name;
}

class DampingScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(DampingScheduleTest, FollowsTheSchedule) {
    const ScheduleCase& c = GetParam();
    ScriptedProblem p{c.start, c.sums, c.badParametersFromStep, {}, 0};
    const DampingOutcome out = runDampingSchedule(p);

    EXPECT_EQ(out.accepted, c.expectedAccepted);
    EXPECT_EQ(out.end, c.expectedEnd);
    ASSERT_EQ(p.lambdas.size(), c.expectedLambdas.size()) << "number of steps taken";
    for (size_t i = 0; i < p.lambdas.size(); ++i)
        EXPECT_DOUBLE_EQ(p.lambdas[i], c.expectedLambdas[i]) << "damping of step " << i + 1;
    EXPECT_EQ(out.steps, static_cast<int>(p.lambdas.size()));
    // Every step taken stays applied, the rejected ones too.
    EXPECT_EQ(p.applied, out.steps);
}

const std::vector<double> kWorse(40, 1e30);

INSTANTIATE_TEST_SUITE_P(
    Scripted, DampingScheduleTest,
    ::testing::Values(
        // No step ever lowers the sum: 12 steps, 0.001 up to 1e8, and no accepted one.
        ScheduleCase{"NoImprovement", 1000.0, {}, -1, stallRun(), 0, DampingEnd::Stalled},
        // A step equal to the start sum is not below it.
        ScheduleCase{"EqualIsNotBelow", 1000.0, std::vector<double>(12, 1000.0), -1, stallRun(), 0,
                     DampingEnd::Stalled},
        // Steps accepted at once keep the damping at 0.001.
        ScheduleCase{"ExactlyFourAccepted",
                     1000.0,
                     {900, 800, 700, 600},
                     -1,
                     concat({0.001, 0.001, 0.001, 0.001}, stallRun()),
                     4,
                     DampingEnd::Stalled},
        ScheduleCase{"ExactlyFiveAccepted",
                     1000.0,
                     {900, 800, 700, 600, 500},
                     -1,
                     concat({0.001, 0.001, 0.001, 0.001, 0.001}, stallRun()),
                     5,
                     DampingEnd::Stalled},
        // Rejected at 0.001, accepted on the retry at 0.01: the damping drops to 0.001 again.
        ScheduleCase{"RetryAfterRejectedStep",
                     1000.0,
                     {1200, 900, 800},
                     -1,
                     concat({0.001, 0.01, 0.001}, stallRun()),
                     2,
                     DampingEnd::Stalled},
        // Two retries before the acceptance: accepted at 0.1, the next step is taken at 0.01.
        ScheduleCase{"AcceptedAfterTwoRetries",
                     1000.0,
                     {1200, 1100, 900, 950, 800},
                     -1,
                     concat({0.001, 0.01, 0.1, 0.01, 0.1, 0.01}, {0.1, 1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8}),
                     2,
                     DampingEnd::Stalled},
        // Ten rejections bring the damping to exactly 1e7, which does not end the fit; the step there
        // is accepted and the damping drops to 1e6.
        ScheduleCase{"DampingOfExactlyTenMillionGoesOn", 1000.0, concat(std::vector<double>(10, 1000.0), {999.0}), -1,
                     concat(concat({0.001, 0.01, 0.1, 1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7}, {1e6}), {1e7, 1e8}), 1,
                     DampingEnd::Stalled},
        // A sum below 200 changes nothing: the fit still ends only by a run of rejections.
        ScheduleCase{"SmallSumsGoOn", 150.0, {100, 50}, -1, concat({0.001, 0.001}, stallRun()), 2, DampingEnd::Stalled},
        // Not-a-number and infinite sums end the fit as soon as they appear.
        ScheduleCase{"NaNSumEnds", 1000.0, {900, kNaN}, -1, {0.001, 0.001}, 1, DampingEnd::NonFinite},
        ScheduleCase{"NaNOnRetryEnds", 1000.0, {1200, kNaN}, -1, {0.001, 0.01}, 0, DampingEnd::NonFinite},
        ScheduleCase{"InfiniteSumEnds", 1000.0, {kInf}, -1, {0.001}, 0, DampingEnd::NonFinite},
        ScheduleCase{"NaNStartTakesNoStep", kNaN, {}, -1, {}, 0, DampingEnd::NonFinite},
        // Parameters that stop being finite end it too, whatever the sum says.
        ScheduleCase{"NonFiniteParametersEnd", 1000.0, {900, 800, 700}, 2, {0.001, 0.001}, 1, DampingEnd::NonFinite}),
    [](const auto& info) { return std::string(info.param.name); });

// A problem that keeps creeping downwards forever is stopped by the step bound.
TEST(DampingSchedule, EndlessDescentStopsAtTheStepLimit) {
    struct Creeping {
        double s = 1e6;
        int steps = 0;
        double sumOfSquares() { return s; }
        double step(double) {
            ++steps;
            return s *= 0.999999;
        }
        bool parametersFinite() const { return true; }
    } p;
    DampingLimits limits;
    limits.maxSteps = 300;
    const DampingOutcome out = runDampingSchedule(p, limits);
    EXPECT_EQ(out.end, DampingEnd::StepLimit);
    EXPECT_EQ(out.steps, 300);
    EXPECT_EQ(p.steps, 300);
    EXPECT_EQ(out.accepted, 300);
}

// The bound also holds inside a run of retries.
TEST(DampingSchedule, StepLimitHoldsDuringRetries) {
    ScriptedProblem p{1000.0, {900, 1200, 1300}, -1, {}, 0};
    DampingLimits limits;
    limits.maxSteps = 3;
    const DampingOutcome out = runDampingSchedule(p, limits);
    EXPECT_EQ(out.end, DampingEnd::StepLimit);
    EXPECT_EQ(out.steps, 3);
    EXPECT_EQ(out.accepted, 1);
    EXPECT_DOUBLE_EQ(out.best, 900.0);
}

}  // namespace
