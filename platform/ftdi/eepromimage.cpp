/*
 * Reads and patches a 256-byte EEPROM image held in memory, without touching a device. Multi-byte
 * values are put together from bytes, low byte first, so the result does not depend on the
 * machine's byte order. The string functions rest on textSpan, and recordConflict uses the same
 * spans to find out whether the record's place is free. patchRecord joins the parts: it checks the
 * image, works on a copy, renews the checksum and lists the words a caller has to send.
 */
#include "platform/ftdi/eepromimage.h"

#include <algorithm>

namespace ftdi::eeprom {

namespace {

constexpr std::size_t kVendorAt = 0x02;
constexpr std::size_t kProductAt = 0x04;
constexpr std::size_t kReleaseAt = 0x06;
constexpr std::size_t kFirstTextPointer = 0x0E;  // pointer, length; three pairs
constexpr std::size_t kChipByteAt = 0x1E;

}  // namespace

// Bytes 0x34, 0x12 give 0x1234. The index counts words and is not checked, so it must stay below
// kWordCount.
std::uint16_t word(const Image& image, std::size_t index) {
    return static_cast<std::uint16_t>(image[2 * index] | image[2 * index + 1] << 8);
}

void setWord(Image& image, std::size_t index, std::uint16_t value) {
    image[2 * index] = static_cast<std::uint8_t>(value & 0xFF);
    image[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t checksum(const Image& image) {
    std::uint16_t sum = 0xAAAA;
    for (std::size_t i = 0; i < kChecksumWord; ++i) {
        sum ^= word(image, i);
        // The shift is done in int, so bit 16 has to be cut off by the cast. From 0xAAAA a zero
        // word gives 0x15554 | 1, cut to 0x5555.
        sum = static_cast<std::uint16_t>(sum << 1 | sum >> 15);
    }
    return sum;
}

bool checksumValid(const Image& image) {
    return word(image, kChecksumWord) == checksum(image);
}

void storeChecksum(Image& image) {
    setWord(image, kChecksumWord, checksum(image));
}

std::optional<Span> textSpan(const Image& image, Text which) {
    // The serial number (2) has its pointer at 0x0E + 4 = 0x12 and its length at 0x13.
    const std::size_t at = kFirstTextPointer + 2 * static_cast<std::size_t>(which);
    const std::size_t length = image[at + 1];
    if (length == 0)
        return std::nullopt;
    // The pointer's low byte is the offset in a 256-byte image (programmers set bit 7 on smaller ones).
    return Span{static_cast<std::size_t>(image[at]) & (kImageSize - 1), length};
}

std::string text(const Image& image, Text which) {
    const std::optional<Span> span = textSpan(image, which);
    if (!span || span->length < 2)
        return {};
    // A descriptor: its length, the type 0x03, then UTF-16 little-endian units.
    const std::size_t end = std::min(span->offset + span->length, kImageSize);
    std::string out;
    // A descriptor at 0xA0 with length 10 gives the four bytes at 0xA2, 0xA4, 0xA6 and 0xA8. An
    // offset so near the image's end that the start passes `end` gives an empty text.
    for (std::size_t i = span->offset + 2; i < end; i += 2)
        out.push_back(static_cast<char>(image[i]));
    return out;
}

// Does not look at the checksum: a damaged image gives an identity too, made of whatever bytes it
// holds.
Identity identity(const Image& image) {
    Identity id;
    id.vendorId = static_cast<std::uint16_t>(image[kVendorAt] | image[kVendorAt + 1] << 8);
    id.productId = static_cast<std::uint16_t>(image[kProductAt] | image[kProductAt + 1] << 8);
    id.release = static_cast<std::uint16_t>(image[kReleaseAt] | image[kReleaseAt + 1] << 8);
    id.chipByte = image[kChipByteAt];
    id.manufacturer = text(image, Text::Manufacturer);
    id.description = text(image, Text::Description);
    id.serial = text(image, Text::Serial);
    return id;
}

std::optional<std::string> recordConflict(const Image& image) {
    // In the order of the Text values, because the loop casts its index to Text.
    static const char* const names[] = {"manufacturer", "description", "serial number"};
    for (int t = 0; t < 3; ++t) {
        const std::optional<Span> span = textSpan(image, static_cast<Text>(t));
        if (!span)
            continue;
        // Both ranges exclude their end. The record covers bytes 32 to 131, so a string may end at
        // 32 or start at 132, while one that starts at 131 conflicts.
        const bool overlaps = span->offset < kRecordOffset + kRecordSize && kRecordOffset < span->offset + span->length;
        if (overlaps) {
            return std::string("the ") + names[t] + " string lies in the record's bytes (" +
                   std::to_string(span->length) + " bytes from offset " + std::to_string(span->offset) + ")";
        }
    }
    return std::nullopt;
}

std::optional<RecordPatch> patchRecord(const Image& image, const std::uint8_t* bytes, std::size_t size,
                                       std::string* why) {
    auto refuse = [why](std::string reason) -> std::optional<RecordPatch> {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    };
    if (size > kRecordSize)
        return refuse(std::to_string(size) + " bytes do not fit the " + std::to_string(kRecordSize) + "-byte record");
    if (size > 0 && bytes == nullptr)
        return refuse("no bytes to write");
    // An image with a wrong checksum is refused before anything is changed, as storing a new sum
    // would make damaged contents pass as valid.
    if (!checksumValid(image))
        return refuse("the image's checksum is wrong");
    if (const std::optional<std::string> conflict = recordConflict(image))
        return refuse(*conflict);

    RecordPatch patch;
    patch.image = image;
    std::copy(bytes, bytes + size, patch.image.begin() + kRecordOffset);
    storeChecksum(patch.image);
    const std::size_t firstWord = kRecordOffset / 2;
    // The last word touched, rounded down: 100 bytes end in word 131 / 2 = 65, 5 bytes in word 36
    // / 2 = 18, whose high byte keeps its old value. For size 0 the loop's own test keeps the list
    // empty.
    const std::size_t lastWord = (kRecordOffset + std::max<std::size_t>(size, 1) - 1) / 2;
    for (std::size_t w = firstWord; size > 0 && w <= lastWord; ++w) {
        if (word(patch.image, w) != word(image, w))
            patch.words.push_back(w);
    }
    // Appended after the loop so that the checksum is the last word a caller sends.
    if (word(patch.image, kChecksumWord) != word(image, kChecksumWord))
        patch.words.push_back(kChecksumWord);
    if (why)
        why->clear();
    return patch;
}

}  // namespace ftdi::eeprom
