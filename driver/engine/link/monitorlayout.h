#pragma once

// The desktop rectangle each camera covers, from the screen sizes alone (where the screens really
// lie on the desktop is not used): one camera takes screen 0; two cameras split a single screen
// into a left and a right half, or take screen 0 and screen 1, screen 1 counted directly to the
// right of screen 0 with its top at 0. Any other combination (no screen, three or more screens, no
// camera, more than two cameras) leaves every record with the empty rectangle (0, 0, -1, -1).
//
// Rectangles are in desktop pixels with right and bottom exclusive (see MonitorArea).
//
// Threading: the pure functions run anywhere; currentScreenSizes() on the GUI thread.

#include <vector>

#include <QList>
#include <QSize>
#include <QStringList>

#include "driver/engine/link/monitorarea.h"

// Sizes of QGuiApplication::screens(), in their order.
QList<QSize> currentScreenSizes();

// One record per camera (cameraCount records, record k for camera k).
std::vector<MonitorArea> computeMonitorAreas(const QList<QSize>& screenSizes, int cameraCount);

// The diagnostic line of each record, for example
// "Monitor - No : 1 / Left : 683 / Right : 1366 Top : 0 / Bottom : 768".
QStringList monitorAreaLines(const std::vector<MonitorArea>& areas);

// Writes those lines to the debug log.
void logMonitorAreas(const std::vector<MonitorArea>& areas);
