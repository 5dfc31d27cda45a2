#pragma once

// The window's side of the drawing code, for tests: a note, a white background, an image list and the
// toolbar state as plain fields, and every call the drawing code makes counted or recorded.

#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>

#include "whiteboard/view/viewhost.h"

class RecordingViewHost : public ViewHost {
public:
    QString currentNoteCreate() const override { return create; }
    void setCurrentPageImage(const QImage& image) override { pageImage = image; }
    QImage backgroundImage() const override { return background; }
    const QVector<QString>& imageList() const override { return images; }
    bool subBtnShown() const override { return subShown; }
    QRect subBtnArea() const override { return subArea; }
    void ClearSubButton() override {
        ++clearSubButtonCalls;
        subShown = false;
    }
    void focusMainBar() override { ++focusCalls; }
    void setWindowCursor(Qt::CursorShape shape) override { cursors.append(shape); }
    void DrawNoteCountText(bool redraw) override {
        ++countTextCalls;
        countTextRedraws += redraw ? 1 : 0;
    }
    void CreateAreaCaptureImage(int pointer) override { captures.append(pointer); }

    QString create = QStringLiteral("20261219071500000");
    QImage pageImage;
    QImage background;
    QVector<QString> images;
    bool subShown = false;
    QRect subArea;

    int clearSubButtonCalls = 0;
    int focusCalls = 0;
    QVector<Qt::CursorShape> cursors;
    int countTextCalls = 0;
    int countTextRedraws = 0;
    QVector<int> captures;
};
