/*
 * Turns a pointer's press, moves and release into pixels on the canvas and, at the release, into a
 * recorded object or a call to the editor. The press keeps a picture of the canvas; each move of a
 * rubber shape restores the previous shape's area from that picture and draws the new one, while a
 * free-hand stroke only adds segments. Mouse events run through the same three operations as
 * pointer 0. SetObjectData has to run before the first free-hand stroke, because DrawFreePen draws
 * nothing without a smoother.
 */
#include "whiteboard/view/livedrawing.h"

#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "whiteboard/model/shapegeometry.h"
#include "whiteboard/view/boardstate.h"
#include "whiteboard/view/objecteditor.h"
#include "whiteboard/view/shapepainting.h"
#include "whiteboard/view/viewhost.h"

namespace {

FreePenPoints sample(int eventId, QPoint at, MouseAction action) {
    FreePenPoints point;
    point.EventID = quint16(eventId);
    point.oP = at;
    point.MouseAction = action;
    return point;
}

}  // namespace

LiveDrawing::LiveDrawing(BoardState& state, ObjectEditor& editor, ViewHost& host)
    : m_state(state), m_editor(editor), m_host(host) {}

void LiveDrawing::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    // A press outside the sub-button area clears the buttons and still goes on to the tool, so the
    // same press can start a stroke.
    if (m_host.subBtnShown() && !m_host.subBtnArea().contains(pt))
        m_host.ClearSubButton();
    m_state.mousePointerIndex = 0;
    MousePressOpt(0, pt);
}

void LiveDrawing::mouseMoveEvent(QMouseEvent* event) {
    MouseMoveOpt(m_state.mousePointerIndex, event->position().toPoint());
}

void LiveDrawing::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    MouseReleaseOpt(m_state.mousePointerIndex, event->position().toPoint());
}

bool LiveDrawing::keyPressEvent(QKeyEvent* event) {
    // A dialog closes on Escape; the whiteboard window must not.
    return event->key() == Qt::Key_Escape;
}

void LiveDrawing::paintEvent(QPainter& painter, const QRect& exposed) const {
    m_state.canvas.paint(painter, exposed);
}

void LiveDrawing::MousePressOpt(int pointer, QPoint pt) {
    if (!BoardState::validPointer(pointer))
        return;
    PointerTrack& track = m_state.pointers[pointer];
    m_host.focusMainBar();
    track.startPoint = pt;
    track.currentPoint = pt;
    track.pressed = true;
    // This is the picture DeleteMoveImage restores from. QImage shares its pixels, so the
    // assignment is cheap and the real copy is made when a painter next writes to the canvas.
    m_state.canvas.savedCanvas() = m_state.canvas.canvas();

    const ToolKind tool = m_state.currentTool;
    if (tool == ekFree) {
        m_host.setCurrentPageImage(m_state.canvas.canvas());
        // Kept per pointer, because at the release a highlighter stroke is drawn again as a whole
        // on top of this picture.
        track.strokeStartImage = m_state.canvas.canvas();
        // Every sample of the stroke carries the same id, the one its master record will get,
        // since nextEventId moves on only in InsertObjectData.
        track.currentStroke.append(sample(track.nextEventId, pt, mobDown));
        track.lastSmoothedPoint = pt;
        if (track.smoother) {
            track.smoother->InitInput();
            track.smoother->DownEvent(pt.x(), pt.y());
        }
    } else if (tool == ekSelect && m_state.selectShown && m_state.selectBox.contains(pt)) {
        // startPoint is moved on at each step of the drag, so the press point is kept apart; the
        // release moves the objects by the distance from here.
        track.moveStartPoint = pt;
        // The switch lasts for this drag only: the release sets the tool back to ekSelect.
        m_state.currentTool = ekMove;
        m_host.setWindowCursor(Qt::SizeAllCursor);
    }
}

void LiveDrawing::MouseMoveOpt(int pointer, QPoint pt) {
    if (!BoardState::validPointer(pointer))
        return;
    PointerTrack& track = m_state.pointers[pointer];
    // A mouse that moves without a press draws nothing.
    if (!track.pressed)
        return;
    // Taken before currentPoint changes: these two points mark the shape now on the canvas, which
    // DeleteMoveImage has to erase.
    track.prevStartPoint = track.startPoint;
    track.prevCurrentPoint = track.currentPoint;
    track.currentPoint = pt;

    const ToolKind tool = m_state.currentTool;
    // The range test depends on the order of the kinds in ToolKind: a drawing kind placed outside
    // ekFree to ekEArrow would get no live drawing.
    if (tool >= ekFree && tool <= ekEArrow) {
        ToolKindDrawObject(pointer, tool, 1);
    } else if (tool == ekImage || tool == ekSelect || tool == ekAreaEraser) {
        SelectAreaDraw(pointer, 1);
    } else if (tool == ekMove) {
        m_editor.MoveOperation(pointer, ObjectEditor::kMoveDrag);
        // Moving the start along makes the next step only the distance since this move: a press at
        // x 10 with moves to 14 and 19 gives steps of 4 and 5.
        track.startPoint = track.currentPoint;
    } else if (tool == ekMoveAll) {
        m_editor.UnWiredOperation(pointer);
        track.startPoint = track.currentPoint;
    }
}

void LiveDrawing::MouseReleaseOpt(int pointer, QPoint pt) {
    if (!BoardState::validPointer(pointer))
        return;
    PointerTrack& track = m_state.pointers[pointer];
    if (track.pressed) {
        // A release away from the last move still gets its sample and segment. It must run while
        // pressed is set, as MouseMoveOpt ignores a pointer that is up.
        if (m_state.currentTool == ekFree)
            MouseMoveOpt(pointer, pt);
        track.currentPoint = pt;
        track.pressed = false;

        switch (m_state.currentTool) {
            case ekFree:
                track.currentStroke.append(sample(track.nextEventId, pt, mobUp));
                DrawFreePen(pointer);
                if (m_state.highlighter) {
                    // The live segments overlap with flat caps; show the stroke as the replay draws it.
                    m_state.canvas.canvas() = track.strokeStartImage;
                    // The redraw takes colour and width from this record and the points from the
                    // samples, so the other fields need no values.
                    EventDetail look;
                    look.PenColor = m_state.penColor;
                    look.PenWidth = quint16(m_state.highlighterWidth);
                    const QVector<FreePenPoints> stroke = track.currentStroke;
                    m_editor.RedrawFreePenObject(pointer, look, stroke);
                }
                // Comes after the drawing, because it stores the stroke's samples in the map and
                // then clears them.
                InsertObjectData(pointer, kNoImage);
                break;
            case ekBrush:
            case ekLine:
            case ekCircle:
            case ekFillCircle:
            case ekRect:
            case ekFillRect:
            case ekEllipse:
            case ekFillEllipse:
            case ekBArrow:
            case ekEArrow:
                InsertObjectData(pointer, kNoImage);
                break;
            case ekImage:
                m_host.CreateAreaCaptureImage(pointer);
                break;
            case ekSelect: {
                const QPoint d = track.startPoint - track.currentPoint;
                // A drag shorter than 2 pixels counts as a click: an offset of (1, 1) is 1.41 long
                // and selects by point, while (2, 0) is 2 long and selects by area.
                if (std::sqrt(double(d.x()) * d.x() + double(d.y()) * d.y()) < 2.0) {
                    m_editor.FindObjectFromPoint(track.startPoint, pt, ObjectEditor::kSelectMode);
                } else {
                    SelectAreaDraw(pointer, 2);
                    m_editor.FindObjectFormArea(track.startPoint, track.currentPoint, ObjectEditor::kSelectMode);
                }
                break;
            }
            case ekSelEraser:
                // Erases under the press point, however far the pointer was dragged.
                m_editor.FindObjectFromPoint(track.startPoint, pt, ObjectEditor::kEraseMode);
                break;
            case ekAreaEraser:
                SelectAreaDraw(pointer, 2);
                m_editor.FindObjectFormArea(track.startPoint, track.currentPoint, ObjectEditor::kEraseMode);
                break;
            case ekMove:
                // Back to selecting, so that the next press inside the box can start another move.
                m_state.currentTool = ekSelect;
                m_editor.MoveOperation(pointer, ObjectEditor::kMoveRelease);
                m_host.setWindowCursor(Qt::PointingHandCursor);
                break;
            case ekMoveAll:
                // Covers the rest of the way, from the last move's point to the release point.
                m_editor.UnWiredOperation(pointer);
                break;
            default:
                break;
        }
    }
    m_host.DrawNoteCountText(false);
}

void LiveDrawing::ToolKindDrawObject(int pointer, ToolKind kind, int redraw) {
    Q_UNUSED(redraw);
    if (!BoardState::validPointer(pointer))
        return;
    PointerTrack& track = m_state.pointers[pointer];
    if (kind == ekFree) {
        track.currentStroke.append(sample(track.nextEventId, track.currentPoint, mobMove));
        DrawFreePen(pointer);
        return;
    }

    // One margin serves both the erase and the repaint, so whatever is drawn outside the box of
    // the two points, further out for arrows, is restored and shown alike.
    const int margin = isArrowKind(kind) ? 30 : m_state.redrawMargin;
    // Erasing comes first; done after the drawing, it would wipe parts of the new shape where the
    // two overlap.
    DeleteMoveImage(pointer, margin);

    QPainterPath path;
    ShapeGeometry::GetObjectPath(kind, track.startPoint, track.currentPoint, path, 0);
    paintShape(m_state.canvas.canvas(), kind, path, m_state.penColor, m_state.pen, m_state);

    // span, not normalized(): in Qt 6 the normalised QRect of an up-left drag drops both points' pixels.
    m_state.canvas.scheduleRepaint(grown(QRect::span(track.startPoint, track.currentPoint), margin));
}

void LiveDrawing::DrawFreePen(int pointer) {
    if (!BoardState::validPointer(pointer))
        return;
    PointerTrack& track = m_state.pointers[pointer];
    if (!track.smoother)
        return;

    // Starts where the previous segment ended, so that the stroke has no gaps.
    QPainterPath path(track.lastSmoothedPoint);
    const SplinePointF* run = track.smoother->MoveEvent(track.currentPoint.x(), track.currentPoint.y());
    const int count = track.smoother->GetArrayIndex();
    // The run is straight: its end point draws the same line as its steps.
    if (count > 0) {
        path.lineTo(run[count - 1].x, run[count - 1].y);
        // When the smoother gives no points this stays as it is, and the next segment begins from
        // the same place.
        track.lastSmoothedPoint = QPointF(run[count - 1].x, run[count - 1].y);
    }

    QPainter painter(&m_state.canvas.canvas());
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_state.highlighter) {
        // Flat caps stop at the segment's end point; round ones would lay the translucent colour
        // twice around every joint.
        painter.setPen(
            QPen(QBrush(m_state.penColor), m_state.highlighterWidth, m_state.penLineStyle, Qt::FlatCap, Qt::BevelJoin));
    } else {
        painter.setPen(m_state.pen);
    }
    painter.drawPath(path);
    painter.end();

    const QRectF b = path.boundingRect();
    // Cutting to whole pixels shortens the rectangle: x 10.7 with width 5.6 ends at 16.3, but the
    // result covers only pixels 10 to 14. The margin added below widens it again.
    const QRect bounds(int(b.x()), int(b.y()), int(b.width()), int(b.height()));
    m_state.canvas.scheduleRepaint(grown(bounds, m_state.redrawMargin));
}

void LiveDrawing::SelectAreaDraw(int pointer, int phase) {
    if (!BoardState::validPointer(pointer))
        return;
    PointerTrack& track = m_state.pointers[pointer];
    if (phase == 2) {
        // A move shifts the points before it calls here, but the release does not, so the shift is
        // made here before the erase.
        track.prevStartPoint = track.startPoint;
        track.prevCurrentPoint = track.currentPoint;
        DeleteMoveImage(pointer, 10);
        return;
    }
    DeleteMoveImage(pointer, 10);
    QPainterPath path;
    ShapeGeometry::GetRectanglePath(path, track.startPoint, track.currentPoint, 0);
    QPainter painter(&m_state.canvas.canvas());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(Qt::black), 2.0, Qt::DashDotLine, m_state.penCapStyle, m_state.penJoinStyle));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.end();
    // The same 10 pixels as in the erase, so the band's line is repainted wherever it can be
    // restored.
    m_state.canvas.scheduleRepaint(grown(QRect::span(track.startPoint, track.currentPoint), 10));
}

void LiveDrawing::DeleteMoveImage(int pointer, int margin) {
    if (!BoardState::validPointer(pointer))
        return;
    const PointerTrack& track = m_state.pointers[pointer];
    m_state.canvas.restoreFromSaved(grown(QRect::span(track.prevStartPoint, track.prevCurrentPoint), margin));
}

// Appends one master and one detail, which belong together by their position in the two lists, and
// marks the document as changed.
void LiveDrawing::InsertObjectData(int pointer, int strData) {
    if (!BoardState::validPointer(pointer))
        return;
    PointerTrack& track = m_state.pointers[pointer];
    // The record holds 16 bits of the id: 65536 is stored as 0, while the free-hand key below is
    // made from the full number.
    const quint16 id = quint16(track.nextEventId);

    EventMaster master;
    master.EventID = id;
    master.MediaPos = 0.0;
    master.TEventKind = m_state.currentTool;
    master.StrData = quint16(strData);
    master.Scale = m_state.drawingScale;
    master.TouchIndex = quint16(pointer);
    master.NoteName = m_host.currentNoteCreate();
    track.masters.append(master);

    EventDetail detail;
    detail.EventID = id;
    // Both pairs start out equal; a later move changes osP and oeP only, so msP and meP still tell
    // where the object was drawn.
    detail.osP = detail.msP = track.startPoint;
    detail.oeP = detail.meP = track.currentPoint;
    detail.PenColor = m_state.penColor;
    detail.PenWidth = quint16(m_state.highlighter ? m_state.highlighterWidth : m_state.penWidth);
    // 255 for an opaque pen and 127 for the highlighter; the editor's point test picks its
    // tolerance by this value.
    detail.Transparent = quint16(m_state.penColor.alpha());
    // The canvas has the window's size.
    detail.NoteWidth = quint16(m_state.canvas.canvas().width());
    detail.NoteHeight = quint16(m_state.canvas.canvas().height());
    track.details.append(detail);

    if (m_state.currentTool == ekFree) {
        // The editor looks samples up by list position. The key fits because ids start at 0 with
        // empty lists and rise by one with each record, so the id may be raised only after this.
        m_state.freePenMap.insert(MakeObjectKey(pointer, track.nextEventId), track.currentStroke);
        track.currentStroke.clear();
    }
    track.nextEventId += 1;
    m_state.markModified();
}

void LiveDrawing::SetDisplayData() {
    m_state.currentTool = ekFree;
    m_state.drawingScale = 1.0;
    m_state.penWidth = 2;
    m_state.highlighterWidth = 7;
    m_state.redrawMargin = 3;
    m_state.penColor = QColor(0, 0, 0, 255);
    m_state.penLineStyle = Qt::SolidLine;
    m_state.penCapStyle = Qt::RoundCap;
    m_state.penJoinStyle = Qt::RoundJoin;
    // The pen copies these values, so it is built last, and a later change to a single field does
    // not reach it.
    m_state.pen = QPen(QBrush(m_state.penColor), 2.0, m_state.penLineStyle, m_state.penCapStyle, m_state.penJoinStyle);
}

void LiveDrawing::SetObjectData() {
    for (PointerTrack& track : m_state.pointers) {
        track.smoother = std::make_unique<USpline>();
        track.smoother->InitInput();
        track.masters.clear();
        track.details.clear();
        // Ids restart together with the emptied lists, which keeps id and list position equal.
        track.nextEventId = 0;
    }
}
