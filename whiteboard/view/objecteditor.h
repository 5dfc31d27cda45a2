#pragma once

// Selection, erasing, moving and replay of the whiteboard's objects. Objects are vector records and the
// canvas only their picture: the replay redraws the current note from the records, pointer by pointer
// (0 to 3) and each pointer's objects oldest first; the hit tests find objects under a point or inside
// a rectangle for the selection tool and the two erasers; erasing only marks objects `Deleted`. A live
// object is one not erased and lying on the current note.
//
// Points in window pixels. Holds references to the state and the host, which must outlive it. GUI
// thread only. Keys that do not name an object, image indexes outside the image list, free-hand objects
// without samples and pictures that do not load are skipped without a message.

#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QVector>

#include "whiteboard/model/records.h"

struct BoardState;
class QRect;
class USpline;
class ViewHost;

class ObjectEditor {
public:
    // Hit-test modes and selection-drag phases.
    static constexpr int kSelectMode = 0;
    static constexpr int kEraseMode = 1;
    static constexpr int kMoveDrag = 1;
    static constexpr int kMoveRelease = 2;

    ObjectEditor(BoardState& state, ViewHost& host);

    // Replays the current note onto a fresh canvas (the note's background). With includeSelected false,
    // selected objects are left out.
    void RedrawFromEventData(bool includeSelected);
    void RedrawToolKindObject(const EventMaster& master, const EventDetail& detail);
    // Draws a free-hand object through the given pointer's smoother, ending on its last raw sample.
    void RedrawFreePenObject(int pointer, const EventDetail& detail, const QVector<FreePenPoints>& samples);
    // Draws the picture file at its own size with its top-left corner at p1.
    void ToolKindDrawImage(const QString& path, QPoint p1, QPoint p2);
    // Canvas := background; with eraseAll, also erases the current note's objects except images.
    void NoteClear(bool eraseAll);

    // Point select (kSelectMode) or point erase (kEraseMode) at pt; `end` is not consulted.
    void FindObjectFromPoint(QPoint pt, QPoint end, int mode);
    // Area select or area erase inside the rectangle of p1 and p2.
    void FindObjectFormArea(QPoint p1, QPoint p2, int mode);
    void SelectListClear();
    // Computes the selection box around the selected objects and draws it.
    void DrawSelectObjectArea();
    // Draws a selection box (dash-dot-dot) on the canvas.
    void SelectAreaDraw(const QRect& rect);
    // Restores a box's area, grown by 15 pixels, from the saved canvas.
    void DeleteMoveImage(const QRect& rect);

    // Drags the selection: only the box follows during the drag (kMoveDrag); at kMoveRelease the
    // selected objects move by the whole drag and the note is replayed.
    void MoveOperation(int pointer, int phase);
    // Collects the keys of the current note's live objects for move-all.
    void GetCurrentObjectList();
    // Moves every collected object by the pointer's last step and redraws them.
    void UnWiredOperation(int pointer);

private:
    bool isLive(const EventMaster& master, const EventDetail& detail) const;
    // The polyline through a free-hand object's samples (empty without samples), or the kind's outline.
    QPainterPath objectOutline(int pointer, int position) const;
    // Draws one object as the replay does; free-hand objects through smootherPointer's smoother.
    void drawObject(int pointer, int position, int smootherPointer);
    void moveObject(int pointer, int position, QPoint step);
    // The pen style is the replay's own (solid, round caps and joins), which drawRoundStroke draws.
    bool roundPen() const;
    // The polyline a free-hand object is drawn along, through the given smoother.
    QVector<QPointF> strokePolyline(USpline& smoother, const QVector<FreePenPoints>& samples) const;
    // Draws a free-hand object's polyline in its pen and schedules the repaint.
    void paintPolyline(const QVector<QPointF>& points, const EventDetail& detail);
    // Marks an object erased; the lesson is then modified.
    void erase(EventDetail& detail);

    BoardState& m_state;
    ViewHost& m_host;
};
