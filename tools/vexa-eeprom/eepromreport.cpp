/*
 * Builds the report as one string from an image already in memory, without touching the device.
 * The image is dumped first, then its identity, text places and checksum are decoded from the same
 * bytes, and last the set-up record is tried. A wrong checksum does not stop the report, but a
 * conflict over the record's place or a record that does not decode ends it early, with the reason
 * as its last line.
 */
#include "tools/vexa-eeprom/eepromreport.h"

#include <cstdio>
#include <optional>

#include <QString>

#include "driver/engine/link/userarea.h"

namespace {

// Each piece is cut at 255 characters. The values go through C varargs, so strings must be passed
// as C strings.
std::string format(const char* pattern, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

std::string hexLines(const ftdi::eeprom::Image& image) {
    std::string out;
    // The inner loop reads full rows, so the image size must be a multiple of 16.
    for (std::size_t row = 0; row < image.size(); row += 16) {
        out += format("%04zx:", row);
        std::string text;
        for (std::size_t i = row; i < row + 16; ++i) {
            out += format(" %02x", image[i]);
            // Printable ASCII is shown as it is and other bytes as a dot: 0x41 gives A, 0x00 gives
            // a dot.
            text.push_back(image[i] >= 0x20 && image[i] < 0x7F ? static_cast<char>(image[i]) : '.');
        }
        out += "  " + text + "\n";
    }
    return out;
}

const char* partName(std::uint8_t chip) {
    switch (chip) {
        case 0x46:
            return "93C46";
        case 0x56:
            return "93C56";
        case 0x66:
            return "93C66";
        default:
            return "unknown part";
    }
}

std::string span(const ftdi::eeprom::Image& image, ftdi::eeprom::Text which, const char* name) {
    const std::optional<ftdi::eeprom::Span> s = ftdi::eeprom::textSpan(image, which);
    if (!s)
        return format("%s none", name);
    return format("%s at 0x%02zx (%zu bytes)", name, s->offset, s->length);
}

}  // namespace

std::string eepromReport(const ftdi::eeprom::Image& image) {
    using namespace ftdi::eeprom;
    std::string out = format("EEPROM image, %zu bytes (%zu words):\n", kImageSize, kWordCount);
    out += hexLines(image);

    const Identity id = identity(image);
    out += format("Identity: vendor %04x, product %04x, release %04x, chip byte %02x (%s)\n", id.vendorId, id.productId,
                  id.release, id.chipByte, partName(id.chipByte));
    // Joined outside format(), so its length limit cannot cut the strings read from the image.
    out += "  manufacturer \"" + id.manufacturer + "\", description \"" + id.description + "\", serial \"" + id.serial +
           "\"\n";
    out += "  strings: " + span(image, Text::Manufacturer, "manufacturer") + ", " +
           span(image, Text::Description, "description") + ", " + span(image, Text::Serial, "serial") + "\n";

    const std::uint16_t stored = word(image, kChecksumWord);
    const std::uint16_t computed = checksum(image);
    out += format("Checksum: stored %04x, computed %04x: %s\n", stored, computed,
                  stored == computed ? "right" : "WRONG (the chip ignores this image and runs on its defaults)");

    // The end addresses are inclusive, hence the - 1. A word is two bytes, so halving a byte
    // offset gives its word: bytes 26 and 27 both lie in word 13.
    out += format(
        "Set-up record: %zu bytes at 0x%02zx..0x%02zx (words 0x%02zx..0x%02zx), in the gap between the "
        "configuration and the strings; this place is the driver's assumption until a camera set up by the "
        "vendor's software shows it\n",
        kRecordSize, kRecordOffset, kRecordOffset + kRecordSize - 1, kRecordOffset / 2,
        (kRecordOffset + kRecordSize - 1) / 2);
    // Checked before decoding, so bytes that belong to something else are not read as a set-up.
    if (const std::optional<std::string> conflict = recordConflict(image)) {
        out += "  no record can be kept here: " + *conflict + "\n";
        return out;
    }
    QString why;
    const std::optional<StoredSetup> setup = decodeUserArea(image.data() + kRecordOffset, kRecordSize, &why);
    if (!setup) {
        out += "  holds no set-up: " + why.toStdString() + "\n";
        return out;
    }
    out += format("  holds a set-up: lens %d, ceiling %d, rear %d, point count %d, calibration action %d\n",
                  setup->head.lensSelect, setup->head.checkCeiling ? 1 : 0, setup->head.checkRear ? 1 : 0,
                  setup->head.pointCount, setup->head.calibAction);
    if (setup->hasCalibration) {
        out += format("  camera ROI x %d, y %d, width %d, height %d; %d camera points:", setup->roi.x, setup->roi.y,
                      setup->roi.width, setup->roi.height, setup->pointsStored);
        // Runs to pointsStored, the number of points the record holds, and not to the head's
        // pointCount.
        for (int i = 0; i < setup->pointsStored; ++i)
            out += format(" (%d, %d)", setup->cameraPoints[i].x(), setup->cameraPoints[i].y());
        out += "\n";
    }
    return out;
}
