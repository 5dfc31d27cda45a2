/*
 * Decides by the run-time type of the bus the environment gives, then adds the members that suit
 * it.
 */
#include "driver/app/driverbus.h"

#include "camsim/scene.h"
#include "camsim/simbus.h"
#include "camsim/simwatcher.h"
#include "camsim/windowfeed.h"
#include "platform/ftdi/libftdibus.h"
#include "platform/usbwatch/udevwatcher.h"

DriverBus chooseDriverBus() {
    DriverBus chosen;
    chosen.bus = camsim::busFromEnvironment();
    // A null bus casts to null too and takes the real branch.
    if (auto* simulated = dynamic_cast<camsim::SimBus*>(chosen.bus.get())) {
        // The scene's bus plugs and pulls its own bridges.
        chosen.usbWatcher = std::make_unique<camsim::SimWatcher>(*simulated);
        chosen.screenFeed = std::make_unique<camsim::WindowFeed>(simulated->screenContent());
    } else {
        auto real = std::make_unique<ftdi::LibFtdiBus>();
        // Captured before the move empties `real`; the object keeps its address, so the pointer
        // holds while the bus lives.
        chosen.accessNotice = [real = real.get()] { return QString::fromStdString(real->accessNotice()); };
        chosen.bus = std::move(real);
        chosen.usbWatcher = std::make_unique<usbwatch::UdevWatcher>();
    }
    return chosen;
}
