// Cost of tracking.
//
// Picture: the time from the last byte of a picture's end-of-picture packet to the pointer output
// returning (spot detection, mapping, association, hand-off, the pointer output's own work), for 1, 4 and
// 10 pen spots in a full 640 x 480 ROI and in a 320 x 240 ROI; next to it one cv::findContours on the
// whole ROI image of the same picture and the ratio of the two. The run packets before the last byte are
// fed outside the timing.
//
// TwoCameras: CPU time that two cameras' reader threads spend in the byte handlers for one second of
// stream at 100 pictures/s each (4 spots per picture, every byte of the stream handed over one by one),
// fed unpaced on two threads at once; per second of stream and as a share of one core.
//
// One picture in laser mode (morphological closing first) is measured as well; its spots hold still, so
// every 121st picture resets the camera (counted; the 10 ms wait after it is left out).
//
// Each runs with the per-picture diagnostic lines on (Qt's default handler: run with stderr sent to
// /dev/null) and off (as a logging rule "default.debug=false" would make them).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <time.h>
#include <vector>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/pointer/mouseinteration.h"
#include "driver/engine/tracking/spotassociation.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/pointerevents.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Posts nowhere: the recorder would keep every event of millions of pictures.
class NullPoster final : public pointer::EventPoster {
public:
    bool post(const pointer::MouseEvent&) override { return true; }
};

void append(Bytes& out, std::uint8_t type, int a, int b, int c) {
    const std::uint8_t p[10] = {0x24,
                                type,
                                static_cast<std::uint8_t>(a >> 8),
                                static_cast<std::uint8_t>(a),
                                static_cast<std::uint8_t>(b >> 8),
                                static_cast<std::uint8_t>(b),
                                static_cast<std::uint8_t>(c >> 8),
                                static_cast<std::uint8_t>(c),
                                0x25,
                                0x26};
    out.insert(out.end(), p, p + 10);
}

constexpr int kSpotSide = 6;  // a pen spot: 6 runs of 6 pixels

// Spot origins spread over the ROI, in picture pixels; `jitter` moves them a little from picture to
// picture, as a hand does.
std::vector<cv::Point> spotOrigins(const CameraRoi& roi, int spots, int jitter) {
    std::vector<cv::Point> out;
    for (int i = 0; i < spots; ++i) {
        const int col = i % 5;
        const int row = i / 5;
        out.emplace_back(roi.x + 20 + col * (roi.width - 40) / 5 + jitter, roi.y + 30 + row * (roi.height - 60) / 2);
    }
    return out;
}

Bytes pictureBytes(const std::vector<cv::Point>& origins) {
    Bytes out;
    for (const cv::Point& o : origins) {
        for (int r = 0; r < kSpotSide; ++r)
            append(out, 0x37, o.x, o.y + r, kSpotSide);
    }
    append(out, 0x38, 0, 0, 0);
    return out;
}

cv::Mat roiImageOf(const CameraRoi& roi, const std::vector<cv::Point>& origins) {
    cv::Mat m = cv::Mat::zeros(roi.height, roi.width, CV_8UC1);
    for (const cv::Point& o : origins)
        m(cv::Rect(o.x - roi.x, o.y - roi.y, kSpotSide, kSpotSide)).setTo(255);
    return m;
}

MonitorArea areaOf(int index, int x1, int y1, int x2, int y2) {
    MonitorArea a;
    a.index = index;
    a.area.setCoords(x1, y1, x2, y2);
    return a;
}

class Debug {
public:
    explicit Debug(bool on) : m_was(QLoggingCategory::defaultCategory()->isDebugEnabled()) {
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, on);
    }
    ~Debug() { QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, m_was); }

private:
    bool m_was;
};

// One or two cameras' pipeline into the real pointer output (smoothing on, as without the whiteboard),
// mapping through an identity sixteen-point model over a 1920 x 1080 screen.
struct Tracking {
    Tracking(int cameras, const CameraRoi& roi, int penTouchMode = 0) : pipeline(pointer) {
        for (int k = 0; k < 2; ++k) {
            TrackingContext ctx;
            ctx.roi = roi;
            ctx.calibrationWide = &model;
            ctx.settings = [penTouchMode] {
                TrackingSettings s;
                s.penTouchMode = penTouchMode;
                s.lensSelect = 1;
                s.checkCeiling = true;
                s.pointCount = 16;
                return s;
            };
            ctx.sendCommand13 = [this] { ++resets; };
            pipeline.configure(k, ctx);
        }
        // The 10 ms wait after a camera reset is the camera's time, not processing: counted, not waited.
        pipeline.setPause([](unsigned) {});
        if (cameras == 1) {
            pipeline.setLayout(1, {areaOf(0, 0, 0, 1920, 1080)});
        } else {
            pipeline.setLayout(2, {areaOf(0, 0, 0, 960, 1080), areaOf(1, 960, 0, 1920, 1080)});
        }
    }
    NullPoster poster;
    notify::LocalCenter center;
    MouseInteration pointer{poster, center};
    CalibrationWide model;
    TrackingPipeline pipeline;
    std::atomic<int> resets{0};
};

void feed(TrackingPipeline& p, int camera, const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (camera == 0) {
            p.MultiCallback1(data[i]);
        } else {
            p.MultiCallback2(data[i]);
        }
    }
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Args: spots, full ROI (1) or 320 x 240 (0), diagnostic lines on (1) or off (0), laser mode (1) or pen
// mode (0).
void BM_Picture(benchmark::State& state) {
    const int spots = static_cast<int>(state.range(0));
    const CameraRoi roi = state.range(1) != 0 ? CameraRoi{0, 0, 640, 480} : CameraRoi{160, 120, 320, 240};
    const Debug debug(state.range(2) != 0);
    Tracking t(1, roi, state.range(3) != 0 ? 1 : 0);

    // Two pictures that alternate, so that the spots move and stay in their slots.
    const std::vector<cv::Point> origins[2] = {spotOrigins(roi, spots, 0), spotOrigins(roi, spots, 2)};
    const Bytes bytes[2] = {pictureBytes(origins[0]), pictureBytes(origins[1])};
    const cv::Mat image = roiImageOf(roi, origins[0]);

    double pictureSeconds = 0;
    double contourSeconds = 0;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    int i = 0;
    for (auto _ : state) {
        const Bytes& b = bytes[i++ & 1];
        feed(t.pipeline, 0, b.data(), b.size() - 1);
        const auto start = std::chrono::steady_clock::now();
        t.pipeline.MultiCallback1(b.back());
        const auto end = std::chrono::steady_clock::now();
        const double picture = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(picture);
        pictureSeconds += picture;

        const auto c0 = std::chrono::steady_clock::now();
        cv::findContours(image, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
        const auto c1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(contours.data());
        contourSeconds += std::chrono::duration<double>(c1 - c0).count();
        if ((i & 1023) == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();  // the pen posts queued to this thread's observers
            state.ResumeTiming();
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["picture_us"] = pictureSeconds / n * 1e6;
    state.counters["findContours_us"] = contourSeconds / n * 1e6;
    state.counters["ratio"] = contourSeconds > 0 ? pictureSeconds / contourSeconds : 0;
    state.counters["slot0_ok"] = t.pipeline.slot(0, 0).state == 1 ? 1 : 0;
    state.counters["resets_per_1000"] = 1000.0 * t.resets.load() / n;
}
BENCHMARK(BM_Picture)
    ->ArgNames({"spots", "fullRoi", "debug", "laser"})
    ->ArgsProduct({{1, 4, 10}, {1, 0}, {0, 1}, {0}})
    ->Args({4, 1, 0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Args: diagnostic lines on (1) or off (0).
void BM_TwoCameras100PicturesPerSecond(benchmark::State& state) {
    const Debug debug(state.range(0) != 0);
    const CameraRoi roi{0, 0, 640, 480};
    Tracking t(2, roi);
    constexpr int kPictures = 100;  // one second of stream per camera
    Bytes stream;
    for (int p = 0; p < kPictures; ++p) {
        const Bytes b = pictureBytes(spotOrigins(roi, 4, (p & 1) * 2));
        stream.insert(stream.end(), b.begin(), b.end());
    }

    double cpuSeconds = 0;
    for (auto _ : state) {
        double cpu[2] = {};
        std::thread readers[2];
        for (int k = 0; k < 2; ++k) {
            readers[k] = std::thread([&, k] {
                const double start = threadCpuSeconds();
                feed(t.pipeline, k, stream.data(), stream.size());
                cpu[k] = threadCpuSeconds() - start;
            });
        }
        for (std::thread& r : readers)
            r.join();
        state.SetIterationTime(cpu[0] + cpu[1]);
        cpuSeconds += cpu[0] + cpu[1];
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double perSecond = cpuSeconds / static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_s"] = perSecond * 1e3;
    state.counters["core_percent"] = perSecond * 100.0;
    state.counters["bytes_per_s"] = static_cast<double>(stream.size()) * 2;
}
BENCHMARK(BM_TwoCameras100PicturesPerSecond)
    ->ArgNames({"debug"})
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
