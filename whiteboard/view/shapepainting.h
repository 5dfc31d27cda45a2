#pragma once

// What the live drawing and the replay share to put a shape object on the canvas: the kind tests,
// the repaint rectangle's growth, and the painting of a shape's outline path. Window pixels.

#include <QColor>
#include <QPen>
#include <QRect>

#include "whiteboard/model/records.h"

class QImage;
class QPainterPath;
struct BoardState;

bool isFilledKind(ToolKind kind);
bool isArrowKind(ToolKind kind);

QRect grown(const QRect& rect, int margin);

// Paints `path` on `canvas`: filled kinds are filled with `colour` under a hairline outline in the
// board's line styles; every other kind is stroked with `outline`.
void paintShape(QImage& canvas, ToolKind kind, const QPainterPath& path, const QColor& colour, const QPen& outline,
                const BoardState& styles);
