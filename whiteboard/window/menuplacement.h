#pragma once

// Where the popup menu opens beside the toolbar, so that it never covers the bar it came from: above a
// bar at the bottom (clear of the logo button, and at least 255 pixels up however short the menu),
// below the pointer for a bar at the top or at the left, and to the left of the pointer for a bar at the
// right. Window and screen pixels coincide here: the window fills the screen from its top edge.

#include <QPoint>
#include <QSize>

class MenuPlacement {
public:
    // The menu's top-left corner for the toolbar edge (0 bottom, 1 top, 2 left, 3 right; any other value
    // counts as the right edge), the pointer's position, the menu's current size, the window's height and
    // the logo button's height.
    static QPoint topLeft(int edge, QPoint cursor, QSize menu, int windowHeight, int logoHeight);

    // The lowest a menu over a bottom toolbar may reach, measured as a height above the logo button.
    static constexpr int kMinimumLift = 255;
};
