// Timings of the calibration models: one nine-point fit, one sixteen-point fit, and the cost of
// mapping one camera pixel through each model, the work tracking does for every lit pixel.

#include <vector>

#include <QLoggingCategory>
#include <QPoint>

#include <benchmark/benchmark.h>

#include "camsim/groundtruth/groundtruth.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "tools/accuracy/accuracy.h"

namespace {

using camsim::Point2d;

constexpr int kW = 1920;
constexpr int kH = 1080;

camsim::GroundTruth truthFor(const camsim::LensDistortion& lens, int lensSelect) {
    return camsim::GroundTruth(camsim::presets::scene(kW, kH, lens, camsim::Mounting{lensSelect, true, false}));
}

Point2d pictureOf(const camsim::GroundTruth& truth, Point2d screen) {
    const auto q = truth.screenToCamera(screen);
    return {std::floor(q->x + 0.5), std::floor(q->y + 0.5)};
}

void fillNine(Calibration& cal) {
    const auto truth = truthFor(camsim::presets::ninePointMatch(), 0);
    const auto screen = accuracy::targets(Calibration::kPoints, kW, kH);
    for (int i = 0; i < Calibration::kPoints; ++i) {
        const Point2d q = pictureOf(truth, screen[i]);
        const QPoint c = cal.Undistorted(int(q.x), int(q.y));
        cal.cameraPoints[i] = cv::Point2f(c.x(), c.y());
        cal.screenPoints[i] = cv::Point2f(float(screen[i].x), float(screen[i].y));
    }
}

void fillSixteen(CalibrationWide& model) {
    const auto truth = truthFor(camsim::presets::barrel(), 1);
    const auto screen = accuracy::targets(CalibrationWide::kPoints, kW, kH);
    for (int i = 0; i < CalibrationWide::kPoints; ++i) {
        const Point2d q = pictureOf(truth, screen[i]);
        model.cameraPoints[i] = cv::Point2f(float(q.x), float(q.y));
        model.screenPoints[i] = cv::Point2f(float(screen[i].x), float(screen[i].y));
    }
}

// Lit pixels as tracking sees them: every pixel of the picture in turn, so that the timing is not
// that of one cached point.
std::vector<QPoint> pixels() {
    std::vector<QPoint> out;
    out.reserve(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            out.emplace_back(x, y);
    return out;
}

void BM_NinePointFit(benchmark::State& state) {
    Calibration cal;
    cal.MakeParameterMat_78();
    fillNine(cal);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cal.CalibrationMain());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NinePointFit)->Unit(benchmark::kMicrosecond);

void BM_SixteenPointFit(benchmark::State& state) {
    CalibrationWide model;
    fillSixteen(model);
    int accepted = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.CalibrationMain());
        accepted = model.lastOutcome().accepted;
        benchmark::ClobberMemory();
    }
    state.counters["accepted_steps"] = accepted;
    state.counters["steps"] = model.lastOutcome().steps;
}
BENCHMARK(BM_SixteenPointFit)->Unit(benchmark::kMicrosecond);

// One iteration maps one pixel: the time per iteration is the cost per pixel.
void BM_NinePointMapPixel(benchmark::State& state) {
    Calibration cal;
    cal.MakeParameterMat_78();
    fillNine(cal);
    cal.CalibrationMain();
    const auto px = pixels();
    size_t i = 0;
    for (auto _ : state) {
        const QPoint& p = px[i];
        const QPoint c = cal.Undistorted(p.x(), p.y());
        benchmark::DoNotOptimize(cal.CalcNewPoint(c.x(), c.y()));
        if (++i == px.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NinePointMapPixel);

void BM_SixteenPointMapPixel(benchmark::State& state) {
    CalibrationWide model;
    fillSixteen(model);
    model.CalibrationMain();
    const auto px = pixels();
    size_t i = 0;
    for (auto _ : state) {
        const QPoint& p = px[i];
        benchmark::DoNotOptimize(model.CalPosition(p.x(), p.y()));
        if (++i == px.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SixteenPointMapPixel);

}  // namespace

int main(int argc, char** argv) {
    // The fits write their diagnostic lines on every run; keep them out of the timings' output.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nvexa.engine.models.warning=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
