#pragma once

// The whiteboard's drawing state, shared by the live drawing (LiveDrawing) and the selection, erasing,
// moving and replay code (ObjectEditor): the four pointers, the free-hand sample map, the current tool
// and pen, the key lists and selection box, the modified flag, and the canvas. The window owns one and
// hands it to both by reference. Points are window pixels, widths pixels. GUI thread only.

#include <array>
#include <optional>

#include <QColor>
#include <QPen>
#include <QRect>
#include <QStringList>
#include <QtGlobal>

#include "whiteboard/model/records.h"
#include "whiteboard/view/drawingcanvas.h"
#include "whiteboard/view/pointertrack.h"

struct BoardState {
    std::array<PointerTrack, kPointerCount> pointers;
    FreePenMap freePenMap;  // samples of every recorded free-hand object, by object key

    // Shared by all pointers and read at every event.
    ToolKind currentTool = ekFree;
    bool highlighter = false;
    double drawingScale = 1.0;
    int mousePointerIndex = 0;  // the pointer mouse moves and releases use: always 0
    QPen pen;                   // shapes and ordinary strokes
    Qt::PenStyle penLineStyle = Qt::SolidLine;
    Qt::PenCapStyle penCapStyle = Qt::RoundCap;
    Qt::PenJoinStyle penJoinStyle = Qt::RoundJoin;
    QColor penColor = QColor(0, 0, 0);  // alpha 127 while the highlighter is on
    int penWidth = 2;
    int highlighterWidth = 7;
    int redrawMargin = 3;  // extra border around each repainted area

    QStringList currentNoteKeys;  // live objects of the current note, collected when move-all is chosen
    QStringList selectKeys;       // the current selection, in hit order
    QRect selectBox;              // the box drawn around the selection
    bool selectShown = false;     // the selection box is on the canvas

    // The document has changes not yet in its project file: set by every change to the lesson (an object
    // recorded, erased or moved, a note added or deleted, a background changed), cleared by the project
    // code once a save is in place. changeSerial counts the changes, so a save can tell whether the
    // document changed while it ran.
    bool modified = false;
    quint64 changeSerial = 0;
    void markModified() {
        modified = true;
        ++changeSerial;
    }

    DrawingCanvas canvas;

    static bool validPointer(int pointer) { return pointer >= 0 && pointer < kPointerCount; }

    std::array<qsizetype, kPointerCount> listLengths() const {
        std::array<qsizetype, kPointerCount> lengths{};
        for (int p = 0; p < kPointerCount; ++p)
            lengths[p] = qMin(pointers[p].masters.size(), pointers[p].details.size());
        return lengths;
    }

    // The object a key names, or nothing when the key does not read as an existing object.
    std::optional<ObjectKey> resolve(const QString& key) const { return ResolveObjectKey(key, listLengths()); }
};
