#pragma once

// What the driver link needs of the window: the press, move and release of a pen's pointer. The window
// implements it with its own pointer handlers, which keep the per-pointer press state; the link calls
// them straight from the notification callback, on the GUI thread.
//
// `pointer` is 1, 2 or 3 (the driver's pens 101 to 103); the point is in screen pixels as the driver sent
// it, which are the window's pixels while the window fills the screen.

#include <QPoint>

class PointerSink {
public:
    virtual ~PointerSink() = default;

    virtual void MousePressOpt(int pointer, QPoint point) = 0;
    virtual void MouseMoveOpt(int pointer, QPoint point) = 0;
    virtual void MouseReleaseOpt(int pointer, QPoint point) = 0;
};
