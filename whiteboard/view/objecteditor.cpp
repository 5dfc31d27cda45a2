/*
 * Selects, erases, moves and replays the recorded objects. A change is made in the records first,
 * and then the page is drawn again from them: NoteClear lays down the background and
 * RedrawFromEventData draws the live objects over it, pointer by pointer in list order. The point
 * and area searches set Selected or Deleted on what they hit and fill selectKeys, which the
 * selection box and MoveOperation then work from. Keys are made of pointer and list position, so
 * erasing only sets a flag and no record may be taken out or reordered while keys to it are in
 * use.
 */
#include "whiteboard/view/objecteditor.h"

#include <cstdlib>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>

#include "whiteboard/model/shapegeometry.h"
#include "whiteboard/view/boardstate.h"
#include "whiteboard/view/shapepainting.h"
#include "whiteboard/view/strokeraster.h"
#include "whiteboard/view/viewhost.h"

namespace {

// Left, top, width and height each cut towards zero.
QRect truncatedBounds(const QRectF& bounds) {
    return QRect(int(bounds.x()), int(bounds.y()), int(bounds.width()), int(bounds.height()));
}

// Joins the raw samples, not the smoothed curve, so the area search and the selection box follow
// the pointer's own path.
QPainterPath polyline(const QVector<FreePenPoints>& samples) {
    QPainterPath path;
    if (samples.isEmpty())
        return path;
    path.moveTo(samples.first().oP);
    for (qsizetype i = 1; i < samples.size(); ++i)
        path.lineTo(samples[i].oP);
    return path;
}

}  // namespace

ObjectEditor::ObjectEditor(BoardState& state, ViewHost& host) : m_state(state), m_host(host) {}

// The lists can hold objects of several notes, so drawing and searching have to filter by the
// current note as well as by the Deleted flag.
bool ObjectEditor::isLive(const EventMaster& master, const EventDetail& detail) const {
    return !detail.Deleted && master.NoteName == m_host.currentNoteCreate();
}

// smootherPointer only chooses whose smoother is used for a free-hand stroke: the replay passes 0
// for every object, move-all passes the object's own pointer. The position must be valid in both
// lists.
void ObjectEditor::drawObject(int pointer, int position, int smootherPointer) {
    const EventMaster& master = m_state.pointers[pointer].masters[position];
    const EventDetail& detail = m_state.pointers[pointer].details[position];
    switch (master.TEventKind) {
        case ekImage: {
            const QVector<QString>& images = m_host.imageList();
            // An index beyond the image list draws nothing.
            if (master.StrData < images.size())
                ToolKindDrawImage(images[master.StrData], detail.osP, detail.oeP);
            break;
        }
        case ekFree: {
            const auto samples = m_state.freePenMap.constFind(MakeObjectKey(pointer, position));
            if (samples != m_state.freePenMap.cend())
                RedrawFreePenObject(smootherPointer, detail, *samples);
            break;
        }
        default:
            RedrawToolKindObject(master, detail);
            break;
    }
}

// With includeSelected false, the selected objects are left off the page.
void ObjectEditor::RedrawFromEventData(bool includeSelected) {
    // Opened before NoteClear, whose request for the whole canvas then covers everything drawn
    // below and goes out as a single repaint.
    m_state.canvas.beginRepaintBatch();
    // This also turns the saved canvas into the bare background; it holds the replayed objects
    // again only after the next press copies the canvas.
    NoteClear(false);
    // Runs of free-hand strokes are drawn together (drawRoundStrokes shares the rows out among threads),
    // in order, and flushed before anything else is drawn, so the stacking order stays the replay's.
    QVector<RoundStroke> strokes;
    auto flush = [this, &strokes] {
        // This paints straight into the image and asks for no repaint; the full-canvas request
        // already in the batch takes care of that.
        drawRoundStrokes(m_state.canvas.canvas(), strokes);
        strokes.clear();
    };
    USpline* smoother = m_state.pointers[0].smoother.get();
    for (int p = 0; p < kPointerCount; ++p) {
        const PointerTrack& track = m_state.pointers[p];
        const qsizetype count = qMin(track.masters.size(), track.details.size());
        for (qsizetype k = 0; k < count; ++k) {
            if (!isLive(track.masters[k], track.details[k]))
                continue;
            const EventDetail& detail = track.details[k];
            if (!includeSelected && detail.Selected)
                continue;
            // Strokes take the shared path only with the solid, round pen. With another pen style,
            // or without a smoother, they go through drawObject one at a time.
            if (track.masters[k].TEventKind == ekFree && smoother && roundPen()) {
                const auto samples = m_state.freePenMap.constFind(MakeObjectKey(p, int(k)));
                if (samples == m_state.freePenMap.cend() || samples->isEmpty())
                    continue;
                // Every replayed stroke goes through the mouse's smoother; a stroke's press restarts it.
                RoundStroke stroke{strokePolyline(*smoother, *samples), double(detail.PenWidth), detail.PenColor};
                if (canDrawRoundStroke(m_state.canvas.canvas(), stroke)) {
                    strokes.append(std::move(stroke));
                } else {
                    // The waiting strokes are older, so they must be on the page before this one
                    // is painted over them.
                    flush();
                    paintPolyline(stroke.points, detail);
                }
                continue;
            }
            // With strokes A and B, a rectangle and stroke C, A and B are drawn together here,
            // then the rectangle, and C follows in the last flush.
            flush();
            drawObject(p, int(k), 0);
        }
    }
    // Strokes recorded after the last shape are still waiting at this point.
    flush();
    m_state.canvas.endRepaintBatch();
}

void ObjectEditor::RedrawToolKindObject(const EventMaster& master, const EventDetail& detail) {
    const ToolKind kind = master.TEventKind;
    QPainterPath path;
    ShapeGeometry::GetObjectPath(kind, detail.osP, detail.oeP, path, 0);

    // Colour and width come from the record, but line style, cap and join come from the current
    // state, so changing those alters how existing objects look at their next replay.
    const QPen outline(QBrush(detail.PenColor), detail.PenWidth, m_state.penLineStyle, m_state.penCapStyle,
                       m_state.penJoinStyle);
    paintShape(m_state.canvas.canvas(), kind, path, detail.PenColor, outline, m_state);

    const int margin = isArrowKind(kind) ? 30 : m_state.redrawMargin;
    // span, not normalized(): in Qt 6 the normalised QRect of inverted points drops both points' pixels.
    m_state.canvas.scheduleRepaint(grown(QRect::span(detail.osP, detail.oeP), margin));
}

namespace {
// Path elements an opaque stroke is drawn in at most at once.
constexpr int kPathPiece = 4096;
}  // namespace

bool ObjectEditor::roundPen() const {
    return m_state.penLineStyle == Qt::SolidLine && m_state.penCapStyle == Qt::RoundCap &&
           m_state.penJoinStyle == Qt::RoundJoin;
}

// The samples must not be empty, which the callers check, since the first and last are read
// unconditionally. The smoother is restarted by DownEvent, so a stroke's result does not carry on
// from the one before.
QVector<QPointF> ObjectEditor::strokePolyline(USpline& smoother, const QVector<FreePenPoints>& samples) const {
    // The first sample, each smoothed run's end (a run is a straight line of small steps, so its end draws
    // the same line, and the polyline grows with the samples, not with the distance they span), and the
    // last sample, since the smoothed curve trails the pointer.
    QVector<QPointF> points;
    // Room for the first sample, at most one run end for each further sample, and the last sample
    // again: 5 samples give at most 6 points.
    points.reserve(samples.size() + 1);
    points.append(samples.first().oP);
    smoother.DownEvent(samples.first().oP.x(), samples.first().oP.y());
    for (qsizetype i = 1; i < samples.size(); ++i) {
        const QPoint at = samples[i].oP;
        const SplinePointF* run = smoother.MoveEvent(at.x(), at.y());
        // Gives the length of the run just made, so it is asked after MoveEvent; a run of length 0
        // adds no point.
        const int count = smoother.GetArrayIndex();
        if (count > 0)
            points.append(QPointF(run[count - 1].x, run[count - 1].y));
    }
    points.append(samples.last().oP);
    return points;
}

// Tries the direct round-stroke drawing first and falls back on QPainter when the pen is not round
// or the stroke is refused. The list must hold at least one point.
void ObjectEditor::paintPolyline(const QVector<QPointF>& points, const EventDetail& detail) {
    QImage& canvas = m_state.canvas.canvas();
    QRect touched;
    if (roundPen() && drawRoundStroke(canvas, points, detail.PenWidth, detail.PenColor, &touched)) {
        m_state.canvas.scheduleRepaint(grown(touched, m_state.redrawMargin));
        return;
    }

    // The painter's outline of a path takes memory in proportion to the length of the path, joins
    // included. An opaque stroke with round caps and joins looks the same drawn in pieces that share their
    // end points, so a very long one is drawn piece by piece. A translucent one drawn so would show the
    // overlaps of its pieces: when it has more than one piece, the pieces are drawn opaque into a layer of
    // their own, which goes onto the page once, at the stroke's alpha.
    const bool layered = roundPen() && detail.PenColor.alpha() < 255 && points.size() > kPathPiece;
    const bool inPieces = roundPen() && (detail.PenColor.alpha() == 255 || layered);
    QImage layer;
    QColor ink = detail.PenColor;
    if (layered) {
        layer = QImage(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        // Pieces that overlap in opaque ink leave no mark in the layer; the stroke's own alpha is
        // applied when the layer is drawn onto the page.
        ink.setAlpha(255);
    }
    QPainter painter(layered ? &layer : &canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(ink), detail.PenWidth, m_state.penLineStyle, m_state.penCapStyle, m_state.penJoinStyle));
    QRectF bounds;
    QPainterPath path(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        path.lineTo(points[i]);
        // With 5000 points, no two neighbours equal, the first piece ends at index 4095 with 4096
        // elements. The next starts at that same point and takes the remaining 904 lines.
        if (inPieces && path.elementCount() >= kPathPiece) {
            painter.drawPath(path);
            bounds = bounds.united(path.boundingRect());
            path.clear();
            path.moveTo(points[i]);
        }
    }
    // Draws what is left after the last full piece, or the whole stroke when it was not divided.
    painter.drawPath(path);
    bounds = bounds.united(path.boundingRect());
    // Ended before the layer is read, so that all its pieces are complete.
    painter.end();
    if (layered) {
        QPainter page(&canvas);
        // For alpha 127 this is about 0.5, applied once to each pixel however many pieces cover
        // it.
        page.setOpacity(detail.PenColor.alphaF());
        page.drawImage(0, 0, layer);
    }

    m_state.canvas.scheduleRepaint(grown(truncatedBounds(bounds), m_state.redrawMargin));
}

// The pointer chooses the smoother, not the object: detail and samples may belong to any stroke,
// including one not yet recorded, as the highlighter's release uses it.
void ObjectEditor::RedrawFreePenObject(int pointer, const EventDetail& detail, const QVector<FreePenPoints>& samples) {
    if (!BoardState::validPointer(pointer) || detail.Deleted || samples.isEmpty())
        return;
    USpline* smoother = m_state.pointers[pointer].smoother.get();
    if (!smoother)
        return;
    paintPolyline(strokePolyline(*smoother, samples), detail);
}

void ObjectEditor::ToolKindDrawImage(const QString& path, QPoint p1, QPoint p2) {
    // Image-list entries come from project files: only a regular file is read.
    if (!QFileInfo(path).isFile())
        return;
    const QImage picture(path);
    if (picture.isNull())
        return;
    QPainter painter(&m_state.canvas.canvas());
    // The picture is drawn in its own size from p1; p2 only helps to mark the area to repaint.
    painter.drawImage(p1, picture);
    painter.end();
    m_state.canvas.scheduleRepaint(grown(QRect::span(p1, p2), m_state.redrawMargin));
}

void ObjectEditor::NoteClear(bool eraseAll) {
    m_state.canvas.canvas() = m_host.backgroundImage();
    // Both pictures become the background, so a later restore cannot bring back objects that were
    // just cleared.
    m_state.canvas.savedCanvas() = m_state.canvas.canvas();
    m_state.canvas.scheduleFullRepaint();
    if (!eraseAll)
        return;
    const QString note = m_host.currentNoteCreate();
    for (PointerTrack& track : m_state.pointers) {
        const qsizetype count = qMin(track.masters.size(), track.details.size());
        for (qsizetype k = 0; k < count; ++k) {
            // Image records are kept, so the next replay draws them again.
            if (track.masters[k].NoteName == note && track.masters[k].TEventKind != ekImage)
                erase(track.details[k]);
        }
    }
}

// Keys that no longer name an object are skipped. selectShown and selectBox stay as they are, so
// the searches can still tell afterwards that an old box is on the canvas.
void ObjectEditor::SelectListClear() {
    for (const QString& key : std::as_const(m_state.selectKeys)) {
        if (const auto object = m_state.resolve(key))
            m_state.pointers[object->pointer].details[object->position].Selected = false;
    }
    m_state.selectKeys.clear();
}

void ObjectEditor::FindObjectFromPoint(QPoint pt, QPoint end, int mode) {
    Q_UNUSED(end);
    SelectListClear();
    bool anyHit = false;
    for (int p = 0; p < kPointerCount; ++p) {
        PointerTrack& track = m_state.pointers[p];
        const qsizetype count = qMin(track.masters.size(), track.details.size());
        // From newest to oldest, so that of overlapping shapes the one drawn last is found first.
        for (qsizetype k = count - 1; k >= 0; --k) {
            const EventMaster& master = track.masters[k];
            EventDetail& detail = track.details[k];
            if (!isLive(master, detail))
                continue;
            // The tolerance in pixels: an opaque pen of width 2 gives 7, a highlighter of width 7
            // gives 9.
            const int f = detail.Transparent == 255 ? detail.PenWidth + 5 : detail.PenWidth + 2;
            const ToolKind kind = master.TEventKind;
            bool hit = false;
            bool endsScan = false;
            if (kind == ekFree) {
                // Every stroke within the tolerance is hit; the scan of this pointer goes on.
                const auto samples = m_state.freePenMap.constFind(MakeObjectKey(p, int(k)));
                if (samples != m_state.freePenMap.cend()) {
                    for (const FreePenPoints& sample : *samples) {
                        // Tests a square around each recorded sample, not the line between
                        // samples: with f 7 an offset of (7, 7) hits and (8, 0) does not.
                        if (std::abs(sample.oP.x() - pt.x()) <= f && std::abs(sample.oP.y() - pt.y()) <= f) {
                            hit = true;
                            break;
                        }
                    }
                }
            } else {
                QPainterPath outer;
                if (kind == ekLine || isArrowKind(kind))
                    ShapeGeometry::GetStraightPath(outer, detail.osP, detail.oeP, f);
                else
                    ShapeGeometry::GetObjectPath(kind, detail.osP, detail.oeP, outer, f);
                if (!outer.contains(QPointF(pt)))
                    continue;
                if (kind == ekCircle || kind == ekRect || kind == ekEllipse) {
                    // Outline kinds are hit only within the tolerance of their line.
                    QPainterPath inner;
                    // For a rectangle from 0 to 100 and f 7, the point (5, 50) lies between the
                    // two outlines and hits. The point (50, 50) lies inside the inner one, so the
                    // scan goes on to older objects.
                    ShapeGeometry::GetObjectPath(kind, detail.osP, detail.oeP, inner, -f);
                    hit = !inner.contains(QPointF(pt));
                } else {
                    hit = true;
                }
                // A hit shape ends the scan of this pointer's list only; the other pointers are
                // still searched, so one click can select several objects.
                endsScan = hit;
            }
            if (hit) {
                anyHit = true;
                if (mode == kSelectMode) {
                    detail.Selected = true;
                    m_state.selectKeys.append(MakeObjectKey(p, int(k)));
                } else if (kind != ekImage) {
                    // An image ends the scan like any other shape, but its record is not erased.
                    erase(detail);
                }
            }
            if (endsScan)
                break;
        }
    }

    if (anyHit) {
        // The replay removes erased objects and any old selection box, so the new box has to be
        // drawn after it.
        RedrawFromEventData(true);
        if (mode == kSelectMode && !m_state.selectKeys.isEmpty()) {
            DrawSelectObjectArea();
            m_host.DrawNoteCountText(false);
        }
    } else if (mode == kSelectMode && m_state.selectShown) {
        // Nothing was hit, so the old selection is already dropped and only its box is still to be
        // wiped off the page.
        RedrawFromEventData(true);
        m_state.selectShown = false;
    }
}

// The object's path without tolerance or pen width; users of it add their own margin.
QPainterPath ObjectEditor::objectOutline(int pointer, int position) const {
    const EventMaster& master = m_state.pointers[pointer].masters[position];
    const EventDetail& detail = m_state.pointers[pointer].details[position];
    if (master.TEventKind == ekFree)
        return polyline(m_state.freePenMap.value(MakeObjectKey(pointer, position)));
    QPainterPath path;
    ShapeGeometry::GetObjectPath(master.TEventKind, detail.osP, detail.oeP, path, 0);
    return path;
}

void ObjectEditor::FindObjectFormArea(QPoint p1, QPoint p2, int mode) {
    SelectListClear();
    QPainterPath area;
    ShapeGeometry::GetRectanglePath(area, p1, p2, 0);
    bool anyHit = false;
    for (int p = 0; p < kPointerCount; ++p) {
        PointerTrack& track = m_state.pointers[p];
        const qsizetype count = qMin(track.masters.size(), track.details.size());
        for (qsizetype k = 0; k < count; ++k) {
            if (!isLive(track.masters[k], track.details[k]))
                continue;
            // An object only has to meet the area, not lie wholly within it. Unlike the point
            // search, this one goes on after a hit, and keys are gathered oldest first.
            if (!area.intersects(objectOutline(p, int(k))))
                continue;
            anyHit = true;
            if (mode == kSelectMode) {
                track.details[k].Selected = true;
                m_state.selectKeys.append(MakeObjectKey(p, int(k)));
            } else if (track.masters[k].TEventKind != ekImage) {
                erase(track.details[k]);
            }
        }
    }

    if (anyHit) {
        RedrawFromEventData(true);
        if (mode == kSelectMode && !m_state.selectKeys.isEmpty())
            DrawSelectObjectArea();
    } else if (mode == kSelectMode && m_state.selectShown) {
        RedrawFromEventData(true);
        m_state.selectShown = false;
    }
}

// Draws one box around all selected objects and keeps it in selectBox, where the next press is
// tested to decide whether a move begins.
void ObjectEditor::DrawSelectObjectArea() {
    m_state.selectShown = true;
    int w = 3;
    QPainterPath common;
    for (const QString& key : std::as_const(m_state.selectKeys)) {
        const auto object = m_state.resolve(key);
        if (!object)
            continue;
        // The outlines ignore the pen, so the widest pen among the objects, and at least 3 pixels,
        // is added on each side.
        w = qMax(w, int(m_state.pointers[object->pointer].details[object->position].PenWidth));
        common.addPath(objectOutline(object->pointer, object->position));
    }
    const QRectF bounds = common.boundingRect();
    // Outlines from (10, 10) to (50, 40) with a widest pen of 7 give a box from (3, 3) to (57,
    // 47).
    m_state.selectBox = QRect(QPoint(int(bounds.x()) - w, int(bounds.y()) - w),
                              QPoint(int(bounds.x() + bounds.width()) + w, int(bounds.y() + bounds.height()) + w));
    SelectAreaDraw(m_state.selectBox);
}

// The box is painted into the canvas itself, so it goes away only by restoring from the saved
// canvas or by a replay.
void ObjectEditor::SelectAreaDraw(const QRect& rect) {
    QPainter painter(&m_state.canvas.canvas());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(Qt::black), 2.0, Qt::DashDotDotLine, m_state.penCapStyle, m_state.penJoinStyle));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.end();
    m_state.canvas.scheduleRepaint(grown(rect.normalized(), 10));
}

void ObjectEditor::DeleteMoveImage(const QRect& rect) {
    // During a drag this brings back the page as it stood at the press. The margin is larger than
    // the 10 pixels repainted around the box, so its line is covered.
    m_state.canvas.restoreFromSaved(grown(rect.normalized(), 15));
}

void ObjectEditor::erase(EventDetail& detail) {
    // Erasing an object twice counts as one change.
    if (detail.Deleted)
        return;
    detail.Deleted = true;
    m_state.markModified();
}

void ObjectEditor::moveObject(int pointer, int position, QPoint step) {
    // A drag that ends where it began leaves the document unmodified.
    if (step.isNull())
        return;
    m_state.markModified();
    EventDetail& detail = m_state.pointers[pointer].details[position];
    // A free-hand object is drawn and searched by its samples, so those are moved and the points
    // in its detail stay unchanged.
    if (m_state.pointers[pointer].masters[position].TEventKind == ekFree) {
        const QString key = MakeObjectKey(pointer, position);
        const auto found = m_state.freePenMap.find(key);
        if (found == m_state.freePenMap.end())
            return;
        QVector<FreePenPoints> moved = *found;
        for (FreePenPoints& sample : moved)
            sample.oP += step;
        *found = moved;
    } else {
        // msP and meP keep the points as recorded.
        detail.osP += step;
        detail.oeP += step;
    }
}

// While dragging, only the box moves, by the step since the last call; the records are changed
// once, at the release.
void ObjectEditor::MoveOperation(int pointer, int phase) {
    if (m_state.selectKeys.isEmpty() || !BoardState::validPointer(pointer))
        return;
    const PointerTrack& track = m_state.pointers[pointer];
    const QPoint step = track.currentPoint - track.startPoint;
    DeleteMoveImage(m_state.selectBox);
    m_state.selectBox.translate(step);
    SelectAreaDraw(m_state.selectBox);
    if (phase != kMoveRelease)
        return;

    // A press at (100, 100) with moves to (110, 100) and (125, 105) shifts the box by (10, 0) and
    // then (15, 5); a release at the last point moves the objects once by (25, 5).
    const QPoint total = track.currentPoint - track.moveStartPoint;
    for (const QString& key : std::as_const(m_state.selectKeys)) {
        if (const auto object = m_state.resolve(key))
            moveObject(object->pointer, object->position, total);
    }
    RedrawFromEventData(true);
    // The replay has wiped the box along with everything else, so it is drawn again at its new
    // place and the selection stays visible.
    SelectAreaDraw(m_state.selectBox);
}

// Collects the keys in the same order as the replay draws, so that move-all keeps the stacking of
// the objects.
void ObjectEditor::GetCurrentObjectList() {
    m_state.currentNoteKeys.clear();
    for (int p = 0; p < kPointerCount; ++p) {
        const PointerTrack& track = m_state.pointers[p];
        const qsizetype count = qMin(track.masters.size(), track.details.size());
        for (qsizetype k = 0; k < count; ++k) {
            if (isLive(track.masters[k], track.details[k]))
                m_state.currentNoteKeys.append(MakeObjectKey(p, int(k)));
        }
    }
}

// Moves the collected objects by one step and redraws them at every call. The records change
// during the drag itself, unlike in MoveOperation, so the caller must advance startPoint after
// each move or a step would be counted again.
void ObjectEditor::UnWiredOperation(int pointer) {
    // Returns before NoteClear, so with nothing collected the page is left as it is.
    if (m_state.currentNoteKeys.isEmpty() || !BoardState::validPointer(pointer))
        return;
    const PointerTrack& track = m_state.pointers[pointer];
    const QPoint step = track.currentPoint - track.startPoint;
    NoteClear(false);
    for (const QString& key : std::as_const(m_state.currentNoteKeys)) {
        const auto object = m_state.resolve(key);
        if (!object)
            continue;
        // The list is collected when move-all is chosen; an object erased since then stays put and unseen.
        if (m_state.pointers[object->pointer].details[object->position].Deleted)
            continue;
        // The record is moved first, since the drawing below reads its new position from it.
        moveObject(object->pointer, object->position, step);
        drawObject(object->pointer, object->position, object->pointer);
    }
    m_host.DrawNoteCountText(false);
}
