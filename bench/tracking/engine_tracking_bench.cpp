// CPU cost of two cameras tracking through the whole engine: two simulated cameras stream lit-run
// packets in real time at 100 pictures/s each, a pen moving in each camera's screen area; the engine's
// two readers read them byte by byte through the bridge bus, rebuild the pictures, find and map the
// spots, associate them, arbitrate the cursor and drive the pointer output (posting nowhere) and the
// pen notifications (an in-process center, whose callbacks this thread's event loop runs).
//
// Measured: the process's CPU time (CLOCK_PROCESS_CPUTIME_ID) over each wall-clock second of tracking,
// as milliseconds per second and as a share of one core (goal: under 10%). The simulated cameras'
// own work (rendering each picture and cutting it into packets) runs inside the readers' reads and is
// part of that figure, so the simulator alone is measured first: the same two streams read in large
// pieces and discarded. The engine's runs then print the driver's share, the difference, as
// driver_core_percent.
//
// Each runs with the per-picture diagnostic lines off (as a logging rule "default.debug=false" makes
// them) and on (Qt's default handler: run with stderr sent to /dev/null).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <time.h>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "camsim/contacts.h"
#include "camsim/simbus.h"
#include "driver/engine/camerareader.h"
#include "driver/engine/enginehost.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/link/commandframes.h"
#include "driver/engine/link/monitorlayout.h"
#include "driver/engine/vexamaincontrol.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/pointerevents.h"
#include "tests/support/groundtruthcalibration.h"

namespace {

constexpr double kPictureRate = 100.0;
constexpr int kCameras = 2;

// The simulator's own CPU share, percent of one core, once it has been measured; negative before.
double g_simulatorPercent = -1.0;

class NullPoster final : public pointer::EventPoster {
public:
    bool post(const pointer::MouseEvent&) override { return true; }
};

class BenchHost : public QObject, public EngineHost {
public:
    DriverSetup& driverSetup() override { return setup; }
    QString calibrationText(int) const override { return {}; }
    int languageIndex() const override { return 1; }
    QString bundleFolder() const override { return QDir::tempPath(); }
    void saveSensorParameters(int) override {}
    DriverSetup setup;
};

class Debug {
public:
    explicit Debug(bool on) : m_was(QLoggingCategory::defaultCategory()->isDebugEnabled()) {
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, on);
    }
    ~Debug() { QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, m_was); }

private:
    bool m_was;
};

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Two cameras side by side over the screen (the halves the engine computes), each with a distortion-free
// lens on the ceiling, and a pen in each half going round a rectangle once every 4 s.
std::unique_ptr<camsim::SimBus> twoCameraBus(const std::vector<MonitorArea>& areas) {
    auto bus = std::make_unique<camsim::SimBus>();
    camsim::ContactScript script(camsim::ContactScript::TimeUnit::Seconds);
    script.setLoop(4.0);
    for (int i = 0; i < kCameras; ++i) {
        const QRect& a = areas[static_cast<std::size_t>(i)].area;
        camsim::BridgeConfig config;
        config.serialNumber = QByteArray("VX00000") + QByteArray::number(i + 1);
        config.camera.pictureRate = kPictureRate;
        config.camera.pacing = camsim::Pacing::RealTime;
        config.camera.groundTruth =
            camsim::presets::scene(a.right() - a.left(), a.bottom() - a.top(), camsim::presets::distortionFree(),
                                   camsim::Mounting{1, true, false});
        config.camera.groundTruth.areaLeft = a.left();
        config.camera.groundTruth.areaTop = a.top();
        bus->addBridge(config);
        const double l = a.left() + 0.25 * (a.right() - a.left()), r = a.left() + 0.75 * (a.right() - a.left());
        const double t = a.top() + 0.25 * (a.bottom() - a.top()), b = a.top() + 0.75 * (a.bottom() - a.top());
        script.path(i + 1, {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}, 0.0, 4.0);
    }
    bus->setContacts(script);
    return bus;
}

// Runs this thread's event loop for about a second; returns the wall-clock seconds and the process's
// CPU seconds spent meanwhile.
std::pair<double, double> measureOneSecond() {
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    const double cpu0 = processCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    loop.exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    return {wall, processCpuSeconds() - cpu0};
}

void report(benchmark::State& state, double wall, double cpu, std::uint64_t pictures) {
    state.counters["cpu_ms_per_s"] = wall > 0 ? cpu / wall * 1e3 : 0;
    state.counters["core_percent"] = wall > 0 ? cpu / wall * 100.0 : 0;
    state.counters["pictures_per_s"] = wall > 0 ? static_cast<double>(pictures) / wall : 0;
}

// The simulated cameras alone: both streams in tracking format, read in large pieces and dropped.
void BM_TwoCamerasSimulatorOnly(benchmark::State& state) {
    const std::vector<MonitorArea> areas = computeMonitorAreas(currentScreenSizes(), kCameras);
    if (areas.size() != static_cast<std::size_t>(kCameras)) {
        state.SkipWithError("no screen to split between two cameras");
        return;
    }
    std::unique_ptr<camsim::SimBus> bus = twoCameraBus(areas);
    DriverSetup setup;
    const FrameValues values = FrameValues::fromSetup(setup);
    std::array<ftdi::Handle, kCameras> handles{};
    for (int i = 0; i < kCameras; ++i) {
        if (bus->open(i, &handles[static_cast<std::size_t>(i)]) != ftdi::Status::Ok) {
            state.SkipWithError("no bridge");
            return;
        }
        bus->setTimeouts(handles[static_cast<std::size_t>(i)], 1, 1000);
        for (_eDeviceCommand command : commandSequence(CommandSequence::TrackingPen)) {
            const std::optional<CommandFrame> frame = buildCommandFrame(command, values);
            std::uint32_t written = 0;
            if (frame)
                bus->write(handles[static_cast<std::size_t>(i)], frame->data(), 6, &written);
        }
    }
    std::atomic<bool> running{true};
    std::array<std::thread, kCameras> readers;
    for (int i = 0; i < kCameras; ++i) {
        readers[static_cast<std::size_t>(i)] = std::thread([&, i] {
            std::vector<std::uint8_t> buffer(65536);
            while (running.load()) {
                std::uint32_t got = 0;
                bus->read(handles[static_cast<std::size_t>(i)], buffer.data(),
                          static_cast<std::uint32_t>(buffer.size()), &got);
            }
        });
    }
    measureOneSecond();

    double wall = 0, cpu = 0;
    std::uint64_t pictures = 0;
    for (auto _ : state) {
        const std::uint64_t sent0 = bus->camera(0)->picturesSent() + bus->camera(1)->picturesSent();
        const auto [w, c] = measureOneSecond();
        pictures += bus->camera(0)->picturesSent() + bus->camera(1)->picturesSent() - sent0;
        state.SetIterationTime(w);
        wall += w;
        cpu += c;
    }
    running.store(false);
    for (std::thread& r : readers)
        r.join();
    for (ftdi::Handle h : handles)
        bus->close(h);
    report(state, wall, cpu, pictures);
    if (wall > 0)
        g_simulatorPercent = cpu / wall * 100.0;
}
BENCHMARK(BM_TwoCamerasSimulatorOnly)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Args: diagnostic lines on (1) or off (0).
void BM_TwoCamerasTrackingThroughTheEngine(benchmark::State& state) {
    const Debug debug(state.range(0) != 0);
    const std::vector<MonitorArea> areas = computeMonitorAreas(currentScreenSizes(), kCameras);
    if (areas.size() != static_cast<std::size_t>(kCameras) || areas[1].area.width() <= 1) {
        state.SkipWithError("no screen to split between two cameras");
        return;
    }
    std::unique_ptr<camsim::SimBus> bus = twoCameraBus(areas);
    NullPoster poster;
    notify::LocalCenter center;
    BenchHost host;
    host.setup.LensSelect = 1;
    host.setup.CalibAction = 3;
    host.setup.CheckCeiling = true;
    auto engine = std::make_unique<vexamaincontrol>(EngineServices{*bus, poster, center});
    engine->setParent(&host);
    engine->InitDeviceCheck();
    engine->GetMonitorInf();
    if (engine->cameraCount() != kCameras) {
        state.SkipWithError("the engine did not open two cameras");
        return;
    }
    for (int i = 0; i < kCameras; ++i) {
        const camsim::GroundTruth truth(bus->camera(i)->groundTruth());
        if (!vexatest::calibrateFromGroundTruth(truth, engine->cameraRecord(i), *engine->link().calibrationWide(i))) {
            state.SkipWithError("no calibration");
            return;
        }
    }
    engine->StartTracking();
    // Settle past the readers' flushing reads.
    measureOneSecond();

    double wall = 0, cpu = 0;
    std::uint64_t pictures = 0;
    for (auto _ : state) {
        const std::uint64_t sent0 = bus->camera(0)->picturesSent() + bus->camera(1)->picturesSent();
        const auto [w, c] = measureOneSecond();
        pictures += bus->camera(0)->picturesSent() + bus->camera(1)->picturesSent() - sent0;
        state.SetIterationTime(w);
        wall += w;
        cpu += c;
    }
    engine->StopDevice();
    report(state, wall, cpu, pictures);
    if (g_simulatorPercent >= 0 && wall > 0)
        state.counters["driver_core_percent"] = cpu / wall * 100.0 - g_simulatorPercent;
    state.counters["slot0_state"] = engine->tracking().slot(0, 0).state;
}
BENCHMARK(BM_TwoCamerasTrackingThroughTheEngine)
    ->ArgNames({"debug"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The screen areas come from the screens; the offscreen platform gives one whatever the session.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
