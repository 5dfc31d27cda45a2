/*
 * Builds painter paths for shapes from two points. GetObjectPath picks the builder by kind;
 * rectangles and ellipses share marginRect, while lines, arrows and hit bands pass their end point
 * through SnapEnd, so what is drawn and what is hit follow the same segment. Results are added to
 * the caller's path, which is not cleared here.
 */
#include "whiteboard/model/shapegeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QRectF>

namespace {

// The rectangle of GetRectanglePath; empty when the margin leaves it no width or height. Qt would
// otherwise add an inverted rectangle that covers pixels outside the shape, and a hit test that
// narrows a small outline by its tolerance would miss clicks right on it.
QRectF marginRect(QPoint p1, QPoint p2, int margin) {
    const int left = std::min(p1.x(), p2.x());
    const int right = std::max(p1.x(), p2.x());
    const int top = std::min(p1.y(), p2.y());
    const int bottom = std::max(p1.y(), p2.y());
    // The + 1 counts both end pixels: x from 10 to 14 gives width 5. A margin of -2 leaves 1, and
    // -3 gives -1, which yields the empty rectangle.
    const double width = double(right) - left + 1 + 2.0 * margin;
    const double height = double(bottom) - top + 1 + 2.0 * margin;
    if (width <= 0.0 || height <= 0.0)
        return {};
    return QRectF(double(left) - margin, double(top) - margin, width, height);
}

// Rounds halves upwards below zero too: -2.5 gives -2, where std::round gives -3.
int roundHalfUp(double v) {
    return int(std::floor(v + 0.5));
}

}  // namespace

QPoint ShapeGeometry::SnapEnd(QPoint p1, QPoint p2) {
    // From (0, 0), an end at (8, 9) is close to both axes and becomes (8, 0), because the
    // horizontal test runs first.
    if (std::abs(p1.y() - p2.y()) <= kSnapDistance)
        p2.setY(p1.y());
    else if (std::abs(p1.x() - p2.x()) <= kSnapDistance)
        p2.setX(p1.x());
    return p2;
}

void ShapeGeometry::GetObjectPath(ToolKind kind, QPoint p1, QPoint p2, QPainterPath& path, int margin) {
    switch (kind) {
        case ekLine:
            path.moveTo(p1);
            path.lineTo(SnapEnd(p1, p2));
            break;
        case ekCircle:
        case ekFillCircle: {
            // Squares in whole numbers, wide enough for any pair of int coordinates.
            const qint64 dx = qint64(p2.x()) - p1.x();
            const qint64 dy = qint64(p2.y()) - p1.y();
            // From (0, 0) to (3, 4) the radius is 5, and a margin of -5 leaves nothing to add.
            const double r = std::sqrt(double(dx * dx + dy * dy)) + margin;
            if (r > 0.0)
                path.addEllipse(QRectF(p1.x() - r, p1.y() - r, 2.0 * r, 2.0 * r));
            break;
        }
        case ekRect:
        case ekFillRect:
        case ekImage:
            GetRectanglePath(path, p1, p2, margin);
            break;
        case ekEllipse:
        case ekFillEllipse:
            GetEllipsePath(path, p1, p2, margin);
            break;
        case ekBArrow:
            GetArrowPath(path, p1, p2, true);
            break;
        case ekEArrow:
            GetArrowPath(path, p1, p2, false);
            break;
        default:
            break;
    }
}

void ShapeGeometry::GetRectanglePath(QPainterPath& path, QPoint p1, QPoint p2, int margin) {
    const QRectF rect = marginRect(p1, p2, margin);
    if (!rect.isEmpty())
        path.addRect(rect);
}

void ShapeGeometry::GetEllipsePath(QPainterPath& path, QPoint p1, QPoint p2, int margin) {
    const QRectF rect = marginRect(p1, p2, margin);
    if (!rect.isEmpty())
        path.addEllipse(rect);
}

void ShapeGeometry::GetArrowPath(QPainterPath& path, QPoint p1, QPoint p2, bool twoHeads) {
    p2 = SnapEnd(p1, p2);
    path.moveTo(p1);
    path.lineTo(p2);

    // GetArrowPoints overwrites its arguments, so it gets copies; p1 and p2 are still needed as
    // the tips of the heads.
    QPoint a = p1;
    QPoint b = p2;
    GetArrowPoints(a, b, false);
    path.moveTo(p2);
    path.lineTo(a);
    path.moveTo(p2);
    path.lineTo(b);

    if (twoHeads) {
        a = p1;
        b = p2;
        GetArrowPoints(a, b, true);
        path.moveTo(p1);
        path.lineTo(a);
        path.moveTo(p1);
        path.lineTo(b);
    }
}

void ShapeGeometry::GetArrowPoints(QPoint& p, QPoint& q, bool atStart) {
    // Both points are copied before p and q are overwritten. For (0, 0) to (100, 0) with the head
    // at q, the base lies 80 along the shaft, giving corners (80, 15) and (80, -15).
    const QPoint tip = atStart ? p : q;
    const QPoint other = atStart ? q : p;
    const double dx = double(tip.x()) - other.x();
    const double dy = double(tip.y()) - other.y();
    // Two equal points give angle 0, so an arrow without length still gets a head, pointing right.
    const double theta = std::atan2(dy, dx);
    const double along = std::sqrt(dx * dx + dy * dy) - kArrowHeadLength;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double baseX = other.x() + along * c;
    const double baseY = other.y() + along * s;
    p = QPoint(roundHalfUp(baseX + kArrowHeadHalfWidth * -s), roundHalfUp(baseY + kArrowHeadHalfWidth * c));
    q = QPoint(roundHalfUp(baseX - kArrowHeadHalfWidth * -s), roundHalfUp(baseY - kArrowHeadHalfWidth * c));
}

void ShapeGeometry::GetStraightPath(QPainterPath& path, QPoint p1, QPoint p2, int margin) {
    p2 = SnapEnd(p1, p2);
    // With margin 5, the segment (0, 0) to (100, 0) becomes the band (-5, -5), (95, -5), (105, 5),
    // (5, 5).
    path.moveTo(p1.x() - margin, p1.y() - margin);
    path.lineTo(p2.x() - margin, p2.y() - margin);
    path.lineTo(p2.x() + margin, p2.y() + margin);
    path.lineTo(p1.x() + margin, p1.y() + margin);
    path.closeSubpath();
}
