// Throughput of the picture path: the simulated camera's picture stream read through the bridge
// bus by the reader loop (640-byte reads, marker search) into the picture assembly, all on one
// core, next to a plain memcpy of the same bytes.
//
// The camera is stepped so that pictures wait back to back, as they do on a camera that streams
// continuously; rendering the pictures is the simulated camera's work, not the driver's, and is
// kept out of the timing. Prints pictures per second, MB/s, how many 60 pictures/s cameras that
// is, and the ratio of the picture path's time to memcpy's.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "camsim/simbus.h"
#include "driver/engine/camerareader.h"
#include "driver/engine/pictureassembly.h"

namespace {

constexpr std::size_t kStreamPicture = PictureAssembler::kPictureSize + CameraReader::kMarkerSize;
constexpr int kPicturesPerIteration = 40;

// Stops the reader once it has read a given number of stream bytes (the bridge's count). Reads are
// cut where the bridge ends a transfer, so a count of reads would not say where the reader stands.
class ByteBudget : public ReaderControl {
public:
    explicit ByteBudget(const camsim::SimCamera& camera) : m_camera(camera) {}
    bool keepRunning() const override { return m_camera.bytesRead() < m_target; }
    bool ready() const override { return true; }
    int mode() const override { return 1; }
    int flushCount() const override { return 0; }
    void countFlush() override {}
    void grant(std::uint64_t bytes) { m_target += bytes; }

private:
    const camsim::SimCamera& m_camera;
    std::uint64_t m_target = 0;
};

// What a picture handler does before its workflow step: the assembly.
class AssemblySink : public ReaderSink {
public:
    explicit AssemblySink(PictureAssembler& assembly) : m_assembly(assembly) {}
    void pictureChunk(int, const std::uint8_t* data, std::size_t length) override {
        if (m_assembly.feed(data, length)) {
            ++usable;
            benchmark::DoNotOptimize(m_assembly.picture()[length & 0xFF]);
        }
    }
    void calibrationByte(std::uint8_t) override {}
    void trackingByte(std::uint8_t) override {}
    std::uint64_t usable = 0;

private:
    PictureAssembler& m_assembly;
};

void BM_PictureStream(benchmark::State& state) {
    camsim::SimBus bus;
    camsim::BridgeConfig config;
    config.camera.pacing = camsim::Pacing::Stepped;
    camsim::SimCamera* camera = bus.camera(bus.addBridge(config));
    ftdi::Handle handle = nullptr;
    if (camera == nullptr || bus.open(0, &handle) != ftdi::Status::Ok) {
        state.SkipWithError("no simulated camera");
        return;
    }
    bus.setTimeouts(handle, 1, 1000);
    // Start, whole pictures: what the picture workflows' sequences begin with.
    const std::uint8_t start[] = {0x24, 0x01, 0x00, 0x00, 0x01, 0x26, 0x24, 0x06, 0x00, 0x00, 0x01, 0x26};
    std::uint32_t written = 0;
    bus.write(handle, start, sizeof start, &written);

    PictureAssembler assembly;
    AssemblySink sink(assembly);
    ByteBudget budget(*camera);
    CameraReader reader(bus, handle, budget, assembly, sink);

    // One picture always waits ahead of the reader, so every read is a full one and the stream
    // never pauses at a picture's end.
    camera->step(1);
    for (auto _ : state) {
        state.PauseTiming();
        camera->step(kPicturesPerIteration);
        budget.grant(kPicturesPerIteration * kStreamPicture);
        state.ResumeTiming();
        reader.run();
    }
    bus.close(handle);

    const double pictures = static_cast<double>(state.iterations()) * kPicturesPerIteration;
    state.SetBytesProcessed(static_cast<std::int64_t>(pictures * kStreamPicture));
    state.counters["pictures_per_s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
    state.counters["x_60fps_cameras"] = benchmark::Counter(pictures / 60.0, benchmark::Counter::kIsRate);
    state.counters["usable_share"] = static_cast<double>(sink.usable) / pictures;
}
BENCHMARK(BM_PictureStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpySameBytes(benchmark::State& state) {
    std::vector<std::uint8_t> source(kStreamPicture, 0x5A);
    std::vector<std::uint8_t> target(kStreamPicture);
    for (auto _ : state) {
        for (int i = 0; i < kPicturesPerIteration; ++i) {
            source[0] = static_cast<std::uint8_t>(i);
            std::memcpy(target.data(), source.data(), kStreamPicture);
            benchmark::ClobberMemory();
        }
    }
    const double pictures = static_cast<double>(state.iterations()) * kPicturesPerIteration;
    state.SetBytesProcessed(static_cast<std::int64_t>(pictures * kStreamPicture));
    state.counters["pictures_per_s"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, plus the ratio of the two benchmarks' times per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // With repetitions the mean stands for the benchmark; a single run stands for itself.
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (mean || (run.run_type == Run::RT_Iteration && times.count(run.run_name.function_name) == 0)) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto stream = reporter.times.find("BM_PictureStream");
    const auto copy = reporter.times.find("BM_MemcpySameBytes");
    if (stream != reporter.times.end() && copy != reporter.times.end() && copy->second > 0) {
        std::printf("picture path / memcpy of the same bytes: %.2f x the time\n", stream->second / copy->second);
    }
    return 0;
}
