#pragma once

// Where the whiteboard window goes at start-up, as a pure rule over the screens so that it can be
// checked for any screen layout: the window fills one screen, or with the dual setting and at least two
// screens it spans the first two side by side. Rectangles and points in the desktop's virtual pixels.

#include <QList>
#include <QPoint>
#include <QRect>

struct WindowGeometry {
    // Where the window is put before it goes full screen (the screen that is not the left-most one of a
    // dual span), or null when it goes straight to `window`.
    QRect first;
    // The window's final geometry; its top is always 0.
    QRect window;
};

// `screens` in the system's order (screen 0 first), `dual` the dual setting, `mouse` the mouse pointer.
// Dual with two screens or more: both widths, the smaller height, at the smaller left edge. Fewer than two
// screens: screen 0's size at left 0. Otherwise the screen under the mouse (screen 0 when the pointer lies
// on none). No screen at all gives a null geometry.
WindowGeometry chooseWindowGeometry(const QList<QRect>& screens, bool dual, QPoint mouse);
