// Prints the accuracy table of both calibration models over the preset lenses and screens: the error
// of the fitted model over a dense grid of the whole screen area, in screen pixels; then how the
// tracking mirror's edge moves the sixteen-point model on the set-ups it flips.
// Takes the usual benchmark flags (and ignores them) so that it runs beside the timing programs.

#include <cstdio>

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include "camsim/groundtruth/groundtruth.h"
#include "driver/engine/models/calibrationwide.h"
#include "tools/accuracy/accuracy.h"

namespace {

// The lens TU view of the automatic calibration's tests, ceiling-mounted (the picture turned): the
// screen fills rows 40 to 260 of the picture as sent.
camsim::GroundTruthParams tuCeiling() {
    camsim::GroundTruthParams p = camsim::presets::scene(1920, 1080, camsim::presets::barrel(), {2, true, false});
    const double top = 479.0 - 260.0, bottom = 479.0 - 40.0;
    p.view =
        *camsim::presets::viewFromCorners(1920, 1080, {{{72, top}, {566, top + 3}, {592, bottom}, {48, bottom - 2}}});
    return p;
}

// The sixteen-point model on the set-ups whose picture the mirror flips, with lit pixels mirrored
// about 640 / 480 (as tracking once did) and about 639 / 479 (as the driver does now, like the
// calibration): mean error and mean offset, screen pixels.
void printMirrorConvention(int gridStep) {
    namespace p = camsim::presets;
    struct SetUp {
        const char* name;
        camsim::GroundTruthParams params;
    };
    const SetUp setUps[] = {
        {"TA table", p::scene(1920, 1080, p::barrel(), {1, false, false})},
        {"TA table rear", p::scene(1920, 1080, p::barrel(), {1, false, true})},
        {"TA ceiling rear", p::scene(1920, 1080, p::barrel(), {1, true, true})},
        {"TU ceiling", tuCeiling()},
    };
    std::printf(
        "\nmirror convention: 16-point, barrel lens, 1920x1080; targets as the manual calibration\n"
        "makes them; tracking mirrored at 640/480 (before) and 639/479 (now)\n\n");
    std::printf("%-16s %-10s | %8s %9s %9s | %8s %9s %9s\n", "mounting", "targets", "mean@640", "offX@640", "offY@640",
                "mean@639", "offX@639", "offY@639");
    for (const SetUp& s : setUps) {
        const camsim::GroundTruth truth(s.params);
        for (auto rounding : {accuracy::TargetRounding::TowardZero, accuracy::TargetRounding::Nearest}) {
            accuracy::Options options;
            options.gridStep = gridStep;
            options.rounding = rounding;
            options.trackingMirror = accuracy::trackingMirrorAt640;
            const accuracy::ErrorStats before = accuracy::evaluate(accuracy::Model::SixteenPoint, truth, options).grid;
            options.trackingMirror = accuracy::trackingMirror;
            const accuracy::ErrorStats now = accuracy::evaluate(accuracy::Model::SixteenPoint, truth, options).grid;
            std::printf("%-16s %-10s | %8.2f %+9.2f %+9.2f | %8.2f %+9.2f %+9.2f\n", s.name,
                        rounding == accuracy::TargetRounding::TowardZero ? "truncated" : "rounded", before.mean,
                        before.offsetX, before.offsetY, now.mean, now.offsetX, now.offsetY);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nvexa.engine.models.warning=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    accuracy::Options options;
    options.gridStep = 2;
    std::printf("Calibration accuracy, screen pixels, dense grid every %d px over the whole screen area\n",
                options.gridStep);
    std::printf("targets rounded to the nearest camera pixel; sixteen-point fit counts below RMS %.1f px\n\n",
                CalibrationWide::kMaxRmsError);
    std::fputs(accuracy::formatTable(accuracy::standardTable(options)).c_str(), stdout);

    options.rounding = accuracy::TargetRounding::TowardZero;
    std::printf("\nthe same with targets truncated toward zero (an integer average of lit pixels)\n\n");
    std::fputs(accuracy::formatTable(accuracy::standardTable(options)).c_str(), stdout);

    printMirrorConvention(options.gridStep);
    return 0;
}
