#pragma once

#include <QRect>

// The desktop rectangle a camera covers. Right and bottom are exclusive: width is x2 - x1 and
// height y2 - y1 (QRect's own width() and height() are one larger).
struct MonitorArea {
    int index = 0;  // camera number
    QRect area;     // desktop pixels; a default QRect (0, 0, -1, -1) when not set
};
