// The road of a pen stroke, end to end, on a real X server with a private D-Bus session:
//
//   scripted contacts (screen pixels) -> simulated camera (its ground truth, real-time tracking stream)
//   -> the engine's reader, tracking and pointer output -> XTest on the X display and the session bus
//
// The engine runs with the real XTestPoster and DBusCenter on a simulated bus whose camera has a known
// ground truth; the camera's sixteen-point model is fitted from that ground truth as an automatic
// calibration would leave it. The harness checks, from outside the engine:
//   1. a pen stroke moves the X pointer (XQueryPointer) and a plain Xlib window of the harness receives
//      press, motion and release; the pointer comes to rest within 5 pixels of where the pen rests;
//   2. a second pen, while the first draws, reaches notify-probe --listen (a separate process) as "101"
//      notifications: code 10 where it lands, 20 along its way, 30 where it lifts;
//   3. "Status" "Daroro" posted by notify-probe --post switches the engine's pointer output to drawing
//      mode (the harness prints "drawing-mode on"), and the next stroke's positions pass unsmoothed: the
//      first motion after the press jumps the pen's whole step; "Window" switches it back.
//
//   roadharness --probe PATH-TO-notify-probe
//
// The simulated camera drops pictures that fall due while its reader is held up; a scenario that failed
// while it did is played again (at most five times), so that a loaded machine does not pass for a
// tracking fault.
//
// Run under Xvfb (1920 x 1080) in a private session bus:
//   xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- roadharness --probe ...
// Exit code 0 when every check passed, 1 when one failed, 2 when the set-up could not be made. Waits
// are conditions polled with deadlines.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "camsim/contacts.h"
#include "camsim/simbus.h"
#include "driver/engine/camerareader.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/vexamaincontrol.h"
#include "platform/notify/dbuscenter.h"
#include "platform/pointer/xtestposter.h"
#include "tests/support/groundtruthcalibration.h"
#include "tests/support/testhost.h"

// X11 last: its macros would break the headers above.
#include <X11/Xlib.h>

namespace {

using camsim::Point2d;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kWaitMs = 30000;
constexpr double kRestTolerance = 5.0;  // screen pixels
constexpr double kPictureRate = 100.0;
// The first motion after a press: a smoothed position moves a small part of the pen's step between two
// pictures (about 1 pixel of 8 at 800 pixels/s, 2 of 15 at 1500 pixels/s), an unsmoothed one the whole
// step (15 pixels at 1500 pixels/s).
constexpr double kUnsmoothedJump = 8.0;
// Where the first stroke's pen rests.
constexpr Point2d kFirstRest{1500, 800};

// A scenario that failed while the simulated camera dropped pictures is played again, at most this often.
constexpr int kAttempts = 5;

int g_failures = 0;
// While a scenario plays, its checks are kept here and only reported once it is known to count.
bool g_keeping = false;
std::vector<std::pair<bool, std::string>> g_kept;

void report(bool ok, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    if (!ok)
        ++g_failures;
}

void check(bool ok, const std::string& what) {
    if (g_keeping)
        g_kept.emplace_back(ok, what);
    else
        report(ok, what);
}

std::string at(double x, double y) {
    return "(" + std::to_string(static_cast<int>(std::lround(x))) + ", " +
           std::to_string(static_cast<int>(std::lround(y))) + ")";
}

double distance(double x, double y, Point2d p) {
    return std::hypot(x - p.x, y - p.y);
}

// Distance of (x, y) from the segment a-b.
double distanceToSegment(double x, double y, Point2d a, Point2d b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

// A plain X client: a window over the whole screen that takes the pointer's buttons and motion, and the
// pointer's position read back from the server.
class XClient {
public:
    struct Event {
        int type = 0;  // ButtonPress, ButtonRelease, MotionNotify
        int button = 0;
        int x = 0;  // root window pixels
        int y = 0;
    };

    bool open() {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr)
            return false;
        const int screen = DefaultScreen(m_display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(m_display, screen);
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
        m_window = XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0, kScreenWidth, kScreenHeight, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised(m_display, m_window);
        XFlush(m_display);
        return true;
    }
    ~XClient() {
        if (m_display != nullptr) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }

    // Takes everything the server has sent for what happened before this call.
    void sync() {
        XSync(m_display, False);
        pump();
    }

    // Takes what the server has sent so far.
    void pump() {
        while (XPending(m_display) > 0) {
            XEvent e;
            XNextEvent(m_display, &e);
            switch (e.type) {
                case MapNotify:
                    m_mapped = true;
                    break;
                case ButtonPress:
                case ButtonRelease:
                    m_events.push_back(
                        {e.type, static_cast<int>(e.xbutton.button), e.xbutton.x_root, e.xbutton.y_root});
                    break;
                case MotionNotify:
                    m_events.push_back({e.type, 0, e.xmotion.x_root, e.xmotion.y_root});
                    break;
                default:
                    break;
            }
        }
    }

    bool mapped() const { return m_mapped; }
    const std::vector<Event>& events() const { return m_events; }
    void clear() { m_events.clear(); }
    bool has(int type) const {
        return std::any_of(m_events.begin(), m_events.end(), [type](const Event& e) { return e.type == type; });
    }
    // The first event of `type` from index `from` on that `accept` takes.
    const Event* first(int type, std::size_t from = 0,
                       const std::function<bool(const Event&)>& accept = nullptr) const {
        for (std::size_t k = from; k < m_events.size(); ++k) {
            if (m_events[k].type == type && (!accept || accept(m_events[k])))
                return &m_events[k];
        }
        return nullptr;
    }

    // The pointer's position; with `buttonsUp`, true only while no button is held.
    bool pointer(int* x, int* y, bool buttonsUp = false) const {
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned int mask = 0;
        const bool ok =
            XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, x, y, &wx, &wy, &mask) == True;
        return ok && (!buttonsUp || (mask & (Button1Mask | Button3Mask)) == 0);
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    bool m_mapped = false;
    std::vector<Event> m_events;
};

// notify-probe --listen as a separate process: the lines it prints, one dictionary each.
class Listener {
public:
    explicit Listener(const QString& probe) {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines.push_back(QString::fromUtf8(m_process.readLine()).trimmed());
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_errors += QString::fromUtf8(m_process.readAllStandardError()); });
        m_process.start(probe, {QStringLiteral("--listen")});
    }
    ~Listener() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool listening() const { return m_errors.contains(QStringLiteral("notify-probe: listening")); }
    const std::vector<QString>& lines() const { return m_lines; }

private:
    QProcess m_process;
    std::vector<QString> m_lines;
    QString m_errors;
};

// A pen message "101=code-x-y".
struct PenMessage {
    QString key;
    int code = 0;
    int x = 0;
    int y = 0;
};

// The codes in order, runs of one code shortened: "10 20x45 30".
std::string codes(const std::vector<PenMessage>& messages) {
    std::string out;
    for (std::size_t k = 0; k < messages.size();) {
        std::size_t n = 1;
        while (k + n < messages.size() && messages[k + n].code == messages[k].code)
            ++n;
        out += (out.empty() ? "" : " ") + std::to_string(messages[k].code) + (n > 1 ? "x" + std::to_string(n) : "");
        k += n;
    }
    return out;
}

std::vector<PenMessage> penMessages(const std::vector<QString>& lines, std::size_t from) {
    std::vector<PenMessage> out;
    for (std::size_t k = from; k < lines.size(); ++k) {
        const QStringList entry = lines[k].split('=');
        if (entry.size() != 2 || entry[0] == QStringLiteral("Status"))
            continue;
        const QStringList value = entry[1].split('-');
        PenMessage m;
        m.key = entry[0];
        if (value.size() == 3) {
            m.code = value[0].toInt();
            m.x = value[1].toInt();
            m.y = value[2].toInt();
        }
        out.push_back(m);
    }
    return out;
}

class Road {
public:
    Road(const QString& probe) : m_probe(probe), m_listener(probe) {}

    int run() {
        if (!setUp())
            return 2;
        int x = 0, y = 0;
        m_x.pointer(&x, &y);
        check(distance(x, y, kFirstRest) > 100, "the X pointer starts away from where the pen will rest");
        play("pen stroke", [this] { penStrokeMovesThePointer(); });
        play("second pen", [this] { secondPenReachesTheWhiteboardLink(); });
        daroroSwitchesToDrawingMode();
        m_engine->StopDevice();
        std::fprintf(stderr, "%s\n", g_failures == 0 ? "road: every check passed" : "road: checks failed");
        return g_failures == 0 ? 0 : 1;
    }

    ~Road() {
        if (m_engine)
            m_engine->StopDevice();
    }

private:
    // Polls `done` (X events, Qt events, the engine's drawing-mode flag) until it holds or time is up.
    bool waitFor(const std::function<bool()>& done, int ms = kWaitMs) {
        const QDeadlineTimer deadline(ms);
        QTimer tick;
        tick.start(2);
        for (;;) {
            m_x.pump();
            watchDrawingMode();
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    // Plays one scenario. The simulated camera keeps only the last two pictures that fell due while its
    // reader was held up (a loaded machine can keep a thread off the processor for tens of
    // milliseconds), so the pen may then jump far enough to count as lifted and set down again: a run
    // that failed while pictures were dropped says nothing about the driver and is played again.
    void play(const char* name, const std::function<void()>& scenario) {
        for (int attempt = 1;; ++attempt) {
            g_keeping = true;
            g_kept.clear();
            const std::uint64_t dropped0 = m_camera->picturesDropped();
            scenario();
            const std::uint64_t dropped = m_camera->picturesDropped() - dropped0;
            g_keeping = false;
            const bool failed = std::any_of(g_kept.begin(), g_kept.end(), [](const auto& c) { return !c.first; });
            if (!failed || dropped == 0 || attempt == kAttempts) {
                if (failed && dropped != 0)
                    std::fprintf(stderr, "note: %s: the camera dropped pictures on every attempt\n", name);
                for (const auto& [ok, what] : g_kept)
                    report(ok, what);
                return;
            }
            std::fprintf(stderr, "note: %s failed while the camera dropped %llu pictures of a held-up reader; again\n",
                         name, static_cast<unsigned long long>(dropped));
            settle();
        }
    }

    // Lifts every contact and waits until the cursor's button and pen 101 are up again.
    void settle() {
        const std::size_t since = m_listener.lines().size();
        const bool penDown = m_penDown;
        start(camsim::ContactScript(camsim::ContactScript::TimeUnit::Seconds));
        waitFor(
            [&] {
                int x = 0, y = 0;
                const bool buttonUp = m_x.pointer(&x, &y, true);
                const std::vector<PenMessage> m = penMessages(m_listener.lines(), since);
                const bool penUp =
                    !penDown || std::any_of(m.begin(), m.end(), [](const PenMessage& p) { return p.code == 30; });
                return buttonUp && penUp;
            },
            5000);
        m_penDown = false;
    }

    void watchDrawingMode() {
        if (!m_engine)
            return;
        const bool now = m_engine->pointerOutput().drawingMode();
        if (now != m_drawingMode) {
            m_drawingMode = now;
            std::printf("drawing-mode %s\n", now ? "on" : "off");
            std::fflush(stdout);
        }
    }

    bool setUp() {
        if (!m_x.open()) {
            std::fputs("no X display\n", stderr);
            return false;
        }
        if (!waitFor([&] { return m_x.mapped() && m_listener.listening(); })) {
            std::fputs("the X window or notify-probe --listen did not come up\n", stderr);
            return false;
        }
        if (!m_center.isConnected() || !m_poster.isOpen()) {
            std::fputs("no session bus or no XTest display\n", stderr);
            return false;
        }

        camsim::BridgeConfig config;
        config.camera.pictureRate = kPictureRate;
        config.camera.pacing = camsim::Pacing::RealTime;
        config.camera.background.hotSpots.clear();
        config.camera.groundTruth = camsim::presets::scene(kScreenWidth, kScreenHeight, camsim::presets::barrel(),
                                                           camsim::Mounting{1, true, false});
        const int bridge = m_bus.addBridge(config);
        m_camera = m_bus.camera(bridge);

        m_host.setup.LensSelect = 1;
        m_host.setup.CalibAction = 3;
        m_host.setup.CheckCeiling = m_camera->groundTruth().mounting.ceiling;
        m_host.setup.CheckRear = m_camera->groundTruth().mounting.rear;
        m_host.setup.Pen_Touch_Mode = 0;

        m_engine = std::make_unique<vexamaincontrol>(EngineServices{m_bus, m_poster, m_center});
        m_engine->setParent(&m_host);
        m_engine->InitDeviceCheck();
        m_engine->GetMonitorInf();
        if (m_engine->cameraCount() != 1 || m_engine->monitorAreas().size() != 1) {
            std::fputs("the engine did not open the camera\n", stderr);
            return false;
        }
        const QRect area = m_engine->monitorAreas()[0].area;
        if (area.left() != 0 || area.top() != 0 || area.right() != kScreenWidth || area.bottom() != kScreenHeight) {
            std::fprintf(stderr, "unexpected screen area %d %d %d %d\n", area.left(), area.top(), area.right(),
                         area.bottom());
            return false;
        }
        const camsim::GroundTruth truth(m_camera->groundTruth());
        const bool fitted =
            vexatest::calibrateFromGroundTruth(truth, m_engine->cameraRecord(0), *m_engine->link().calibrationWide(0));
        check(fitted, "the sixteen-point model fits the ground-truth targets (RMS " +
                          std::to_string(m_engine->link().calibrationWide(0)->lastRmsError()) + " px)");
        if (!fitted)
            return false;

        m_engine->StartTracking();
        return waitFor([&] { return m_engine->flushCount(0) >= CameraReader::kFlushReads; });
    }

    // Contacts from now on; the script's times in seconds.
    void start(const camsim::ContactScript& script) {
        m_x.sync();
        m_x.clear();
        m_bus.setContacts(script);
    }

    // Press at `from`, straight to `to` at `speed` pixels/s, rest there for `rest` seconds, lift.
    static void stroke(camsim::ContactScript& s, int id, double start, Point2d from, Point2d to, double speed,
                       double rest) {
        const double moving = std::hypot(to.x - from.x, to.y - from.y) / speed;
        s.press(start, id, from).press(start + moving, id, to).press(start + moving + rest, id, to);
        s.release(start + moving + rest, id);
    }

    // The press, the first motion after it that moved, and the release of a stroke that has ended. The pen
    // moves from the moment it lands, so the first picture that sees it may see it up to one picture's
    // way along the stroke.
    void checkStroke(const std::string& name, Point2d from, Point2d to, double speed, bool unsmoothed) {
        const bool released = waitFor([&] { return m_x.has(ButtonRelease); });
        check(released, name + ": the X window received a button release");
        if (!released)
            return;
        const XClient::Event* press = m_x.first(ButtonPress);
        check(press != nullptr && press->button == 1, name + ": the X window received a left-button press");
        if (press == nullptr)
            return;
        check(distanceToSegment(press->x, press->y, from, to) <= kRestTolerance &&
                  distance(press->x, press->y, from) <= speed / kPictureRate + kRestTolerance,
              name + ": pressed at " + at(press->x, press->y) + ", the pen landed at " + at(from.x, from.y));
        const std::size_t afterPress = static_cast<std::size_t>(press - m_x.events().data()) + 1;
        const XClient::Event* motion = m_x.first(
            MotionNotify, afterPress, [press](const XClient::Event& e) { return e.x != press->x || e.y != press->y; });
        check(motion != nullptr, name + ": the X window received motion while the button was down");
        const XClient::Event* release = m_x.first(ButtonRelease, afterPress);
        check(release != nullptr && release->button == 1 && (motion == nullptr || motion < release),
              name + ": the left button was released after the motion");
        if (motion != nullptr) {
            const double jump = std::hypot(motion->x - press->x, motion->y - press->y);
            check(unsmoothed ? jump >= kUnsmoothedJump : jump < kUnsmoothedJump,
                  name + ": first motion after the press " + std::to_string(jump) + " px away (" +
                      (unsmoothed ? "unsmoothed" : "smoothed") + " positions expected)");
        }
        int x = 0, y = 0;
        const bool read = m_x.pointer(&x, &y);
        check(read && distance(x, y, to) <= kRestTolerance,
              name + ": the X pointer rests at " + at(x, y) + ", the pen rested at " + at(to.x, to.y));
        if (release != nullptr) {
            check(distance(release->x, release->y, to) <= kRestTolerance,
                  name + ": released at " + at(release->x, release->y));
        }
    }

    void penStrokeMovesThePointer() {
        const Point2d from{400, 300}, to = kFirstRest;
        camsim::ContactScript script(camsim::ContactScript::TimeUnit::Seconds);
        stroke(script, 1, 0.3, from, to, 800, 0.5);
        start(script);
        checkStroke("pen stroke", from, to, 800, false);
    }

    void secondPenReachesTheWhiteboardLink() {
        const std::size_t since = m_listener.lines().size();
        // The first pen keeps moving (so it never holds still long enough for a right click) while the
        // second one lands, draws and lifts.
        const Point2d cursorFrom{300, 200}, cursorTo{1600, 250};
        const Point2d penFrom{400, 700}, penTo{1400, 760};
        camsim::ContactScript script(camsim::ContactScript::TimeUnit::Seconds);
        stroke(script, 1, 0.3, cursorFrom, cursorTo, 400, 0.3);
        script.press(0.9, 2, penFrom).press(1.1, 2, penFrom);
        stroke(script, 2, 1.1, penFrom, penTo, 800, 0.3);
        start(script);
        m_penDown = true;

        const bool lifted = waitFor([&] {
            const std::vector<PenMessage> m = penMessages(m_listener.lines(), since);
            return std::any_of(m.begin(), m.end(), [](const PenMessage& p) { return p.code == 30; });
        });
        check(lifted, "notify-probe received pen 101's release");
        if (lifted)
            m_penDown = false;
        waitFor([&] { return m_x.has(ButtonRelease); });
        const std::vector<PenMessage> m = penMessages(m_listener.lines(), since);
        if (m.empty())
            return;
        const bool only101 = std::all_of(m.begin(), m.end(), [](const PenMessage& p) { return p.key == "101"; });
        check(only101, "every pen message has the key 101 (" + std::to_string(m.size()) + " messages)");
        check(m.front().code == 10 && distance(m.front().x, m.front().y, penFrom) <= kRestTolerance,
              "pen 101 lands with code 10 at " + at(m.front().x, m.front().y) + ", the pen landed at " +
                  at(penFrom.x, penFrom.y));
        const bool moves =
            m.size() >= 4 && std::all_of(m.begin() + 1, m.end() - 1, [](const PenMessage& p) { return p.code == 20; });
        check(moves, "pen 101 moves with code 20 between its landing and its lift: " + codes(m));
        check(m.back().code == 30 && distance(m.back().x, m.back().y, penTo) <= kRestTolerance,
              "pen 101 lifts with code 30 at " + at(m.back().x, m.back().y) + ", the pen lifted at " +
                  at(penTo.x, penTo.y));
        int x = 0, y = 0;
        m_x.pointer(&x, &y);
        check(distance(x, y, cursorTo) <= kRestTolerance, "meanwhile the first pen drove the X pointer to " + at(x, y));
    }

    bool post(const QString& key, const QString& value) {
        QProcess poster;
        poster.start(m_probe, {QStringLiteral("--post"), key, value});
        return poster.waitForFinished(kWaitMs) && poster.exitStatus() == QProcess::NormalExit && poster.exitCode() == 0;
    }

    void daroroSwitchesToDrawingMode() {
        check(!m_engine->pointerOutput().drawingMode(), "drawing mode is off before the whiteboard's status");
        check(post(QStringLiteral("Status"), QStringLiteral("Daroro")), "notify-probe --post Status Daroro");
        check(waitFor([&] { return m_drawingMode; }), "the engine's pointer output switched to drawing mode");

        play("stroke in drawing mode", [this] {
            const Point2d from{1700, 900}, to{300, 500};
            camsim::ContactScript script(camsim::ContactScript::TimeUnit::Seconds);
            stroke(script, 1, 0.3, from, to, 1500, 0.5);
            start(script);
            checkStroke("stroke in drawing mode", from, to, 1500, true);
        });

        check(post(QStringLiteral("Status"), QStringLiteral("Window")), "notify-probe --post Status Window");
        check(waitFor([&] { return !m_drawingMode; }), "the engine's pointer output left drawing mode");
    }

    const QString m_probe;
    XClient m_x;
    Listener m_listener;
    pointer::XTestPoster m_poster;
    notify::DBusCenter m_center;
    camsim::SimBus m_bus;
    camsim::SimCamera* m_camera = nullptr;
    vexatest::TestHost m_host;
    std::unique_ptr<vexamaincontrol> m_engine;
    bool m_drawingMode = false;
    bool m_penDown = false;  // pen 101 was set down and its lift not yet seen
};

}  // namespace

int main(int argc, char** argv) {
    // The screen areas come from the real screens of the X display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const qsizetype probeAt = args.indexOf(QStringLiteral("--probe"));
    if (probeAt < 0 || probeAt + 1 >= args.size()) {
        std::fputs("usage: roadharness --probe PATH-TO-notify-probe\n", stderr);
        return 2;
    }
    Road road(args[probeAt + 1]);
    return road.run();
}
