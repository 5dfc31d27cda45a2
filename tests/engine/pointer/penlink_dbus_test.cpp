// The driver's side of the whiteboard link on a real session bus (a private one per test program): the
// pens' messages reach another connection, as the whiteboard program would see them, and the status the
// whiteboard posts switches drawing mode.

#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QRect>

#include <gtest/gtest.h>

#include "driver/engine/pointer/mouseinteration.h"
#include "platform/notify/dbuscenter.h"
#include "platform/pointer/recordingposter.h"
#include "tests/engine/pointer/pointertesting.h"

namespace {

using Lines = std::vector<std::string>;

TEST(PenLinkOnTheSessionBus, PenMessagesGoOutAndTheStatusComesBack) {
    notify::DBusCenter driverBus;
    ASSERT_TRUE(driverBus.isConnected()) << "no session bus";
    // A second connection to the bus behaves as the whiteboard program's process.
    notify::DBusCenter whiteboardBus(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("whiteboard")));
    ASSERT_TRUE(whiteboardBus.isConnected());

    pointer::RecordingPoster poster;
    MouseInteration mouse(poster, driverBus);
    pointertest::Listener whiteboard(whiteboardBus);
    pointertest::Listener driverSide(driverBus);
    QRect area;
    area.setCoords(0, 0, 1920, 1080);
    mouse.SetArea(area);
    mouse.setCurvefittingData(2, 0.8, true);

    mouse.MouseOnEvent1(500, 300);
    mouse.MouseOnEvent1(512, 384);
    mouse.MouseOffEvent1();
    EXPECT_EQ(whiteboard.drain(&driverBus),
              (Lines{"101:10-500-300", "101:20-500-300", "101:20-512-384", "101:30-512-384"}));

    struct Step {
        notify::UserInfo info;
        bool drawingAfter;
    };
    const Step steps[] = {
        {{{u"Status", u"Daroro"}}, true},
        {{{u"Status", u"Window"}, {u"Other", u"x"}}, true},  // two entries: ignored
        {{{u"Status", u"Close"}}, true},
        {{{u"Status", u"Window"}}, false},
    };
    for (const Step& s : steps) {
        whiteboardBus.post(pointertest::kName, pointertest::kObject, s.info, true);
        // The center keeps one sender's posts in order for each observer, but not across observers: the
        // pointer output's callback may run just after the listener's marker. A status that changes the
        // mode is waited for; a second marker round flushes what the first one may have overtaken, so a
        // status that should be ignored has had its chance to act wrongly before the check.
        const QDeadlineTimer deadline(5000);
        while (mouse.drawingMode() != s.drawingAfter && !deadline.hasExpired())
            driverSide.drain(&whiteboardBus);
        driverSide.drain(&whiteboardBus);
        driverSide.drain(&whiteboardBus);
        EXPECT_EQ(mouse.drawingMode(), s.drawingAfter)
            << QString::fromStdU16String(s.info.front().second).toStdString();
    }
}

}  // namespace
