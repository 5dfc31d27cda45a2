// Prints the accuracy table of both calibration models over the preset lenses and screens: the error
// of the fitted model over a dense grid of the whole screen area, in screen pixels.
// Takes the usual benchmark flags (and ignores them) so that it runs beside the timing programs.

#include <cstdio>

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include "driver/engine/calibrationwide.h"
#include "tools/accuracy/accuracy.h"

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
    return 0;
}
