// The FT232H EEPROM image: checksum, string descriptors, the record's place and the words a record
// write sends.

#include "platform/ftdi/eepromimage.h"

#include <string>

#include <gtest/gtest.h>

namespace ftdi::eeprom {
namespace {

// Puts a descriptor of `text` at `offset` and its pointer pair at `pointerAt`.
void putString(Image& image, std::size_t pointerAt, std::size_t offset, const std::string& text) {
    const std::size_t length = 2 + 2 * text.size();
    image[pointerAt] = static_cast<std::uint8_t>(offset);
    image[pointerAt + 1] = static_cast<std::uint8_t>(length);
    image[offset] = static_cast<std::uint8_t>(length);
    image[offset + 1] = 0x03;
    for (std::size_t i = 0; i < text.size(); ++i) {
        image[offset + 2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
        image[offset + 3 + 2 * i] = 0;
    }
}

Image cameraImage() {
    Image image{};
    image[0x02] = 0x03;
    image[0x03] = 0x04;
    image[0x04] = 0x14;
    image[0x05] = 0x60;
    image[0x1E] = 0x56;
    putString(image, 0x0E, 0xA0, "FTDI");
    putString(image, 0x10, 0xAA, "Camera");
    putString(image, 0x12, 0xB8, "VX01");
    storeChecksum(image);
    return image;
}

TEST(EepromImage, ChecksumOfTheEmptyImage) {
    // 0xAAAA turned left 127 times with nothing xored in: an odd number of turns gives 0x5555.
    Image image{};
    EXPECT_EQ(checksum(image), 0x5555);
    EXPECT_FALSE(checksumValid(image));
    storeChecksum(image);
    EXPECT_TRUE(checksumValid(image));
    EXPECT_EQ(image[0xFE], 0x55);
    EXPECT_EQ(image[0xFF], 0x55);
}

TEST(EepromImage, ChecksumOfOneWord) {
    // Word 126 = 0x0001 only: 126 turns of 0xAAAA (even, so 0xAAAA), xor 1 = 0xAAAB, one turn = 0x5557.
    Image image{};
    setWord(image, 126, 0x0001);
    EXPECT_EQ(checksum(image), 0x5557);
}

TEST(EepromImage, IdentityFromTheConfigurationAndTheStrings) {
    const Identity id = identity(cameraImage());
    EXPECT_EQ(id.vendorId, 0x0403);
    EXPECT_EQ(id.productId, 0x6014);
    EXPECT_EQ(id.chipByte, 0x56);
    EXPECT_EQ(id.manufacturer, "FTDI");
    EXPECT_EQ(id.description, "Camera");
    EXPECT_EQ(id.serial, "VX01");
}

TEST(EepromImage, AStringReachingPastTheImageStopsAtItsEnd) {
    Image image = cameraImage();
    image[0x12] = 0xFA;  // serial from 0xFA, 10 bytes long: only 0xFC..0xFF remain
    image[0xFC] = 'A';
    image[0xFE] = 'B';
    EXPECT_EQ(text(image, Text::Serial), "AB");
    image[0x13] = 0;
    EXPECT_EQ(text(image, Text::Serial), "") << "no length, no string";
}

TEST(EepromImage, TheRecordConflictsOnlyWithAStringInItsBytes) {
    Image image = cameraImage();
    EXPECT_FALSE(recordConflict(image).has_value());
    image[0x10] = 0x80;  // description from 0x80, 14 bytes: it reaches into 0x20..0x83
    ASSERT_TRUE(recordConflict(image).has_value());
    EXPECT_NE(recordConflict(image)->find("description"), std::string::npos);
    image[0x10] = 0x84;  // right behind the record
    EXPECT_FALSE(recordConflict(image).has_value());
}

TEST(EepromImage, APatchChangesTheRecordAndTheChecksumOnly) {
    const Image image = cameraImage();
    const std::uint8_t head[10] = {1, 1, 0, 16, 3, 0, 0, 0, 0, 0};
    std::string why;
    const auto patch = patchRecord(image, head, sizeof head, &why);
    ASSERT_TRUE(patch.has_value()) << why;
    // Bytes 0x20..0x29: words 0x10..0x14; of them 0x10 (1, 1) and 0x11 (0, 16) and 0x12 (3, 0) change.
    EXPECT_EQ(patch->words, (std::vector<std::size_t>{0x10, 0x11, 0x12, kChecksumWord}));
    EXPECT_TRUE(checksumValid(patch->image));
    for (std::size_t i = 0; i < kImageSize; ++i) {
        if (i >= 0x20 && i < 0x2A) {
            EXPECT_EQ(patch->image[i], head[i - 0x20]) << "byte " << i;
        } else if (i < 0xFE) {
            EXPECT_EQ(patch->image[i], image[i]) << "byte " << i;
        }
    }
}

TEST(EepromImage, APatchIsRefusedOnAWrongChecksumATooLongRecordOrAStringInTheWay) {
    const std::uint8_t bytes[101] = {};
    std::string why;
    Image damaged = cameraImage();
    damaged[0x40] ^= 1;
    EXPECT_FALSE(patchRecord(damaged, bytes, 10, &why).has_value());
    EXPECT_NE(why.find("checksum"), std::string::npos) << why;
    EXPECT_FALSE(patchRecord(cameraImage(), bytes, 101, &why).has_value());
    Image crowded = cameraImage();
    crowded[0x0E] = 0x30;
    storeChecksum(crowded);
    EXPECT_FALSE(patchRecord(crowded, bytes, 10, &why).has_value());
    EXPECT_NE(why.find("manufacturer"), std::string::npos) << why;
}

}  // namespace
}  // namespace ftdi::eeprom
