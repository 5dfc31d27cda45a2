#pragma once

// Outlines of the shape objects, built from an object's kind and its two points (window pixels). The
// same outlines serve the live rubber shapes, the replay, the selection box and the hit tests, where a
// margin widens (positive) or narrows (negative) them by the hit tolerance; so one set of rules holds
// everywhere: the ten-pixel snap of lines and arrows, rectangles that cover both points' pixels, and
// open V-shaped arrow heads.
//
// Pure functions: each adds to the caller's path and keeps no state; callable from any thread.

#include <QPainterPath>
#include <QPoint>

#include "whiteboard/model/records.h"

class ShapeGeometry {
public:
    // Lines and arrows within 10 pixels of horizontal become horizontal (p2's y := p1's y); otherwise
    // within 10 pixels of vertical, vertical (p2's x := p1's x). Horizontal wins; only p2 moves.
    static constexpr int kSnapDistance = 10;
    static QPoint SnapEnd(QPoint p1, QPoint p2);

    // Arrow heads: the corners lie kArrowHeadLength back from the tip and kArrowHeadHalfWidth to either
    // side of the shaft.
    static constexpr int kArrowHeadLength = 20;
    static constexpr int kArrowHeadHalfWidth = 15;

    // Adds the outline of `kind` from p1 to p2: ekLine a snapped segment; ekCircle and ekFillCircle the
    // circle centred on p1 through p2, radius grown by the margin; ekRect, ekFillRect and ekImage
    // GetRectanglePath; ekEllipse and ekFillEllipse GetEllipsePath; ekBArrow and ekEArrow GetArrowPath
    // with two heads or one. Other kinds add nothing. Lines and arrows ignore the margin. A circle whose
    // radius the margin brings to 0 or below adds nothing.
    static void GetObjectPath(ToolKind kind, QPoint p1, QPoint p2, QPainterPath& path, int margin);

    // The rectangle covering both points' pixels, grown by `margin` on every side: corner
    // (left - margin, top - margin), size (right - left + 1 + 2 margin) x (bottom - top + 1 + 2 margin).
    // A margin that shrinks it to no width or height adds nothing.
    static void GetRectanglePath(QPainterPath& path, QPoint p1, QPoint p2, int margin);

    // The ellipse inscribed in the rectangle of GetRectanglePath.
    static void GetEllipsePath(QPainterPath& path, QPoint p1, QPoint p2, int margin);

    // The snapped shaft from p1 to p2 and a head at p2 (and at p1 with twoHeads), each head line its
    // own open subpath.
    static void GetArrowPath(QPainterPath& path, QPoint p1, QPoint p2, bool twoHeads);

    // Replaces p and q by the two corners of the head at q (atStart false) or at p (atStart true),
    // each coordinate rounded half upwards.
    static void GetArrowPoints(QPoint& p, QPoint& q, bool atStart);

    // The closed band around the snapped segment, for hit tests: the segment shifted by (-margin, -margin)
    // and by (+margin, +margin), joined at both ends.
    static void GetStraightPath(QPainterPath& path, QPoint p1, QPoint p2, int margin);
};
