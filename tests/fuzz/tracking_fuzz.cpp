// libFuzzer target for the tracking byte handlers: any bytes, cut between the two cameras, under any
// set-up, must neither crash nor touch memory outside an image or a table, and the stream must go on.
//
// Input: byte 0 picks the set-up (camera count, pen or laser, lens, mountings, point count, drawing
// mode), bytes 1..8 camera 0's ROI and 9..16 camera 1's (four signed 16-bit values each, so that
// negative and oversized ROIs occur); the rest is the stream, handed out in runs of up to 256 bytes to
// camera 0 and camera 1 in turn, each run behind a byte that gives its length less one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/pointer/mouseinteration.h"
#include "driver/engine/tracking/spotassociation.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/recordingposter.h"

// OpenCV and Qt are not built with the address sanitizer: their container writes carry no annotations,
// so the container-overflow check would report our reads of what they filled.
extern "C" const char* __asan_default_options() {
    return "detect_container_overflow=0";
}

namespace {

struct Shared {
    Shared() {
        static int argc = 1;
        static char name[] = "fuzz_tracking_bytes";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
        // A nine-point model fitted to a plain scaling, so that mapped spots land on the screen.
        const float cam[9][2] = {{100, 100}, {320, 100}, {540, 100}, {100, 240}, {320, 240},
                                 {540, 240}, {100, 380}, {320, 380}, {540, 380}};
        for (int i = 0; i < 9; ++i) {
            nine.cameraPoints[i] = cv::Point2f(cam[i][0], cam[i][1]);
            nine.screenPoints[i] = cv::Point2f(cam[i][0] * 3, cam[i][1] * 2.25f);
        }
        nine.MakeParameterMat_78();
        nine.CalibrationMain();
    }
    QCoreApplication* app;
    Calibration nine;
    CalibrationWide wide;
    pointer::RecordingPoster poster;
    notify::LocalCenter center;
};

Shared& shared() {
    static Shared* s = new Shared;
    return *s;
}

int int16At(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((p[0] << 8) | p[1]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Shared& s = shared();
    if (size < 17)
        return 0;
    const std::uint8_t setup = data[0];
    const int cameras = setup & 0x03;
    TrackingSettings settings;
    settings.penTouchMode = (setup >> 2) & 0x01;
    settings.lensSelect = (setup >> 3) % 3;
    settings.calibAction = (setup & 0x20) != 0 ? 2 : 3;
    settings.checkCeiling = (setup & 0x40) != 0;
    settings.checkRear = (setup & 0x80) != 0;
    const int pointCounts[] = {0, 9, 16};
    settings.pointCount = pointCounts[(setup >> 4) % 3];

    {
        MouseInteration pointer(s.poster, s.center);
        pointer.RecvNotifiStatus((setup & 0x10) != 0 ? QStringLiteral("Daroro") : QStringLiteral("Window"));
        TrackingPipeline pipeline(pointer);
        pipeline.setPause([](unsigned) {});
        for (int k = 0; k < 2; ++k) {
            const std::uint8_t* r = data + 1 + k * 8;
            TrackingContext ctx;
            ctx.roi = CameraRoi{int16At(r), int16At(r + 2), int16At(r + 4), int16At(r + 6)};
            ctx.calibration = &s.nine;
            ctx.calibrationWide = &s.wide;
            ctx.settings = [settings] { return settings; };
            ctx.sendCommand13 = [] {};
            pipeline.configure(k, ctx);
        }
        std::vector<MonitorArea> areas(2);
        areas[0].area.setCoords(0, 0, cameras == 2 ? 960 : 1920, 1080);
        areas[1].index = 1;
        areas[1].area.setCoords(960, 0, 1920, 1080);
        pipeline.setLayout(cameras, areas);
        pipeline.clearPacketBuffers();
        pipeline.resetNoSpotCounters();

        std::size_t at = 17;
        int camera = 0;
        while (at < size) {
            const std::size_t run = std::min<std::size_t>(1 + data[at], size - at - 1);
            ++at;
            for (std::size_t i = 0; i < run; ++i) {
                if (camera == 0) {
                    pipeline.MultiCallback1(data[at + i]);
                } else {
                    pipeline.MultiCallback2(data[at + i]);
                }
            }
            at += run;
            camera = 1 - camera;
        }
    }
    s.poster.clear();
    QCoreApplication::processEvents();
    return 0;
}
