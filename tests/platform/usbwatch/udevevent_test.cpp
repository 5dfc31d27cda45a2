// The translation from udev property sets to bridge arrivals and removals, on property sets as the
// udev monitor delivers them for a camera bridge, its interface, other devices and other actions.

#include "platform/usbwatch/udevevent.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using usbwatch::Change;
using usbwatch::UdevProperties;

// The bridge's usb_device as udev reports it once it has handled the arrival.
UdevProperties bridgeAdd() {
    // The ids appear twice in different spelling: PRODUCT is unpadded hex as
    // vendor/product/release, the ID_ keys are padded to four digits. ID_MODEL_ENC holds a literal
    // backslash escape for the space, where ID_MODEL has an underscore. Tests derive their
    // variants from this set, so changing a value here changes the expectations of several of
    // them.
    return {
        {"ACTION", "add"},
        {"DEVPATH", "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3.2"},
        {"SUBSYSTEM", "usb"},
        {"DEVNAME", "/dev/bus/usb/001/007"},
        {"DEVTYPE", "usb_device"},
        {"PRODUCT", "403/6014/900"},
        {"TYPE", "0/0/0"},
        {"BUSNUM", "001"},
        {"DEVNUM", "007"},
        {"SEQNUM", "4711"},
        {"MAJOR", "189"},
        {"MINOR", "6"},
        {"ID_VENDOR", "FTDI"},
        {"ID_VENDOR_ENC", "FTDI"},
        {"ID_VENDOR_ID", "0403"},
        {"ID_MODEL", "Infrared_Camera"},
        {"ID_MODEL_ENC", "Infrared\\x20Camera"},
        {"ID_MODEL_ID", "6014"},
        {"ID_REVISION", "0900"},
        {"ID_SERIAL", "FTDI_Infrared_Camera_VX000001"},
        {"ID_SERIAL_SHORT", "VX000001"},
        {"ID_BUS", "usb"},
    };
}

// A removal carries the kernel's properties and what udev kept of the device.
UdevProperties bridgeRemove() {
    // Unlike the arrival there is no ID_MODEL_ENC, so ID_MODEL is the one property here that gives
    // a model name.
    return {
        {"ACTION", "remove"},
        {"DEVPATH", "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3.2"},
        {"SUBSYSTEM", "usb"},
        {"DEVNAME", "/dev/bus/usb/001/007"},
        {"DEVTYPE", "usb_device"},
        {"PRODUCT", "403/6014/900"},
        {"BUSNUM", "001"},
        {"DEVNUM", "007"},
        {"ID_VENDOR_ID", "0403"},
        {"ID_MODEL_ID", "6014"},
        {"ID_MODEL", "Infrared_Camera"},
        {"ID_SERIAL_SHORT", "VX000001"},
    };
}

// Takes the set by value and returns it, so calls can be nested to change several keys and the
// caller's set stays as it was. An existing key is overwritten, a new one is added.
UdevProperties with(UdevProperties p, const std::string& key, const std::string& value) {
    p[key] = value;
    return p;
}

// Erasing a key that isn't there changes nothing, so a misspelt key would leave the set complete
// without any warning.
UdevProperties without(UdevProperties p, const std::string& key) {
    p.erase(key);
    return p;
}

// One property set and the outcome it must have; name shows up in the trace when the row fails.
struct Row {
    const char* name;
    UdevProperties properties;
    std::optional<Change> expected;  // empty: ignored
};

TEST(UdevEvent, TranslatesOnlyTheBridgesOwnArrivalsAndRemovals) {
    // Rows start from a complete arrival or removal and alter just what they are about. The ids
    // have two sources, so a row that tests one has to deal with the other: the hub row replaces
    // both ID_ keys and PRODUCT, and the rows with malformed ids drop PRODUCT so that it can't
    // supply the ids instead. The row with PRODUCT 403/6001/600 leaves the ID_ keys at 0403 and
    // 6014 and still expects an arrival, which fixes their precedence. The five-digit 10403 would
    // become 0x0403 if it were cut to 16 bits, so it must be refused by its length.
    const Row rows[] = {
        {"bridge arrives", bridgeAdd(), Change::Arrival},
        {"bridge goes", bridgeRemove(), Change::Removal},
        {"removal with only the kernel's product", without(without(bridgeRemove(), "ID_VENDOR_ID"), "ID_MODEL_ID"),
         Change::Removal},
        {"kernel product without release",
         with(without(without(bridgeAdd(), "ID_VENDOR_ID"), "ID_MODEL_ID"), "PRODUCT", "403/6014"), Change::Arrival},
        {"no subsystem property", without(bridgeAdd(), "SUBSYSTEM"), Change::Arrival},
        {"bind of the driver", with(bridgeAdd(), "ACTION", "bind"), std::nullopt},
        {"unbind of the driver", with(bridgeRemove(), "ACTION", "unbind"), std::nullopt},
        {"change", with(bridgeAdd(), "ACTION", "change"), std::nullopt},
        {"move", with(bridgeAdd(), "ACTION", "move"), std::nullopt},
        {"no action", without(bridgeAdd(), "ACTION"), std::nullopt},
        {"the bridge's interface",
         with(with(bridgeAdd(), "DEVTYPE", "usb_interface"), "DEVPATH",
              "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3.2/1-3.2:1.0"),
         std::nullopt},
        {"no device type", without(bridgeAdd(), "DEVTYPE"), std::nullopt},
        {"another subsystem", with(bridgeAdd(), "SUBSYSTEM", "tty"), std::nullopt},
        {"another vendor (a hub)",
         with(with(with(bridgeAdd(), "ID_VENDOR_ID", "05e3"), "ID_MODEL_ID", "0610"), "PRODUCT", "5e3/610/9323"),
         std::nullopt},
        {"another FTDI product (FT232R)", with(with(bridgeAdd(), "ID_MODEL_ID", "6001"), "PRODUCT", "403/6001/600"),
         std::nullopt},
        {"udev ids win over the kernel's", with(bridgeAdd(), "PRODUCT", "403/6001/600"), Change::Arrival},
        {"no ids at all", without(without(without(bridgeAdd(), "ID_VENDOR_ID"), "ID_MODEL_ID"), "PRODUCT"),
         std::nullopt},
        {"only a vendor id, no product", without(without(bridgeAdd(), "ID_MODEL_ID"), "PRODUCT"), std::nullopt},
        {"garbled kernel product", with(without(without(bridgeAdd(), "ID_VENDOR_ID"), "ID_MODEL_ID"), "PRODUCT", "403"),
         std::nullopt},
        {"ids that are no hex number",
         with(with(without(bridgeAdd(), "PRODUCT"), "ID_VENDOR_ID", "04g3"), "ID_MODEL_ID", "6014"), std::nullopt},
        {"ids too long", with(with(without(bridgeAdd(), "PRODUCT"), "ID_VENDOR_ID", "10403"), "ID_MODEL_ID", "6014"),
         std::nullopt},
        {"empty property set", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = usbwatch::translateUdevEvent(row.properties);
        // Fatal on purpose: once both sides agree, a present result guarantees that row.expected
        // can be dereferenced below. A mismatch ends the whole test, so later rows don't run.
        ASSERT_EQ(result.has_value(), row.expected.has_value());
        if (result) {
            EXPECT_EQ(result->change, *row.expected);
        }
    }
}

TEST(UdevEvent, ArrivalCarriesTheDevicesIdentity) {
    const auto result = usbwatch::translateUdevEvent(bridgeAdd());
    ASSERT_TRUE(result);
    const usbwatch::Device& d = result->device;
    EXPECT_EQ(d.vendorId, 0x0403);
    EXPECT_EQ(d.productId, 0x6014);
    // The space shows that ID_MODEL_ENC was used, since ID_MODEL would have given an underscore.
    EXPECT_EQ(d.name, QStringLiteral("Infrared Camera")) << "the encoded name is decoded";
    EXPECT_EQ(d.path, QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3.2"));
    EXPECT_EQ(d.node, QStringLiteral("/dev/bus/usb/001/007"));
    // This is ID_SERIAL_SHORT; ID_SERIAL also contains the vendor and model.
    EXPECT_EQ(d.serialNumber, QStringLiteral("VX000001"));
    // Built from the last path element, 1-3.2: bus 1 fills the top byte, then ports 3 and 2 take
    // one hex digit each from the left, giving 01 3 2 0000.
    EXPECT_EQ(d.locationId, 0x01320000u);

    // Without the encoded name the plain one is taken; a removal without udev's record still has
    // its path and location.
    const auto removal = usbwatch::translateUdevEvent(
        without(without(without(bridgeRemove(), "ID_MODEL"), "ID_SERIAL_SHORT"), "DEVNAME"));
    ASSERT_TRUE(removal);
    // The removal set has no encoded name and the plain one was erased above, so no source for the
    // name is left.
    EXPECT_TRUE(removal->device.name.isEmpty());
    EXPECT_TRUE(removal->device.serialNumber.isEmpty());
    EXPECT_TRUE(removal->device.node.isEmpty());
    // The same value as on arrival, because it depends on DEVPATH alone; the two reports can be
    // matched by it.
    EXPECT_EQ(removal->device.locationId, 0x01320000u);
}

TEST(UdevEvent, LocationFromTheSysfsPath) {
    // A location is the bus number in the top byte and up to six ports below it, one hex digit
    // each: 2-1.4.2 gives 02 142 000, and port 15 is the highest that fits, as F. Paths that can't
    // be expressed this way give 0 as a whole, not a shortened location: the seven-port path isn't
    // cut to six, and 1-2. with its trailing dot doesn't count as 1-2.
    const struct {
        const char* devpath;
        std::uint32_t location;
    } rows[] = {
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-3", 0x01300000u},
        {"/devices/pci0000:00/0000:00:14.0/usb2/2-1.4.2", 0x02142000u},
        {"3-15", 0x03F00000u},
        {"/devices/pci0000:00/0000:00:14.0/usb1", 0},  // a root hub has no port
        {"/devices/x/1-16", 0},                        // no nibble for port 16
        {"/devices/x/1-0", 0},
        {"/devices/x/0-1", 0},
        {"/devices/x/1-2.", 0},
        {"/devices/x/1-a", 0},
        {"/devices/x/1-1.1.1.1.1.1.1", 0},  // deeper than the location holds
        {"", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.devpath);
        EXPECT_EQ(usbwatch::locationFromDevpath(row.devpath), row.location);
    }
}

TEST(UdevEvent, DecodesEscapedBytesAndKeepsTheRest) {
    // The doubled backslashes put the four characters of the escape into the input, not the byte
    // itself.
    EXPECT_EQ(usbwatch::decodeUdevString("USB\\x20<->\\x20Serial"), QStringLiteral("USB <-> Serial"));
    // Two escapes form one UTF-8 character here, so the bytes must be joined before they are
    // converted to text; converting them singly would break the character.
    EXPECT_EQ(usbwatch::decodeUdevString("Kamera\\xc3\\xa4"), QString::fromUtf8("Kamera\xc3\xa4"));
    // An escape needs two hex digits; with the string ending after one, the text stays as it is.
    EXPECT_EQ(usbwatch::decodeUdevString("tail\\x2"), QStringLiteral("tail\\x2"));
    EXPECT_EQ(usbwatch::decodeUdevString("bad\\xzz"), QStringLiteral("bad\\xzz"));
}

}  // namespace
