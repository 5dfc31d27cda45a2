#pragma once

// A whiteboard drawing set-up as the window makes it: a 400 x 300 white canvas, the four pointers'
// smoothers and lists, the drawing defaults, the real live drawing and editor, and a recording host.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QTemporaryDir>
#include <QVector>

#include <gtest/gtest.h>

#include "tests/whiteboard/view/recordingviewhost.h"
#include "whiteboard/view/boardstate.h"
#include "whiteboard/view/livedrawing.h"
#include "whiteboard/view/objecteditor.h"

class ViewFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    ViewFixture() {
        state.canvas.setBackgroundColor(Qt::white);
        state.canvas.ReSizeImage(&state.canvas.canvas(), QSize(kWidth, kHeight));
        drawing.SetObjectData();
        drawing.SetDisplayData();
        host.background = state.canvas.canvas();
        state.canvas.savedCanvas() = state.canvas.canvas();
    }

    // An empty document on the white background, the drawing defaults back, as a new document has.
    void resetDocument() {
        for (PointerTrack& track : state.pointers) {
            track.masters.clear();
            track.details.clear();
            track.currentStroke.clear();
            track.nextEventId = 0;
            track.pressed = false;
        }
        state.freePenMap.clear();
        state.selectKeys.clear();
        state.currentNoteKeys.clear();
        state.selectShown = false;
        state.highlighter = false;
        state.modified = false;
        host.images.clear();
        drawing.SetDisplayData();
        state.canvas.canvas() = host.background;
        state.canvas.savedCanvas() = host.background;
    }

    void press(int p, QPoint at) { drawing.MousePressOpt(p, at); }
    void move(int p, QPoint at) { drawing.MouseMoveOpt(p, at); }
    void release(int p, QPoint at) { drawing.MouseReleaseOpt(p, at); }

    // A drag as the window sees it: the press, the moves, a last move at the release point, the release.
    void drag(int p, QPoint from, QPoint to, int steps = 4) {
        press(p, from);
        for (int i = 1; i <= steps; ++i)
            move(p, from + (to - from) * i / steps);
        release(p, to);
    }
    void click(int p, QPoint at) {
        press(p, at);
        release(p, at);
    }

    void drawShape(int p, ToolKind tool, QPoint from, QPoint to) {
        state.currentTool = tool;
        drag(p, from, to);
    }
    void drawStroke(int p, const QVector<QPoint>& points) {
        state.currentTool = ekFree;
        press(p, points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            move(p, points[i]);
        release(p, points.last());
    }
    void setPenColor(const QColor& color) {
        state.penColor = color;
        state.pen.setColor(color);
    }

    // An image object of pointer 0, recorded and drawn as an inserted picture is; returns its position.
    int insertImage(QPoint topLeft, QSize size, const QColor& color) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(color);
        const QString path = images.filePath(QStringLiteral("pic%1.png").arg(host.images.size()));
        EXPECT_TRUE(picture.save(path, "PNG"));
        host.images.append(path);
        const ToolKind tool = state.currentTool;
        state.currentTool = ekImage;
        PointerTrack& mouse = state.pointers[0];
        mouse.startPoint = topLeft;
        mouse.currentPoint = topLeft + QPoint(size.width(), size.height());
        drawing.InsertObjectData(0, int(host.images.size()) - 1);
        editor.ToolKindDrawImage(path, mouse.startPoint, mouse.currentPoint);
        state.currentTool = tool;
        return int(state.pointers[0].masters.size()) - 1;
    }

    QColor at(int x, int y) const { return state.canvas.canvas().pixelColor(x, y); }
    bool isWhite(int x, int y) const { return state.canvas.canvas().pixel(x, y) == qRgb(255, 255, 255); }
    bool isDark(int x, int y) const {
        const QColor c = at(x, y);
        return c.red() < 100 && c.green() < 100 && c.blue() < 100;
    }
    // Some pixel of the column x between y0 and y1 is dark.
    bool columnHasInk(int x, int y0, int y1) const {
        for (int y = y0; y <= y1; ++y) {
            if (isDark(x, y))
                return true;
        }
        return false;
    }

    const EventMaster& master(int p, int k) const { return state.pointers[p].masters.at(k); }
    const EventDetail& detail(int p, int k) const { return state.pointers[p].details.at(k); }

    BoardState state;
    RecordingViewHost host;
    ObjectEditor editor{state, host};
    LiveDrawing drawing{state, editor, host};
    QTemporaryDir images;
};
