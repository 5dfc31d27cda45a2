#include "camsim/simwatcher.h"

#include <mutex>

#include <QMetaObject>

namespace camsim {

struct SimWatcher::Gate {
    std::mutex mutex;
    SimWatcher* watcher = nullptr;  // null once the watcher stops; guarded by mutex
    unsigned generation = 0;        // guarded by mutex
};

SimWatcher::SimWatcher(SimBus& bus, QObject* parent)
    : usbwatch::Watcher(parent), m_bus(bus), m_gate(std::make_shared<Gate>()) {}

SimWatcher::~SimWatcher() {
    stop();
}

usbwatch::Device SimWatcher::deviceOf(const BridgeConfig& config, int bridgeId) {
    usbwatch::Device device;
    device.vendorId = config.vendorId;
    device.productId = config.productId;
    device.name = QString::fromLatin1(config.description);
    device.serialNumber = QString::fromLatin1(config.serialNumber);
    device.path = QStringLiteral("camsim/bridge%1").arg(bridgeId);
    // Bus 1, one hub port per bridge, as far as a nibble goes.
    device.locationId = 0x01000000u | (static_cast<std::uint32_t>((bridgeId + 1) & 0xF) << 20);
    return device;
}

bool SimWatcher::start() {
    if (isRunning())
        return true;
    setErrorString({});
    {
        std::lock_guard lock(m_gate->mutex);
        m_gate->watcher = this;
        m_gate->generation = ++m_generation;
    }
    std::weak_ptr<Gate> weak = m_gate;
    SimBus* bus = &m_bus;
    m_listener = m_bus.addPlugListener([weak, bus](const PlugEvent& event) {
        if (event.vendorId != usbwatch::kBridgeVendorId || event.productId != usbwatch::kBridgeProductId)
            return;
        const std::shared_ptr<Gate> gate = weak.lock();
        if (!gate)
            return;
        // The bus has released its lock before it calls listeners, so asking it here is safe.
        const usbwatch::Device device = deviceOf(bus->bridgeConfig(event.bridgeId), event.bridgeId);
        const bool plugged = event.plugged;
        // Held while posting, so that the watcher cannot go between the check and the post; once it
        // has gone, Qt drops what was posted to it.
        std::lock_guard lock(gate->mutex);
        SimWatcher* watcher = gate->watcher;
        if (watcher == nullptr)
            return;
        const unsigned generation = gate->generation;
        QMetaObject::invokeMethod(
            watcher, [watcher, generation, device, plugged] { watcher->deliver(generation, device, plugged); },
            Qt::QueuedConnection);
    });
    return true;
}

void SimWatcher::stop() {
    if (!isRunning())
        return;
    m_bus.removePlugListener(m_listener);
    m_listener = 0;
    std::lock_guard lock(m_gate->mutex);
    m_gate->watcher = nullptr;
    m_gate->generation = ++m_generation;
}

void SimWatcher::deliver(unsigned generation, const usbwatch::Device& device, bool plugged) {
    if (generation != m_generation || !isRunning())
        return;
    if (plugged)
        emit bridgeArrived(device);
    else
        emit bridgeRemoved(device);
}

}  // namespace camsim
