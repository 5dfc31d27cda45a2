// The pointer driver VexaPointer: a tray program. Cameras come from the simulated camera's scene that
// VEXA_CAMSIM_SCENE names; without one the driver runs on a bus with no bridge. The system cursor is
// driven on the X display and the whiteboard link runs on the session bus.

#include <memory>

#include "camsim/scene.h"
#include "driver/app/driverstart.h"
#include "driver/app/emptybus.h"
#include "driver/app/singleapplication.h"

int main(int argc, char** argv) {
    SingleApplication app(argc, argv);
    std::unique_ptr<ftdi::Bus> bus = camsim::busFromEnvironment();
    if (!bus)
        bus = std::make_unique<EmptyBus>();
    DriverPlatform platform;
    const EngineServices services{*bus, platform.poster(), platform.center()};
    return runDriver(
        services, [&app] { return app.lock(); }, &app);
}
