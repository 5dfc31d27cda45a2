// Pointer input and live drawing: what a press, moves and a release of each tool record and leave on
// the canvas, four pointers at once, and the window events that reach the pointer operations.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/whiteboard/view/viewfixture.h"

namespace {

class LiveDrawingTest : public ViewFixture {};

struct Probe {
    QPoint at;
    bool ink;  // dark pen colour expected; otherwise the untouched white background
};

struct ShapeCase {
    const char* name;
    ToolKind tool;
    int repaintMargin;
    QVector<Probe> probes;
};

// Press (100, 100), rubber shapes towards (150, 250) and (300, 120), last move and release at (200, 160).
const QVector<ShapeCase> kShapeCases = {
    {"line", ekLine, 3, {{{150, 130}, true}, {{125, 175}, false}, {{250, 115}, false}}},
    {"rect",
     ekRect,
     3,
     {{{150, 100}, true}, {{200, 130}, true}, {{150, 130}, false}, {{125, 250}, false}, {{300, 110}, false}}},
    {"fill rect", ekFillRect, 3, {{{150, 130}, true}, {{199, 159}, true}, {{125, 200}, false}, {{250, 110}, false}}},
    {"ellipse", ekEllipse, 3, {{{150, 100}, true}, {{150, 130}, false}, {{102, 102}, false}, {{125, 250}, false}}},
    {"fill ellipse", ekFillEllipse, 3, {{{150, 130}, true}, {{102, 102}, false}, {{250, 110}, false}}},
    {"circle", ekCircle, 3, {{{216, 100}, true}, {{100, 100}, false}}},
    {"fill circle", ekFillCircle, 3, {{{100, 100}, true}, {{180, 100}, true}}},
    // The start head of a two-headed arrow runs from its tip (100, 100) to the corner (125, 97).
    {"two-headed arrow", ekBArrow, 30, {{{150, 130}, true}, {{112, 98}, true}, {{125, 175}, false}}},
    {"arrow", ekEArrow, 30, {{{150, 130}, true}, {{112, 98}, false}, {{125, 175}, false}}},
    {"brush", ekBrush, 3, {{{150, 130}, false}, {{100, 100}, false}, {{200, 160}, false}}},
};

TEST_F(LiveDrawingTest, EachShapeToolRecordsItsObjectAndLeavesOnlyTheFinalShape) {
    for (const ShapeCase& c : kShapeCases) {
        SCOPED_TRACE(c.name);
        resetDocument();
        QSignalSpy repaints(&state.canvas, &DrawingCanvas::repaintRequested);

        state.currentTool = c.tool;
        drawing.MousePressOpt(0, {100, 100});
        drawing.MouseMoveOpt(0, {150, 250});
        drawing.MouseMoveOpt(0, {300, 120});
        drawing.MouseMoveOpt(0, {200, 160});
        const QRect lastRepaint = repaints.last().at(0).toRect();
        drawing.MouseReleaseOpt(0, {200, 160});

        EXPECT_EQ(
            lastRepaint,
            QRect(100, 100, 101, 61).adjusted(-c.repaintMargin, -c.repaintMargin, c.repaintMargin, c.repaintMargin));
        ASSERT_EQ(state.pointers[0].masters.size(), 1);
        ASSERT_EQ(state.pointers[0].details.size(), 1);
        const EventMaster& m = state.pointers[0].masters[0];
        EXPECT_EQ(m.EventID, 0);
        EXPECT_EQ(m.MediaPos, 0.0);
        EXPECT_EQ(m.TEventKind, c.tool);
        EXPECT_EQ(m.StrData, 65535);
        EXPECT_EQ(m.Scale, 1.0);
        EXPECT_EQ(m.VScroll, 0);
        EXPECT_EQ(m.HScroll, 0);
        EXPECT_EQ(m.TouchIndex, 0);
        EXPECT_EQ(m.NoteName, host.create);
        const EventDetail& d = state.pointers[0].details[0];
        EXPECT_EQ(d.EventID, 0);
        EXPECT_EQ(d.osP, QPoint(100, 100));
        EXPECT_EQ(d.oeP, QPoint(200, 160));
        EXPECT_EQ(d.msP, d.osP);
        EXPECT_EQ(d.meP, d.oeP);
        EXPECT_TRUE(d.OriginRT.isNull());
        EXPECT_TRUE(d.BoundRT.isNull());
        EXPECT_EQ(d.PenColor, QColor(0, 0, 0, 255));
        EXPECT_EQ(d.PenWidth, 2);
        EXPECT_EQ(d.Angle, 0.0f);
        EXPECT_FALSE(d.Deleted);
        EXPECT_FALSE(d.Selected);
        EXPECT_EQ(d.Transparent, 255);
        EXPECT_EQ(d.NoteWidth, kWidth);
        EXPECT_EQ(d.NoteHeight, kHeight);
        EXPECT_TRUE(state.freePenMap.isEmpty());
        EXPECT_EQ(state.pointers[0].nextEventId, 1);
        EXPECT_TRUE(state.modified);

        for (const Probe& probe : c.probes) {
            const QColor pixel = state.canvas.canvas().pixelColor(probe.at);
            if (probe.ink)
                EXPECT_LT(pixel.lightness(), 100) << "no ink at " << probe.at.x() << "," << probe.at.y();
            else
                EXPECT_EQ(pixel, QColor(Qt::white)) << "mark left at " << probe.at.x() << "," << probe.at.y();
        }
    }
}

// Dragged up and to the left, the rectangle spanned by the two points still holds both points' pixels:
// the repaint and the erased rubber area are the same as for the drag the other way.
TEST_F(LiveDrawingTest, RubberShapeDraggedUpLeftSpansBothPoints) {
    QSignalSpy repaints(&state.canvas, &DrawingCanvas::repaintRequested);
    state.currentTool = ekRect;
    press(0, {200, 160});
    move(0, {100, 100});
    EXPECT_EQ(repaints.last().at(0).toRect(), QRect(97, 97, 107, 67));
    release(0, {100, 100});

    state.currentTool = ekBArrow;
    press(0, {200, 160});
    move(0, {100, 100});
    EXPECT_EQ(repaints.last().at(0).toRect(), QRect(70, 70, 161, 121));
    release(0, {100, 100});

    state.canvas.canvas().fill(Qt::black);
    PointerTrack& mouse = state.pointers[0];
    mouse.prevStartPoint = {50, 50};
    mouse.prevCurrentPoint = {20, 20};
    drawing.DeleteMoveImage(0, 3);
    for (QPoint restored : {QPoint(17, 17), QPoint(53, 53), QPoint(17, 53), QPoint(53, 17)})
        EXPECT_TRUE(isWhite(restored.x(), restored.y())) << restored.x() << "," << restored.y();
    for (QPoint kept : {QPoint(16, 16), QPoint(54, 54)})
        EXPECT_TRUE(isDark(kept.x(), kept.y())) << kept.x() << "," << kept.y();
}

TEST_F(LiveDrawingTest, FreeHandStrokeRecordsItsSamplesUnderItsKey) {
    const QVector<QPoint> path = {{50, 50}, {60, 50}, {80, 52}, {120, 55}, {160, 60}};
    drawStroke(0, path);

    ASSERT_EQ(state.pointers[0].masters.size(), 1);
    EXPECT_EQ(master(0, 0).TEventKind, ekFree);
    EXPECT_EQ(master(0, 0).StrData, 65535);
    EXPECT_EQ(detail(0, 0).osP, QPoint(50, 50));
    EXPECT_EQ(detail(0, 0).oeP, QPoint(160, 60));
    EXPECT_TRUE(state.pointers[0].currentStroke.isEmpty());
    ASSERT_TRUE(state.freePenMap.contains("0-0"));
    const QVector<FreePenPoints> samples = state.freePenMap.value("0-0");
    const QVector<QPoint> expectedPoints = {{50, 50}, {60, 50}, {80, 52}, {120, 55}, {160, 60}, {160, 60}, {160, 60}};
    const QVector<MouseAction> expectedActions = {mobDown, mobMove, mobMove, mobMove, mobMove, mobMove, mobUp};
    ASSERT_EQ(samples.size(), expectedPoints.size());
    for (qsizetype i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].EventID, 0);
        EXPECT_EQ(samples[i].oP, expectedPoints[i]) << "sample " << i;
        EXPECT_EQ(samples[i].mP, QPoint(0, 0));
        EXPECT_EQ(samples[i].Press, 0);
        EXPECT_EQ(samples[i].MouseAction, expectedActions[i]) << "sample " << i;
    }
    // The smoothed curve starts on the press point and trails the pointer towards the last sample.
    EXPECT_TRUE(columnHasInk(52, 47, 53));
    EXPECT_TRUE(columnHasInk(90, 47, 60));
    EXPECT_TRUE(isWhite(100, 100));
    // The press kept the canvas as the note's starting picture.
    EXPECT_EQ(host.pageImage.size(), QSize(kWidth, kHeight));
    // Live, the curve stops short of the last sample; the replay ends exactly on it.
    EXPECT_FALSE(columnHasInk(158, 50, 70));
    editor.RedrawFromEventData(true);
    EXPECT_TRUE(columnHasInk(158, 56, 63));
    EXPECT_TRUE(columnHasInk(90, 47, 60));

    // A click without movement is a stroke of three samples at one point, numbered on.
    click(0, {300, 200});
    ASSERT_EQ(state.pointers[0].masters.size(), 2);
    EXPECT_EQ(master(0, 1).EventID, 1);
    const QVector<FreePenPoints> dot = state.freePenMap.value("0-1");
    ASSERT_EQ(dot.size(), 3);
    EXPECT_EQ(dot[0].MouseAction, mobDown);
    EXPECT_EQ(dot[1].MouseAction, mobMove);
    EXPECT_EQ(dot[2].MouseAction, mobUp);
    for (const FreePenPoints& s : dot) {
        EXPECT_EQ(s.oP, QPoint(300, 200));
        EXPECT_EQ(s.EventID, 1);
    }
}

TEST_F(LiveDrawingTest, HighlighterStrokeIsShownAsOnePathAfterItsRelease) {
    state.highlighter = true;
    setPenColor(QColor(0, 0, 0, 127));
    // Along a row and back over it: the live segments overlap where the stroke turns back.
    state.currentTool = ekFree;
    press(1, {100, 150});
    for (int x = 110; x <= 300; x += 10)
        move(1, {x, 150});
    for (int x = 290; x >= 200; x -= 10)
        move(1, {x, 150});
    const int overlapped = at(250, 150).red();
    release(1, {200, 150});

    // One blend of alpha 127 over white is 128; twice is darker.
    EXPECT_LT(overlapped, 110) << "live segments should overlap";
    EXPECT_NEAR(at(250, 150).red(), 128, 3);
    EXPECT_NEAR(at(150, 150).red(), 128, 3);
    ASSERT_EQ(state.pointers[1].details.size(), 1);
    EXPECT_EQ(detail(1, 0).PenWidth, 7);
    EXPECT_EQ(detail(1, 0).PenColor, QColor(0, 0, 0, 127));
    EXPECT_EQ(detail(1, 0).Transparent, 127);
    EXPECT_EQ(master(1, 0).TouchIndex, 1);
}

// Another pointer's free-hand press during a highlighter stroke must not become the picture that
// stroke's release starts again from: that picture already holds the stroke's first segments, which
// would then be drawn twice.
TEST_F(LiveDrawingTest, HighlighterReleaseStartsFromItsOwnPressPicture) {
    state.highlighter = true;
    setPenColor(QColor(0, 0, 0, 127));
    state.currentTool = ekFree;
    press(1, {100, 150});
    for (int x = 110; x <= 200; x += 10)
        move(1, {x, 150});
    press(2, {50, 250});
    move(2, {80, 250});
    for (int x = 210; x <= 300; x += 10)
        move(1, {x, 150});
    release(1, {300, 150});

    EXPECT_NEAR(at(130, 150).red(), 128, 3);
    EXPECT_NEAR(at(260, 150).red(), 128, 3);
}

TEST_F(LiveDrawingTest, FourPointersDrawAtOnceWithoutMixing) {
    state.currentTool = ekFree;
    auto band = [](int p) { return 40 + 60 * p; };
    for (int p = 0; p < 4; ++p)
        press(p, {50, band(p)});
    for (int x = 70; x <= 250; x += 20) {
        for (int p : {2, 0, 3, 1})
            move(p, {x, band(p)});
    }
    for (int p : {2, 0, 3, 1})
        release(p, {250, band(p)});

    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const PointerTrack& track = state.pointers[p];
        ASSERT_EQ(track.masters.size(), 1);
        EXPECT_EQ(track.masters[0].EventID, 0);
        EXPECT_EQ(track.masters[0].TouchIndex, p);
        EXPECT_EQ(track.details[0].osP, QPoint(50, band(p)));
        EXPECT_EQ(track.details[0].oeP, QPoint(250, band(p)));
        const QVector<FreePenPoints> samples = state.freePenMap.value(QStringLiteral("%1-0").arg(p));
        ASSERT_EQ(samples.size(), 1 + 10 + 2);
        int lastX = 0;
        for (const FreePenPoints& s : samples) {
            EXPECT_EQ(s.oP.y(), band(p));
            EXPECT_GE(s.oP.x(), lastX);
            lastX = s.oP.x();
        }
        EXPECT_TRUE(columnHasInk(150, band(p) - 4, band(p) + 4));
        EXPECT_FALSE(columnHasInk(150, band(p) + 10, band(p) + 50));
    }

    // Rubber shapes of two pointers at once, each recorded in its own lists with its own numbering.
    state.currentTool = ekRect;
    press(1, {20, 20});
    press(3, {200, 20});
    for (int i = 1; i <= 3; ++i) {
        move(1, {20 + 30 * i, 20 + 20 * i});
        move(3, {200 + 40 * i, 20 + 30 * i});
    }
    release(3, {320, 110});
    release(1, {110, 80});
    EXPECT_EQ(state.pointers[0].masters.size(), 1);
    EXPECT_EQ(state.pointers[2].masters.size(), 1);
    ASSERT_EQ(state.pointers[1].masters.size(), 2);
    ASSERT_EQ(state.pointers[3].masters.size(), 2);
    EXPECT_EQ(master(1, 1).EventID, 1);
    EXPECT_EQ(master(1, 1).TEventKind, ekRect);
    EXPECT_EQ(detail(1, 1).osP, QPoint(20, 20));
    EXPECT_EQ(detail(1, 1).oeP, QPoint(110, 80));
    EXPECT_EQ(master(3, 1).EventID, 1);
    EXPECT_EQ(detail(3, 1).osP, QPoint(200, 20));
    EXPECT_EQ(detail(3, 1).oeP, QPoint(320, 110));
}

TEST_F(LiveDrawingTest, WindowEventsReachTheMousePointer) {
    state.currentTool = ekRect;
    const QPointF from(100, 100), to(200, 150);
    // A right press does nothing, so the moves after it do nothing either.
    QMouseEvent right(QEvent::MouseButtonPress, from, from, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    drawing.mousePressEvent(&right);
    QMouseEvent moved(QEvent::MouseMove, to, to, Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    drawing.mouseMoveEvent(&moved);
    QMouseEvent rightUp(QEvent::MouseButtonRelease, to, to, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    drawing.mouseReleaseEvent(&rightUp);
    EXPECT_TRUE(state.pointers[0].masters.isEmpty());
    EXPECT_FALSE(state.pointers[0].pressed);
    EXPECT_TRUE(isWhite(150, 100));

    // A release of a pointer that is not down still draws the page counter.
    const int counts = host.countTextCalls;
    release(2, {10, 10});
    EXPECT_EQ(host.countTextCalls, counts + 1);
    EXPECT_TRUE(state.pointers[2].masters.isEmpty());

    QMouseEvent left(QEvent::MouseButtonPress, from, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    drawing.mousePressEvent(&left);
    QMouseEvent dragged(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    drawing.mouseMoveEvent(&dragged);
    QMouseEvent leftUp(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    drawing.mouseReleaseEvent(&leftUp);
    ASSERT_EQ(state.pointers[0].masters.size(), 1);
    EXPECT_EQ(detail(0, 0).oeP, QPoint(200, 150));
    EXPECT_GE(host.focusCalls, 1);

    // The paint handler shows the canvas pixel for pixel inside the exposed rectangle only.
    QImage window(kWidth, kHeight, QImage::Format_RGB32);
    window.fill(Qt::red);
    {
        QPainter painter(&window);
        drawing.paintEvent(painter, QRect(90, 90, 50, 50));
    }
    EXPECT_EQ(window.copy(90, 90, 50, 50), state.canvas.canvas().copy(90, 90, 50, 50));
    EXPECT_EQ(window.pixelColor(150, 100), QColor(Qt::red));

    // A release of the area capture tool hands the pointer's rectangle to the capture.
    state.currentTool = ekImage;
    drag(2, {300, 200}, {350, 260});
    EXPECT_EQ(host.captures, QVector<int>({2}));
    EXPECT_EQ(state.pointers[2].startPoint, QPoint(300, 200));
    EXPECT_EQ(state.pointers[2].currentPoint, QPoint(350, 260));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_TRUE(drawing.keyPressEvent(&escape));
    EXPECT_FALSE(drawing.keyPressEvent(&letter));
}

TEST_F(LiveDrawingTest, PressOutsideOpenSubButtonsClosesThemFirst) {
    struct Case {
        QPoint press;
        bool closes;
    };
    // The area's edges count as inside.
    const QVector<Case> cases = {{{150, 150}, false}, {{100, 100}, false}, {{199, 249}, false},
                                 {{99, 150}, true},   {{150, 250}, true},  {{20, 20}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press.x() << "," << c.press.y());
        host.subShown = true;
        host.subArea = QRect(QPoint(100, 100), QPoint(199, 249));
        host.clearSubButtonCalls = 0;
        QMouseEvent left(QEvent::MouseButtonPress, c.press, c.press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        drawing.mousePressEvent(&left);
        EXPECT_EQ(host.clearSubButtonCalls, c.closes ? 1 : 0);
        // The press goes on to draw either way.
        EXPECT_TRUE(state.pointers[0].pressed);
        EXPECT_EQ(state.pointers[0].startPoint, c.press);
        release(0, c.press);
    }
}

TEST_F(LiveDrawingTest, PressOfAPointerAlreadyDownJoinsBothDragsIntoOneStroke) {
    state.currentTool = ekFree;
    press(1, {50, 50});
    move(1, {80, 50});
    // The release was lost.
    press(1, {50, 120});
    move(1, {80, 120});
    release(1, {90, 120});

    ASSERT_EQ(state.pointers[1].masters.size(), 1);
    EXPECT_EQ(detail(1, 0).osP, QPoint(50, 120));
    const QVector<FreePenPoints> samples = state.freePenMap.value("1-0");
    const QVector<MouseAction> actions = {mobDown, mobMove, mobDown, mobMove, mobMove, mobUp};
    ASSERT_EQ(samples.size(), actions.size());
    for (qsizetype i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i].MouseAction, actions[i]) << "sample " << i;
    EXPECT_EQ(samples[0].oP, QPoint(50, 50));
    EXPECT_EQ(samples[2].oP, QPoint(50, 120));
}

}  // namespace
