// The picture path's throughput through each bridge bus in the same run: the reader loop (640-byte
// reads, marker search) and the picture assembly on the simulated bus, and the same on the libftdi1
// bus over the emulated FT232H (the real libftdi1, libusb transfers of 512-byte packets with their
// status bytes, the bus's own buffering). Both read the same simulated camera, stepped so that
// pictures wait back to back as on a camera that streams continuously; rendering the pictures is
// the camera's work and stays out of the timing.
//
// Prints pictures per second for each bus, how many 60 pictures/s cameras that is, and the ratio of
// the libftdi1 bus's time per picture to the simulated bus's.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

#include "camsim/simbus.h"
#include "camsim/simcamera.h"
#include "driver/engine/camerareader.h"
#include "driver/engine/pictureassembly.h"
#include "platform/ftdi/libftdibus.h"
#include "tests/usbemu/usbemu.h"

namespace {

constexpr int kPicturesPerIteration = 40;

// Stops the reader once its handlers have been handed a given number of picture bytes.
class PictureBudget : public ReaderControl, public ReaderSink {
public:
    explicit PictureBudget(PictureAssembler& assembly) : m_assembly(assembly) {}
    bool keepRunning() const override { return m_bytes < m_target; }
    bool ready() const override { return true; }
    int mode() const override { return 1; }
    int flushCount() const override { return 0; }
    void countFlush() override {}
    void pictureChunk(int, const std::uint8_t* data, std::size_t length) override {
        m_bytes += length;
        if (m_assembly.feed(data, length)) {
            ++usable;
            benchmark::DoNotOptimize(m_assembly.picture()[length & 0xFF]);
        }
    }
    void calibrationByte(std::uint8_t) override {}
    void trackingByte(std::uint8_t) override {}
    void grant(std::uint64_t bytes) { m_target += bytes; }

    std::uint64_t usable = 0;

private:
    PictureAssembler& m_assembly;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_target = 0;
};

// Pictures per second of the last run of each bus, for the ratio printed at the end.
double g_simulated = 0.0;
double g_libftdi = 0.0;

camsim::BridgeConfig steppedCamera() {
    camsim::BridgeConfig config;
    config.camera.pacing = camsim::Pacing::Stepped;
    return config;
}

void streamPictures(benchmark::State& state, ftdi::Bus& bus, camsim::SimCamera& camera, double& rate) {
    ftdi::Handle handle = nullptr;
    if (bus.open(0, &handle) != ftdi::Status::Ok) {
        state.SkipWithError("the camera's bridge does not open");
        return;
    }
    // The camera link's settings, then start, whole pictures.
    bus.setTimeouts(handle, 1, 1000);
    bus.setUsbParameters(handle, 65536, 0);
    const std::uint8_t start[] = {0x24, 0x01, 0x00, 0x00, 0x01, 0x26, 0x24, 0x06, 0x00, 0x00, 0x01, 0x26};
    std::uint32_t written = 0;
    bus.write(handle, start, sizeof start, &written);
    if (!camera.waitForFrames(2, std::chrono::seconds(10))) {
        state.SkipWithError("the camera did not take the start");
        bus.close(handle);
        return;
    }

    PictureAssembler assembly;
    PictureBudget budget(assembly);
    CameraReader reader(bus, handle, budget, assembly, budget);
    std::chrono::steady_clock::duration reading{};
    for (auto _ : state) {
        state.PauseTiming();
        camera.step(kPicturesPerIteration);
        budget.grant(std::uint64_t{kPicturesPerIteration} * PictureAssembler::kPictureSize);
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        reader.run();
        reading += std::chrono::steady_clock::now() - began;
    }
    bus.close(handle);

    const double pictures = static_cast<double>(state.iterations()) * kPicturesPerIteration;
    rate = pictures / std::chrono::duration<double>(reading).count();
    state.counters["pictures_per_s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
    state.counters["x_60fps_cameras"] = benchmark::Counter(pictures / 60.0, benchmark::Counter::kIsRate);
    state.counters["usable_share"] = static_cast<double>(budget.usable) / pictures;
}

void BM_SimulatedBus(benchmark::State& state) {
    camsim::SimBus bus;
    camsim::SimCamera* camera = bus.camera(bus.addBridge(steppedCamera()));
    streamPictures(state, bus, *camera, g_simulated);
}
BENCHMARK(BM_SimulatedBus)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibFtdiBusOnTheEmulatedBridge(benchmark::State& state) {
    usbemu::Emulator& emulator = usbemu::Emulator::instance();
    emulator.reset();
    camsim::SimCamera* camera = emulator.simBus().camera(emulator.addBridge(steppedCamera()));
    {
        ftdi::LibFtdiBus bus;
        streamPictures(state, bus, *camera, g_libftdi);
    }
    emulator.reset();
}
BENCHMARK(BM_LibFtdiBusOnTheEmulatedBridge)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_simulated > 0.0 && g_libftdi > 0.0) {
        std::printf("simulated bus: %.0f pictures/s (%.1f x a 60 pictures/s camera)\n", g_simulated,
                    g_simulated / 60.0);
        std::printf("libftdi1 bus on the emulated bridge: %.0f pictures/s (%.1f x a 60 pictures/s camera)\n", g_libftdi,
                    g_libftdi / 60.0);
        std::printf("time per picture, libftdi1 bus / simulated bus: %.2f\n", g_simulated / g_libftdi);
    }
    return 0;
}
