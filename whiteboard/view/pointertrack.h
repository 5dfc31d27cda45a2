#pragma once

// What one pointer (0 the mouse, 1 to 3 the driver's pens) owns on the whiteboard: its press state and
// points, its stroke smoother, its current free-hand stroke and its two parallel object lists. Each
// pointer has its own, so four strokes can be drawn at once. Points are window pixels. GUI thread only.

#include <memory>

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QVector>

#include "whiteboard/model/records.h"
#include "whiteboard/model/uspline.h"

struct PointerTrack {
    std::unique_ptr<USpline> smoother;     // made once at start-up (SetObjectData)
    QVector<EventMaster> masters;          // the pointer's object records, oldest first
    QVector<EventDetail> details;          // parallel to masters
    QVector<FreePenPoints> currentStroke;  // samples since the last free-hand object was recorded

    QPointF lastSmoothedPoint;  // where the next free-hand segment starts
    QPoint startPoint;          // the press point; the move tools carry it along with the pointer
    QPoint currentPoint;        // the latest position
    QPoint prevStartPoint;      // start point before the latest move event
    QPoint prevCurrentPoint;    // current point before the latest move event
    QPoint moveStartPoint;      // press point of a selection drag

    // The canvas as this pointer's free-hand press found it; a highlighter release starts again from it.
    QImage strokeStartImage;

    int nextEventId = 0;  // EventID of the pointer's next record
    bool pressed = false;
};
