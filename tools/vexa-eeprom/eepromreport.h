#pragma once

// The text vexa-eeprom prints for one bridge's EEPROM image: the whole image in hex, the identity
// the configuration and strings give, the checksum's state, and where the driver takes the camera's
// set-up record from with what it finds there.

#include <string>

#include "platform/ftdi/eepromimage.h"

std::string eepromReport(const ftdi::eeprom::Image& image);
