#pragma once

// The hot-plug watcher of a simulated bus: reports the camera bridges (vendor 0x0403, product
// 0x6014) that the bus plugs in and pulls out while watching; other bridges are not reported.
//
// Threading: as usbwatch::Watcher. plug() and pull() may be called from any thread; the bus calls
// the listener there, and the report is queued to the watcher's thread, so it is emitted from that
// thread's event loop. Reports still queued when stop() runs are dropped. The bus must outlive the
// watcher.

#include <memory>

#include "camsim/simbus.h"
#include "platform/usbwatch/watcher.h"

namespace camsim {

class SimWatcher final : public usbwatch::Watcher {
    Q_OBJECT

public:
    explicit SimWatcher(SimBus& bus, QObject* parent = nullptr);
    ~SimWatcher() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return m_listener != 0; }

    // The device a bridge of this bus is reported as (its EEPROM description and serial number).
    static usbwatch::Device deviceOf(const BridgeConfig& config, int bridgeId);

private:
    // Shared with the bus's listener, which may run on another thread while the watcher goes.
    struct Gate;

    void deliver(unsigned generation, const usbwatch::Device& device, bool plugged);

    SimBus& m_bus;
    std::shared_ptr<Gate> m_gate;
    int m_listener = 0;
    unsigned m_generation = 0;  // bumped by every start and stop; reports of an older one are dropped
};

}  // namespace camsim
