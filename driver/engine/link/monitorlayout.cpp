/*
 * Assigns each camera a desktop rectangle and formats the result for the log. Only
 * currentScreenSizes() asks Qt for the screens; computeMonitorAreas() works from the sizes it is
 * given, and its records feed the text functions.
 */
#include "driver/engine/link/monitorlayout.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

namespace {

// setCoords() stores the corners as given, which keeps x2 and y2 exclusive: for a 1366 pixel
// screen right() returns 1366, while QRect::width() would say 1367.
MonitorArea area(int index, int x1, int y1, int x2, int y2) {
    MonitorArea a;
    a.index = index;
    a.area.setCoords(x1, y1, x2, y2);
    return a;
}

}  // namespace

QList<QSize> currentScreenSizes() {
    QList<QSize> sizes;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        sizes.append(screen->geometry().size());
    }
    return sizes;
}

std::vector<MonitorArea> computeMonitorAreas(const QList<QSize>& screenSizes, int cameraCount) {
    // A negative camera count gives an empty list. Records left unset by the return below all keep
    // index 0.
    std::vector<MonitorArea> areas(cameraCount > 0 ? static_cast<std::size_t>(cameraCount) : 0);
    const qsizetype screens = screenSizes.size();
    if (screens < 1 || screens > 2 || cameraCount < 1 || cameraCount > 2) {
        return areas;
    }
    const int w0 = screenSizes[0].width();
    const int h0 = screenSizes[0].height();
    if (cameraCount == 1) {
        areas[0] = area(0, 0, 0, w0, h0);
    } else if (screens == 1) {
        areas[0] = area(0, 0, 0, w0 / 2, h0);
        // Starts where the left half ends, so an odd width loses no pixel: 1367 splits into 0 to
        // 683 and 683 to 1367.
        areas[1] = area(1, w0 / 2, 0, w0, h0);
    } else {
        areas[0] = area(0, 0, 0, w0, h0);
        areas[1] = area(1, w0, 0, w0 + screenSizes[1].width(), screenSizes[1].height());
    }
    return areas;
}

QStringList monitorAreaLines(const std::vector<MonitorArea>& areas) {
    QStringList lines;
    for (std::size_t k = 0; k < areas.size(); ++k) {
        const QRect& r = areas[k].area;
        lines.append(QStringLiteral("Monitor - No : %1 / Left : %2 / Right : %3 Top : %4 / Bottom : %5")
                         .arg(k)
                         .arg(r.left())
                         .arg(r.right())
                         .arg(r.top())
                         .arg(r.bottom()));
    }
    return lines;
}

void logMonitorAreas(const std::vector<MonitorArea>& areas) {
    for (const QString& line : monitorAreaLines(areas)) {
        qDebug().noquote() << line;
    }
}
