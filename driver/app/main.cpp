// The pointer driver VexaPointer: a tray program. Its cameras are the simulated camera's scene that
// VEXA_CAMSIM_SCENE names, or else the real camera bridges (driverbus.h says what comes with each).
// The system cursor is driven through uinput or on the X display, and the whiteboard link runs on the
// session bus.

#include "driver/app/driverbus.h"
#include "driver/app/driverstart.h"
#include "driver/app/quitsignals.h"
#include "driver/app/singleapplication.h"

int main(int argc, char** argv) {
    SingleApplication app(argc, argv);
    // SIGINT, SIGTERM and SIGHUP quit as the tray's quit item does.
    QuitSignals quitSignals;
    const DriverBus driverBus = chooseDriverBus();
    DriverPlatform platform;
    const EngineServices services{*driverBus.bus, platform.poster(), platform.center()};
    return runDriver(
        services, [&app] { return app.lock(); }, &app, &platform.launcher(), driverBus.usbWatcher.get(), &quitSignals,
        driverBus.accessNotice);
}
