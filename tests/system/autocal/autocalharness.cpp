// An automatic calibration from its first picture to tracking, on a real X server, for lenses TA, TB
// and TU with ceiling and rear mounting:
//
//   the engine's calibration window on the X screen -> a screenshot of the X screen before every
//   picture -> the bus's screen content -> the simulated camera (its ground truth: lens, mounting;
//   blur, uneven light) -> camera pictures on the bridge -> the engine's reader: black, white and
//   circle-pattern stages, the detection, the sixteen-point fit -> the background analysis ->
//   tracking: scripted pen contacts -> XTest -> the X pointer.
//
// The harness plays the controller's part (the analysis after the calibration, the threshold upload,
// tracking) and steps the camera one picture at a time during the calibration, each once the reader
// has taken the one before, as a camera at a steady rate would be read; whenever the window changes
// its screen it checks that the X screen shows what the stage asks for. Where the X pointer comes to
// rest under each pen contact is compared with where the pen touched, and the fitted model is judged
// against the ground truth over the whole screen (mean, 95th percentile, max); both are printed per case
// and bounded.
//
// Run under Xvfb (1920 x 1080):
//   xvfb-run -a -s "-screen 0 1920x1080x24" autocalharness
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
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "camsim/contacts.h"
#include "camsim/groundtruth/groundtruth.h"
#include "camsim/simbus.h"
#include "camsim/simcamera.h"
#include "driver/engine/calibration/autocalibrationrun.h"
#include "driver/engine/camerareader.h"
#include "driver/engine/enginehost.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibrationwide.h"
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
constexpr int kWaitMs = 60000;
constexpr double kPictureRate = 100.0;
// Where the pointer may come to rest away from the pen, screen pixels: the fitted model's own error
// over the inner screen (under 20 pixels on the rendered pictures), and the pointer's smoothing.
constexpr double kMaxError = 30.0;
constexpr double kMaxMeanError = 15.0;

using vexaharness::check;

bool waitFor(const std::function<bool()>& done, int ms = kWaitMs) {
    return vexaharness::waitFor(done, ms);
}

using vexaharness::Host;
using vexaharness::pause;

double meanGrey(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < grey.height(); y += 2) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); x += 2)
            sum += line[x];
    }
    return sum / ((grey.height() / 2.0) * (grey.width() / 2.0));
}

class Harness {
public:
    int run() {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) {
            std::fputs("no X display\n", stderr);
            return 2;
        }
        const vexatest::LensCase cases[] = {
            {"TA ceiling", 1, camsim::presets::barrel, true, false},
            {"TA rear", 1, camsim::presets::barrel, true, true},
            {"TB ceiling", 0, camsim::presets::ninePointMatch, true, false},
            {"TB rear", 0, camsim::presets::ninePointMatch, true, true},
            {"TU ceiling", 2, camsim::presets::barrel, true, false},
            {"TU rear", 2, camsim::presets::barrel, true, true},
        };
        for (const auto& c : cases) {
            if (!runCase(c))
                ++vexaharness::failures();
        }
        XCloseDisplay(m_display);
        std::fprintf(stderr, "%s\n",
                     vexaharness::failures() == 0 ? "autocal: every check passed" : "autocal: checks failed");
        return vexaharness::failures() == 0 ? 0 : 1;
    }

private:
    bool pointer(int* x, int* y, unsigned* mask) const {
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        return XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, x, y, &wx, &wy, mask) == True;
    }

    // The screen area as the camera sees it, once the window shows the expected screen.
    bool grabStage(const QRect& area, int mode, QImage& shot) {
        auto shows = [mode](double mean) {
            switch (mode) {
                case CalibDlg::BlackScreen:
                    return mean < 20.0;
                case CalibDlg::WhiteScreen:
                    return mean > 250.0;  // white within its one-pixel black outline
                default:
                    return mean > 150.0 && mean < 248.0;  // the circles cover about 7% of it
            }
        };
        QScreen* screen = QGuiApplication::primaryScreen();
        double mean = 0;
        const bool ok = waitFor(
            [&] {
                shot = screen->grabWindow(0, area.left(), area.top(), kScreenWidth, kScreenHeight).toImage();
                mean = meanGrey(shot);
                return shows(mean);
            },
            10000);
        if (!ok)
            std::fprintf(stderr, "   the screen's mean grey level stayed at %.1f\n", mean);
        return ok;
    }

    bool runCase(const vexatest::LensCase& c) {
        std::fprintf(stderr, "---- %s\n", c.name);
        camsim::SimBus bus;
        camsim::BridgeConfig config;
        config.camera.pictureRate = kPictureRate;
        config.camera.pacing = camsim::Pacing::Stepped;  // during the calibration the harness is the camera
        config.camera.background.hotSpots.clear();
        config.camera.groundTruth = vexatest::sceneFor(c, kScreenWidth, kScreenHeight);
        const int bridge = bus.addBridge(config);
        camsim::SimCamera* camera = bus.camera(bridge);

        pointer::XTestPoster poster;
        notify::LocalCenter center;
        Host host;
        host.setup.LensSelect = c.lensSelect;
        host.setup.CheckCeiling = c.ceiling;
        host.setup.CheckRear = c.rear;
        host.setup.Pen_Touch_Mode = 0;
        // The sensor values a first live view leaves: the picture settings.
        host.setup.Contrast = 40;
        host.setup.Contrast2 = 60;
        host.setup.Gain = 30;
        auto engine = std::make_unique<vexamaincontrol>(EngineServices{bus, poster, center});
        engine->setParent(&host);
        engine->InitDeviceCheck();
        engine->GetMonitorInf();
        if (!poster.isOpen() || engine->cameraCount() != 1 || engine->monitorAreas().size() != 1) {
            check(false, "set-up: XTest and one camera with one screen area");
            return false;
        }
        const QRect area = engine->monitorAreas()[0].area;

        // The controller's part of the chain.
        bool saved = false, failed = false;
        QObject::connect(engine.get(), &vexamaincontrol::reSaveINI, &host, [&] { saved = true; });
        QObject::connect(engine.get(), &vexamaincontrol::workingDone, &host, [&](int) { failed = true; });
        QObject::connect(engine.get(), &vexamaincontrol::reStartAnalysis, &host, [&](int devNum) {
            // The analysis and tracking read the camera's stream at its own rate; the screens' light
            // is left out of them, as the harness no longer follows the screen.
            bus.screenContent().clear();
            camera->setPictureRate(kPictureRate);
            engine->StartAnalysis(devNum);
        });
        QObject::connect(engine.get(), &vexamaincontrol::reWritePixelThreshold, &host, [&](int devNum) {
            engine->StopDevice();
            engine->WritePixelThreshold(devNum);
        });
        QObject::connect(engine.get(), &vexamaincontrol::reStartTracking, &host, [&] { engine->StartTracking(); });

        engine->StartACalibration(0);
        QScreen* screen = QGuiApplication::primaryScreen();
        int shownMode = -1;
        const char* names[] = {"black", "pattern", "pattern", "white"};
        for (int picture = 0; picture < 70 && !failed && !saved; ++picture) {
            const CalibDlg* w = engine->calibrationWindow();
            const int mode = w != nullptr ? w->mode : -1;
            if (mode != shownMode && mode >= 0 && mode <= 3) {
                QImage shot;
                if (!grabStage(area, mode, shot)) {
                    check(false, std::string("the calibration window shows the ") + names[mode] + " screen");
                    return false;
                }
                shownMode = mode;
            }
            bus.screenContent().set(screen->grabWindow(0).toImage(), screen->geometry().topLeft());
            const std::uint64_t before = camera->bytesRead();
            const int countBefore = engine->stagePictureCount.load();
            const int stageBefore = engine->workflowStage.load();
            if (camera->step(1) != 1 ||
                !waitFor([&] { return camera->bytesRead() >= before + camsim::SimCamera::kPictureBytes + 8; })) {
                check(false, std::string(c.name) + ": the reader takes picture " + std::to_string(picture + 1));
                return false;
            }
            // Past the skipped pictures, the reader's handling of each one changes the stage's count or
            // the stage, and a change of screens it asks for is queued before the stage changes. Wait for
            // that and run the queue, so the next picture is taken of the screen the engine expects (a
            // loaded machine could otherwise take several of the old screen).
            if (picture >= AutoCalibrationRun::kSkippedPictures && !waitFor([&] {
                    return engine->stagePictureCount.load() != countBefore ||
                           engine->workflowStage.load() != stageBefore;
                })) {
                check(false, std::string(c.name) + ": the engine handles picture " + std::to_string(picture + 1));
                return false;
            }
            QCoreApplication::processEvents();
        }
        const bool tracking = waitFor([&] {
            return failed || (engine->engineMode() == vexamaincontrol::ModeTracking &&
                              engine->flushCount(0) >= CameraReader::kFlushReads);
        });
        check(tracking && !failed && saved, std::string(c.name) + ": calibrated, saved, analysed and tracking");
        if (!tracking || failed)
            return false;

        // The fitted model against the ground truth over the whole screen, as tracking uses it. One camera
        // pixel is about W / 560 screen pixels here; the bounds are the model's own error on the accuracy
        // table plus the point order's fixed moves and the circles' centroids, as in the engine's tests.
        const CalibrationWide* wide = engine->link().calibrationWide(0);
        const vexatest::ModelErrors model = wide != nullptr
                                                ? vexatest::judge(*wide, camsim::GroundTruth(config.camera.groundTruth))
                                                : vexatest::ModelErrors{};
        std::fprintf(stderr, "%s: model error over the screen mean %.2f p95 %.2f max %.2f px (%ld samples)\n", c.name,
                     model.mean, model.p95, model.max, model.samples);
        const double cameraPixel = kScreenWidth / 560.0;
        check(model.samples > 0 && model.mean < 4.0 * cameraPixel && model.p95 < 8.0 * cameraPixel &&
                  model.max < 16.0 * cameraPixel,
              std::string(c.name) + ": model error over the screen within bounds");

        // Pens held still at points of the inner screen; the pointer's rest against the pen.
        const Point2d points[] = {{400, 300}, {1500, 800}, {960, 540}, {300, 850}, {1600, 250}};
        double sum = 0, worst = 0;
        int measured = 0;
        for (const Point2d& p : points) {
            camsim::ContactScript script(camsim::ContactScript::TimeUnit::Seconds);
            script.press(0.1, 1, p).press(0.8, 1, p).release(0.8, 1);
            bus.setContacts(script);
            int x = 0, y = 0;
            unsigned mask = 0;
            if (!waitFor([&] { return pointer(&x, &y, &mask) && (mask & Button1Mask) != 0; }, 10000)) {
                check(false, std::string(c.name) + ": the pen presses the X pointer's button");
                continue;
            }
            pause(350);
            pointer(&x, &y, &mask);
            const double e = std::hypot(x - p.x, y - p.y);
            std::fprintf(stderr, "   pen at (%4.0f, %4.0f) -> pointer (%4d, %4d): %5.1f px\n", p.x, p.y, x, y, e);
            sum += e;
            worst = std::max(worst, e);
            ++measured;
            waitFor([&] { return pointer(&x, &y, &mask) && (mask & (Button1Mask | Button3Mask)) == 0; }, 10000);
        }
        engine->StopDevice();
        const double mean = measured > 0 ? sum / measured : 0;
        std::fprintf(stderr, "%s: pointer error mean %.1f max %.1f px over %d pens\n", c.name, mean, worst, measured);
        check(measured == 5 && worst <= kMaxError && mean <= kMaxMeanError,
              std::string(c.name) + ": pointer errors within bounds");
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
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
