// Ground-truth recovery: each model, fitted the way the driver fits it from whole camera pixels,
// reproduces the true screen position of every camera pixel within the documented bounds (screen
// pixels over a dense grid of the whole screen area; the full table comes from bench_accuracy).

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include "camsim/groundtruth/groundtruth.h"
#include "driver/engine/models/calibrationwide.h"
#include "tools/accuracy/accuracy.h"

namespace {

struct Bounds {
    double mean, p95, max;
};

struct RecoveryCase {
    const char* name;
    accuracy::Model model;
    camsim::LensDistortion lens;
    int width, height;
    Bounds bounds;
};

void PrintTo(const RecoveryCase& c, std::ostream* os) {
    *os << c.name;
}

class Recovery : public ::testing::TestWithParam<RecoveryCase> {
protected:
    static void SetUpTestSuite() { QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false")); }
    static void TearDownTestSuite() { QLoggingCategory::setFilterRules(QString()); }
};

TEST_P(Recovery, WithinBounds) {
    const RecoveryCase& c = GetParam();
    camsim::Mounting mounting{c.model == accuracy::Model::NinePoint ? 0 : 1, true, false};
    const camsim::GroundTruth truth(camsim::presets::scene(c.width, c.height, c.lens, mounting));
    accuracy::Options options;
    options.gridStep = 6;
    const accuracy::FitResult r = accuracy::evaluate(c.model, truth, options);

    ASSERT_TRUE(r.fitted);
    EXPECT_EQ(r.grid.unmappable, 0);
    EXPECT_EQ(r.grid.unseen, 0);
    EXPECT_GT(r.grid.samples, (c.width / 6) * (c.height / 6) - 1);
    EXPECT_LT(r.grid.mean, c.bounds.mean);
    EXPECT_LT(r.grid.p95, c.bounds.p95);
    EXPECT_LT(r.grid.max, c.bounds.max);
    if (c.model != accuracy::Model::NinePoint) {
        EXPECT_LT(r.rmsError, 1.5);
        EXPECT_LT(r.rmsError, CalibrationWide::kMaxRmsError / 10);
    }
}

using accuracy::Model;
namespace p = camsim::presets;

// Sixteen points, every preset lens: mean 2, 95% within 3.5, nothing beyond 16 (the far corners,
// outside the targets, where the radial polynomial extrapolates).
const Bounds kSixteen{2.0, 3.5, 16.0};
// Nine points with the lens its fixed correction is made for.
const Bounds kNineMatched{3.0, 5.0, 8.0};

INSTANTIATE_TEST_SUITE_P(
    Presets, Recovery,
    ::testing::Values(
        RecoveryCase{"Sixteen_DistortionFree_1920", Model::SixteenPoint, p::distortionFree(), 1920, 1080, kSixteen},
        RecoveryCase{"Sixteen_DistortionFree_1024", Model::SixteenPoint, p::distortionFree(), 1024, 768, kSixteen},
        RecoveryCase{"Sixteen_Barrel_1920", Model::SixteenPoint, p::barrel(), 1920, 1080, kSixteen},
        RecoveryCase{"Sixteen_Barrel_1024", Model::SixteenPoint, p::barrel(), 1024, 768, kSixteen},
        RecoveryCase{"Sixteen_NinePointLens_1920", Model::SixteenPoint, p::ninePointMatch(), 1920, 1080, kSixteen},
        RecoveryCase{"Sixteen_Mismatched_1920", Model::SixteenPoint, p::mismatched(), 1920, 1080, kSixteen},
        RecoveryCase{"Sixteen_Mismatched_1024", Model::SixteenPoint, p::mismatched(), 1024, 768, kSixteen},
        RecoveryCase{"Nine_Matched_1920", Model::NinePoint, p::ninePointMatch(), 1920, 1080, kNineMatched},
        RecoveryCase{"Nine_Matched_1024", Model::NinePoint, p::ninePointMatch(), 1024, 768, kNineMatched}),
    [](const auto& info) { return std::string(info.param.name); });

// The nine-point model's fixed correction is what makes it accurate: on a lens it does not match, the
// same fit is several times worse.
TEST(RecoveryNinePoint, FixedCorrectionMattersOnAMismatchedLens) {
    const camsim::Mounting tb{0, true, false};
    accuracy::Options options;
    options.gridStep = 8;
    const auto matched = accuracy::evaluate(
        Model::NinePoint, camsim::GroundTruth(p::scene(1920, 1080, p::ninePointMatch(), tb)), options);
    const auto other =
        accuracy::evaluate(Model::NinePoint, camsim::GroundTruth(p::scene(1920, 1080, p::mismatched(), tb)), options);
    ASSERT_TRUE(matched.fitted);
    ASSERT_TRUE(other.fitted);
    EXPECT_GT(other.grid.mean, 4 * matched.grid.mean);
}

}  // namespace
