#pragma once

// The FT232H bridge's EEPROM image as its EEPROM requests read it: 128 little-endian 16-bit words
// (256 bytes of a 93C56 or 93C66), the configuration at the start (vendor and product id at bytes
// 2-5, three pointer/length pairs of the string descriptors at 0x0E-0x13, the chip byte at 0x1E),
// the string descriptors from 0xA0 as the bridge's programmer lays them out, the checksum in the
// last word. A wrong checksum makes the chip start with its factory defaults, so the camera is no
// longer recognised: whoever writes the image keeps the checksum right.
//
// Also the one rule that says where the camera's set-up record lies in the image (recordOffset).
//
// Pure functions on bytes; no bus, no threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ftdi::eeprom {

constexpr std::size_t kImageSize = 256;
constexpr std::size_t kWordCount = kImageSize / 2;
constexpr std::size_t kChecksumWord = kWordCount - 1;
using Image = std::array<std::uint8_t, kImageSize>;

std::uint16_t word(const Image& image, std::size_t index);
void setWord(Image& image, std::size_t index, std::uint16_t value);

// 0xAAAA, then for every word but the last: xor it in and turn the sum left by one bit.
std::uint16_t checksum(const Image& image);
bool checksumValid(const Image& image);
void storeChecksum(Image& image);

// The three string descriptors the configuration points at.
enum class Text { Manufacturer = 0, Description = 1, Serial = 2 };

// Where a descriptor lies: offset (the pointer's low byte) and length in bytes (descriptor header
// included). None when its length is 0.
struct Span {
    std::size_t offset = 0;
    std::size_t length = 0;
};
std::optional<Span> textSpan(const Image& image, Text which);

// The text of a descriptor: its UTF-16 units' low bytes, up to its length, stopped at the image's
// end. Empty when there is none.
std::string text(const Image& image, Text which);

struct Identity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t release = 0;  // bcdDevice as stored (0x0900 on the FT232H)
    std::uint8_t chipByte = 0;  // 0x46, 0x56 or 0x66: the EEPROM part
    std::string manufacturer;
    std::string description;
    std::string serial;
};
Identity identity(const Image& image);

// The camera's set-up record: 100 bytes from byte 0x20 (word 0x10) of the image.
//
// Why there: the record is the part of the EEPROM that the vendor's library calls the user area,
// and that library's rule for where it lies is written down only for 128-byte parts. On the
// FT232H's 256-byte image the space after the strings is at most about 84 bytes, too small for
// the record, so it lies in the gap between the configuration (which ends with the chip byte at
// 0x1E) and the strings (from 0xA0), where nothing the chip reads is kept; starting it at the
// gap's first byte is our assumption, not a fact taken from a camera set up by the vendor's
// software. vexa-eeprom prints a bridge's whole image and where the record is taken from, so one
// such camera settles it; the rule is this one constant. Because the gap lies inside the
// checksummed image, every write of the record recomputes the checksum.
constexpr std::size_t kRecordOffset = 0x20;
constexpr std::size_t kRecordSize = 100;

// Why the record cannot be kept in this image (a string descriptor reaching into its bytes), or
// none when it can.
std::optional<std::string> recordConflict(const Image& image);

// A record write worked out on an image: the image as it will be, and the words to send, in
// order, the checksum word last. Only words that change are listed; an unchanged record gives none.
struct RecordPatch {
    Image image{};
    std::vector<std::size_t> words;
};

// `size` bytes (at most kRecordSize) put at the record's start, the rest of the image as it was.
// None, with the reason in *why, when the image's checksum is wrong, the record conflicts with a
// string, or the size is too large; nothing may then be written.
std::optional<RecordPatch> patchRecord(const Image& image, const std::uint8_t* bytes, std::size_t size,
                                       std::string* why);

}  // namespace ftdi::eeprom
