// The whiteboard's side of the driver link, run through a real center: the session-bus center on a private
// bus (the driver on a connection of its own, as another process) and the in-process center. Pen messages
// go in from the driver's side, the window's pointer handlers are a recording sink, and a driver-side
// observer records the status posts.

#include "whiteboard/link/driverlink.h"

#include <memory>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusError>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/notify/dbuscenter.h"
#include "platform/notify/localcenter.h"
#include "tests/platform/notify/recorder.h"
#include "whiteboard/link/pointersink.h"

using notify::UserInfo;
using notifytest::kName;
using notifytest::kObject;
using notifytest::Recorder;

namespace {

constexpr int kWaitMs = 20000;

struct Call {
    enum Kind { Press, Move, Release } kind;
    int pointer;
    QPoint point;
    bool operator==(const Call&) const = default;
};

void PrintTo(const Call& c, std::ostream* os) {
    static const char* const names[] = {"press", "move", "release"};
    *os << names[c.kind] << "(" << c.pointer << ", " << c.point.x() << ", " << c.point.y() << ")";
}

class RecordingSink : public PointerSink {
public:
    void MousePressOpt(int pointer, QPoint point) override { calls.push_back({Call::Press, pointer, point}); }
    void MouseMoveOpt(int pointer, QPoint point) override { calls.push_back({Call::Move, pointer, point}); }
    void MouseReleaseOpt(int pointer, QPoint point) override { calls.push_back({Call::Release, pointer, point}); }

    // Runs the event loop until `n` calls have arrived (the time-out only turns a hang into a failure).
    bool waitFor(std::size_t n) {
        return QTest::qWaitFor([&] { return calls.size() >= n; }, kWaitMs);
    }

    // Runs the event loop until the last call is `call`.
    bool waitForCall(const Call& call) {
        return QTest::qWaitFor([&] { return !calls.empty() && calls.back() == call; }, kWaitMs);
    }

    std::vector<Call> calls;
};

enum class CenterKind { Bus, InProcess };

void PrintTo(CenterKind kind, std::ostream* os) {
    *os << (kind == CenterKind::Bus ? "bus" : "in-process");
}

// The whiteboard's center and the driver's: on the bus two connections, as two processes have; in the
// process one center, since separate in-process centers do not see each other.
class DriverLinkTest : public ::testing::TestWithParam<CenterKind> {
protected:
    void SetUp() override {
        if (GetParam() == CenterKind::Bus) {
            ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
                << "no session bus: these tests run on a private one under dbus-run-session";
            m_peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kDriverConnection);
            ASSERT_TRUE(m_peer.isConnected()) << m_peer.lastError().message().toStdString();
            m_whiteboard = std::make_unique<notify::DBusCenter>();
            m_driver = std::make_unique<notify::DBusCenter>(m_peer);
        } else {
            m_whiteboard = std::make_unique<notify::LocalCenter>();
        }
    }
    void TearDown() override {
        m_driver.reset();
        m_whiteboard.reset();
        if (GetParam() == CenterKind::Bus) {
            m_peer = QDBusConnection(QString());
            QDBusConnection::disconnectFromBus(kDriverConnection);
        }
    }

public:
    notify::Center& whiteboardCenter() { return *m_whiteboard; }
    notify::Center& driverCenter() { return m_driver ? *m_driver : *m_whiteboard; }

    void driverPosts(const UserInfo& info) { driverCenter().post(kName, kObject, info, true); }

protected:
    static inline const QString kDriverConnection = QStringLiteral("scrivan-link-test-driver");
    QDBusConnection m_peer{QString()};
    std::unique_ptr<notify::Center> m_whiteboard;
    std::unique_ptr<notify::Center> m_driver;
};

// Follows each case's posts from the same poster, which arrive in posting order: once the sink has the
// marker's release, everything posted before it has been handled.
const UserInfo kMarker = {{u"103", u"30-9999-9999"}};
const Call kMarkerCall{Call::Release, 3, QPoint(9999, 9999)};

TEST_P(DriverLinkTest, PenMessagesReachThePointerHandlersByTheirRules) {
    const struct {
        const char* what;
        std::vector<UserInfo> posts;
        std::vector<Call> calls;
    } cases[] = {
        {"pen 101 presses, moves and releases pointer 1",
         {{{u"101", u"10-300-200"}}, {{u"101", u"20-310-205"}}, {{u"101", u"30-310-205"}}},
         {{Call::Press, 1, {300, 200}}, {Call::Move, 1, {310, 205}}, {Call::Release, 1, {310, 205}}}},
        {"pens 102 and 103 are pointers 2 and 3",
         {{{u"102", u"10-1-2"}}, {{u"103", u"20-3-4"}}},
         {{Call::Press, 2, {1, 2}}, {Call::Move, 3, {3, 4}}}},
        {"keys 1, 2 and 3 are accepted as the pens",
         {{{u"1", u"10-5-6"}}, {{u"2", u"20-7-8"}}, {{u"3", u"30-9-10"}}},
         {{Call::Press, 1, {5, 6}}, {Call::Move, 2, {7, 8}}, {Call::Release, 3, {9, 10}}}},
        {"two parts or four parts are ignored", {{{u"101", u"10-300"}}, {{u"101", u"10-300-200-5"}}}, {}},
        {"a negative coordinate splits into four parts and is ignored", {{{u"101", u"10--20-200"}}}, {}},
        {"an empty part reads as 0", {{{u"101", u"10-300-"}}}, {{Call::Press, 1, {300, 0}}}},
        {"a part that is not a number reads as 0", {{{u"102", u"20-abc-7"}}}, {{Call::Move, 2, {0, 7}}}},
        {"a code that is not a number reads as 0 and is ignored", {{{u"101", u"x-300-200"}}}, {}},
        // The text carries any int; the drawing gets no more than a screen can hold.
        {"coordinates beyond any screen are bounded",
         {{{u"101", u"20-2147483647-2147483647"}}, {{u"102", u"10-40000-32767"}}, {{u"103", u"30-+32768-00012"}}},
         {{Call::Move, 1, {32767, 32767}}, {Call::Press, 2, {32767, 32767}}, {Call::Release, 3, {32767, 12}}}},
        {"a coordinate too long for an int reads as 0", {{{u"101", u"10-99999999999-5"}}}, {{Call::Press, 1, {0, 5}}}},
        {"keys other than the pens are ignored",
         {{{u"104", u"10-1-1"}}, {{u"0", u"10-1-1"}}, {{u"100", u"10-1-1"}}, {{u"pen", u"10-1-1"}}, {{u"", u"10-1-1"}}},
         {}},
        {"double tap, long press and unknown codes are ignored",
         {{{u"101", u"40-1-1"}}, {{u"101", u"50-1-1"}}, {{u"101", u"11-1-1"}}, {{u"101", u"0-1-1"}}},
         {}},
        {"a dictionary of two pen entries is ignored", {{{u"101", u"10-1-2"}, {u"102", u"10-3-4"}}}, {}},
        {"an empty dictionary is ignored", {{}}, {}},
        {"status messages change nothing, even one shaped like a pen message",
         {{{u"Status", u"Window"}}, {{u"Status", u"Daroro"}}, {{u"Status", u"10-1-2"}}},
         {}},
    };

    RecordingSink sink;
    DriverLink link(whiteboardCenter(), sink);
    link.SetNotification();
    ASSERT_TRUE(link.isRegistered());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink.calls.clear();
        for (const UserInfo& info : c.posts)
            driverPosts(info);
        driverPosts(kMarker);
        ASSERT_TRUE(sink.waitForCall(kMarkerCall)) << "the marker never reached the sink";
        std::vector<Call> expected = c.calls;
        expected.push_back(kMarkerCall);
        EXPECT_EQ(sink.calls, expected);
    }
}

TEST_P(DriverLinkTest, DriverSeesDaroroAtRegistrationTheStatusAsSentAndCloseLast) {
    Recorder driver;
    driverCenter().addObserver(&driver, Recorder::callback, kName, kObject);
    {
        RecordingSink sink;
        DriverLink link(whiteboardCenter(), sink);
        link.SetNotification();
        link.SendArdelStatus(QStringLiteral("Window"));
        link.closeNotification();
        EXPECT_FALSE(link.isRegistered());
        link.closeNotification();  // a second shut-down posts nothing more
        // The window's own posts reach its observer too, and do nothing there.
        EXPECT_TRUE(sink.calls.empty());
    }
    // Posted by the whiteboard's center after the link is gone: once the driver has it, every post the
    // link made has arrived.
    whiteboardCenter().post(kName, kObject, {{u"Status", u"marker"}}, true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto got = driver.received();
            return !got.empty() && got.back().info == UserInfo{{u"Status", u"marker"}};
        },
        kWaitMs));

    std::vector<UserInfo> got;
    for (const auto& r : driver.received()) {
        EXPECT_EQ(r.name, kName);
        EXPECT_EQ(r.object, kObject);
        got.push_back(r.info);
    }
    const std::vector<UserInfo> expected = {
        {{u"Status", u"Daroro"}}, {{u"Status", u"Window"}}, {{u"Status", u"Close"}}, {{u"Status", u"marker"}}};
    EXPECT_EQ(got, expected);
    driverCenter().removeObserver(&driver, kName);
}

// After the shut-down step no pen message reaches the window, nor after the link is gone without it. Each
// way runs in a test of its own: on the bus a post still in flight may reach an observer added later, so
// nothing of one way may be left for the other.
void expectNoPenMessageAfterRemoval(DriverLinkTest& test, bool closedFirst) {
    RecordingSink sink;
    auto link = std::make_unique<DriverLink>(test.whiteboardCenter(), sink);
    link->SetNotification();
    test.driverPosts({{u"101", u"10-1-1"}});
    ASSERT_TRUE(sink.waitFor(1));
    if (closedFirst)
        link->closeNotification();
    else
        link.reset();
    test.driverPosts({{u"101", u"20-2-2"}});

    // A witness on the whiteboard's center, added afterwards, sees the later post; a link still
    // registered would have been handed the pen messages before it.
    Recorder witness;
    test.whiteboardCenter().addObserver(&witness, Recorder::callback, kName, kObject);
    test.driverPosts({{u"101", u"30-3-3"}});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto got = witness.received();
            return !got.empty() && got.back().info == UserInfo{{u"101", u"30-3-3"}};
        },
        kWaitMs));
    EXPECT_EQ(sink.calls, (std::vector<Call>{{Call::Press, 1, {1, 1}}}));
    test.whiteboardCenter().removeObserver(&witness, kName);
}

TEST_P(DriverLinkTest, NoPenMessageIsSeenAfterCloseNotification) {
    expectNoPenMessageAfterRemoval(*this, true);
}

TEST_P(DriverLinkTest, NoPenMessageIsSeenAfterTheLinkIsGone) {
    expectNoPenMessageAfterRemoval(*this, false);
}

INSTANTIATE_TEST_SUITE_P(Centers, DriverLinkTest, ::testing::Values(CenterKind::Bus, CenterKind::InProcess),
                         [](const auto& info) { return info.param == CenterKind::Bus ? "Bus" : "InProcess"; });

// The probe is a program of its own on the bus, as the driver is.
TEST(DriverLinkProcess, PenMessageFromAnotherProcessPressesItsPointer) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "runs on a private bus under dbus-run-session";
    notify::DBusCenter center;
    RecordingSink sink;
    DriverLink link(center, sink);
    link.SetNotification();

    QProcess probe;
    probe.start(QStringLiteral(NOTIFY_PROBE),
                {QStringLiteral("--post"), QStringLiteral("102"), QStringLiteral("10-640-480")});
    ASSERT_TRUE(probe.waitForFinished(kWaitMs));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    ASSERT_TRUE(sink.waitFor(1));
    EXPECT_EQ(sink.calls, (std::vector<Call>{{Call::Press, 2, {640, 480}}}));
}

}  // namespace
