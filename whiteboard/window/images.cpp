#include "whiteboard/window/dialog.h"

// Placeholder bodies, replaced as this concern is written.

const QVector<QString>& Dialog::imageList() const {
    static const QVector<QString> none;
    return none;
}

void Dialog::CreateAreaCaptureImage(int) {}

void Dialog::InsertClipArtImage(QString) {}

void Dialog::OptAllCapture() {}

void Dialog::OptRectCapture() {}

void Dialog::ClearImages() {}
