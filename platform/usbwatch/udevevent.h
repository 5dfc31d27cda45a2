#pragma once

// From one udev event's property set to a bridge's arrival or removal. Pure functions, no udev.
//
// An event counts when ACTION is "add" (arrival) or "remove" (removal), SUBSYSTEM is "usb" (or
// absent) and DEVTYPE is "usb_device"; every other action ("bind", "unbind", "change", "move"), the
// interfaces (DEVTYPE "usb_interface") and events without DEVTYPE are ignored. Vendor and product come
// from ID_VENDOR_ID and ID_MODEL_ID (four hex digits), or else from the kernel's PRODUCT
// ("403/6014/900", hex, vendor/product/release); an event with neither is ignored, and so is every
// device but the camera's bridge.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/usbwatch/usbdevice.h"

namespace usbwatch {

using UdevProperties = std::map<std::string, std::string>;

enum class Change { Arrival, Removal };

struct BridgeChange {
    Change change = Change::Arrival;
    Device device;
};

std::optional<BridgeChange> translateUdevEvent(const UdevProperties& properties);

// The location of a device from its sysfs path, whose last part is "<bus>-<port>.<port>...":
// "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3.2" gives 0x01320000. 0 when it does not parse;
// ports above 15 do not fit a nibble and give 0 as well.
std::uint32_t locationFromDevpath(const std::string& devpath);

// udev's encoded strings (ID_MODEL_ENC): "\x20" and the like back to their bytes, read as UTF-8.
QString decodeUdevString(const std::string& encoded);

}  // namespace usbwatch
