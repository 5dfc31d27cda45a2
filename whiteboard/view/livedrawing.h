#pragma once

// Pointer input and live drawing on the whiteboard. The window forwards its mouse, key and paint events
// here; the driver link calls the pointer operations for the pens. Each press, move and release of a
// pointer is dispatched by the tool current at that moment: free-hand strokes and rubber shapes are
// drawn live into the canvas, rubber bands are shown for the selection, area eraser and area capture,
// and at the release the finished object is recorded in the pointer's lists or handed to the
// selection, erasing and moving code.
//
// Pointer index 0 to 3 (other indexes are ignored), points in window pixels. Holds references to the
// state, the editor and the host, which must outlive it. GUI thread only: the four pointers' events
// interleave freely but never overlap.

#include <QPoint>

#include "whiteboard/model/records.h"

struct BoardState;
class ObjectEditor;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QRect;
class ViewHost;

class LiveDrawing {
public:
    LiveDrawing(BoardState& state, ObjectEditor& editor, ViewHost& host);

    // The window's event handlers forward here. Only the left button presses and releases; moves count
    // whatever buttons are held. keyPressEvent returns true when it swallowed the key (Escape, so the
    // window never closes by it); the window handles every other key itself.
    void mousePressEvent(QMouseEvent* event);
    void mouseMoveEvent(QMouseEvent* event);
    void mouseReleaseEvent(QMouseEvent* event);
    bool keyPressEvent(QKeyEvent* event);
    void paintEvent(QPainter& painter, const QRect& exposed) const;

    void MousePressOpt(int pointer, QPoint pt);
    void MouseMoveOpt(int pointer, QPoint pt);
    void MouseReleaseOpt(int pointer, QPoint pt);

    // One move's live drawing of the pointer's stroke (ekFree) or rubber shape (other kinds).
    void ToolKindDrawObject(int pointer, ToolKind kind, int redraw);
    // One smoothed free-hand segment towards the pointer's current point.
    void DrawFreePen(int pointer);
    // Records the pointer's finished object with the current tool as its kind; strData is the image
    // index of an image object, kNoImage for every other kind.
    void InsertObjectData(int pointer, int strData);
    // The pointer's rubber-band rectangle: phase 1 during a drag, 2 at the release (the band is erased).
    void SelectAreaDraw(int pointer, int phase);
    // Erases the pointer's previous rubber shape, grown by margin pixels, from the saved canvas.
    void DeleteMoveImage(int pointer, int margin);

    // The drawing defaults; the highlighter flag is left alone.
    void SetDisplayData();
    // Makes each pointer's smoother and empty lists; once at start-up, before the window makes its
    // first sub-button signal mapper.
    void SetObjectData();

private:
    BoardState& m_state;
    ObjectEditor& m_editor;
    ViewHost& m_host;
};
