// What the screens' light costs the simulated camera: one whole picture and one tracking picture
// rendered with an empty screen, with a white screen that stays as it is (its light is cached per
// content generation), and with content that changes before every picture (the light rendered
// again: the cost of a calibration window switching screens). Prints the milliseconds per picture
// of each and the ratio of a cached screen to an empty one.

#include <cstdio>
#include <map>
#include <string>

#include <QImage>

#include <benchmark/benchmark.h>

#include "camsim/simbus.h"

namespace {

enum class Content { Empty, Steady, Changing };

void BM_ScreenPicture(benchmark::State& state) {
    const auto content = static_cast<Content>(state.range(0));
    const bool tracking = state.range(1) != 0;
    camsim::SimBus bus;
    camsim::BridgeConfig config;
    config.camera.pacing = camsim::Pacing::Stepped;
    config.camera.groundTruth = camsim::presets::scene(1920, 1080, camsim::presets::barrel());
    camsim::SimCamera* camera = bus.camera(bus.addBridge(config));
    ftdi::Handle handle = nullptr;
    if (camera == nullptr || bus.open(0, &handle) != ftdi::Status::Ok) {
        state.SkipWithError("no simulated camera");
        return;
    }
    // Stream on in whole pictures or tracking packets.
    const std::uint8_t start[] = {0x24, 0x06, 0x00, 0x00, std::uint8_t(tracking ? 0 : 1), 0x26, 0x24, 0x01,
                                  0x00, 0x00, 0x01, 0x26};
    std::uint32_t written = 0;
    bus.write(handle, start, sizeof start, &written);
    if (tracking) {
        // The pen-tracking registers: the screen stays below the threshold, as in use.
        const std::uint8_t pen[] = {0x24, 0x03, 0x00, 0x9C, 0xFF, 0x26, 0x24, 0x03, 0x00, 0x10, 0x50, 0x26,
                                    0x24, 0x03, 0x00, 0x08, 0x00, 0x26, 0x24, 0x03, 0x00, 0x00, 0x14, 0x26};
        bus.write(handle, pen, sizeof pen, &written);
    }
    bus.setTimeouts(handle, 1, 1000);

    QImage white(1920, 1080, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage grey(1920, 1080, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    if (content != Content::Empty)
        bus.screenContent().set(white, {});
    std::vector<char> sink(1 << 22);
    const auto drain = [&] {
        std::uint32_t returned = 0;
        do {
            bus.read(handle, sink.data(), static_cast<std::uint32_t>(sink.size()), &returned);
        } while (returned == sink.size());
    };
    // The camera's one-time work (the per-pixel lookup of its view) stays out of the timing.
    camera->step(1);
    drain();
    std::uint64_t pictures = 0;
    for (auto _ : state) {
        if (content == Content::Changing)
            bus.screenContent().set(pictures % 2 ? white : grey, {});
        camera->step(1);
        drain();  // what the picture queued, so that the backlog stays small
        ++pictures;
    }
    state.counters["pictures_per_s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenPicture)
    ->ArgNames({"content", "tracking"})
    ->ArgsProduct({{int(Content::Empty), int(Content::Steady), int(Content::Changing)}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            m_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* format : {"0", "1"}) {
            const std::string suffix = std::string("/tracking:") + format + "/real_time";
            const auto empty = m_ms.find("BM_ScreenPicture/content:0" + suffix);
            const auto steady = m_ms.find("BM_ScreenPicture/content:1" + suffix);
            const auto changing = m_ms.find("BM_ScreenPicture/content:2" + suffix);
            if (empty == m_ms.end() || steady == m_ms.end() || changing == m_ms.end())
                continue;
            std::printf(
                "%s picture: %.3f ms without screen, %.3f ms with a steady screen (%.2f x), %.3f ms when the "
                "screen changes every picture\n",
                format[0] == '1' ? "tracking" : "whole", empty->second, steady->second, steady->second / empty->second,
                changing->second);
        }
    }

private:
    std::map<std::string, double> m_ms;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
