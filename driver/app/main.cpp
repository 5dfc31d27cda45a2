// The pointer driver VexaPointer: a tray program. Cameras come from the simulated camera's scene that
// VEXA_CAMSIM_SCENE names, whose bridges plugged in or pulled out are followed on the simulated bus;
// without one the driver runs on the real camera bridges (libftdi1), followed through udev, and says
// so when a bridge may not be opened or USB cannot be used. The system cursor is driven through uinput
// or on the X display, and the whiteboard link runs on the session bus.

#include <functional>
#include <memory>

#include "camsim/scene.h"
#include "camsim/simbus.h"
#include "camsim/simwatcher.h"
#include "camsim/windowfeed.h"
#include "driver/app/driverstart.h"
#include "driver/app/quitsignals.h"
#include "driver/app/singleapplication.h"
#include "platform/ftdi/libftdibus.h"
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
    std::function<QString()> bridgeNotice;
    if (auto* simulated = dynamic_cast<camsim::SimBus*>(bus.get())) {
        usbWatcher = std::make_unique<camsim::SimWatcher>(*simulated);
        windowFeed = std::make_unique<camsim::WindowFeed>(simulated->screenContent());
    } else {
        auto real = std::make_unique<ftdi::LibFtdiBus>();
        bridgeNotice = [real = real.get()] { return QString::fromStdString(real->accessNotice()); };
        bus = std::move(real);
        usbWatcher = std::make_unique<usbwatch::UdevWatcher>();
    }
    DriverPlatform platform;
    const EngineServices services{*bus, platform.poster(), platform.center()};
    return runDriver(
        services, [&app] { return app.lock(); }, &app, &platform.launcher(), usbWatcher.get(), &quitSignals,
        bridgeNotice);
}
