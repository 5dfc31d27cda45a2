#pragma once

// Antialiased strokes with round caps and round joins, drawn straight into a 32-bit picture. The replay
// draws thousands of free-hand strokes, and the painter's general stroker spends most of its time on the
// arcs of the joins. The stroke is the set of points within half the width of the polyline, which is
// exactly what a round-capped, round-joined pen covers (a polyline that goes nowhere draws nothing, as with
// the painter); a pixel's coverage follows from the distance of
// its centre to the polyline, and every pixel is blended once, so translucent strokes do not darken
// where their segments meet.
//
// Window pixels. No shared state: any thread, one picture per call; drawRoundStrokes uses threads of its own
// and joins them before it returns.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QVector>

struct RoundStroke {
    QVector<QPointF> points;  // the polyline
    double width = 0.0;       // the pen width
    QColor colour;            // alpha included
};

// True when drawRoundStroke and drawRoundStrokes can draw the stroke into the picture: a picture of
// RGB32 or premultiplied ARGB32, a pen width above 0, and a polyline short enough (the painter draws
// longer ones better).
bool canDrawRoundStroke(const QImage& image, const RoundStroke& stroke);

// Draws the strokes in order, as many calls of drawRoundStroke would, with the picture's rows shared
// out among threads when there is much to draw (each band gets every stroke in order, so the result is
// the same). Every stroke must pass canDrawRoundStroke. Blocks until done; the picture is not touched
// by anything else meanwhile.
void drawRoundStrokes(QImage& image, const QVector<RoundStroke>& strokes);

// Draws the polyline through `points` with the pen width `width` (pixels) in `colour`, its alpha
// included. False, with nothing drawn, when the picture is not RGB32 or premultiplied ARGB32, or when
// the stroke is so long that the painter does it better: the caller then draws it with QPainter.
// `touched` receives the rectangle of pixels that may have changed.
bool drawRoundStroke(QImage& image, const QVector<QPointF>& points, double width, const QColor& colour, QRect* touched);
