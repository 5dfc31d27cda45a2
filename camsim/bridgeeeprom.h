#pragma once

// The EEPROM image a simulated bridge's chip would read (platform/ftdi/eepromimage.h): the
// FT232H's configuration with the bridge's vendor and product id, its three identity texts as
// string descriptors from 0xA0 (cut so that they end before the checksum word), the first 100
// bytes of its user area as the set-up record, and the checksum. The emulated USB bridge of the
// tests carries this image; the simulated bus itself keeps only the user area.
//
// Pure function; any thread.

#include <QByteArray>

#include "platform/ftdi/eepromimage.h"

namespace camsim {

struct BridgeConfig;

// `userArea`: the bridge's user area as stored (missing bytes of the record read as 0xFF, as erased
// cells do). `damaged`: the checksum word is stored wrong.
ftdi::eeprom::Image bridgeEepromImage(const BridgeConfig& config, const QByteArray& userArea, bool damaged = false);

}  // namespace camsim
