/*
 * Paints a shape's path into an image, filled or stroked according to its kind, and supplies the
 * kind tests and the rectangle growth used for repaint areas.
 */
#include "whiteboard/view/shapepainting.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "whiteboard/view/boardstate.h"

bool isFilledKind(ToolKind kind) {
    return kind == ekFillCircle || kind == ekFillRect || kind == ekFillEllipse;
}

bool isArrowKind(ToolKind kind) {
    return kind == ekBArrow || kind == ekEArrow;
}

QRect grown(const QRect& rect, int margin) {
    return rect.adjusted(-margin, -margin, margin, margin);
}

void paintShape(QImage& canvas, ToolKind kind, const QPainterPath& path, const QColor& colour, const QPen& outline,
                const BoardState& styles) {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isFilledKind(kind)) {
        // Filled kinds ignore the caller's outline pen, width included, so their size follows the
        // path itself.
        painter.setPen(QPen(QBrush(colour), 0.1, styles.penLineStyle, styles.penCapStyle, styles.penJoinStyle));
        painter.setBrush(QBrush(colour));
    } else {
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(path);
}
