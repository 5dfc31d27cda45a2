// The live view's cost: the conversion of one camera picture into the window's QImage (the turn
// into a three-channel work picture, then IplImage2QImage), and the whole road from the simulated
// camera to the painted alignment window: reader loop, picture assembly and conversion on the
// reader's thread, the queued newFrame, the pixmap and a paint of the picture label on the GUI
// thread, which repaints at once for every picture so that each one is really painted.
//
// The camera is stepped, several pictures at a time, so that pictures wait back to back as on a
// camera that streams continuously (each one goes out with the next one's marker behind it, so
// every picture of a batch is shown); rendering the simulated pictures is the camera's work and stays out of the
// timing. Prints the time per picture and pictures per second. The window runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QObject>

#include <opencv2/core.hpp>

#include <benchmark/benchmark.h>

#include "camsim/simbus.h"
#include "driver/engine/enginehost.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/alignmentdlg.h"
#include "driver/engine/windows/liveview.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/recordingposter.h"

namespace {

std::vector<std::uint8_t> scenePicture() {
    camsim::SimBus bus;
    camsim::BridgeConfig config;
    config.camera.pacing = camsim::Pacing::Stepped;
    const QByteArray bytes = bus.camera(bus.addBridge(config))->renderPicture(0);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void BM_Conversion(benchmark::State& state) {
    const std::vector<std::uint8_t> picture = scenePicture();
    const int lens = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QImage image = liveview::picture(picture.data(), lens);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(lens == liveview::kLensTU ? "lens TU, upright" : "lens TA, turned");
}
BENCHMARK(BM_Conversion)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_ConversionTurnOnly(benchmark::State& state) {
    const std::vector<std::uint8_t> picture = scenePicture();
    for (auto _ : state) {
        cv::Mat work = liveview::workPicture(picture.data(), 1);
        benchmark::DoNotOptimize(work.data);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConversionTurnOnly)->Unit(benchmark::kMicrosecond);

void BM_ConversionIplImage2QImageOnly(benchmark::State& state) {
    const std::vector<std::uint8_t> picture = scenePicture();
    const cv::Mat work = liveview::workPicture(picture.data(), 1);
    for (auto _ : state) {
        QImage image = vexamaincontrol::IplImage2QImage(work);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConversionIplImage2QImageOnly)->Unit(benchmark::kMicrosecond);

class BenchHost : public QObject, public EngineHost {
public:
    DriverSetup& driverSetup() override { return setup; }
    QString calibrationText(int) const override { return {}; }
    int languageIndex() const override { return 1; }
    QString bundleFolder() const override { return QDir::tempPath(); }
    void saveSensorParameters(int) override {}
    DriverSetup setup;
};

// Counts the picture label's paints.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    std::uint64_t paints = 0;
};

void BM_CameraToPaintedWindow(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    camsim::SimBus bus;
    camsim::BridgeConfig config;
    config.camera.pacing = camsim::Pacing::Stepped;
    camsim::SimCamera* camera = bus.camera(bus.addBridge(config));
    // The live view moves no cursor and posts no pen.
    pointer::RecordingPoster poster;
    notify::LocalCenter center;
    BenchHost host;
    host.setup.FirstRun = true;
    host.setup.LensSelect = 1;
    auto engine = std::make_unique<vexamaincontrol>(EngineServices{bus, poster, center});
    engine->setParent(&host);
    engine->InitDeviceCheck();
    engine->GetMonitorInf();
    engine->StartDisplay(0);
    AlignmentDlg* window = engine->alignmentWindow();
    if (window == nullptr || !engine->isReady()) {
        state.SkipWithError("no live view");
        return;
    }
    QLabel* label = window->pictureLabel();
    PaintCounter counter;
    label->installEventFilter(&counter);
    std::uint64_t drawn = 0;
    // After the window's drawImage (connected first): paint the new picture at once.
    QObject::connect(engine.get(), &vexamaincontrol::newFrame, label, [&drawn, label](const QImage&) {
        ++drawn;
        label->repaint();
    });

    QElapsedTimer clock;
    std::uint64_t shown = 0;
    std::uint64_t batches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::uint64_t target = drawn + static_cast<std::uint64_t>(batch);
        camera->step(batch);
        state.ResumeTiming();
        clock.start();
        while (drawn < target && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (drawn < target) {
            state.SkipWithError("pictures did not reach the window");
            break;
        }
        shown += static_cast<std::uint64_t>(batch);
        ++batches;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(shown));
    state.counters["pictures"] = static_cast<double>(shown);
    state.counters["paints_per_picture"] = shown > 0 ? static_cast<double>(counter.paints) / shown : 0.0;
    state.counters["pictures_per_second"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kIsRate);
    label->removeEventFilter(&counter);
    engine.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_CameraToPaintedWindow)->Arg(8)->Arg(40)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's diagnostics would drown the figures.
    if (qgetenv("QT_LOGGING_RULES").isEmpty())
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
