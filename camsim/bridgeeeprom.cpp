#include "camsim/bridgeeeprom.h"

#include <algorithm>

#include "camsim/simbus.h"

namespace camsim {

namespace {

constexpr std::size_t kFirstText = 0xA0;

// Puts one string descriptor at `at` and its pointer and length into the configuration; returns
// the offset behind it. Texts are cut to the room left before the checksum word.
std::size_t putText(ftdi::eeprom::Image& image, std::size_t pointerAt, std::size_t at, QByteArray text) {
    const std::size_t room = ftdi::eeprom::kChecksumWord * 2 - at;
    const std::size_t chars =
        std::min<std::size_t>(static_cast<std::size_t>(text.size()), room >= 2 ? (room - 2) / 2 : 0);
    const std::size_t length = 2 + 2 * chars;
    if (chars == 0 && text.isEmpty()) {
        image[pointerAt] = 0;
        image[pointerAt + 1] = 0;
        return at;
    }
    image[pointerAt] = static_cast<std::uint8_t>(at);
    image[pointerAt + 1] = static_cast<std::uint8_t>(length);
    image[at] = static_cast<std::uint8_t>(length);
    image[at + 1] = 0x03;
    for (std::size_t i = 0; i < chars; ++i) {
        image[at + 2 + 2 * i] = static_cast<std::uint8_t>(text[static_cast<qsizetype>(i)]);
        image[at + 3 + 2 * i] = 0;
    }
    return at + length;
}

}  // namespace

ftdi::eeprom::Image bridgeEepromImage(const BridgeConfig& config, const QByteArray& userArea, bool damaged) {
    ftdi::eeprom::Image image{};
    // The configuration an FT232H leaves its programmer with: FIFO channel with the D2XX driver,
    // bus powered at 100 mA, serial number used, the 93C56 part.
    image[0x00] = 0x11;
    image[0x02] = static_cast<std::uint8_t>(config.vendorId & 0xFF);
    image[0x03] = static_cast<std::uint8_t>(config.vendorId >> 8);
    image[0x04] = static_cast<std::uint8_t>(config.productId & 0xFF);
    image[0x05] = static_cast<std::uint8_t>(config.productId >> 8);
    image[0x06] = 0x00;
    image[0x07] = 0x09;
    image[0x08] = 0x80;
    image[0x09] = 50;
    image[0x0A] = 0x08;
    image[0x1E] = 0x56;

    for (std::size_t i = 0; i < ftdi::eeprom::kRecordSize; ++i) {
        const auto at = static_cast<qsizetype>(i);
        image[ftdi::eeprom::kRecordOffset + i] = at < userArea.size() ? static_cast<std::uint8_t>(userArea[at]) : 0xFF;
    }

    // The texts as the bus cuts them to their fields.
    std::size_t at = kFirstText;
    at = putText(image, 0x0E, at, config.manufacturer.left(32));
    at = putText(image, 0x10, at, config.description.left(64));
    putText(image, 0x12, at, config.serialNumber.left(16));

    ftdi::eeprom::storeChecksum(image);
    if (damaged)
        ftdi::eeprom::setWord(
            image, ftdi::eeprom::kChecksumWord,
            static_cast<std::uint16_t>(ftdi::eeprom::word(image, ftdi::eeprom::kChecksumWord) ^ 0x0101));
    return image;
}

}  // namespace camsim
