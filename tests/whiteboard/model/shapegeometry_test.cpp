// Shape outlines: the snap, pixel-inclusive rectangles, circles, arrow heads and hit-test bands.

#include "whiteboard/model/shapegeometry.h"

#include <cmath>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <gtest/gtest.h>

namespace {

QPainterPath objectPath(ToolKind kind, QPoint p1, QPoint p2, int margin) {
    QPainterPath path;
    ShapeGeometry::GetObjectPath(kind, p1, p2, path, margin);
    return path;
}

// Pixel (x, y) is the unit square whose corner is (x, y); its centre tells whether the outline covers it.
bool coversPixel(const QPainterPath& path, int x, int y) {
    return path.contains(QPointF(x + 0.5, y + 0.5));
}

std::vector<QPointF> elements(const QPainterPath& path) {
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return out;
}

TEST(ShapeGeometry, SnapMakesNearlyLevelLinesStraight) {
    const struct {
        QPoint p1, p2, expected;
    } cases[] = {
        {{100, 100}, {300, 108}, {300, 100}},  // horizontal
        {{100, 100}, {108, 300}, {100, 300}},  // vertical
        {{100, 100}, {111, 300}, {111, 300}},  // neither
        {{100, 100}, {300, 110}, {300, 100}},  // 10 still snaps
        {{100, 100}, {300, 111}, {300, 111}}, {{100, 100}, {300, 90}, {300, 100}},
        {{100, 100}, {90, 300}, {100, 300}},  {{100, 100}, {105, 96}, {105, 100}},  // both hold: horizontal wins
        {{100, 100}, {100, 100}, {100, 100}}, {{-50, -20}, {-400, -29}, {-400, -20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1.x() << "," << c.p1.y() << " -> " << c.p2.x() << "," << c.p2.y());
        EXPECT_EQ(ShapeGeometry::SnapEnd(c.p1, c.p2), c.expected);

        // Lines are built snapped, whatever the margin.
        for (int margin : {0, 7, -7}) {
            const std::vector<QPointF> line = elements(objectPath(ekLine, c.p1, c.p2, margin));
            // Qt drops a line to the point it stands on: a click leaves a bare start point.
            ASSERT_EQ(line.size(), c.expected == c.p1 ? 1u : 2u);
            EXPECT_EQ(line.front(), QPointF(c.p1));
            EXPECT_EQ(line.back(), QPointF(c.expected));
        }
    }
}

TEST(ShapeGeometry, RectanglesCoverBothPointsPixels) {
    const struct {
        ToolKind kind;
        QPoint p1, p2;
        int margin;
        QRectF bounds;  // null: nothing added
    } cases[] = {
        {ekRect, {10, 10}, {10, 10}, 0, {10, 10, 1, 1}},
        {ekRect, {10, 10}, {10, 10}, 5, {5, 5, 11, 11}},
        {ekFillRect, {30, 40}, {10, 20}, 0, {10, 20, 21, 21}},  // points in either order
        {ekImage, {10, 20}, {30, 40}, 2, {8, 18, 25, 25}},
        {ekRect, {0, 0}, {40, 20}, -7, {7, 7, 27, 7}},  // narrowed by a hit tolerance
        {ekRect, {0, 0}, {40, 12}, -7, {}},             // narrowed to nothing
        {ekRect, {0, 0}, {4, 4}, -7, {}},
        {ekEllipse, {10, 10}, {10, 10}, 5, {5, 5, 11, 11}},
        {ekFillEllipse, {30, 40}, {10, 20}, 0, {10, 20, 21, 21}},
        {ekEllipse, {0, 0}, {4, 4}, -7, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " margin " << c.margin << " from " << c.p1.x() << ","
                                        << c.p1.y());
        const QPainterPath path = objectPath(c.kind, c.p1, c.p2, c.margin);
        if (c.bounds.isNull()) {
            EXPECT_TRUE(path.isEmpty());
            continue;
        }
        EXPECT_EQ(path.boundingRect(), c.bounds);
        const QRect pixels = c.bounds.toRect();
        const bool ellipse = c.kind == ekEllipse || c.kind == ekFillEllipse;
        // The centre pixel is inside; the pixels just outside each side are not; the rectangle's own
        // corner pixels are inside it, and outside the ellipse inscribed in it.
        const QPoint mid((pixels.left() + pixels.right()) / 2, (pixels.top() + pixels.bottom()) / 2);
        EXPECT_TRUE(coversPixel(path, mid.x(), mid.y()));
        EXPECT_FALSE(coversPixel(path, pixels.left() - 1, mid.y()));
        EXPECT_FALSE(coversPixel(path, pixels.right() + 1, mid.y()));
        EXPECT_FALSE(coversPixel(path, mid.x(), pixels.top() - 1));
        EXPECT_FALSE(coversPixel(path, mid.x(), pixels.bottom() + 1));
        if (pixels.width() > 4 && pixels.height() > 4) {
            EXPECT_EQ(coversPixel(path, pixels.left(), pixels.top()), !ellipse);
            EXPECT_EQ(coversPixel(path, pixels.right(), pixels.bottom()), !ellipse);
            EXPECT_TRUE(coversPixel(path, pixels.left(), mid.y()));
            EXPECT_TRUE(coversPixel(path, pixels.right(), mid.y()));
        }
    }

    // The function of its own adds to what the path holds already.
    QPainterPath both;
    ShapeGeometry::GetRectanglePath(both, {0, 0}, {9, 9}, 0);
    ShapeGeometry::GetEllipsePath(both, {100, 100}, {109, 109}, 0);
    EXPECT_EQ(both.boundingRect(), QRectF(0, 0, 110, 110));
}

// A small outline narrowed by the hit tolerance must not turn inside out: clicks on its body count as
// near its edge, so the "inside the narrowed outline" test must be false there.
TEST(ShapeGeometry, NarrowingNeverTurnsAShapeInsideOut) {
    for (ToolKind kind : {ekRect, ekEllipse, ekCircle}) {
        SCOPED_TRACE(kind);
        const QPainterPath inner = objectPath(kind, {100, 100}, {104, 103}, -7);
        EXPECT_FALSE(inner.contains(QPointF(102, 101)));
        EXPECT_FALSE(inner.contains(QPointF(95, 95)));
    }
}

TEST(ShapeGeometry, CircleIsCentredOnTheStartThroughTheEnd) {
    const struct {
        ToolKind kind;
        QPoint centre, through;
        int margin;
        double radius;  // 0: nothing added
    } cases[] = {
        {ekCircle, {50, 50}, {53, 54}, 0, 5},
        {ekCircle, {50, 50}, {53, 54}, 3, 8},
        {ekFillCircle, {50, 50}, {47, 46}, 3, 8},
        {ekCircle, {0, 0}, {1, 1}, 0, 1.4142135623730951},
        {ekCircle, {-20, 10}, {-20, 10}, 4, 4},
        {ekCircle, {50, 50}, {53, 54}, -5, 0},
        {ekCircle, {50, 50}, {53, 54}, -9, 0},
        {ekCircle, {0, 0}, {46340, 46341}, 0, std::sqrt(4294883881.0)},  // squares beyond 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " margin " << c.margin);
        const QPainterPath path = objectPath(c.kind, c.centre, c.through, c.margin);
        if (c.radius == 0) {
            EXPECT_TRUE(path.isEmpty());
            continue;
        }
        const QRectF b = path.boundingRect();
        EXPECT_NEAR(b.center().x(), c.centre.x(), 1e-9);
        EXPECT_NEAR(b.center().y(), c.centre.y(), 1e-9);
        EXPECT_NEAR(b.width(), 2 * c.radius, 1e-2);
        EXPECT_NEAR(b.height(), 2 * c.radius, 1e-2);
        EXPECT_TRUE(path.contains(QPointF(c.centre.x() + c.radius * 0.999, c.centre.y())));
        EXPECT_FALSE(path.contains(QPointF(c.centre.x() + c.radius * 0.72, c.centre.y() + c.radius * 0.72)));
    }
}

TEST(ShapeGeometry, KindsWithoutOutlineAddNothing) {
    for (ToolKind kind : {ekNone, ekNoteChange, ekFree, ekBrush, ekSelect, ekEraseAll, ekSelEraser, ekAreaEraser,
                          ekMove, ekMoveAll, ekFreeEraser, static_cast<ToolKind>(99)}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(objectPath(kind, {0, 0}, {100, 50}, 3).isEmpty());
    }
}

TEST(ShapeGeometry, ArrowHeadCorners) {
    const struct {
        QPoint p, q;
        bool atStart;
        QPoint corner1, corner2;
    } cases[] = {
        {{0, 0}, {100, 0}, false, {80, 15}, {80, -15}},
        {{0, 0}, {100, 0}, true, {20, -15}, {20, 15}},
        {{0, 0}, {0, 100}, false, {-15, 80}, {15, 80}},
        {{0, 0}, {100, 100}, false, {75, 96}, {96, 75}},  // 85.86 -+ 10.61 along each axis
        {{0, 0}, {10, 0}, false, {-10, 15}, {-10, -15}},  // shorter than the head: base behind the start
        {{5, 5}, {5, 5}, false, {-15, 20}, {-15, -10}},   // no direction: taken as pointing right
        {{200, 300}, {100, 300}, false, {120, 285}, {120, 315}},
        {{0, 0}, {-40, 30}, false, {-33, 6}, {-15, 30}},  // base (-24, 18), offsets (-9, -12) and (9, 12)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y() << " -> " << c.q.x() << "," << c.q.y()
                                        << (c.atStart ? " start" : " end"));
        QPoint p = c.p;
        QPoint q = c.q;
        ShapeGeometry::GetArrowPoints(p, q, c.atStart);
        EXPECT_EQ(p, c.corner1);
        EXPECT_EQ(q, c.corner2);
    }
}

TEST(ShapeGeometry, ArrowsAreASnappedShaftWithOpenHeads) {
    // (100, 4) snaps to (100, 0).
    const std::vector<QPointF> one = elements(objectPath(ekEArrow, {0, 0}, {100, 4}, 30));
    const std::vector<QPointF> expectedOne = {{0, 0}, {100, 0}, {100, 0}, {80, 15}, {100, 0}, {80, -15}};
    EXPECT_EQ(one, expectedOne);

    const QPainterPath twoPath = objectPath(ekBArrow, {0, 0}, {100, 4}, 0);
    const std::vector<QPointF> two = elements(twoPath);
    std::vector<QPointF> expectedTwo = expectedOne;
    for (QPointF p : {QPointF(0, 0), QPointF(20, -15), QPointF(0, 0), QPointF(20, 15)})
        expectedTwo.push_back(p);
    EXPECT_EQ(two, expectedTwo);

    // Every head line is its own open subpath: no element closes a figure or joins one line to the next.
    int moves = 0;
    for (int i = 0; i < twoPath.elementCount(); ++i)
        moves += twoPath.elementAt(i).isMoveTo() ? 1 : 0;
    EXPECT_EQ(moves, 5);
    EXPECT_FALSE(twoPath.contains(QPointF(90, 0)));
}

TEST(ShapeGeometry, StraightBandAroundTheSnappedSegment) {
    const struct {
        QPoint p1, p2;
        int margin;
        QRectF bounds;
        QPointF inside, outside;
    } cases[] = {
        {{0, 0}, {100, 0}, 7, {-7, -7, 114, 14}, {50, 6.5}, {50, 7.5}},
        {{0, 0}, {100, 8}, 3, {-3, -3, 106, 6}, {98, 2}, {98, 5}},  // snapped to horizontal
        {{0, 0}, {0, 100}, 7, {-7, -7, 14, 114}, {-6.5, 50}, {-7.5, 50}},
        {{0, 100}, {100, 0}, 5, {-5, -5, 110, 110}, {52, 52}, {58, 58}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p2.x() << "," << c.p2.y());
        QPainterPath band;
        ShapeGeometry::GetStraightPath(band, c.p1, c.p2, c.margin);
        EXPECT_EQ(band.boundingRect(), c.bounds);
        EXPECT_TRUE(band.contains(c.inside));
        EXPECT_FALSE(band.contains(c.outside));
    }

    // Along the down-right diagonal the shift runs along the segment: all four corners on one line.
    QPainterPath flat;
    ShapeGeometry::GetStraightPath(flat, {0, 0}, {100, 100}, 5);
    EXPECT_FALSE(flat.contains(QPointF(50, 50)));
    EXPECT_FALSE(flat.contains(QPointF(51, 49)));
    for (int i = 0; i < flat.elementCount(); ++i)
        EXPECT_EQ(flat.elementAt(i).x, flat.elementAt(i).y);
}

}  // namespace
