/*
 * Holds the picture on screen and the saved copy behind it: drawing code changes pixels first,
 * then scheduleRepaint emits the touched rectangle at once or, inside a batch, adds it to one
 * united rectangle until the outermost endRepaintBatch.
 */
#include "whiteboard/view/drawingcanvas.h"

#include <QPainter>

DrawingCanvas::DrawingCanvas(QObject* parent) : QObject(parent) {}

void DrawingCanvas::ReSizeImage(QImage* image, QSize size) const {
    if (image->size() == size)
        return;
    QImage resized(size, QImage::Format_RGB32);
    resized.fill(m_backgroundColor);
    if (!image->isNull()) {
        QPainter painter(&resized);
        painter.drawImage(QPoint(0, 0), *image);
    }
    *image = resized;
}

void DrawingCanvas::restoreFromSaved(const QRect& rect) {
    const QRect area = rect.normalized().intersected(m_canvas.rect());
    if (!area.isEmpty() && !m_savedCanvas.isNull()) {
        QPainter painter(&m_canvas);
        // Source mode copies the saved pixels over the drawn ones without blending.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area.topLeft(), m_savedCanvas, area);
    }
    scheduleRepaint(rect);
}

void DrawingCanvas::scheduleRepaint(const QRect& rect) {
    if (m_batchDepth > 0) {
        m_batched = m_batched.united(rect);
        return;
    }
    emit repaintRequested(rect);
}

void DrawingCanvas::endRepaintBatch() {
    // A call without a matching begin is ignored; at depth 2 the first call only lowers it to 1.
    if (m_batchDepth == 0 || --m_batchDepth > 0 || m_batched.isNull())
        return;
    const QRect batched = m_batched;
    // Emptied before the signal, so requests made by a receiver start afresh.
    m_batched = QRect();
    emit repaintRequested(batched);
}

void DrawingCanvas::paint(QPainter& painter, const QRect& exposed) const {
    painter.drawImage(exposed.topLeft(), m_canvas, exposed);
}
