// A manual calibration from its first target to tracking, on a real X server with a private session bus:
//
//   the engine's calibration window on the X screen -> WindowFeed -> the simulated camera's view of it
//   (ground truth with the wide-angle barrel lens, TA on the ceiling) -> the background analysis under the
//   white window -> the manual targets: a simulated user taps each marker it sees, with a known scatter
//   -> the sixteen-point fit -> the analysis -> tracking: pens held over a grid of the screen -> XTest ->
//   the X pointer.
//
// The same with lens TU, where the screen detection comes before the targets. Its view is mirrored into
// the tracking frame, which turns the half camera pixel that the truncated averages of the taps lose into
// a mean offset of about -2.5 / -3.5 screen pixels; the offset is printed, not bounded.
//
// Then the next start: a new engine on the same camera restores the set-up the calibration stored in its
// EEPROM (FirmwareLoad, resetCoordinate, MakePoint), runs the analysis and tracks the same grid, which
// must meet the same bounds.
//
// The harness plays the controller's part of the chain (threshold upload, the next step's start). Where
// the X pointer comes to rest under each pen is compared with where the pen touched; the error (mean, 95th
// percentile, max) and the mean offset in x and y are printed and bounded: by the model's own error for
// this lens over the screen (a fit of the truncated targets: mean 1.93, p95 3.04, max 5.07 px, as the
// accuracy bench prints it), the taps' scatter, and the pointer's whole pixels and smoothing.
//
// Run under Xvfb (1920 x 1080):
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- mcalharness
// Exit code 0 when every check passed, 1 when one failed, 2 when the set-up could not be made. Waits are
// conditions polled with deadlines.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>

#include "camsim/contacts.h"
#include "camsim/simbus.h"
#include "camsim/windowfeed.h"
#include "driver/engine/camerareader.h"
#include "driver/engine/enginehost.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/calibdlg.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/xtestposter.h"
#include "tests/support/autocalibscene.h"
#include "tests/support/harnesshost.h"

// X11 last: its macros would break the headers above.
#include <X11/Xlib.h>

namespace {

using camsim::Point2d;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kWaitMs = 120000;
constexpr double kPictureRate = 60.0;
constexpr double kTapScatter = 1.5;  // screen pixels, per axis
// The model's own error for this lens and mounting over the screen area (targets truncated toward zero).
constexpr double kModelMean = 1.93;
constexpr double kModelP95 = 3.04;
constexpr double kModelMax = 5.07;
// The pointer's share: whole pixels, the spot's integer centroid and what smoothing leaves at rest.
constexpr double kPointerSlack = 3.0;

using vexaharness::check;

bool waitFor(const std::function<bool()>& done, int ms = kWaitMs) {
    return vexaharness::waitFor(done, ms);
}

using vexaharness::Host;
using vexaharness::pause;
using vexaharness::percentile;

class Harness {
public:
    int run() {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) {
            std::fputs("no X display\n", stderr);
            return 2;
        }
        // Lens TA: the analysis under the white window leads to the targets. Lens TU: the screen
        // detection comes first and leads to the targets.
        int result = runCalibration(1);
        if (result == 0)
            result = runCalibration(2);
        XCloseDisplay(m_display);
        if (result == 2)
            return 2;
        std::fprintf(stderr, "%s\n", vexaharness::failures() == 0 ? "mcal: every check passed" : "mcal: checks failed");
        return vexaharness::failures() == 0 ? 0 : 1;
    }

private:
    bool pointer(int* x, int* y, unsigned* mask) const {
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        return XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, x, y, &wx, &wy, mask) == True;
    }

    int runCalibration(int lens) {
        std::fprintf(stderr, "---- lens %s\n", lens == 2 ? "TU" : "TA");
        camsim::SimBus bus;
        camsim::BridgeConfig config;
        config.camera.pictureRate = kPictureRate;
        config.camera.pacing = camsim::Pacing::RealTime;
        config.camera.background.hotSpots.clear();
        // Lens TU looks at the screen from close by: it fills the upper part of the picture.
        config.camera.groundTruth =
            vexatest::sceneFor(vexatest::LensCase{lens == 2 ? "TU" : "TA", lens, camsim::presets::barrel, true, false},
                               kScreenWidth, kScreenHeight);
        bus.addBridge(config);
        const camsim::GroundTruth truth(config.camera.groundTruth);
        camsim::TargetTapConfig taps;
        taps.enabled = true;
        taps.scatter = kTapScatter;
        taps.seed = 3;
        bus.targetTapper().setConfig(taps);
        camsim::WindowFeed feed(bus.screenContent());

        pointer::XTestPoster poster;
        notify::LocalCenter center;
        Host host;
        host.firstText = QStringLiteral("Touch the centre of the target");
        host.secondText = QStringLiteral("Escape cancels");
        host.setup.LensSelect = lens;
        // The sensor values a first live view or analysis leaves: the screen detection's pictures need them.
        host.setup.Contrast = 40;
        host.setup.Contrast2 = 60;
        host.setup.Gain = 30;
        host.setup.CheckCeiling = true;
        host.setup.CheckRear = false;
        host.setup.Pen_Touch_Mode = 0;
        host.setup.CalibAction = 0;
        auto engine = std::make_unique<vexamaincontrol>(EngineServices{bus, poster, center});
        engine->setParent(&host);
        engine->InitDeviceCheck();
        engine->GetMonitorInf();
        if (!poster.isOpen() || engine->cameraCount() != 1 || engine->monitorAreas().size() != 1) {
            check(false, "set-up: XTest and one camera with one screen area");
            return 2;
        }

        // The controller's part of the chain, queued as the controller takes the engine's signals; the save
        // stores the calibration in the camera's EEPROM as the controller does with one camera.
        bool saved = false, stopped = false;
        connectChain(*engine, host, saved, stopped);

        // A manual calibration as the controller asks for one: the analysis under the white window first,
        // then the targets.
        if (lens == 2) {
            engine->StartPreMCalibration(0);
        } else {
            engine->workflowStage = 4;
            engine->StartAnalysis(0);
        }
        const bool targetsShown = waitFor([&] {
            const CalibDlg* w = engine->calibrationWindow();
            return w != nullptr && w->isVisible() && w->mode == CalibDlg::ManualTargets;
        });
        check(targetsShown, "the analysis (lens TU: the screen detection) leads to the manual calibration window");
        if (!targetsShown)
            return 1;
        const bool tracking = waitFor([&] {
            return stopped ||
                   (engine->cameraRecord(0).pointCount == 16 && engine->engineMode() == vexamaincontrol::ModeTracking &&
                    engine->flushCount(0) >= CameraReader::kFlushReads);
        });
        const std::vector<camsim::TargetTap> made = bus.targetTapper().taps();
        std::fprintf(stderr, "taps made: %zu\n", made.size());
        for (const camsim::TargetTap& tap : made) {
            std::fprintf(stderr, "   marker (%7.1f, %7.1f) tapped at (%7.1f, %7.1f)\n", tap.target.x, tap.target.y,
                         tap.tapped.x, tap.tapped.y);
        }
        check(tracking && !stopped && saved, "16 targets taken, the model fitted and saved, analysed and tracking");
        check(made.size() == 16, "each of the 16 targets was tapped once");
        if (!tracking || stopped)
            return 1;
        check(host.setup.CalibAction == 2, "the set-up records a manual calibration");

        // The camera points taken, in the tracking frame.
        const CameraRecord& record = engine->cameraRecord(0);
        for (int i = 0; i < 16; ++i) {
            std::fprintf(stderr, "   target %2d camera point (%5.1f, %5.1f)\n", i, double(record.cameraPoints[i].x),
                         double(record.cameraPoints[i].y));
        }

        measureGrid(bus, truth, "after the manual calibration", lens != 2);
        engine->StopDevice();
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The next start: a new engine on the same camera restores the set-up stored in its EEPROM as the
        // driver's start sequence does (FirmwareLoad, resetCoordinate, MakePoint, the analysis, tracking).
        Host next;
        engine = std::make_unique<vexamaincontrol>(EngineServices{bus, poster, center});
        engine->setParent(&next);
        bool nextSaved = false, nextStopped = false;
        connectChain(*engine, next, nextSaved, nextStopped);
        engine->InitDeviceCheck();
        engine->GetMonitorInf();
        engine->FirmwareLoad();
        engine->resetCoordinate();
        check(next.setup.LensSelect == lens && next.setup.CheckCeiling && next.setup.CalibAction == 2 &&
                  engine->cameraRecord(0).pointCount == 16,
              "the next start reads the lens, ceiling, a manual sixteen-point calibration from the EEPROM");
        engine->MakePoint(0);
        engine->StartAnalysis(0);
        const bool restored = waitFor([&] {
            return nextStopped || (engine->engineMode() == vexamaincontrol::ModeTracking &&
                                   engine->flushCount(0) >= CameraReader::kFlushReads);
        });
        check(restored && !nextStopped, "the restored set-up fits and goes through the analysis into tracking");
        if (restored && !nextStopped)
            measureGrid(bus, truth, "after the restore at the next start", lens != 2);
        engine->StopDevice();
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return 0;
    }

    // The controller's part of the chain for `engine`, queued as the controller takes its signals.
    static void connectChain(vexamaincontrol& engine, QObject& host, bool& saved, bool& stopped) {
        vexamaincontrol* e = &engine;
        const auto queued = Qt::QueuedConnection;
        QObject::connect(
            e, &vexamaincontrol::reSaveINI, &host,
            [e, &saved] {
                e->FirmwareSave_Param();
                saved = true;
            },
            queued);
        QObject::connect(
            e, &vexamaincontrol::workingDone, &host, [&stopped](int) { stopped = true; }, queued);
        QObject::connect(
            e, &vexamaincontrol::reWritePixelThreshold, &host,
            [e](int devNum) {
                e->StopDevice();
                e->WritePixelThreshold(devNum);
            },
            queued);
        QObject::connect(
            e, &vexamaincontrol::reStartMCalibration, &host, [e](int devNum) { e->StartMCalibration(devNum); }, queued);
        QObject::connect(
            e, &vexamaincontrol::reStartPreMCalibration, &host, [e](int devNum) { e->StartPreMCalibration(devNum); },
            queued);
        QObject::connect(
            e, &vexamaincontrol::reStartAnalysis, &host, [e](int devNum) { e->StartAnalysis(devNum); }, queued);
        QObject::connect(
            e, &vexamaincontrol::reStartTracking, &host, [e] { e->StartTracking(); }, queued);
    }

    // Pens held still over a grid of the screen; where the X pointer comes to rest against the pen,
    // printed and bounded.
    // `offsetBound`: whether the mean offset is bounded too (lens TA on the ceiling, whose view is not
    // mirrored into the tracking frame); with lens TU it is printed only.
    void measureGrid(camsim::SimBus& bus, const camsim::GroundTruth& truth, const std::string& when, bool offsetBound) {
        std::vector<double> errors;
        double sumDx = 0, sumDy = 0;
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 7; ++column) {
                const Point2d p{120.0 + column * (kScreenWidth - 240.0) / 6, 110.0 + row * (kScreenHeight - 220.0) / 4};
                if (!truth.desktopToCamera(p))
                    continue;
                camsim::ContactScript script(camsim::ContactScript::TimeUnit::Seconds);
                script.press(0.1, 1, p).press(0.8, 1, p).release(0.8, 1);
                bus.setContacts(script);
                int x = 0, y = 0;
                unsigned mask = 0;
                if (!waitFor([&] { return pointer(&x, &y, &mask) && (mask & Button1Mask) != 0; }, 10000)) {
                    check(false, "the pen at (" + std::to_string(int(p.x)) + ", " + std::to_string(int(p.y)) +
                                     ") presses the X pointer's button");
                    continue;
                }
                pause(350);
                pointer(&x, &y, &mask);
                const double e = std::hypot(x - p.x, y - p.y);
                std::fprintf(stderr, "   pen at (%6.1f, %6.1f) -> pointer (%4d, %4d): %5.1f px\n", p.x, p.y, x, y, e);
                errors.push_back(e);
                sumDx += x - p.x;
                sumDy += y - p.y;
                waitFor([&] { return pointer(&x, &y, &mask) && (mask & (Button1Mask | Button3Mask)) == 0; }, 10000);
            }
        }
        const double n = std::max<double>(1.0, double(errors.size()));
        double sum = 0;
        for (const double e : errors)
            sum += e;
        const double mean = sum / n, p95 = percentile(errors, 0.95),
                     worst = errors.empty() ? 0.0 : *std::max_element(errors.begin(), errors.end());
        std::fprintf(stderr,
                     "pointer error %s over %zu pens: mean %.2f p95 %.2f max %.2f px; mean offset x %+.2f y %+.2f px\n",
                     when.c_str(), errors.size(), mean, p95, worst, sumDx / n, sumDy / n);
        check(errors.size() == 35, "every pen of the grid was tracked " + when);
        check(mean <= kModelMean + kTapScatter + kPointerSlack,
              "mean error within the model's, the taps' and the pointer's " + when);
        check(p95 <= kModelP95 + 2 * kTapScatter + kPointerSlack, "95th percentile within bounds " + when);
        check(worst <= kModelMax + 3 * kTapScatter + kPointerSlack, "max error within bounds " + when);
        // Nothing mirrors this view: a systematic offset would come from the chain itself (a shifted
        // picture, targets paired with the wrong screen points).
        if (offsetBound) {
            check(std::fabs(sumDx / n) <= 1.5 && std::fabs(sumDy / n) <= 1.5, "no systematic offset in x or y " + when);
        }
    }

    Display* m_display = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Harness harness;
    return harness.run();
}
