#pragma once

// The canvas: the one picture the whiteboard window shows and every pointer draws on, the size of the
// window (window pixels), together with the saved canvas that rubber shapes are erased from. Drawing
// code paints into the canvas and then asks for the touched rectangle to be repainted; the window
// connects repaintRequested to its update(QRect) and paints the canvas back in its paint handler.
// GUI thread only.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>

class QPainter;

class DrawingCanvas : public QObject {
    Q_OBJECT

public:
    explicit DrawingCanvas(QObject* parent = nullptr);

    QImage& canvas() { return m_canvas; }
    const QImage& canvas() const { return m_canvas; }

    // One picture shared by all pointers: every press copies the canvas into it.
    QImage& savedCanvas() { return m_savedCanvas; }
    const QImage& savedCanvas() const { return m_savedCanvas; }

    // What a newly sized canvas is filled with (the colour setting).
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

    // Nothing when the image already has that size; otherwise it becomes a new 32-bit RGB image of that
    // size filled with the background colour, with the old picture drawn at its top-left corner.
    void ReSizeImage(QImage* image, QSize size) const;

    // Copies `rect` of the saved canvas onto the canvas at the same place and schedules its repaint.
    void restoreFromSaved(const QRect& rect);

    void scheduleRepaint(const QRect& rect);
    void scheduleFullRepaint() { scheduleRepaint(m_canvas.rect()); }

    // Between these two, repaint requests are gathered into one rectangle, asked for at the end: a
    // replay of thousands of objects asks once, not once per object. They nest.
    void beginRepaintBatch() { ++m_batchDepth; }
    void endRepaintBatch();

    // Paints the exposed rectangle of the canvas, pixel for pixel at the same place.
    void paint(QPainter& painter, const QRect& exposed) const;

signals:
    void repaintRequested(const QRect& rect);

private:
    QImage m_canvas;
    QImage m_savedCanvas;
    QColor m_backgroundColor;
    int m_batchDepth = 0;
    QRect m_batched;
};
