// The system cursor's contact machine (pointer 0) on the event recorder: press, drag and release, the
// double click and its limits, the right click by holding still, the area test, and the events and
// diagnostic lines of each code.

#include <ostream>
#include <string>
#include <vector>

#include <QLoggingCategory>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "driver/engine/pointer/cbsplinecurve.h"
#include "driver/engine/pointer/mouseinteration.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/recordingposter.h"
#include "tests/engine/pointer/pointertesting.h"

namespace {

using Lines = std::vector<std::string>;
using pointertest::take;

// setCoords takes the right and bottom edges themselves, so right() is x2. The QRect constructor
// with a width would put the right edge at x + width - 1, and the edge cases of the area test
// would move by one pixel.
QRect coords(int x1, int y1, int x2, int y2) {
    QRect r;
    r.setCoords(x1, y1, x2, y2);
    return r;
}

// One picture is one call: MouseOnEvent while the contact is seen, MouseOffEvent while it is not.
// The recorder and the center are declared before the pointer output because members are built in
// that order and its constructor is given both; they are also destroyed after it.
class CursorMachine : public ::testing::Test {
protected:
    CursorMachine() {
        mouse.SetArea(coords(0, 0, 1920, 1080));
        // Mode 2 passes positions through unsmoothed, so the expected lines can carry the raw
        // pixels. Tests of the smoothed track switch to mode 1.
        mouse.setCurvefittingData(2, 0.8, true);
    }

    void hold(QPoint at, int pictures) {
        for (int i = 0; i < pictures; ++i)
            mouse.MouseOnEvent(at.x(), at.y());
    }
    void release(int pictures = 1) {
        for (int i = 0; i < pictures; ++i)
            mouse.MouseOffEvent();
    }
    // Empties the recorder as it reads, so a bare call drops the events so far and the next check
    // sees only what came after.
    Lines events() { return take(poster); }

    pointer::RecordingPoster poster;
    notify::LocalCenter center;
    MouseInteration mouse{poster, center};
};

// The first picture posts both the press and a drag at the same point. The release carries no
// position of its own and goes to the last one seen.
TEST_F(CursorMachine, PressDragRelease) {
    mouse.MouseOnEvent(100, 100);
    mouse.MouseOnEvent(110, 105);
    mouse.MouseOnEvent(120, 110);
    release();
    EXPECT_EQ(events(), (Lines{"down 100 100", "drag 100 100", "drag 110 105", "drag 120 110", "up 120 110"}));
    EXPECT_FALSE(mouse.pressed(0));
    EXPECT_EQ(mouse.lastCode(0), 60);
}

// The first release picture ends the press; the two after it find nothing held.
TEST_F(CursorMachine, SecondReleaseAfterAReleasePostsNothing) {
    hold(QPoint(100, 100), 2);
    release(3);
    EXPECT_EQ(events(), (Lines{"down 100 100", "drag 100 100", "drag 100 100", "up 100 100"}));
}

struct DoubleClickCase {
    const char* what;
    std::vector<QPoint> firstTap;  // one position per picture
    // Pictures without contact between the taps. They measure the pause, as no clock is involved.
    int releasedPictures;
    QPoint secondTap;
    bool drawingMode;
    bool expectDouble;
    friend void PrintTo(const DoubleClickCase& c, std::ostream* os) { *os << c.what; }
};

class DoubleClick : public CursorMachine, public ::testing::WithParamInterface<DoubleClickCase> {};

// Replays the first tap and the pause, then looks at the first picture of the second tap alone.
// That picture must already decide between a double click and a plain press.
TEST_P(DoubleClick, SecondTapIsADoubleClickOrAPress) {
    const DoubleClickCase& c = GetParam();
    if (c.drawingMode)
        mouse.RecvNotifiStatus("Daroro");
    for (const QPoint& p : c.firstTap)
        mouse.MouseOnEvent(p.x(), p.y());
    release(c.releasedPictures);
    // Does two jobs: it proves that the first tap posted something and it empties the recorder for
    // the checks below.
    ASSERT_FALSE(events().empty());
    mouse.MouseOnEvent(c.secondTap.x(), c.secondTap.y());
    const std::string at = std::to_string(c.secondTap.x()) + " " + std::to_string(c.secondTap.y());
    if (c.expectDouble) {
        // Both halves of the double click go out at once, with the finger still down, and the drag
        // follows.
        EXPECT_EQ(events(), (Lines{"double-down " + at, "double-up " + at, "drag " + at})) << c.what;
        // A drag does not replace the last code: it still reads 70 here, and 50 in the other
        // branch, though a drag was posted last.
        EXPECT_EQ(mouse.lastCode(0), 70);
    } else {
        EXPECT_EQ(events(), (Lines{"down " + at, "drag " + at})) << c.what;
        EXPECT_EQ(mouse.lastCode(0), 50);
    }
}

const QPoint kTap(100, 100);

// The cases come in pairs on either side of each limit: distance below 20 after truncation, at
// most 25 released pictures, at most 3 moved pictures in the first tap. Offset (12, 15) is
// sqrt(369) = 19.2, which truncates to 19 and counts; (12, 16) is exactly 20 and does not. Drawing
// mode turns the double click off even for a tap on the same spot.
INSTANTIATE_TEST_SUITE_P(
    Taps, DoubleClick,
    ::testing::Values(DoubleClickCase{"19 pixels apart", {kTap}, 1, QPoint(119, 100), false, true},
                      DoubleClickCase{"20 pixels apart", {kTap}, 1, QPoint(120, 100), false, false},
                      DoubleClickCase{"diagonal 19.2 truncates to 19", {kTap}, 1, QPoint(112, 115), false, true},
                      DoubleClickCase{"diagonal exactly 20", {kTap}, 1, QPoint(112, 116), false, false},
                      DoubleClickCase{"second tap after 25 released pictures", {kTap}, 25, kTap, false, true},
                      DoubleClickCase{"second tap after 26 released pictures", {kTap}, 26, kTap, false, false},
                      DoubleClickCase{"first tap moved on 3 pictures",
                                      {kTap, QPoint(101, 100), QPoint(102, 100), QPoint(103, 100)},
                                      1,
                                      kTap,
                                      false,
                                      true},
                      DoubleClickCase{"first tap moved on 4 pictures",
                                      {kTap, QPoint(101, 100), QPoint(102, 100), QPoint(103, 100), QPoint(104, 100)},
                                      1,
                                      kTap,
                                      false,
                                      false},
                      DoubleClickCase{
                          "first tap held on several pictures", {kTap, kTap, kTap, kTap, kTap}, 1, kTap, false, true},
                      DoubleClickCase{"drawing mode", {kTap}, 1, kTap, true, false}));

// The double click has already sent its own up, so a second one here would be an up without a
// down. The release still has to clear the pressed state.
TEST_F(CursorMachine, ReleaseAfterADoubleClickPostsNothing) {
    hold(kTap, 1);
    release();
    hold(kTap, 2);
    events();
    release();
    EXPECT_EQ(events(), Lines{});
    EXPECT_FALSE(mouse.pressed(0));
}

// A double click uses up both taps. If the second tap could serve again as a first one, three
// quick taps would give two double clicks.
TEST_F(CursorMachine, ThirdTapAfterADoubleClickIsAPress) {
    hold(kTap, 1);
    release();
    hold(kTap, 1);
    release();
    events();
    hold(kTap, 1);
    EXPECT_EQ(events(), (Lines{"down 100 100", "drag 100 100"}));
}

TEST_F(CursorMachine, DrawingModeFollowsTheStatusNotification) {
    mouse.RecvNotifiStatus("Daroro");
    EXPECT_TRUE(mouse.drawingMode());
    mouse.RecvNotifiStatus("Window");
    hold(kTap, 1);
    release();
    events();
    // The double click serves as the probe: it is refused in drawing mode, so seeing it shows that
    // "Window" really switched the mode back.
    hold(kTap, 1);
    EXPECT_EQ(events().front(), "double-down 100 100");
}

// Holding still: each picture of one contact at the press point (300, 300) or at an offset from it.
struct HoldCase {
    const char* what;
    QPoint offset;           // applied to every picture from the 2nd on
    // The offset (3, 4) is exactly 5 pixels long, the shortest distance that no longer counts as
    // still.
    int deviationPicture;    // 0: none; else this picture is 5 pixels off (3, 4)
    int expectRightClickAt;  // picture of the right click; 0: none within 60 pictures
    friend void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.what; }
};

class RightClick : public CursorMachine, public ::testing::WithParamInterface<HoldCase> {};

// Feeds one contact picture by picture and empties the recorder after each, so the right click is
// tied to an exact picture. The loop runs on to 60 to show that it neither comes late nor comes
// twice.
TEST_P(RightClick, FiresAtThe29thPictureOfAStillContact) {
    const HoldCase& c = GetParam();
    const QPoint press(300, 300);
    int firedAt = 0;
    for (int picture = 1; picture <= 60; ++picture) {
        QPoint at = picture == 1 ? press : press + c.offset;
        if (picture == c.deviationPicture)
            at = press + QPoint(3, 4);
        mouse.MouseOnEvent(at.x(), at.y());
        const Lines got = events();
        const std::string xy = std::to_string(at.x()) + " " + std::to_string(at.y());
        // The size test must come first: size() is unsigned, so with a single drag the index
        // size() - 2 would wrap to a huge number.
        if (got.size() > 1 && got[got.size() - 2] == "rdown " + xy) {
            EXPECT_EQ(firedAt, 0) << c.what << ": a second right click at picture " << picture;
            // The left button is let go before the right one goes down, so the two are never held
            // together.
            EXPECT_EQ(got, (Lines{"up " + xy, "rdown " + xy, "drag " + xy})) << c.what;
            firedAt = picture;
        } else if (picture == 1) {
            EXPECT_EQ(got, (Lines{"down " + xy, "drag " + xy})) << c.what;
        } else {
            EXPECT_EQ(got, Lines{"drag " + xy}) << c.what << ", picture " << picture;
        }
    }
    EXPECT_EQ(firedAt, c.expectRightClickAt) << c.what;
    release();
    // No case deviates at picture 60, so the last position is always the press point plus the
    // offset.
    const QPoint last = press + c.offset;
    const std::string xy = std::to_string(last.x()) + " " + std::to_string(last.y());
    // The release matches the button that is held: after a right click the left up has already
    // been sent, so only the right one is due.
    EXPECT_EQ(events(), Lines{(firedAt ? "rup " : "up ") + xy}) << c.what;
}

// Offset (3, 3) is 4.24 pixels and truncates to 4, still enough; (5, 0) is not. A wobble at
// picture 2 does no harm, but one at picture 3, 15 or 29 costs the contact its right click for
// good, and one at picture 30 comes after it has fired.
INSTANTIATE_TEST_SUITE_P(Holds, RightClick,
                         ::testing::Values(HoldCase{"at the press point", QPoint(0, 0), 0, 29},
                                           HoldCase{"4 pixels off (3, 3)", QPoint(3, 3), 0, 29},
                                           HoldCase{"4 pixels off (4, 0)", QPoint(4, 0), 0, 29},
                                           HoldCase{"5 pixels off from the start", QPoint(5, 0), 0, 0},
                                           HoldCase{"5 pixels off at picture 2", QPoint(0, 0), 2, 29},
                                           HoldCase{"5 pixels off at picture 3", QPoint(0, 0), 3, 0},
                                           HoldCase{"5 pixels off at picture 15", QPoint(0, 0), 15, 0},
                                           HoldCase{"5 pixels off at picture 29", QPoint(0, 0), 29, 0},
                                           HoldCase{"5 pixels off at picture 30", QPoint(0, 0), 30, 29}));

TEST_F(CursorMachine, DoubleClickHeldStillTurnsIntoARightClick) {
    hold(kTap, 1);
    release();
    // Pictures 1 to 28 of the second contact; the next one is its 29th, the same count as after a
    // plain press.
    hold(kTap, 28);
    events();
    hold(kTap, 1);
    // The left up is posted here too, although the double click has already sent one.
    EXPECT_EQ(events(), (Lines{"up 100 100", "rdown 100 100", "drag 100 100"}));
    release();
    EXPECT_EQ(events(), Lines{"rup 100 100"});
}

// The right click's state must end with its release, or the new contact would go on from it
// without a press.
TEST_F(CursorMachine, ContactAfterARightClickStartsAFreshPress) {
    hold(kTap, 29);
    release();
    events();
    hold(QPoint(500, 500), 1);
    EXPECT_EQ(events(), (Lines{"down 500 500", "drag 500 500"}));
}

// In smoothing mode 1 the drags follow the smoothed track and the release goes to the last raw position.
TEST_F(CursorMachine, SmoothedContactReleasesAtTheRawPoint) {
    mouse.setCurvefittingData(1, 0.8, true);
    const std::vector<QPoint> raw{QPoint(500, 300), QPoint(520, 300), QPoint(540, 310)};
    // A second smoother fed with the same points works out the expected track, so this test checks
    // how the machine uses the smoother and leaves the figures to the smoother's own test.
    CBSplineCurve oracle;
    Lines expected;
    for (const QPoint& p : raw) {
        oracle.InsertConnerPoint(p, true);
        const QPoint smooth = oracle.CalBSpline(0.8f);
        oracle.setLastSmoothedPoint(0, smooth);
        const std::string xy = std::to_string(smooth.x()) + " " + std::to_string(smooth.y());
        if (expected.empty())
            expected.push_back("down " + xy);
        expected.push_back("drag " + xy);
        mouse.MouseOnEvent(p.x(), p.y());
    }
    // The smoothed points are (500, 300), (502, 300) and (511, 301): the last x is 500 + 20 *
    // 0.302 + 40 * 0.134 = 511.4. Had the track caught up with the raw point, the extra drag
    // expected at release would prove nothing.
    ASSERT_NE(mouse.currentPoint(0), QPoint(540, 310)) << "the track should trail the raw position";
    release();
    // The release first drags to the raw point, so the up does not jump away from the last drag.
    expected.push_back("drag 540 310");
    expected.push_back("up 540 310");
    EXPECT_EQ(events(), expected);
    EXPECT_FALSE(mouse.curve().started(0)) << "the next contact must start a fresh window";
}

TEST_F(CursorMachine, RightReleaseUsesTheRawPointOnlyWhenSmoothing) {
    struct Case {
        int mode;
        const char* release;
    };
    // Smoothing 9 x (500, 300) and one (502, 300) stays at x 500; the raw point is 502.
    for (const Case& c : {Case{1, "rup 502 300"}, Case{2, "rup 502 300"}}) {
        pointer::RecordingPoster recorder;
        notify::LocalCenter localCenter;
        MouseInteration m(recorder, localCenter);
        m.SetArea(coords(0, 0, 1920, 1080));
        m.setCurvefittingData(c.mode, 0.8, true);
        for (int i = 0; i < 29; ++i)
            m.MouseOnEvent(500, 300);
        m.MouseOnEvent(502, 300);
        // The right button must be held at this point, since a left release would take another
        // path and post other lines.
        ASSERT_EQ(m.lastCode(0), 30) << "mode " << c.mode;
        recorder.clear();
        m.MouseOffEvent();
        EXPECT_EQ(take(recorder), Lines{c.release}) << "mode " << c.mode;
        // In mode 1 the up goes to the raw point, but the current point stays on the smoothed
        // track: the release does not write it back. Unlike the left release, no drag to the raw
        // point comes first.
        EXPECT_EQ(m.currentPoint(0), c.mode == 1 ? QPoint(500, 300) : QPoint(502, 300));
    }
}

struct AreaCase {
    QPoint at;
    bool used;
};

// A position counts when left < x <= right and top < y <= bottom. With edges 100 and 200 that is
// 101 to 200, so two areas that share an edge never both take the same pixel.
TEST_F(CursorMachine, AreaExcludesTheLeftAndTopEdgesAndIncludesTheRightAndBottom) {
    const AreaCase cases[] = {{QPoint(100, 150), false}, {QPoint(101, 150), true},  {QPoint(200, 150), true},
                              {QPoint(201, 150), false}, {QPoint(150, 100), false}, {QPoint(150, 101), true},
                              {QPoint(150, 200), true},  {QPoint(150, 201), false}};
    for (const AreaCase& c : cases) {
        // New objects for each case, so a contact left open by one position cannot turn the next
        // press into a drag.
        pointer::RecordingPoster recorder;
        notify::LocalCenter localCenter;
        MouseInteration m(recorder, localCenter);
        m.SetArea(coords(100, 100, 200, 200));
        m.setCurvefittingData(2, 0.8, true);
        m.MouseOnEvent(c.at.x(), c.at.y());
        const std::string xy = std::to_string(c.at.x()) + " " + std::to_string(c.at.y());
        if (c.used) {
            EXPECT_EQ(take(recorder), (Lines{"down " + xy, "drag " + xy}));
        } else {
            EXPECT_EQ(take(recorder), Lines{}) << xy;
            // Not counted either: the next picture inside is still the contact's first.
            m.MouseOnEvent(150, 150);
            EXPECT_EQ(take(recorder), (Lines{"down 150 150", "drag 150 150"})) << "after " << xy;
        }
    }
}

// The picture at x 1000 is dropped without ending the contact: no up is posted, and 950 goes on as
// a drag with no second press.
TEST_F(CursorMachine, ContactThatLeavesTheAreaAndComesBackContinues) {
    mouse.SetArea(coords(0, 0, 960, 1080));
    mouse.MouseOnEvent(900, 500);
    mouse.MouseOnEvent(1000, 500);
    mouse.MouseOnEvent(950, 500);
    EXPECT_EQ(events(), (Lines{"down 900 500", "drag 900 500", "drag 950 500"}));
}

// Before SetArea is called no position is accepted, so there is no press for the release to end.
// The calls still return true: the result does not tell whether anything was posted.
TEST(MouseInterationArea, NullAreaAtConstructionIgnoresEveryPosition) {
    pointer::RecordingPoster recorder;
    notify::LocalCenter localCenter;
    MouseInteration m(recorder, localCenter);
    m.setCurvefittingData(2, 0.8, true);
    EXPECT_TRUE(m.MouseOnEvent(0, 0));
    EXPECT_TRUE(m.MouseOnEvent(10, 10));
    EXPECT_TRUE(m.MouseOffEvent());
    EXPECT_EQ(take(recorder), Lines{});
}

// The events and diagnostic lines of each code, captured from the message handler.
QStringList g_debugLines;

// Qt takes a plain function pointer as its message handler, which cannot carry state, hence the
// global list. Messages of other types are dropped so that a stray warning does not upset the
// comparison.
void captureDebug(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg)
        g_debugLines.append(text);
}

struct CodeCase {
    int code;
    std::vector<pointer::MouseEvent> events;
    const char* line;  // nullptr: none
};

// The position is fixed at (12, 34), the one passed to MouseEvent below; clickState 2 marks both
// halves of a double click.
pointer::MouseEvent ev(pointer::EventType type, pointer::Button button, int clickState = 1) {
    pointer::MouseEvent e;
    e.type = type;
    e.button = button;
    e.x = 12;
    e.y = 34;
    e.clickState = clickState;
    return e;
}

// Calls MouseEvent directly, without the contact machine. Code 30 posts the right down alone, so
// the left up seen before it in the hold tests is not part of this code. Codes 40, 20 and 0 post
// nothing and write no line.
TEST(MouseInterationEvents, EachCodePostsItsEventsAndLine) {
    using pointer::Button;
    using pointer::EventType;
    const CodeCase cases[] = {
        {50, {ev(EventType::LeftMouseDown, Button::Left)}, "1-down 12 34"},
        {10, {ev(EventType::LeftMouseDragged, Button::Left)}, "drag 12 34"},
        {60, {ev(EventType::LeftMouseUp, Button::Left)}, "1-up 12 34"},
        {30, {ev(EventType::RightMouseDown, Button::Right)}, "2-down,up 12 34"},
        {90, {ev(EventType::RightMouseUp, Button::Right)}, "2-up 12 34"},
        {70, {ev(EventType::LeftMouseDown, Button::Left, 2), ev(EventType::LeftMouseUp, Button::Left, 2)}, nullptr},
        {40, {}, nullptr},
        {20, {}, nullptr},
        {0, {}, nullptr},
    };
    pointer::RecordingPoster recorder;
    notify::LocalCenter localCenter;
    MouseInteration m(recorder, localCenter);
    // The lines are written whatever logging rules the environment sets.
    QLoggingCategory* category = QLoggingCategory::defaultCategory();
    // The category is shared by the whole process, so its state is kept and put back after the
    // loop for the tests that follow.
    const bool debugWasOn = category->isDebugEnabled();
    category->setEnabled(QtDebugMsg, true);
    for (const CodeCase& c : cases) {
        g_debugLines.clear();
        // The handler is installed around this one call only, so messages from elsewhere in the
        // test keep their usual path.
        const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
        m.MouseEvent(12, 34, c.code);
        qInstallMessageHandler(previous);
        EXPECT_EQ(recorder.takeEvents(), c.events) << "code " << c.code;
        EXPECT_EQ(g_debugLines, c.line ? QStringList{QString::fromLatin1(c.line)} : QStringList{}) << "code " << c.code;
    }
    category->setEnabled(QtDebugMsg, debugWasOn);
}

// The fraction is cut off, not rounded: (12, 15) gives 19.2 and so 19, (1, 1) gives 1.41 and so 1.
// The click and hold limits depend on this. The pair (10, 10) and (7, 6) has negative differences,
// which squaring removes.
TEST(MouseInterationDistance, TruncatesTheEuclideanDistance) {
    struct Case {
        QPoint p;
        int x, y, expected;
    };
    const Case cases[] = {{QPoint(0, 0), 3, 4, 5},        {QPoint(0, 0), 12, 15, 19}, {QPoint(0, 0), 12, 16, 20},
                          {QPoint(10, 10), 7, 6, 5},      {QPoint(5, 5), 5, 5, 0},    {QPoint(0, 0), 1, 1, 1},
                          {QPoint(300, 300), 303, 304, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(MouseInteration::CalcDistance(c.p, c.x, c.y), c.expected)
            << c.p.x() << "," << c.p.y() << " to " << c.x << "," << c.y;
    }
    EXPECT_EQ(MouseInteration::Square(-7), 49);
}

}  // namespace
