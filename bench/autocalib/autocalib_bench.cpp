// How long the automatic calibration keeps its camera's reader busy, per picture kind: the black and
// white stages (10 pictures ignored and 10 merged into the maxima each, the black stage after 10 skipped
// pictures), the pattern stage with the detection sweep over 20 thresholds, and one whole run; then
// the screen detection before a manual calibration. Pictures are the calibration window's screens seen
// through the simulated camera (lens TA on the ceiling, 1920 x 1080; lens TU for the screen detection).

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include "driver/engine/calibration/autocalibrationrun.h"
#include "driver/engine/calibration/screendetectionrun.h"
#include "tests/support/autocalibscene.h"

namespace {

struct Scene {
    vexatest::Pictures pictures;
    vexatest::Pictures tu;
};

const Scene& scene() {
    static const Scene s = [] {
        Scene out;
        const vexatest::LensCase ta{"TA", 1, camsim::presets::barrel, true, false};
        out.pictures = vexatest::render(vexatest::ScreenView(camsim::GroundTruth(vexatest::sceneFor(ta))),
                                        vexatest::calibrationScreens(1920, 1080, true));
        const vexatest::LensCase tu{"TU", 2, camsim::presets::barrel, true, false};
        out.tu = vexatest::render(vexatest::ScreenView(camsim::GroundTruth(vexatest::sceneFor(tu))),
                                  vexatest::calibrationScreens(1920, 1080, true));
        return out;
    }();
    return s;
}

void feed(AutoCalibrationRun& run, const std::vector<std::uint8_t>* set, int count) {
    for (int i = 0; i < count; ++i)
        run.addPicture(set[i % 2].data());
}

void BM_BlackPictures(benchmark::State& state) {
    const auto& p = scene().pictures;
    for (auto _ : state) {
        AutoCalibrationRun run;
        run.begin(1, 0);
        feed(run, p.black, 30);
        benchmark::DoNotOptimize(run.blackMaxima().data);
    }
    state.counters["pictures"] = 30;
}
BENCHMARK(BM_BlackPictures)->Unit(benchmark::kMillisecond);

void BM_WhitePictures(benchmark::State& state) {
    const auto& p = scene().pictures;
    for (auto _ : state) {
        state.PauseTiming();
        AutoCalibrationRun run;
        run.begin(1, 0);
        feed(run, p.black, 30);
        state.ResumeTiming();
        feed(run, p.white, 20);
        benchmark::DoNotOptimize(run.whiteMaxima().data);
    }
    state.counters["pictures"] = 20;
}
BENCHMARK(BM_WhitePictures)->Unit(benchmark::kMillisecond);

void BM_PatternPicturesAndSweep(benchmark::State& state) {
    const auto& p = scene().pictures;
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AutoCalibrationRun run;
        run.begin(1, 0);
        feed(run, p.black, 30);
        feed(run, p.white, 20);
        state.ResumeTiming();
        feed(run, p.pattern, 20);
        found = run.sweep([] { return false; }, nullptr).candidates.size();
    }
    state.counters["pictures"] = 20;
    state.counters["thresholds_found"] = static_cast<double>(found);
}
BENCHMARK(BM_PatternPicturesAndSweep)->Unit(benchmark::kMillisecond);

void BM_WholeAutomaticCalibration(benchmark::State& state) {
    const auto& p = scene().pictures;
    for (auto _ : state) {
        AutoCalibrationRun run;
        run.begin(1, 0);
        feed(run, p.black, 30);
        feed(run, p.white, 20);
        feed(run, p.pattern, 20);
        benchmark::DoNotOptimize(run.sweep([] { return false; }, nullptr).candidates.size());
    }
    state.counters["pictures"] = 70;
}
BENCHMARK(BM_WholeAutomaticCalibration)->Unit(benchmark::kMillisecond);

void BM_WholeScreenDetection(benchmark::State& state) {
    const auto& p = scene().tu;
    cv::Mat map(120, 160, CV_8UC1, cv::Scalar(0));
    for (auto _ : state) {
        ScreenDetectionRun run;
        run.begin(2);
        for (int i = 0; i < 15; ++i)
            run.addPicture(p.black[i % 2].data());
        for (int i = 0; i < 10; ++i)
            run.addPicture(p.white[i % 2].data());
        benchmark::DoNotOptimize(run.detect([] { return false; }, map).found);
    }
    state.counters["pictures"] = 25;
}
BENCHMARK(BM_WholeScreenDetection)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The calibration window paints the screens; no display is needed for that.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The sweep logs every threshold; the timings are what this prints.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    scene();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
