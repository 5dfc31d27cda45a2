// The engine's tracking from the simulated camera to its pointer output: scripted contacts on the
// screen, seen through the camera's ground truth, tracked by the engine's readers with a calibration
// fitted from that ground truth, come out as system-cursor events (an event recorder) and pen
// notifications (an in-process center); the whiteboard's status switches the output's drawing mode;
// StartTracking resets what the last tracking left and the laser rules reset the right camera.
//
// Positions are checked against the script with a tolerance of a few screen pixels: the calibration
// is fitted from whole camera pixels and a spot's position is the truncated mean of its mapped pixels.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPoint>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include "camsim/contacts.h"
#include "camsim/simbus.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/link/commandframes.h"
#include "driver/engine/link/monitorlayout.h"
#include "driver/engine/vexamaincontrol.h"
#include "tests/support/enginerig.h"
#include "tests/support/groundtruthcalibration.h"

namespace {

using camsim::Point2d;
using pointer::EventType;

constexpr int kWaitMs = 30000;
constexpr double kTolerance = 5.0;  // screen pixels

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

std::string describe(const pointer::MouseEvent& e) {
    std::ostringstream out;
    out << static_cast<int>(e.type) << "@" << e.x << "," << e.y;
    return out.str();
}

// Pen messages on the engine's center, as key and the three numbers of the value.
struct PenMessage {
    std::string key;
    int code = 0;
    int x = 0;
    int y = 0;
};

class PenListener {
public:
    explicit PenListener(notify::Center& center) : m_center(center) {
        m_center.addObserver(this, &PenListener::received, u"TalvoVexaPointer", u"com.talvo.vexapointer");
    }
    ~PenListener() { m_center.removeObserver(this, u"TalvoVexaPointer"); }

    // GUI thread: the callbacks run from its event loop.
    const std::vector<PenMessage>& messages() const { return m_messages; }
    bool has(const std::string& key, int code) const {
        return std::any_of(m_messages.begin(), m_messages.end(),
                           [&](const PenMessage& m) { return m.key == key && m.code == code; });
    }

private:
    static void received(notify::Center*, void* observer, notify::StringRef, notify::StringRef,
                         const notify::UserInfo& info) {
        auto* self = static_cast<PenListener*>(observer);
        if (info.size() != 1 || info.front().first == u"Status")
            return;
        PenMessage m;
        m.key = QString::fromStdU16String(info.front().first).toStdString();
        const QStringList parts = QString::fromStdU16String(info.front().second).split('-');
        if (parts.size() == 3) {
            m.code = parts[0].toInt();
            m.x = parts[1].toInt();
            m.y = parts[2].toInt();
        }
        self->m_messages.push_back(m);
    }

    notify::Center& m_center;
    std::vector<PenMessage> m_messages;
};

class EngineTracking : public vexatest::EngineRig {
protected:
    // `cameras` simulated cameras in stepped pacing, each looking at its screen area through a
    // distortion-free lens with the given mounting (TA on the ceiling unless said), with the given hot
    // spots (none unless said) in the background; the set-up records the mounting, the engine opens the cameras and
    // each gets a sixteen-point calibration of an automatic run.
    void open(int cameras, camsim::Mounting mounting = camsim::Mounting{1, true, false},
              const std::vector<camsim::HotSpot>& hotSpots = {}) {
        const std::vector<MonitorArea> areas = computeMonitorAreas(currentScreenSizes(), cameras);
        ASSERT_EQ(static_cast<int>(areas.size()), cameras);
        host.setup.LensSelect = mounting.lensSelect;
        host.setup.CalibAction = 3;
        host.setup.CheckCeiling = mounting.ceiling;
        host.setup.CheckRear = mounting.rear;
        openEngine(cameras, true, [&](int i, camsim::BridgeConfig& config) {
            const QRect& a = areas[static_cast<std::size_t>(i)].area;
            config.camera.background.hotSpots = hotSpots;
            config.camera.groundTruth = camsim::presets::scene(a.right() - a.left(), a.bottom() - a.top(),
                                                               camsim::presets::distortionFree(), mounting);
            config.camera.groundTruth.areaLeft = a.left();
            config.camera.groundTruth.areaTop = a.top();
        });
        for (int i = 0; i < cameras; ++i) {
            const camsim::GroundTruth truth(camera(i).groundTruth());
            ASSERT_TRUE(
                vexatest::calibrateFromGroundTruth(truth, engine->cameraRecord(i), *engine->link().calibrationWide(i)))
                << "camera " << i;
        }
    }

    int cameraCount() const { return static_cast<int>(bridges.size()); }

    // Tracking runs and the readers are past their flushing reads.
    void startTracking() {
        engine->StartTracking();
        ASSERT_TRUE(readersFlushed(cameraCount(), kWaitMs));
        for (int i = 0; i < cameraCount(); ++i)
            camera(i).clearFrameLog();
    }

    // Plays `script` (in pictures) over `pictures` pictures of every camera.
    void play(const camsim::ContactScript& script, int pictures) {
        bus.setContacts(script);
        for (int i = 0; i < cameraCount(); ++i)
            ASSERT_EQ(camera(i).step(pictures), pictures);
    }

    bool waitForCursorRelease() {
        return QTest::qWaitFor(
            [&] {
                const auto events = services.poster.events();
                return std::any_of(events.begin(), events.end(),
                                   [](const pointer::MouseEvent& e) { return e.type == EventType::LeftMouseUp; });
            },
            kWaitMs);
    }

    // Until every camera's reader has read `bytes` more than `since`: the pictures were handed over.
    bool waitForBytesRead(int cam, std::uint64_t since, std::uint64_t bytes) {
        return QTest::qWaitFor([&] { return camera(cam).bytesRead() >= since + bytes; }, kWaitMs);
    }

    // A stroke that must come out as one press at its start, drags along it and one release at its end.
    void expectCursorStroke(Point2d from, Point2d to) {
        const std::vector<pointer::MouseEvent> events = services.poster.events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front().type, EventType::LeftMouseDown) << describe(events.front());
        EXPECT_LE(distance(events.front().x, events.front().y, from), kTolerance) << describe(events.front());
        EXPECT_EQ(events.back().type, EventType::LeftMouseUp) << describe(events.back());
        EXPECT_LE(distance(events.back().x, events.back().y, to), kTolerance) << describe(events.back());
        for (std::size_t k = 1; k + 1 < events.size(); ++k) {
            EXPECT_EQ(events[k].type, EventType::LeftMouseDragged) << "event " << k << ": " << describe(events[k]);
            EXPECT_LE(distanceToSegment(events[k].x, events[k].y, from, to), kTolerance)
                << "event " << k << ": " << describe(events[k]);
        }
    }
};

// A pen pressed at `from` at picture `first`, drawn to `to` within `pictures`, resting there for 10 more.
camsim::ContactScript stroke(int id, Point2d from, Point2d to, int first, int pictures) {
    camsim::ContactScript script(camsim::ContactScript::TimeUnit::Pictures);
    script.press(first, id, from);
    script.press(first + pictures, id, to);
    script.press(first + pictures + 10, id, to);
    script.release(first + pictures + 10, id);
    return script;
}

// Every mounting turns the picture its own way; the calibration and the tracking must undo it alike.
struct MountingCase {
    const char* name;
    camsim::Mounting mounting;
};

class MountedCamera : public EngineTracking, public ::testing::WithParamInterface<MountingCase> {};

TEST_P(MountedCamera, PenStrokeDrivesTheSystemCursor) {
    open(1, GetParam().mounting);
    startTracking();
    const Point2d from{200, 300}, to{560, 340};

    play(stroke(1, from, to, 2, 30), 50);

    ASSERT_TRUE(waitForCursorRelease()) << "the stroke never released the cursor";
    expectCursorStroke(from, to);
}

INSTANTIATE_TEST_SUITE_P(
    Mountings, MountedCamera,
    ::testing::Values(MountingCase{"TA_ceiling", {1, true, false}}, MountingCase{"TA_table", {1, false, false}},
                      MountingCase{"TA_ceiling_rear", {1, true, true}}, MountingCase{"TA_table_rear", {1, false, true}},
                      MountingCase{"TU_ceiling", {2, true, false}}, MountingCase{"TB_table", {0, false, false}}),
    [](const ::testing::TestParamInfo<MountingCase>& info) { return info.param.name; });

TEST_F(EngineTracking, SecondPenBecomesPen101WhileTheFirstKeepsTheCursor) {
    open(1);
    startTracking();
    const Point2d cursorFrom{100, 150}, cursorTo{700, 150};
    const Point2d penFrom{150, 450}, penTo{650, 420};
    camsim::ContactScript script(camsim::ContactScript::TimeUnit::Pictures);
    script.press(2, 1, cursorFrom).press(80, 1, cursorTo).press(85, 1, cursorTo).release(85, 1);
    script.press(20, 2, penFrom).press(45, 2, penTo).press(50, 2, penTo).release(50, 2);
    PenListener pens(services.center);

    play(script, 95);

    ASSERT_TRUE(waitForCursorRelease());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pens.has("101", 30); }, kWaitMs)) << "pen 101 was never released";
    expectCursorStroke(cursorFrom, cursorTo);

    const std::vector<PenMessage>& m = pens.messages();
    ASSERT_GE(m.size(), 3u);
    for (const PenMessage& p : m)
        EXPECT_EQ(p.key, "101") << "only pen 101 is in use";
    EXPECT_EQ(m.front().code, 10);
    EXPECT_LE(distance(m.front().x, m.front().y, penFrom), kTolerance) << m.front().x << "," << m.front().y;
    EXPECT_EQ(m.back().code, 30);
    EXPECT_LE(distance(m.back().x, m.back().y, penTo), kTolerance) << m.back().x << "," << m.back().y;
    for (std::size_t k = 1; k + 1 < m.size(); ++k) {
        EXPECT_EQ(m[k].code, 20) << "message " << k;
        EXPECT_LE(distanceToSegment(m[k].x, m[k].y, penFrom, penTo), kTolerance) << "message " << k;
    }
}

TEST_F(EngineTracking, PenSeenOnlyByCameraOneDrivesTheCursor) {
    open(2);
    const QRect right = engine->monitorAreas()[1].area;
    startTracking();
    const Point2d from{right.left() + 60.0, 200}, to{right.right() - 60.0, 420};

    play(stroke(1, from, to, 2, 30), 50);

    ASSERT_TRUE(waitForCursorRelease());
    expectCursorStroke(from, to);
}

// The whiteboard's "Daroro" reaches the engine's pointer output and positions pass unsmoothed: the
// drag after the press jumps the pen's whole step at once instead of a small part of it.
TEST_F(EngineTracking, DrawingModeFromTheLinkPassesPositionsUnsmoothed) {
    const struct {
        const char16_t* status;  // posted before the stroke; none: no post
        bool drawing;
    } cases[] = {{nullptr, false}, {u"Daroro", true}, {u"Window", false}};
    open(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status == nullptr ? "no status" : QString::fromStdU16String(c.status).toStdString());
        if (c.status != nullptr) {
            services.center.post(u"TalvoVexaPointer", u"com.talvo.vexapointer", {{u"Status", c.status}}, true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return engine->pointerOutput().drawingMode() == c.drawing; }, kWaitMs));
        }
        EXPECT_EQ(engine->pointerOutput().drawingMode(), c.drawing);
        startTracking();
        services.poster.clear();
        // 15 pixels a picture.
        play(stroke(1, {100, 300}, {700, 300}, 2, 40), 60);
        ASSERT_TRUE(waitForCursorRelease());
        engine->StopDevice();

        const std::vector<pointer::MouseEvent> events = services.poster.events();
        ASSERT_FALSE(events.empty());
        const pointer::MouseEvent press = events.front();
        ASSERT_EQ(press.type, EventType::LeftMouseDown);
        const auto moved = std::find_if(events.begin(), events.end(), [&](const pointer::MouseEvent& e) {
            return e.type == EventType::LeftMouseDragged && (e.x != press.x || e.y != press.y);
        });
        ASSERT_NE(moved, events.end());
        const double jump = std::hypot(moved->x - press.x, moved->y - press.y);
        if (c.drawing) {
            EXPECT_GT(jump, 10.0) << "drawing mode smoothed the position";
        } else {
            EXPECT_LT(jump, 5.0) << "the position was not smoothed";
        }
    }
}

TEST_F(EngineTracking, GoneEngineNoLongerObservesTheLink) {
    open(1);
    engine.reset();
    // Nothing may reach the old pointer output (the sanitizer builds catch it); a new engine on the same
    // center starts with drawing mode off and is the one the status reaches.
    services.center.post(u"TalvoVexaPointer", u"com.talvo.vexapointer", {{u"Status", u"Daroro"}}, true);
    QCoreApplication::processEvents();
    engine = std::make_unique<vexamaincontrol>(services);
    EXPECT_FALSE(engine->pointerOutput().drawingMode());
    services.center.post(u"TalvoVexaPointer", u"com.talvo.vexapointer", {{u"Status", u"Daroro"}}, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->pointerOutput().drawingMode(); }, kWaitMs));
}

// A restart of tracking begins with empty packet buffers and no-spot counters: the pictures before it
// do not count toward the laser's 300-picture reset after it.
TEST_F(EngineTracking, RestartClearsPacketBuffersAndNoSpotCounters) {
    host.setup.Pen_Touch_Mode = 1;
    open(1);
    const std::array<std::uint8_t, 6> reset{0x24, 0x14, 0x01, 0x04, 0x08, 0x26};
    auto resets = [&] {
        int n = 0;
        for (const camsim::FrameRecord& f : camera(0).frameLog())
            n += f.bytes == reset ? 1 : 0;
        return n;
    };
    startTracking();
    // 200 pictures without a spot (one end-of-picture packet each), then half a run packet.
    std::uint64_t before = camera(0).bytesRead();
    ASSERT_EQ(camera(0).step(200), 200);
    ASSERT_TRUE(waitForBytesRead(0, before, 200 * 10));
    before = camera(0).bytesRead();
    camera(0).injectBytes(QByteArray("\x24\x37\x00", 3));
    ASSERT_TRUE(waitForBytesRead(0, before, 3));
    engine->StopDevice();
    EXPECT_GE(engine->tracking().association(0).noSpotCount(), 150);
    const auto& packet = engine->tracking().parser(0).packet();
    EXPECT_TRUE(std::any_of(packet.begin(), packet.end(), [](std::uint8_t b) { return b != 0; }));

    startTracking();
    EXPECT_EQ(engine->tracking().association(0).noSpotCount(), 0);
    const auto& cleared = engine->tracking().parser(0).packet();
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](std::uint8_t b) { return b == 0; }));

    before = camera(0).bytesRead();
    ASSERT_EQ(camera(0).step(150), 150);
    ASSERT_TRUE(waitForBytesRead(0, before, 150 * 10));
    engine->StopDevice();
    EXPECT_EQ(resets(), 0) << "350 pictures without a spot, but only 150 since the restart";
    EXPECT_LT(engine->tracking().association(0).noSpotCount(), 151);
    EXPECT_GE(engine->tracking().association(0).noSpotCount(), 140);
}

// The laser's reset goes to the camera whose pictures asked for it, from that camera's reader.
TEST_F(EngineTracking, LaserResetGoesToTheCameraThatAskedForIt) {
    host.setup.Pen_Touch_Mode = 1;
    open(2);
    const std::array<std::uint8_t, 6> reset{0x24, 0x14, 0x01, 0x04, 0x08, 0x26};
    for (int asking : {1, 0}) {
        SCOPED_TRACE("camera " + std::to_string(asking));
        startTracking();
        // More than 300 pictures without a spot.
        ASSERT_EQ(camera(asking).step(305), 305);
        ASSERT_TRUE(camera(asking).waitForFrames(1, std::chrono::milliseconds(kWaitMs)));
        engine->StopDevice();
        const auto log = camera(asking).frameLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().bytes, reset);
        const auto other = camera(1 - asking).frameLog();
        EXPECT_EQ(other.size(), 1u) << "the other camera gets only StopDevice's stop command";
    }
}

// A light the camera sees before any pen or laser (a lamp, a reflection: here a hot spot that saturates
// the sensor under the analysis and the tracking settings alike) is part of the background: after the
// background analysis and its upload, tracking ignores it in either mode, and a real stroke still
// drives the cursor from its first picture.
struct StaticLightCase {
    const char* name;
    int penTouchMode;
    double peak;  // the hot spot's radiance: the pen settings need a far brighter light to saturate
};

void PrintTo(const StaticLightCase& c, std::ostream* os) {
    *os << c.name;
}

class StaticLight : public EngineTracking, public ::testing::WithParamInterface<StaticLightCase> {};

TEST_P(StaticLight, NeverBecomesAPointer) {
    host.setup.Pen_Touch_Mode = GetParam().penTouchMode;
    open(1, camsim::Mounting{1, true, false}, {{330, 250, 3, GetParam().peak}});
    engine->FirmwareVersionCheck();
    ASSERT_EQ(engine->cameraRecord(0).firmwareVersion, QStringLiteral("2.43"));
    bool uploadAsked = false;
    bool trackingAsked = false;
    QObject::connect(engine.get(), &vexamaincontrol::reWritePixelThreshold, &host, [&] { uploadAsked = true; });
    QObject::connect(engine.get(), &vexamaincontrol::reStartTracking, &host, [&] { trackingAsked = true; });

    // As after the start or a change of mode: the analysis, then the controller's upload and tracking.
    engine->workflowStage = -1;
    engine->StartAnalysis(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            camera(0).step(1);
            return trackingAsked;
        },
        kWaitMs));
    ASSERT_TRUE(uploadAsked);
    engine->StopDevice();
    engine->WritePixelThreshold(0);
    startTracking();

    const Point2d from{100, 100}, to{260, 120};
    play(stroke(1, from, to, 40, 20), 80);

    ASSERT_TRUE(waitForCursorRelease()) << "the stroke never released the cursor";
    expectCursorStroke(from, to);
}

INSTANTIATE_TEST_SUITE_P(Modes, StaticLight,
                         ::testing::Values(StaticLightCase{"pen", 0, 4000}, StaticLightCase{"laser", 1, 400}),
                         [](const ::testing::TestParamInfo<StaticLightCase>& info) { return info.param.name; });

// Tracking that stops while the cursor's button and a pen are down lets both go, however it stops:
// the system is never left with a button held (every later move would drag) nor the whiteboard with
// an open stroke.
enum class Stop { StopDevice, AnotherWorkflow, EngineGone };

void PrintTo(Stop s, std::ostream* os) {
    *os << (s == Stop::StopDevice ? "StopDevice" : s == Stop::AnotherWorkflow ? "AnotherWorkflow" : "EngineGone");
}

class StopWhilePressed : public EngineTracking, public ::testing::WithParamInterface<Stop> {};

TEST_P(StopWhilePressed, ReleasesTheButtonAndThePen) {
    open(1);
    startTracking();
    camsim::ContactScript script(camsim::ContactScript::TimeUnit::Pictures);
    script.press(2, 1, {200, 150}).press(400, 1, {200, 150});  // held far beyond the pictures played
    script.press(2, 2, {600, 450}).press(400, 2, {600, 450});
    PenListener pens(services.center);
    play(script, 12);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto events = services.poster.events();
            return pens.has("101", 10) && !events.empty() && events.front().type == EventType::LeftMouseDown;
        },
        kWaitMs))
        << "the cursor and pen 101 never went down";
    // The right click of holding still comes only after 29 pictures: the left button is what is held.
    for (const pointer::MouseEvent& e : services.poster.events())
        ASSERT_NE(e.type, EventType::LeftMouseUp) << "released before the stop";

    switch (GetParam()) {
        case Stop::StopDevice:
            engine->StopDevice();
            break;
        case Stop::AnotherWorkflow:
            engine->StartAnalysis(0);
            engine->StopDevice();
            break;
        case Stop::EngineGone:
            engine.reset();
            break;
    }
    QCoreApplication::processEvents();

    const std::vector<pointer::MouseEvent> events = services.poster.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, EventType::LeftMouseUp) << describe(events.back());
    // Where the cursor's contact was (which of the two contacts took the cursor is the association's).
    EXPECT_LE(std::hypot(events.back().x - events.front().x, events.back().y - events.front().y), kTolerance)
        << describe(events.front()) << " then " << describe(events.back());
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const pointer::MouseEvent& e) { return e.type == EventType::LeftMouseUp; }),
              1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pens.has("101", 30); }, kWaitMs)) << "pen 101 was left down";
    EXPECT_EQ(pens.messages().back().code, 30);

    if (engine) {
        // A second stop has nothing left to release.
        const std::size_t before = services.poster.events().size();
        engine->StopDevice();
        EXPECT_EQ(services.poster.events().size(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, StopWhilePressed,
                         ::testing::Values(Stop::StopDevice, Stop::AnotherWorkflow, Stop::EngineGone),
                         [](const ::testing::TestParamInfo<Stop>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

}  // namespace
