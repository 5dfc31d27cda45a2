#include "whiteboard/window/windowgeometry.h"

#include <algorithm>

WindowGeometry chooseWindowGeometry(const QList<QRect>& screens, bool dual, QPoint mouse) {
    WindowGeometry g;
    if (screens.isEmpty())
        return g;
    if (screens.size() < 2) {
        g.window = QRect(0, 0, screens[0].width(), screens[0].height());
        return g;
    }
    const QRect& s0 = screens[0];
    const QRect& s1 = screens[1];
    if (dual) {
        // Moved onto the right-hand screen first, so that going full screen leaves the window where the
        // span can take it.
        g.first = s0.left() < s1.left() ? s1 : s0;
        g.window =
            QRect(std::min(s0.left(), s1.left()), 0, s0.width() + s1.width(), std::min(s0.height(), s1.height()));
        return g;
    }
    QRect under = s0;
    for (const QRect& screen : screens) {
        if (screen.contains(mouse)) {
            under = screen;
            break;
        }
    }
    g.window = QRect(under.left(), 0, under.width(), under.height());
    return g;
}
