// The pointer driver VexaPointer: a tray program. Cameras come from the simulated camera's scene that
// VEXA_CAMSIM_SCENE names, whose bridges plugged in or pulled out are followed on the simulated bus;
// without one the driver runs on a bus with no bridge and follows real USB bridges through udev. The
// system cursor is driven on the X display and the whiteboard link runs on the session bus.

#include <memory>

#include "camsim/scene.h"
#include "camsim/simbus.h"
#include "camsim/simwatcher.h"
#include "camsim/windowfeed.h"
#include "driver/app/driverstart.h"
#include "driver/app/emptybus.h"
#include "driver/app/quitsignals.h"
#include "driver/app/singleapplication.h"
#include "platform/usbwatch/udevwatcher.h"

int main(int argc, char** argv) {
    SingleApplication app(argc, argv);
    // SIGINT, SIGTERM and SIGHUP quit as the tray's quit item does.
    QuitSignals quitSignals;
    std::unique_ptr<ftdi::Bus> bus = camsim::busFromEnvironment();
    // The scene's bus plugs and pulls its own bridges; real bridges are followed through udev.
    std::unique_ptr<usbwatch::Watcher> usbWatcher;
    // The scene's cameras see what the driver's own windows show (the calibration window above all).
    std::unique_ptr<camsim::WindowFeed> windowFeed;
    if (auto* simulated = dynamic_cast<camsim::SimBus*>(bus.get())) {
        usbWatcher = std::make_unique<camsim::SimWatcher>(*simulated);
        windowFeed = std::make_unique<camsim::WindowFeed>(simulated->screenContent());
    } else {
        usbWatcher = std::make_unique<usbwatch::UdevWatcher>();
    }
    if (!bus)
        bus = std::make_unique<EmptyBus>();
    DriverPlatform platform;
    const EngineServices services{*bus, platform.poster(), platform.center()};
    return runDriver(
        services, [&app] { return app.lock(); }, &app, &platform.launcher(), usbWatcher.get(), &quitSignals);
}
