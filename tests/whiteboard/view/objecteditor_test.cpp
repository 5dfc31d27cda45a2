// Selection, erasing, moving and replay: which objects a point or an area finds, what erasing marks,
// how a selection drag and a move-all change the records, and the order the replay paints in.

#include <cmath>
#include <functional>

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include "tests/whiteboard/view/viewfixture.h"

namespace {

// Draws objects through the fixture, picks a tool in state.currentTool, plays press, move and
// release for a pointer number, then compares the records in state.pointers, the stroke samples in
// state.freePenMap and the canvas pixels with hand-worked values. Keys such as "0-1" name the
// second object of pointer 0, so the order of the draw calls in a test decides which key belongs
// to which shape. Drawing sets state.modified, so tests that check this flag clear it after their
// set-up.
class ObjectEditorTest : public ViewFixture {
protected:
    // Keys of every object whose Selected flag is set, pointer by pointer, newest first within one.
    QStringList selectedFlags() const {
        // Built from the Selected flags alone, without reading state.selectKeys, so that a test
        // can catch the two records of a selection drifting apart.
        QStringList keys;
        for (int p = 0; p < kPointerCount; ++p) {
            // The index is signed so that an empty list starts at -1 and skips the loop.
            for (qsizetype k = state.pointers[p].details.size() - 1; k >= 0; --k) {
                if (state.pointers[p].details[k].Selected)
                    keys << MakeObjectKey(p, int(k));
            }
        }
        return keys;
    }
    // Both ends of the range count. One dark pixel is enough, so a line with gaps is found as well
    // as a solid one.
    bool rowHasInk(int y, int x0, int x1) const {
        for (int x = x0; x <= x1; ++x) {
            if (isDark(x, y))
                return true;
        }
        return false;
    }
    void highlighterOn() {
        state.highlighter = true;
        setPenColor(QColor(0, 0, 0, 127));
    }
};

// A point hit yields at most the newest matching shape of a pointer, but all its strokes in reach.
// The cases sit just inside and just outside the tolerance to pin down where it ends.
TEST_F(ObjectEditorTest, PointSelectFindsTheNewestShapePerPointerAndEveryNearStroke) {
    struct Case {
        const char* name;
        std::function<void()> draw;
        QPoint click;
        QStringList expected;  // in hit order
    };
    auto fillRect = [this] { drawShape(0, ekFillRect, {100, 100}, {200, 160}); };
    auto rect = [this] { drawShape(0, ekRect, {100, 100}, {200, 160}); };
    // A stroke of one sample, so the distance from the click to the ink can be read straight off
    // the coordinates.
    auto dot = [this] { drawStroke(0, {{100, 200}}); };
    auto highlighterDot = [this] {
        highlighterOn();
        drawStroke(0, {{100, 200}});
    };
    // The click at (170, 140) lies in all three rectangles. Pointer 0 gives only its newer one,
    // 0-1, and pointer 1 adds 1-0, so 0-0 is missing from the expected keys.
    auto overlapping = [this] {
        drawShape(0, ekFillRect, {100, 100}, {200, 160});
        drawShape(0, ekFillRect, {150, 120}, {250, 200});
        drawShape(1, ekFillRect, {140, 110}, {260, 210});
    };
    // The lines run 4 pixels above, through and 4 pixels below the click at (200, 150), and each
    // has a sample at x = 200. All three are in reach and come newest first.
    auto threeStrokes = [this] {
        for (int y : {146, 150, 154})
            drawStroke(0, {{150, y}, {180, y}, {200, y}, {220, y}, {250, y}});
    };
    auto line = [this] { drawShape(0, ekLine, {100, 100}, {300, 100}); };
    auto image = [this] { insertImage({100, 100}, {40, 30}, Qt::blue); };
    // Stroke reach is measured per axis, not as a straight distance: (107, 207) is 7 away from the
    // dot on both axes, nearly 10 diagonally, and still hits, while (108, 200) is 8 away on one
    // axis and misses. For the outline rectangle, 6 pixels off the top edge hits on either side,
    // while 9 inside or 8 outside misses.
    const QVector<Case> cases = {
        {"inside a filled rectangle", fillRect, {150, 130}, {"0-0"}},
        {"far inside an outline rectangle", rect, {150, 130}, {}},
        {"inside an outline rectangle within the tolerance", rect, {150, 106}, {"0-0"}},
        {"inside an outline rectangle beyond the tolerance", rect, {150, 109}, {}},
        {"outside an outline rectangle within the tolerance", rect, {150, 94}, {"0-0"}},
        {"outside an outline rectangle beyond the tolerance", rect, {150, 92}, {}},
        {"opaque 2-pixel stroke at 7", dot, {107, 207}, {"0-0"}},
        {"opaque 2-pixel stroke at 8", dot, {108, 200}, {}},
        {"highlighter stroke at 9", highlighterDot, {109, 191}, {"0-0"}},
        {"highlighter stroke at 10", highlighterDot, {100, 210}, {}},
        {"overlap of two rectangles and a pen's", overlapping, {170, 140}, {"0-1", "1-0"}},
        {"three strokes near the click", threeStrokes, {200, 150}, {"0-2", "0-1", "0-0"}},
        {"along a line", line, {200, 106}, {"0-0"}},
        {"inside an image", image, {120, 110}, {"0-0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each has to start from an empty document for its keys to
        // begin at 0-0 again.
        resetDocument();
        c.draw();
        state.modified = false;
        // Taken after drawing, so that the difference below covers the click alone.
        const int counts = host.countTextCalls;
        state.currentTool = ekSelect;
        click(0, c.click);

        // Compares the order too, which the flag checks below leave open.
        EXPECT_EQ(state.selectKeys, c.expected);
        // Equal size together with the membership test in the loop shows that no object outside
        // the expected ones carries the flag.
        EXPECT_EQ(selectedFlags().size(), c.expected.size());
        for (const QString& key : c.expected)
            EXPECT_TRUE(selectedFlags().contains(key)) << key.toStdString();
        EXPECT_EQ(state.selectShown, !c.expected.isEmpty());
        // The release draws the page counter; a hit draws it once more with the selection box.
        EXPECT_EQ(host.countTextCalls - counts, c.expected.isEmpty() ? 1 : 2);
        EXPECT_FALSE(state.modified);
    }
}

// The press at (140, 125) lies in the black rectangle, the image and the red rectangle at once.
// For pointer 0 the image is the newest hit, so it shields the older rectangle and then stays
// itself; pointer 1 is searched on its own and loses its shape.
TEST_F(ObjectEditorTest, PointEraseMarksObjectsDeletedButNeverImages) {
    drawShape(0, ekFillRect, {100, 100}, {200, 160});  // 0-0, under the image
    insertImage({120, 110}, {40, 30}, Qt::blue);       // 0-1
    setPenColor(Qt::red);
    drawShape(1, ekFillRect, {130, 120}, {170, 150});  // 1-0
    setPenColor(Qt::black);
    drawShape(0, ekLine, {50, 250}, {350, 250});  // 0-2

    state.currentTool = ekSelEraser;
    click(0, {140, 125});
    EXPECT_FALSE(detail(0, 0).Deleted) << "an older shape under an image stays";
    EXPECT_FALSE(detail(0, 1).Deleted) << "images are never erased";
    EXPECT_TRUE(detail(1, 0).Deleted) << "each pointer's list is scanned";
    // Inside the red rectangle but right of the image, which ends at x = 159. The replay paints
    // pointer 1 over pointer 0, so black here means that the red shape is really gone.
    EXPECT_EQ(at(165, 145), QColor(Qt::black));
    EXPECT_EQ(at(140, 125), QColor(Qt::blue));

    // A drag erases what lies under the press point, not under the release point.
    press(0, {200, 250});
    move(0, {300, 50});
    release(0, {300, 50});
    EXPECT_TRUE(detail(0, 2).Deleted);
    EXPECT_TRUE(isWhite(200, 250));
    // The three are the rectangle, the image and the line, which is counted although it is marked
    // Deleted.
    ASSERT_EQ(state.pointers[0].masters.size(), 3) << "erasing keeps the records";

    // An erased object is no longer hit.
    state.currentTool = ekSelect;
    click(0, {200, 250});
    EXPECT_TRUE(state.selectKeys.isEmpty());
}

// Erasing only marks objects, so an object's key ("pointer-EventID") stays its position in its pointer's
// lists: a shape recorded after three erased ones is "2-3", and a selection reaches it by that key.
TEST_F(ObjectEditorTest, KeysStayTheObjectsPositionsAcrossErasing) {
    drawShape(2, ekFillRect, {20, 20}, {60, 60});
    drawShape(2, ekFillRect, {80, 20}, {120, 60});
    drawShape(2, ekFillRect, {140, 20}, {180, 60});
    state.currentTool = ekSelEraser;
    // The loop variable hides the fixture's pixel reader of the same name, which therefore can't
    // be called inside this loop. The three points are the centres of the three shapes.
    for (const QPoint at : {QPoint(40, 40), QPoint(100, 40), QPoint(160, 40)})
        click(2, at);
    ASSERT_TRUE(detail(2, 0).Deleted && detail(2, 1).Deleted && detail(2, 2).Deleted);

    drawShape(2, ekFillRect, {200, 150}, {260, 200});
    // Stops the test before index 3 is read from a list that is too short.
    ASSERT_EQ(state.pointers[2].masters.size(), 4);
    EXPECT_EQ(state.pointers[2].masters[3].EventID, 3);
    EXPECT_EQ(detail(2, 3).EventID, 3);
    EXPECT_TRUE(KeyInvariantHolds(2, state.pointers[2].masters, state.pointers[2].details));

    state.currentTool = ekSelect;
    click(2, {230, 175});
    EXPECT_EQ(state.selectKeys, QStringList{QStringLiteral("2-3")});
    const std::optional<ObjectKey> key = state.resolve(QStringLiteral("2-3"));
    // Has to be fatal, because the next check dereferences the optional.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(detail(key->pointer, key->position).osP, QPoint(200, 150)) << "the key names the shape drawn last";
}

TEST_F(ObjectEditorTest, AreaSelectAndEraseTakeEveryObjectTheAreaMeets) {
    drawShape(0, ekLine, {50, 50}, {350, 50});            // 0-0
    drawStroke(0, {{100, 150}, {120, 150}, {140, 155}});  // 0-1
    drawShape(0, ekRect, {300, 200}, {380, 280});         // 0-2
    insertImage({200, 120}, {40, 40}, Qt::blue);          // 0-3

    state.currentTool = ekSelect;
    drag(0, {80, 30}, {160, 170});
    EXPECT_EQ(state.selectKeys, QStringList({"0-0", "0-1"})) << "a crossing line and a stroke lying inside";
    EXPECT_TRUE(state.selectShown);
    // The line spans x 50 to 350 at y 50 and the stroke reaches down to y 155. Their union, grown
    // by 3 pixels on each side, gives (47, 47) to (353, 158).
    EXPECT_EQ(state.selectBox, QRect(QPoint(47, 47), QPoint(353, 158)));
    // x = 80 is the left edge of the dragged area, and no object lies at this point, so ink here
    // could only be left over from the band.
    EXPECT_TRUE(isWhite(80, 100)) << "the rubber band is gone";

    state.currentTool = ekAreaEraser;
    // This area crosses the line at y = 50 and covers the image, but ends short of the rectangle
    // at x = 300 and starts right of the stroke.
    drag(0, {180, 30}, {260, 180});
    EXPECT_TRUE(detail(0, 0).Deleted);
    EXPECT_FALSE(detail(0, 3).Deleted) << "images are never erased";
    EXPECT_FALSE(detail(0, 1).Deleted);
    EXPECT_FALSE(detail(0, 2).Deleted);
    // The stroke 0-1 was selected and survives the erase, yet it loses its selection as well.
    EXPECT_TRUE(state.selectKeys.isEmpty());
    EXPECT_TRUE(selectedFlags().isEmpty());
    EXPECT_TRUE(state.selectShown) << "erasing leaves the selection-shown flag";
    EXPECT_TRUE(isWhite(220, 50));
    EXPECT_EQ(at(220, 140), QColor(Qt::blue));
}

// A selection drag shifts only the box while the pointer moves; the records change at the release.
// Shapes then move through osP and oeP, strokes through their samples in freePenMap.
TEST_F(ObjectEditorTest, SelectionDragMovesSelectedShapesAndStrokeSamples) {
    drawShape(0, ekRect, {100, 100}, {160, 140});                     // 0-0
    drawStroke(1, {{200, 100}, {210, 105}, {220, 110}, {240, 120}});  // 1-0
    drawShape(2, ekFillRect, {300, 200}, {340, 240});                 // 2-0, not selected
    state.currentTool = ekSelect;
    drag(0, {90, 90}, {250, 150});
    ASSERT_EQ(state.selectKeys, QStringList({"0-0", "1-0"}));
    // Keys that name no object are skipped.
    state.selectKeys << "5-0"
                     << "1"
                     << "1-2-3"
                     << "0-9";
    const QRect box = state.selectBox;
    // A copy by value, which the later change to the map's entry leaves as it was.
    const QVector<FreePenPoints> strokeBefore = state.freePenMap.value("1-0");
    const EventDetail strokeDetail = detail(1, 0);
    state.modified = false;
    host.cursors.clear();

    // The point lies inside the selection box, so the press switches the tool from selecting to
    // moving.
    press(0, {130, 120});
    EXPECT_EQ(state.currentTool, ekMove);
    move(0, {140, 116});
    move(0, {150, 113});
    move(0, {160, 110});
    EXPECT_EQ(detail(0, 0).osP, QPoint(100, 100)) << "only the box follows during the drag";
    // The offset runs from the press point to the latest position: (160, 110) minus (130, 120) is
    // (30, -10). The positions in between leave no trace.
    EXPECT_EQ(state.selectBox, box.translated(30, -10));
    release(0, {160, 110});

    EXPECT_EQ(state.currentTool, ekSelect);
    // The list was cleared before the press, so the whole gesture makes exactly two cursor changes
    // and the three moves don't repeat the first one.
    EXPECT_EQ(host.cursors, QVector<Qt::CursorShape>({Qt::SizeAllCursor, Qt::PointingHandCursor}));
    EXPECT_EQ(detail(0, 0).osP, QPoint(130, 90));
    EXPECT_EQ(detail(0, 0).oeP, QPoint(190, 130));
    // msP and meP keep the coordinates from before the move, while osP and oeP carry the new ones.
    EXPECT_EQ(detail(0, 0).msP, QPoint(100, 100));
    EXPECT_EQ(detail(0, 0).meP, QPoint(160, 140));
    const QVector<FreePenPoints> strokeAfter = state.freePenMap.value("1-0");
    ASSERT_EQ(strokeAfter.size(), strokeBefore.size());
    for (qsizetype i = 0; i < strokeAfter.size(); ++i)
        EXPECT_EQ(strokeAfter[i].oP, strokeBefore[i].oP + QPoint(30, -10)) << "sample " << i;
    EXPECT_EQ(detail(1, 0).osP, strokeDetail.osP) << "a stroke moves its samples, not its points";
    EXPECT_EQ(detail(2, 0).osP, QPoint(300, 200));
    EXPECT_TRUE(detail(0, 0).Selected);
    EXPECT_TRUE(detail(1, 0).Selected);
    EXPECT_EQ(state.selectBox, box.translated(30, -10));
    EXPECT_TRUE(state.modified) << "moving changes the lesson";
    EXPECT_TRUE(isDark(160, 90)) << "the moved rectangle's top edge";
    // On the old top edge, but left of x = 130 where the moved rectangle begins, so only a
    // leftover of the old drawing could darken it.
    EXPECT_TRUE(isWhite(110, 100)) << "the old place is cleared";
}

TEST_F(ObjectEditorTest, SelectPressOnTheBoxEdgeStartsADragAndOnePixelOutsideARubberBand) {
    drawShape(0, ekFillRect, {100, 100}, {200, 160});
    state.currentTool = ekSelect;
    click(0, {150, 130});
    ASSERT_TRUE(state.selectShown);
    // Copied once, so that the four presses are measured against the same rectangle.
    const QRect box = state.selectBox;
    struct Case {
        QPoint press;
        ToolKind tool;
    };
    // The box runs from (97, 97) to (204, 164), and QRect::bottomRight() is the last pixel inside
    // it. The presses at (97, 97) and (204, 164) therefore start a move, and those at (96, 97) and
    // (204, 165) don't.
    const QVector<Case> cases = {{box.topLeft(), ekMove},
                                 {box.bottomRight(), ekMove},
                                 {box.topLeft() - QPoint(1, 0), ekSelect},
                                 {box.bottomRight() + QPoint(0, 1), ekSelect}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press.x() << "," << c.press.y());
        // Needed in each round, because the round before left the tool at ekNone.
        state.currentTool = ekSelect;
        press(0, c.press);
        EXPECT_EQ(state.currentTool, c.tool);
        state.currentTool = ekNone;  // let the release do nothing
        release(0, c.press);
    }
}

TEST_F(ObjectEditorTest, MoveAllMovesEveryLiveObjectOfTheNoteAtEachMove) {
    drawShape(0, ekRect, {100, 100}, {160, 140});  // 0-0
    // New records take their note name from host.create, so changing it for one call puts that
    // shape in another note.
    host.create = "other note";
    drawShape(0, ekRect, {300, 20}, {350, 60});  // 0-1, another note
    host.create = "20261219071500000";
    drawShape(0, ekRect, {20, 200}, {60, 240});  // 0-2, erased
    // Set by hand rather than with an eraser tool, so that this test doesn't depend on erasing.
    state.pointers[0].details[2].Deleted = true;
    insertImage({250, 150}, {40, 30}, Qt::blue);    // 0-3
    drawStroke(2, {{50, 50}, {70, 55}, {90, 60}});  // 2-0
    const QVector<FreePenPoints> stroke = state.freePenMap.value("2-0");
    state.modified = false;

    editor.GetCurrentObjectList();
    // 0-1 is left out for its note and 0-2 because it is erased. Within a pointer the keys run
    // oldest first, the reverse of the order in which a click lists its hits.
    EXPECT_EQ(state.currentNoteKeys, QStringList({"0-0", "0-3", "2-0"}));

    state.currentTool = ekMoveAll;
    // Pointer 3 has drawn nothing; the drag still carries the objects of pointers 0 and 2.
    press(3, {200, 200});
    move(3, {210, 205});
    EXPECT_EQ(detail(0, 0).osP, QPoint(110, 105)) << "objects follow the pointer at every move";
    move(3, {230, 195});
    release(3, {230, 195});

    // The whole offset is (230, 195) minus (200, 200), or (30, -5). If the first step of (10, 5)
    // were counted again, the corner would land at (140, 100) instead.
    EXPECT_EQ(detail(0, 0).osP, QPoint(130, 95));
    EXPECT_EQ(detail(0, 0).oeP, QPoint(190, 135));
    EXPECT_EQ(detail(0, 0).msP, QPoint(100, 100));
    EXPECT_EQ(detail(0, 3).osP, QPoint(280, 145));
    EXPECT_EQ(detail(0, 1).osP, QPoint(300, 20));
    EXPECT_EQ(detail(0, 2).osP, QPoint(20, 200));
    const QVector<FreePenPoints> moved = state.freePenMap.value("2-0");
    ASSERT_EQ(moved.size(), stroke.size());
    for (qsizetype i = 0; i < moved.size(); ++i)
        EXPECT_EQ(moved[i].oP, stroke[i].oP + QPoint(30, -5));
    EXPECT_TRUE(state.modified) << "moving changes the lesson";
    EXPECT_TRUE(isDark(160, 95));
    EXPECT_TRUE(isWhite(110, 100));
    // The image covered x 250 to 289 before the move and covers 280 to 319 after it, so x = 290 is
    // blue only at the new place.
    EXPECT_EQ(at(290, 160), QColor(Qt::blue));
    EXPECT_TRUE(isWhite(325, 20)) << "the other note's object is not drawn";
}

TEST_F(ObjectEditorTest, ReplayPaintsPointerByPointerEachOldestFirst) {
    setPenColor(Qt::red);
    drawShape(1, ekFillRect, {100, 100}, {200, 200});  // drawn first, by pen 1
    setPenColor(Qt::blue);
    drawShape(0, ekFillRect, {150, 150}, {250, 250});
    setPenColor(Qt::green);
    drawShape(0, ekFillRect, {220, 220}, {300, 280});
    setPenColor(Qt::black);
    drawShape(0, ekFillRect, {20, 20}, {60, 60});
    state.pointers[0].details[2].Deleted = true;
    host.create = "other note";
    drawShape(0, ekFillRect, {320, 20}, {380, 60});
    host.create = "20261219071500000";
    // A mark without any record behind it, which a replay can't bring back.
    state.canvas.canvas().setPixelColor(10, 290, Qt::black);

    editor.RedrawFromEventData(true);

    // Red was drawn first and blue later over this point, so red on top shows that the replay goes
    // by pointer number and not by the time of drawing.
    EXPECT_EQ(at(175, 175), QColor(Qt::red)) << "a pen's objects lie above the mouse's";
    EXPECT_EQ(at(230, 230), QColor(Qt::green)) << "newer objects lie above older ones";
    EXPECT_EQ(at(240, 160), QColor(Qt::blue));
    EXPECT_TRUE(isWhite(40, 40)) << "erased objects are not drawn";
    EXPECT_TRUE(isWhite(350, 40)) << "objects of other notes are not drawn";
    EXPECT_TRUE(isWhite(10, 290)) << "the replay starts from the background";
    EXPECT_EQ(state.canvas.savedCanvas().pixelColor(10, 290), QColor(Qt::white));
}

// A stroke far longer than the replay's own rasteriser takes (a crafted file's) goes to the painter in
// pieces, so that the memory of its outline stays bounded. It still looks like one stroke: an opaque one in
// its colour, a translucent one laid on the page once at its alpha, never darker where it crosses itself.
TEST_F(ObjectEditorTest, AVeryLongStrokeIsDrawnOnceWhereverItCrossesItself) {
    // Blue ink leaves the blue channel at 255 on a white page, so red and green tell how often a
    // pixel was inked. At alpha 127 one layer gives 128, and a second would bring it down to about
    // 64.
    const struct {
        const char* what;
        int alpha;
        int red;  // of the blue ink at that alpha over the white page: 255 - alpha
    } cases[] = {{"opaque", 255, 0}, {"translucent", 127, 128}};
    for (const auto& c : cases) {
        resetDocument();
        state.highlighter = true;
        setPenColor(QColor(0, 0, 255, c.alpha));
        // Round and round an octagon, every round over the last: 5000 points and some 300,000 pixels of line.
        QVector<QPoint> points;
        for (int i = 0; i < 5000; ++i) {
            // acos(-1) is pi, so the step is 45 degrees and eight points close a round: (320,
            // 150), (285, 235), (200, 270) and so on. 5000 points make 625 rounds on the same
            // pixels.
            const double angle = std::acos(-1.0) / 4 * (i % 8);
            points.append(
                QPoint(200 + int(std::lround(120 * std::cos(angle))), 150 + int(std::lround(120 * std::sin(angle)))));
        }
        drawStroke(0, points);
        // Replaces what the live drawing left on the canvas, so the count below judges the replay.
        editor.RedrawFromEventData(true);

        int inked = 0;
        int darker = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const QColor p = at(x, y);
                // One level of rounding is allowed either way. Pixels lighter than that, such as
                // the bare page or soft edges, count neither as darker nor as inked.
                if (p.red() < c.red - 1 || p.green() < c.red - 1 || p.blue() != 255)
                    ++darker;
                else if (p.red() <= c.red + 1)
                    ++inked;
            }
        }
        EXPECT_EQ(darker, 0) << c.what << ": pixels inked more than once";
        // Without this, a blank page would pass the check above.
        EXPECT_GT(inked, 2000) << c.what << ": the stroke is not drawn";
    }
}

// A shape whose end point lies above and left of its start is repainted over both points' pixels.
TEST_F(ObjectEditorTest, ReplayRepaintsTheRectangleSpannedByBothPoints) {
    // The record is built by hand and handed straight to the painter, so nothing is stored in
    // state.
    EventMaster m;
    m.TEventKind = ekRect;
    m.NoteName = host.create;
    EventDetail d;
    d.osP = {200, 160};
    d.oeP = {100, 100};
    d.PenColor = Qt::black;
    d.PenWidth = 2;
    // A spy records only signals sent after it was created, so it has to come before the redraw.
    QSignalSpy repaints(&state.canvas, &DrawingCanvas::repaintRequested);
    editor.RedrawToolKindObject(m, d);
    ASSERT_EQ(repaints.size(), 1);
    // The pixels from (100, 100) to (200, 160) measure 101 by 61. Three more on each side give 107
    // by 67, starting at (97, 97).
    EXPECT_EQ(repaints.last().at(0).toRect(), QRect(97, 97, 107, 67));
}

TEST_F(ObjectEditorTest, SelectClickOnEmptySpaceRemovesTheBoxOnce) {
    drawShape(0, ekFillRect, {100, 100}, {200, 160});
    state.currentTool = ekSelect;
    click(0, {150, 130});
    ASSERT_EQ(state.selectBox, QRect(QPoint(97, 97), QPoint(204, 164)));
    // The box's top edge lies 3 pixels above the shape, clear of the shape's own ink.
    EXPECT_TRUE(rowHasInk(97, 97, 204)) << "the box is drawn";

    click(0, {300, 250});
    EXPECT_TRUE(state.selectKeys.isEmpty());
    EXPECT_FALSE(detail(0, 0).Selected);
    EXPECT_FALSE(state.selectShown);
    EXPECT_FALSE(rowHasInk(97, 97, 204)) << "the box is gone";

    // Nothing to remove: no replay, so a mark made on the canvas stays.
    state.canvas.canvas().setPixelColor(10, 10, Qt::black);
    // A replay would start from the background and wipe the mark, so its survival shows that none
    // ran.
    click(0, {300, 250});
    EXPECT_EQ(at(10, 10), QColor(Qt::black));
}

TEST_F(ObjectEditorTest, EraseClearsTheSelectionButNotTheShownFlag) {
    drawShape(0, ekFillRect, {100, 100}, {200, 160});
    drawShape(0, ekLine, {50, 250}, {350, 250});
    state.currentTool = ekSelect;
    click(0, {150, 130});
    state.currentTool = ekSelEraser;
    // Hits the line and not the selected rectangle: the selection goes even though its object
    // stays.
    click(0, {200, 250});
    EXPECT_TRUE(detail(0, 1).Deleted);
    EXPECT_TRUE(state.selectKeys.isEmpty());
    EXPECT_FALSE(detail(0, 0).Selected);
    EXPECT_TRUE(state.selectShown);

    // A press inside the old box drags the empty selection, which moves nothing.
    state.currentTool = ekSelect;
    press(0, {150, 130});
    // The press goes by selectShown and the old box, not by whether any key is selected.
    EXPECT_EQ(state.currentTool, ekMove);
    move(0, {180, 140});
    release(0, {180, 140});
    EXPECT_EQ(state.currentTool, ekSelect);
    EXPECT_EQ(detail(0, 0).osP, QPoint(100, 100));
    EXPECT_TRUE(state.selectKeys.isEmpty());

    // Outside the old box, so this press doesn't start another move, and the click clears the flag
    // that the erase had left set.
    click(0, {350, 20});
    EXPECT_FALSE(state.selectShown);
}

TEST_F(ObjectEditorTest, EraseAllKeepsImagesForTheNextReplay) {
    drawStroke(0, {{20, 20}, {60, 30}});
    drawShape(1, ekFillRect, {100, 100}, {200, 160});
    insertImage({250, 150}, {40, 30}, Qt::blue);
    host.create = "other note";
    drawShape(2, ekFillRect, {300, 20}, {350, 60});
    host.create = "20261219071500000";
    state.modified = false;

    editor.NoteClear(true);
    EXPECT_TRUE(detail(0, 0).Deleted);
    EXPECT_TRUE(detail(1, 0).Deleted);
    EXPECT_FALSE(detail(0, 1).Deleted);
    EXPECT_FALSE(detail(2, 0).Deleted) << "only the current note is erased";
    // The image is missing from the canvas too, although its record isn't marked Deleted. The
    // replay below brings it back from that record.
    EXPECT_EQ(state.canvas.canvas(), host.background);
    EXPECT_TRUE(state.modified) << "erasing changes the lesson";

    editor.RedrawFromEventData(true);
    EXPECT_EQ(at(260, 160), QColor(Qt::blue));
    EXPECT_TRUE(isWhite(150, 130));
}

// Exit asks before unsaved changes are lost, so every change to the lesson counts; looking at it does not.
TEST_F(ObjectEditorTest, ChangesSetTheModifiedFlagAndSelectingDoesNot) {
    drawShape(0, ekFillRect, {100, 100}, {200, 160});
    drawStroke(1, {{20, 20}, {60, 30}});
    drawShape(0, ekLine, {50, 250}, {350, 250});
    // An entry that leaves out the last member is expected to keep the flag clear.
    struct Action {
        const char* name;
        std::function<void()> run;
        bool changes = false;
    };
    // The actions run in this order on one document and build on each other. The drag needs the
    // box from the point select, and each eraser needs its target still alive: the line for the
    // point erase, the stroke for the area erase. The rectangle is left for the move and for
    // erasing all.
    const QVector<Action> actions = {
        {"point select",
         [this] {
             state.currentTool = ekSelect;
             click(0, {150, 130});
         }},
        {"selection drag",
         [this] {
             state.currentTool = ekSelect;
             drag(0, {150, 130}, {170, 140});
         },
         true},
        {"area select",
         [this] {
             state.currentTool = ekSelect;
             drag(0, {10, 10}, {80, 40});
         }},
        {"point erase",
         [this] {
             state.currentTool = ekSelEraser;
             click(0, {200, 250});
         },
         true},
        {"area erase",
         [this] {
             state.currentTool = ekAreaEraser;
             drag(0, {10, 10}, {80, 40});
         },
         true},
        {"move all",
         [this] {
             editor.GetCurrentObjectList();
             state.currentTool = ekMoveAll;
             drag(2, {50, 50}, {70, 60});
         },
         true},
        {"erase all", [this] { editor.NoteClear(true); }, true},
        {"replay", [this] { editor.RedrawFromEventData(true); }},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        // Cleared before each action, so that a change made by an earlier one can't be credited to
        // this one.
        state.modified = false;
        action.run();
        EXPECT_EQ(state.modified, action.changes);
    }
    // The replay before this leaves the flag clear, so a set flag here comes from the drawing.
    drawShape(3, ekRect, {10, 10}, {20, 20});
    EXPECT_TRUE(state.modified);
}

}  // namespace
