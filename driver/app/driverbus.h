#pragma once

// The bridge bus the driver runs on, chosen once at start-up, with what belongs to it: the simulated
// camera's scene that VEXA_CAMSIM_SCENE names, whose bridges plugged in or pulled out are followed on
// the simulated bus and whose cameras see what the driver's own windows show; without a scene (or
// with one that does not load), the real camera bridges through libftdi1, followed through udev, with
// the notice that says when a bridge may not be opened or USB cannot be used.
//
// GUI thread. The members go in the reverse of their order, the bus last: what watches it, feeds it
// or reads it goes first. The engine and everything built on the bus must go before all of it.

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "platform/ftdi/ftdibus.h"
#include "platform/usbwatch/watcher.h"

struct DriverBus {
    std::unique_ptr<ftdi::Bus> bus;
    std::unique_ptr<usbwatch::Watcher> usbWatcher;
    // The scene's screen: kept equal to the driver's visible windows (the calibration window above all);
    // none on real bridges.
    std::unique_ptr<QObject> screenFeed;
    // Real bridges: the text for the user when a bridge may not be opened or USB cannot be used (empty
    // when all is well). No function on the scene.
    std::function<QString()> accessNotice;
};

// The scene's bus when VEXA_CAMSIM_SCENE names one that loads, otherwise the real bridges' bus.
DriverBus chooseDriverBus();
