// The pens' contact machines (pointers 1 to 3) and the link to the whiteboard program, on an in-process
// notification center: the pen codes of a stroke, a long press and a double tap, the message format, and
// the status notification that switches drawing mode.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include "driver/engine/pointer/cbsplinecurve.h"
#include "driver/engine/pointer/mouseinteration.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/recordingposter.h"
#include "tests/engine/pointer/pointertesting.h"

namespace {

using Lines = std::vector<std::string>;

QRect screen() {
    QRect r;
    r.setCoords(0, 0, 1920, 1080);
    return r;
}

// Mode 2 again keeps the raw positions. The listener sits on the same center as the pointer output
// and collects what the whiteboard program would receive, while the recorder is there to show that
// pens leave the system cursor alone.
class PenMachine : public ::testing::Test {
protected:
    PenMachine() {
        mouse.SetArea(screen());
        mouse.setCurvefittingData(2, 0.8, true);
    }

    // Lets a parameterized test choose the pen by number; a number outside 1 to 3 reaches no pen
    // and returns false.
    bool on(int pen, QPoint at) {
        switch (pen) {
            case 1:
                return mouse.MouseOnEvent1(at.x(), at.y());
            case 2:
                return mouse.MouseOnEvent2(at.x(), at.y());
            case 3:
                return mouse.MouseOnEvent3(at.x(), at.y());
        }
        return false;
    }
    bool off(int pen) {
        switch (pen) {
            case 1:
                return mouse.MouseOffEvent1();
            case 2:
                return mouse.MouseOffEvent2();
            case 3:
                return mouse.MouseOffEvent3();
        }
        return false;
    }
    // Returns what has arrived since the last call. It also serves as a waiting point: on return,
    // the posts made before it have been handled.
    Lines messages() { return listener.drain(); }

    pointer::RecordingPoster poster;
    notify::LocalCenter center;
    MouseInteration mouse{poster, center};
    pointertest::Listener listener{center};
};

// Builds the listener's text for one message: the pen's id, 100 plus its number, then the code and
// the position. Pen 1 pressing at (500, 300) reads "101:10-500-300".
std::string msg(int pen, int code, int x, int y) {
    return std::to_string(100 + pen) + ":" + std::to_string(code) + "-" + std::to_string(x) + "-" + std::to_string(y);
}

class EachPen : public PenMachine, public ::testing::WithParamInterface<int> {};

// The engine delivers a contact's first picture together with its second: the first position gives the
// press and a move at once.
TEST_P(EachPen, StrokeUnsmoothedSendsDownMovesAndUp) {
    // Code 10 is the press, 20 a move and 30 the up. The up carries the last position, since
    // MouseOffEvent takes none.
    const int pen = GetParam();
    EXPECT_TRUE(on(pen, QPoint(500, 300)));
    EXPECT_EQ(messages(), (Lines{msg(pen, 10, 500, 300), msg(pen, 20, 500, 300)}));
    on(pen, QPoint(510, 302));
    on(pen, QPoint(530, 310));
    EXPECT_EQ(messages(), (Lines{msg(pen, 20, 510, 302), msg(pen, 20, 530, 310)}));
    EXPECT_TRUE(off(pen));
    EXPECT_EQ(messages(), Lines{msg(pen, 30, 530, 310)});
    EXPECT_EQ(poster.count(), 0u) << "pens never move the system cursor";
}

TEST_P(EachPen, StrokeSmoothedMovesAlongTheTrackAndEndsAtTheRawPoint) {
    const int pen = GetParam();
    mouse.setCurvefittingData(1, 0.8, true);
    CBSplineCurve oracle;
    Lines expected;
    const std::vector<QPoint> raw{QPoint(500, 300), QPoint(520, 300), QPoint(540, 310)};
    for (const QPoint& p : raw) {
        // The pen's number is also its channel in the smoother, so the oracle must use the same
        // one for its later steps to match.
        oracle.insertConnerPoint(pen, p, true);
        const QPoint s = oracle.calBSpline(pen, 0.8f);
        oracle.setLastSmoothedPoint(pen, s);
        if (expected.empty())
            expected.push_back(msg(pen, 10, s.x(), s.y()));
        expected.push_back(msg(pen, 20, s.x(), s.y()));
        on(pen, p);
    }
    off(pen);
    // The track ends at (511, 301), short of the raw point, so one more move closes the gap before
    // the up.
    expected.push_back(msg(pen, 20, 540, 310));
    expected.push_back(msg(pen, 30, 540, 310));
    EXPECT_EQ(messages(), expected);
    // Clearing the flag makes the next stroke fill the window afresh instead of being pulled
    // towards the end of this one.
    EXPECT_FALSE(mouse.curve().started(pen));
}

TEST_P(EachPen, OtherPensAndTheCursorStayIdle) {
    const int pen = GetParam();
    on(pen, QPoint(500, 300));
    for (int p = 0; p < 4; ++p) {
        // Pointer 0 is the system cursor, so the loop covers it along with the other two pens.
        EXPECT_EQ(mouse.pressed(p), p == pen) << "pointer " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Pens, EachPen, ::testing::Values(1, 2, 3));

struct LongPressCase {
    int mode;
    Lines release;
    friend void PrintTo(const LongPressCase& c, std::ostream* os) { *os << "mode " << c.mode; }
};

class LongPress : public PenMachine, public ::testing::WithParamInterface<LongPressCase> {};

// At picture 54 the stroke is closed with an up, the long press follows as code 50, and the moves
// then go on as before. Running to 120 goes past 108, twice 54, so a counter that merely started
// over would show up as a second long press.
TEST_P(LongPress, FiresAtThe54thStillPictureAndOnlyOnce) {
    const LongPressCase& c = GetParam();
    mouse.setCurvefittingData(c.mode, 0.8, true);
    const QPoint at(500, 300);  // a point the smoother returns unchanged
    Lines expected{msg(1, 10, 500, 300)};
    for (int picture = 1; picture <= 120; ++picture) {
        on(1, at);
        if (picture == 54) {
            expected.push_back(msg(1, 30, 500, 300));
            expected.push_back(msg(1, 50, 500, 300));
        }
        expected.push_back(msg(1, 20, 500, 300));
    }
    EXPECT_EQ(messages(), expected) << "mode " << c.mode;
    off(1);
    EXPECT_EQ(messages(), c.release) << "mode " << c.mode;
    // The release sends an up although one already went out with the long press.
    EXPECT_EQ(mouse.lastCode(1), 30);
}

// With smoothing on, the release sends its closing move even when the track already stands on the
// raw point.
INSTANTIATE_TEST_SUITE_P(Modes, LongPress,
                         ::testing::Values(LongPressCase{2, {msg(1, 30, 500, 300)}},
                                           LongPressCase{1, {msg(1, 20, 500, 300), msg(1, 30, 500, 300)}}));

// Unlike the cursor's right click, a pen's hold has no last picture: after a wobble it counts again.
TEST_F(PenMachine, LongPressCountsAgainAfterAWobble) {
    // The wobble at picture 10 is (3, 4) away, exactly 5 pixels. The loop ends at the first long
    // press, so this holds the picture of that one alone.
    int firedAt = 0;
    for (int picture = 1; picture <= 100 && firedAt == 0; ++picture) {
        const QPoint at = picture == 10 ? QPoint(503, 304) : QPoint(500, 300);
        on(2, at);
        for (const std::string& m : messages()) {
            if (m == msg(2, 50, at.x(), at.y()))
                firedAt = picture;
        }
    }
    // Pictures 11 to 62 are 52 still ones. Had the wobble been ignored the long press would have
    // come at 54, and had it ended the hold for good, as with the cursor, firedAt would be 0.
    EXPECT_EQ(firedAt, 62);
}

// The new contact is more than 400 pixels away, so it cannot pass for a double tap and has to open
// with code 10.
TEST_F(PenMachine, NextContactAfterALongPressIsAFreshPress) {
    for (int i = 0; i < 54; ++i)
        on(1, QPoint(500, 300));
    off(1);
    messages();
    on(1, QPoint(800, 600));
    EXPECT_EQ(messages(), (Lines{msg(1, 10, 800, 600), msg(1, 20, 800, 600)}));
}

struct DoubleTapCase {
    const char* what;
    QPoint second;
    bool drawingMode;
    int expectedCode;
    friend void PrintTo(const DoubleTapCase& c, std::ostream* os) { *os << c.what; }
};

class DoubleTap : public PenMachine, public ::testing::WithParamInterface<DoubleTapCase> {};

// Code 40 takes the place of the press code 10 and the usual move follows. The up comes in both
// cases, unlike the cursor's double click, which has sent its own up by then.
TEST_P(DoubleTap, SecondTapSends40OrAPress) {
    const DoubleTapCase& c = GetParam();
    if (c.drawingMode)
        mouse.RecvNotifiStatus("Daroro");
    on(3, QPoint(500, 300));
    off(3);
    messages();
    on(3, c.second);
    EXPECT_EQ(messages(),
              (Lines{msg(3, c.expectedCode, c.second.x(), c.second.y()), msg(3, 20, c.second.x(), c.second.y())}))
        << c.what;
    off(3);
    EXPECT_EQ(messages(), Lines{msg(3, 30, c.second.x(), c.second.y())}) << c.what << ": a pen always sends its up";
}

// The same distance limit as for the cursor: 19 pixels still pair the taps, 20 do not. In drawing
// mode two taps on one spot stay two strokes.
INSTANTIATE_TEST_SUITE_P(Taps, DoubleTap,
                         ::testing::Values(DoubleTapCase{"19 pixels apart", QPoint(519, 300), false, 40},
                                           DoubleTapCase{"20 pixels apart", QPoint(520, 300), false, 10},
                                           DoubleTapCase{"drawing mode", QPoint(500, 300), true, 10}));

// x 960 lies on the excluded left edge and 100 is well outside. Neither starts the contact, so 961
// still counts as its first picture and sends the press.
TEST_F(PenMachine, PositionsOutsideTheAreaSendNothing) {
    QRect area;
    area.setCoords(960, 0, 1920, 1080);
    mouse.SetArea(area);
    on(1, QPoint(960, 500));
    on(1, QPoint(100, 500));
    EXPECT_EQ(messages(), Lines{});
    on(1, QPoint(961, 500));
    EXPECT_EQ(messages(), (Lines{msg(1, 10, 961, 500), msg(1, 20, 961, 500)}));
}

TEST_F(PenMachine, SendPointDataPostsOneEntryKeyedByThePenId) {
    mouse.SendPointData(101, 10, 5, 7);
    mouse.SendPointData(103, 20, 1919, 1079);
    EXPECT_EQ(messages(), (Lines{"101:10-5-7", "103:20-1919-1079"}));
}

// The status notification as the whiteboard posts it, through the center to the observer.
struct StatusCase {
    const char* what;
    // Chosen opposite to what a wrongly accepted notification would set. A case that expects no
    // change could otherwise pass even if the mode had been switched.
    bool before;
    notify::UserInfo info;
    bool after;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.what; }
};

class StatusNotification : public PenMachine, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusNotification, SwitchesDrawingModeOnlyForASingleStatusEntry) {
    const StatusCase& c = GetParam();
    // Sets the starting mode by a direct call, so that only the post below goes through the
    // center.
    mouse.RecvNotifiStatus(c.before ? "Daroro" : "Window");
    ASSERT_EQ(mouse.drawingMode(), c.before);
    center.post(pointertest::kName, pointertest::kObject, c.info, true);
    messages();  // the marker arrives after the status post has been handled
    EXPECT_EQ(mouse.drawingMode(), c.after) << c.what;
}

// "Daroro" and "Start" turn drawing mode on and "Window" turns it off; "Close" leaves it as it is.
// Key and value must match in letter case, and a second entry voids the notification even when a
// valid status comes first.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusNotification,
    ::testing::Values(StatusCase{"Daroro", false, {{u"Status", u"Daroro"}}, true},
                      StatusCase{"Start", false, {{u"Status", u"Start"}}, true},
                      StatusCase{"Window", true, {{u"Status", u"Window"}}, false},
                      StatusCase{"Close changes nothing", true, {{u"Status", u"Close"}}, true},
                      StatusCase{"letter case of the value", false, {{u"Status", u"daroro"}}, false},
                      StatusCase{"letter case of Window", true, {{u"Status", u"window"}}, true},
                      StatusCase{"letter case of the key", false, {{u"status", u"Daroro"}}, false},
                      StatusCase{"another key", false, {{u"101", u"Daroro"}}, false},
                      StatusCase{"two entries", false, {{u"Status", u"Daroro"}, {u"Other", u"x"}}, false},
                      StatusCase{"two entries, Status second", true, {{u"Other", u"x"}, {u"Status", u"Window"}}, true},
                      StatusCase{"no entry", false, {}, false},
                      StatusCase{"empty value", true, {{u"Status", u""}}, true}));

// The name and the entry would switch the mode; only the object differs, so this pins that the
// observer filters by object.
TEST_F(PenMachine, StatusOfAnotherObjectIsNotObserved) {
    center.post(pointertest::kName, u"org.example.other", {{u"Status", u"Daroro"}}, true);
    messages();
    EXPECT_FALSE(mouse.drawingMode());
}

// A pen message has a single entry just like a status, but its key is "101" and not "Status", so
// the pointer output must ignore it.
TEST_F(PenMachine, OwnPenMessagesDoNotChangeDrawingMode) {
    mouse.RecvNotifiStatus("Daroro");
    mouse.SendPointData(101, 10, 5, 7);
    messages();
    EXPECT_TRUE(mouse.drawingMode());
}

// The status reaches the object of the global hook; once that object is gone, a late notification
// reaches nobody rather than freed memory.
TEST_F(PenMachine, DestroyedPointerOutputIsNeverReached) {
    {
        pointer::RecordingPoster otherPoster;
        // Held by pointer so that the test can destroy it between two posts while the center lives
        // on.
        auto other = std::make_unique<MouseInteration>(otherPoster, center);
        center.post(pointertest::kName, pointertest::kObject, {{u"Status", u"Daroro"}}, true);
        messages();
        EXPECT_TRUE(other->drawingMode());
        // Puts the mode back by hand.
        other->RecvNotifiStatus("Window");
        center.post(pointertest::kName, pointertest::kObject, {{u"Status", u"Daroro"}}, true);
        // Destroyed straight after the post, with no wait in between, so that the notification may
        // still be on its way.
        other.reset();
    }
    center.post(pointertest::kName, pointertest::kObject, {{u"Status", u"Window"}}, true);
    // The first "Daroro" was taken by the earlier messages() call, so two posts remain. Seeing
    // both shows that the center kept delivering to the other observers after the object had gone.
    EXPECT_EQ(messages(), (Lines{"Status:Daroro", "Status:Window"}));
}

}  // namespace
