#pragma once

// One USB device as the hot-plug watchers report it.

#include <cstdint>

#include <QString>

namespace usbwatch {

// The camera's USB bridge; the watchers report this device and no other.
constexpr std::uint16_t kBridgeVendorId = 0x0403;
constexpr std::uint16_t kBridgeProductId = 0x6014;

struct Device {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // The product name the device gives; may be empty.
    QString name;
    // Where the system keeps the device (the sysfs path under /sys for udev); unique while plugged.
    QString path;
    // The device node (/dev/bus/usb/BBB/DDD); may be empty, on a removal in particular.
    QString node;
    QString serialNumber;
    // Bus number in the top byte, then one hub port per nibble from the top (bus 1, port 2 of the hub
    // on port 3 gives 0x01320000); 0 when unknown.
    std::uint32_t locationId = 0;
};

}  // namespace usbwatch
