#pragma once

// What the drawing code needs of the window that owns it: the current note, the note background, the
// image list, the toolbar's sub-buttons and focus, the window cursor, the page counter and the area
// capture. The window implements it; the drawing classes hold a reference for their whole life, so the
// host must outlive them. GUI thread only.

#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>
#include <Qt>

class ViewHost {
public:
    virtual ~ViewHost() = default;

    // The note on screen: its `Create` stamp (the `NoteName` of the objects drawn on it), and its page
    // picture, which every free-hand press sets to the canvas as it found it.
    virtual QString currentNoteCreate() const = 0;
    virtual void setCurrentPageImage(const QImage& image) = 0;

    // The current note's background, canvas-sized; what a replay starts from.
    virtual QImage backgroundImage() const = 0;

    // Absolute paths of the pictures image objects show; an image object's `StrData` indexes it.
    virtual const QVector<QString>& imageList() const = 0;

    // Open sub-buttons or width slider, their inclusive area, and closing them.
    virtual bool subBtnShown() const = 0;
    virtual QRect subBtnArea() const = 0;
    virtual void ClearSubButton() = 0;

    // Gives the keyboard focus to the toolbar frame.
    virtual void focusMainBar() = 0;

    // Sets the window's cursor; the drawing code asks for the size-all and pointing-hand cursors.
    virtual void setWindowCursor(Qt::CursorShape shape) = 0;

    // Draws the page counter on the canvas; with redraw the current note is replayed first.
    virtual void DrawNoteCountText(bool redraw) = 0;

    // One rectangle of an area capture was chosen by `pointer` (its start point to its current point).
    virtual void CreateAreaCaptureImage(int pointer) = 0;
};
