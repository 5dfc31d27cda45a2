// The simulated bus: device list, handles, hot-plug, EEPROM identity and user area, faults.

#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "tests/camsim/camsimtesting.h"
#include "tests/support/buscalls.h"

namespace camsim {
namespace {

using namespace camsim::testing;
using bustest::everyHandleCall;
using bustest::HandleCall;
using ftdi::Status;

TEST(Handles, ABridgeOpensOnOneHandleAtATime) {
    SimBus bus;
    bus.addBridge({});
    ftdi::Handle first = nullptr;
    ftdi::Handle second = nullptr;
    ASSERT_EQ(bus.open(0, &first), Status::Ok);
    EXPECT_EQ(bus.open(0, &second), Status::DeviceNotOpened);
    // A refused open leaves the caller's handle as it was, here null.
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(bus.close(first), Status::Ok);
    EXPECT_EQ(bus.open(0, &second), Status::Ok);
}

// An open index counts the plugged bridges in the order they were added, while an id stays with
// its bridge. With A and C plugged and B not, index 1 is C; once B is plugged in, index 1 is B and
// C moves to index 2. An index must therefore not be kept across a plug or a pull.
TEST(Handles, OpenIndexesThePluggedBridges) {
    SimBus bus;
    BridgeConfig a;
    a.serialNumber = "A";
    BridgeConfig b;
    b.serialNumber = "B";
    b.plugged = false;
    BridgeConfig c;
    c.serialNumber = "C";
    bus.addBridge(a);
    // The id is kept because an unplugged bridge has no index, so plug needs another way to name
    // it.
    const int idB = bus.addBridge(b);
    bus.addBridge(c);

    std::uint32_t count = 0;
    ASSERT_EQ(bus.listDevices(&count), Status::Ok);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(bus.createDeviceInfoList(&count), Status::Ok);
    EXPECT_EQ(count, 2u);

    // Identifies the bridge at an index by opening it and reading the serial from its EEPROM. It
    // has to close the handle again: a bridge opens on one handle at a time, and the checks below
    // visit the same bridges more than once.
    const auto serialAt = [&](int index) {
        ftdi::Handle h = nullptr;
        if (bus.open(index, &h) != Status::Ok)
            return std::string("(none)");
        ftdi::ProgramData data;
        EXPECT_EQ(bus.eepromRead(h, &data), Status::Ok);
        bus.close(h);
        return ftdi::fieldText(data.serialNumber);
    };
    EXPECT_EQ(serialAt(0), "A");
    EXPECT_EQ(serialAt(1), "C");
    EXPECT_EQ(serialAt(2), "(none)");
    EXPECT_EQ(serialAt(-1), "(none)");

    ASSERT_TRUE(bus.plug(idB));
    ASSERT_EQ(bus.listDevices(&count), Status::Ok);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(serialAt(1), "B");
    EXPECT_EQ(serialAt(2), "C");
    ftdi::Handle h = nullptr;
    // Valid indexes run from 0 to count - 1, so with three plugged bridges index 3 is the first
    // one past the end.
    EXPECT_EQ(bus.open(3, &h), Status::DeviceNotFound);
}

// Accepted and refused values are mixed so that the settings read back at the end also show that a
// refused call leaves the recorded value alone.
TEST(Handles, OpenSettingsAreRecordedAndChecked) {
    CameraBench bench;
    EXPECT_EQ(bench.bus.setBaudRate(bench.handle, 460800), Status::Ok);
    EXPECT_EQ(bench.bus.setBaudRate(bench.handle, 0), Status::InvalidBaudRate);
    EXPECT_EQ(bench.bus.setUsbParameters(bench.handle, 65536, 0), Status::Ok);
    EXPECT_EQ(bench.bus.setUsbParameters(bench.handle, 1000, 0), Status::InvalidParameter);
    EXPECT_EQ(bench.bus.setUsbParameters(bench.handle, 131072, 0), Status::InvalidParameter);
    EXPECT_EQ(bench.bus.setTimeouts(bench.handle, 1, 1000), Status::Ok);
    EXPECT_EQ(bench.bus.purge(bench.handle, ftdi::PurgeRx), Status::Ok);
    EXPECT_EQ(bench.bus.purge(bench.handle, 4), Status::InvalidParameter);
    EXPECT_EQ(bench.bus.resetDevice(bench.handle), Status::Ok);
    // The settings are looked up by bridge id, not by handle, which is why they can still be read
    // after the close below.
    const LinkSettings settings = bench.bus.linkSettings(bench.id);
    EXPECT_TRUE(settings.open);
    // The refused baud rate 0 came after 460800, and the refused sizes 1000 and 131072 came after
    // 65536, yet the accepted values remain.
    EXPECT_EQ(settings.baudRate, 460800u);
    EXPECT_EQ(settings.inTransferSize, 65536u);
    EXPECT_EQ(settings.readTimeoutMs, 1u);
    EXPECT_EQ(settings.writeTimeoutMs, 1000u);
    // Two purges were called, but the one with mask 4 was refused and is neither counted nor added
    // to the mask.
    EXPECT_EQ(settings.purges, 1);
    EXPECT_EQ(settings.purgedMask, std::uint32_t(ftdi::PurgeRx));
    EXPECT_EQ(settings.resets, 1);
    ASSERT_EQ(bench.bus.close(bench.handle), Status::Ok);
    EXPECT_FALSE(bench.bus.linkSettings(bench.id).open);
}

// The handle is live here, so InvalidParameter comes from the null pointer. listDevices and open
// take no handle and check their output pointer as well.
TEST(Handles, NullOutputPointersAreRejected) {
    CameraBench bench;
    char buffer[8];
    std::uint32_t n = 0;
    EXPECT_EQ(bench.bus.read(bench.handle, buffer, 8, nullptr), Status::InvalidParameter);
    EXPECT_EQ(bench.bus.read(bench.handle, nullptr, 8, &n), Status::InvalidParameter);
    EXPECT_EQ(bench.bus.write(bench.handle, nullptr, 6, &n), Status::InvalidParameter);
    EXPECT_EQ(bench.bus.eepromRead(bench.handle, nullptr), Status::InvalidParameter);
    EXPECT_EQ(bench.bus.userAreaSize(bench.handle, nullptr), Status::InvalidParameter);
    EXPECT_EQ(bench.bus.listDevices(nullptr), Status::InvalidParameter);
    EXPECT_EQ(bench.bus.open(0, nullptr), Status::InvalidParameter);
}

TEST(HotPlug, APulledBridgesHandleFailsEveryCallUntilClosed) {
    CameraBench bench;
    std::vector<PlugEvent> events;
    bench.bus.addPlugListener([&](const PlugEvent& event) { events.push_back(event); });

    ASSERT_TRUE(bench.bus.pull(bench.id));
    EXPECT_FALSE(bench.bus.isPlugged(bench.id));
    std::uint32_t count = 9;
    ASSERT_EQ(bench.bus.listDevices(&count), Status::Ok);
    EXPECT_EQ(count, 0u);
    for (const HandleCall& call : everyHandleCall()) {
        const Status expected = call.transfersBytes ? Status::IoError : Status::DeviceNotFound;
        EXPECT_EQ(call.call(bench.bus, bench.handle), expected) << call.name;
    }

    ASSERT_TRUE(bench.bus.plug(bench.id));
    for (const HandleCall& call : everyHandleCall()) {
        EXPECT_NE(call.call(bench.bus, bench.handle), Status::Ok) << "the old handle stays dead: " << call.name;
    }
    ftdi::Handle fresh = nullptr;
    ASSERT_EQ(bench.bus.open(0, &fresh), Status::Ok) << "the replugged bridge is a new device";
    EXPECT_EQ(bench.bus.close(bench.handle), Status::Ok);
    EXPECT_EQ(bench.bus.close(bench.handle), Status::InvalidHandle);
    EXPECT_EQ(bench.bus.setTimeouts(fresh, 1, 1000), Status::Ok);

    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].plugged);
    EXPECT_TRUE(events[1].plugged);
    EXPECT_EQ(events[1].bridgeId, bench.id);
    EXPECT_EQ(events[1].vendorId, 0x0403);
    EXPECT_EQ(events[1].productId, 0x6014);
}

// Nothing reads between the step and the pull, so what the camera sent is still waiting when the
// bridge goes away. A handle opened after the replug must start with an empty stream, or a reader
// would find the tail of an old picture.
TEST(HotPlug, PullingLosesTheBytesInFlight) {
    CameraBench bench;
    startSteppedPictures(bench);
    ASSERT_EQ(bench.camera->step(1), 1);
    ASSERT_TRUE(bench.bus.pull(bench.id));
    ASSERT_TRUE(bench.bus.plug(bench.id));
    ftdi::Handle fresh = nullptr;
    ASSERT_EQ(bench.bus.open(0, &fresh), Status::Ok);
    ASSERT_EQ(bench.bus.setTimeouts(fresh, 5, 1000), Status::Ok);
    char buffer[64];
    // Starts at 1 so that the 0 below is known to come from the read. A read that times out with
    // no bytes is Ok, so callers have to look at the count and not just the status.
    std::uint32_t n = 1;
    EXPECT_EQ(bench.bus.read(fresh, buffer, sizeof buffer, &n), Status::Ok);
    EXPECT_EQ(n, 0u);
}

// The bus has no bridges, so no id is valid: zero, negative and positive ids are refused through
// the return value.
TEST(HotPlug, BadIdsAreRefused) {
    SimBus bus;
    EXPECT_FALSE(bus.pull(0));
    EXPECT_FALSE(bus.plug(-1));
    EXPECT_EQ(bus.camera(0), nullptr);
    EXPECT_FALSE(bus.setUserArea(3, QByteArray(1, 'x')));
}

// A camera is attached when vendor id, product id and firmware flag all match. Each of the other
// rows changes one of the three, so a check that skipped one of them would fail its row.
TEST(Bridges, OnlyTheCameraBridgeCarriesTheCamera) {
    const struct {
        const char* name;
        std::uint16_t vendor, product;
        bool firmware;
        bool camera;
    } cases[] = {
        {"camera bridge", 0x0403, 0x6014, true, true},
        {"other product of the vendor", 0x0403, 0x6001, true, false},
        {"other vendor", 0x1234, 0x6014, true, false},
        {"camera ids without the firmware", 0x0403, 0x6014, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeConfig config;
        config.vendorId = c.vendor;
        config.productId = c.product;
        config.cameraFirmware = c.firmware;
        CameraBench bench(config);
        EXPECT_EQ(bench.camera != nullptr, c.camera);
        std::uint32_t written = 0;
        // A successful write says that the bridge took the bytes, not that a camera understood
        // them. Telling the two apart takes an answer, which is what the read below looks for.
        EXPECT_EQ(bench.write(frame(0x09, 0, 0, 0), &written), Status::Ok);
        EXPECT_EQ(written, 6u) << "every bridge takes the bytes";
        EXPECT_EQ(bench.readAll(2, 64, 3).size(), c.camera ? 2 : 0) << "only the camera answers";
        ftdi::ProgramData data;
        ASSERT_EQ(bench.bus.eepromRead(bench.handle, &data), Status::Ok);
        EXPECT_EQ(data.vendorId, c.vendor);
        EXPECT_EQ(data.productId, c.product);
    }
}

// The serial field holds 16 bytes and gets a terminating zero only if there is room.
// "ABCDEFGHIJKLMNO" takes 15 bytes and keeps the zero in the last one; with 16 characters the
// field is full and has none. Text must therefore be taken with a bound on the field size, as
// fieldText does, and not as a plain C string.
TEST(Eeprom, IdentityFieldsAreCutToTheirSizes) {
    const struct {
        const char* name;
        QByteArray serial;
        std::string expected;
        bool terminated;
    } cases[] = {
        {"short serial", "VX1", "VX1", true},
        {"fifteen characters", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", true},
        {"sixteen characters fill the field", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", false},
        {"longer serials are cut", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP", false},
        {"empty", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeConfig config;
        config.serialNumber = c.serial;
        // Longer than the 64-byte description field, so the text read back is 64 characters with
        // no terminator.
        config.description = QByteArray(70, 'd');
        config.manufacturer = "Maker";
        config.manufacturerId = "MK";
        CameraBench bench(config);
        ftdi::ProgramData data;
        ASSERT_EQ(bench.bus.eepromRead(bench.handle, &data), Status::Ok);
        EXPECT_EQ(ftdi::fieldText(data.serialNumber), c.expected);
        EXPECT_EQ(data.serialNumber.back() == '\0', c.terminated);
        EXPECT_EQ(ftdi::fieldText(data.description), std::string(64, 'd'));
        EXPECT_EQ(ftdi::fieldText(data.manufacturer), "Maker");
        EXPECT_EQ(ftdi::fieldText(data.manufacturerId), "MK");
    }
}

// Erased bytes read as 0xFF. Writes start at the beginning of the area and change just the bytes
// they are given.
TEST(Eeprom, UserAreaStartsErasedAndKeepsWhatIsNotWritten) {
    CameraBench bench;
    std::uint32_t size = 0;
    ASSERT_EQ(bench.bus.userAreaSize(bench.handle, &size), Status::Ok);
    EXPECT_EQ(size, 256u);
    std::vector<std::uint8_t> area(100, 0);
    std::uint32_t n = 0;
    ASSERT_EQ(bench.bus.userAreaRead(bench.handle, area.data(), 100, &n), Status::Ok);
    EXPECT_EQ(n, 100u);
    EXPECT_EQ(area, std::vector<std::uint8_t>(100, 0xFF));

    std::vector<std::uint8_t> full(100);
    // Fills 1 to 100, so each position has its own value and a shifted or lost byte would show.
    std::iota(full.begin(), full.end(), 1);
    ASSERT_EQ(bench.bus.userAreaWrite(bench.handle, full.data(), 100), Status::Ok);
    const std::uint8_t head[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(bench.bus.userAreaWrite(bench.handle, head, 10), Status::Ok);
    ASSERT_EQ(bench.bus.userAreaRead(bench.handle, area.data(), 100, &n), Status::Ok);
    std::vector<std::uint8_t> expected = full;
    std::fill(expected.begin(), expected.begin() + 10, 9);
    EXPECT_EQ(area, expected) << "a 10-byte write leaves bytes 10 to 99";

    // Zeros make the 0xFF at index 255 meaningful: the read put it there, and the 100 bytes
    // written earlier did not reach that far.
    std::vector<std::uint8_t> whole(300, 0);
    ASSERT_EQ(bench.bus.userAreaRead(bench.handle, whole.data(), 300, &n), Status::Ok);
    EXPECT_EQ(n, 256u) << "a read never goes past the area";
    EXPECT_EQ(whole[255], 0xFF);
    // One byte more than the area holds. Unlike a read, which is cut to 256 bytes, a write that is
    // too long is refused as a whole.
    std::vector<std::uint8_t> tooLong(257, 1);
    EXPECT_EQ(bench.bus.userAreaWrite(bench.handle, tooLong.data(), 257), Status::InvalidParameter);
    // The camera sees the same area as the bus, and the refused write left the nines in place.
    EXPECT_EQ(bench.camera->userArea().left(10), QByteArray(10, 9));
}

// The second bus adds the bridges in another order with a stranger first, so CAM0 moves from index
// 0 to index 2. Its area has to follow the serial number.
TEST(Eeprom, UserAreaSurvivesANewBusOnTheSameStateFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString state = dir.filePath("camsim.state");
    BridgeConfig camera0;
    camera0.serialNumber = "CAM0";
    BridgeConfig camera1;
    camera1.serialNumber = "CAM1";
    std::vector<std::uint8_t> setup(100);
    std::iota(setup.begin(), setup.end(), 100);
    {
        // The inner scope destroys this bus before the second one is built, so what the second
        // finds must have come through the file.
        SimBus bus(state);
        bus.addBridge(camera0);
        bus.addBridge(camera1);
        ftdi::Handle h = nullptr;
        ASSERT_EQ(bus.open(0, &h), Status::Ok);
        ASSERT_EQ(bus.userAreaWrite(h, setup.data(), 100), Status::Ok);
        // Sets the area by bridge id without an open handle, and this too has to reach the state
        // file.
        ASSERT_TRUE(bus.setUserArea(1, QByteArray("\x01\x02", 2)));
    }
    ASSERT_TRUE(QFile::exists(state));
    SimBus again(state);
    BridgeConfig stranger;
    stranger.serialNumber = "OTHER";
    again.addBridge(stranger);
    again.addBridge(camera1);
    again.addBridge(camera0);
    ftdi::Handle h = nullptr;
    ASSERT_EQ(again.open(2, &h), Status::Ok);
    std::vector<std::uint8_t> area(100);
    std::uint32_t n = 0;
    ASSERT_EQ(again.userAreaRead(h, area.data(), 100, &n), Status::Ok);
    EXPECT_EQ(area, setup) << "the area belongs to the bridge's serial, not its position";
    // The two bytes that were set are followed by 0xFF, so a short content leaves the rest of the
    // area erased.
    EXPECT_EQ(again.userArea(1).left(3), QByteArray("\x01\x02\xFF", 3));
    // A serial that the file does not know gets an erased area, not one left by another bridge at
    // that position.
    EXPECT_EQ(again.userArea(0), QByteArray(256, char(0xFF)));
}

TEST(Eeprom, AWriteThatCannotBeKeptFailsAndChangesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An ordinary file stands where the state path needs a folder, so the state file cannot be
    // created. This makes the save fail without relying on file permissions.
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CameraBench bench({}, dir.filePath("not-a-folder/camsim.state"));
    const std::uint8_t head[4] = {1, 2, 3, 4};
    EXPECT_EQ(bench.bus.userAreaWrite(bench.handle, head, 4), Status::EepromWriteFailed);
    // The area in memory must match what could be stored. If it kept the new bytes, they would
    // read back now and be gone with the next bus.
    EXPECT_EQ(bench.bus.userArea(bench.id), QByteArray(256, char(0xFF)));
    // Setting the area through the camera meets the same failure, reported as false.
    EXPECT_FALSE(bench.camera->setUserArea(QByteArray(4, 'x')));
}

// One content is not JSON at all; the other two are valid JSON with an unusable string and a
// number where an area belongs. In all three cases the bridge falls back to an erased area.
TEST(Eeprom, ABrokenStateFileIsNotTakenAsAUserArea) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString state = dir.filePath("camsim.state");
    for (const QByteArray& content :
         {QByteArray("not json"), QByteArray(R"({"userAreas": {"0403:6014:VX000001": "zz"}})"),
          QByteArray(R"({"userAreas": {"0403:6014:VX000001": 5}})")}) {
        SCOPED_TRACE(content.toStdString());
        QFile file(state);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the content to disk before the bus is built on the same path.
        file.close();
        SimBus bus(state);
        bus.addBridge({});
        EXPECT_EQ(bus.userArea(0), QByteArray(256, char(0xFF)));
    }
}

TEST(Eeprom, ConfiguredContentAndSize) {
    BridgeConfig config;
    config.userAreaSize = 120;
    config.userArea = QByteArray(3, char(0x00));
    SimBus bus;
    bus.addBridge(config);
    // The three configured zeros are padded with 117 erased bytes to the configured size of 120.
    EXPECT_EQ(bus.userArea(0), QByteArray(3, char(0)) + QByteArray(117, char(0xFF)));
}

// Each block builds its own bus, so no fault carries over to the next. Besides the failing call,
// the blocks check that a neighbouring call or a later retry still works.
TEST(Faults, EachFaultHitsItsOwnCall) {
    {
        SimBus bus;
        const int id = bus.addBridge({});
        BridgeFaults faults;
        faults.failOpen = true;
        bus.setFaults(id, faults);
        ftdi::Handle h = nullptr;
        EXPECT_EQ(bus.open(0, &h), Status::DeviceNotOpened);
        // Default faults clear the earlier ones. The open that follows also shows that the failed
        // attempt did not leave the bridge taken.
        bus.setFaults(id, {});
        EXPECT_EQ(bus.open(0, &h), Status::Ok);
    }
    {
        CameraBench bench;
        BridgeFaults faults;
        faults.failEepromRead = true;
        bench.bus.setFaults(bench.id, faults);
        ftdi::ProgramData data;
        EXPECT_EQ(bench.bus.eepromRead(bench.handle, &data), Status::EepromReadFailed);
        EXPECT_EQ(data.vendorId, 0) << "a failed read leaves the data";
        std::uint8_t area[10];
        std::uint32_t n = 0;
        EXPECT_EQ(bench.bus.userAreaRead(bench.handle, area, 10, &n), Status::Ok) << "the user area still reads";
    }
    {
        CameraBench bench;
        BridgeFaults faults;
        faults.failUserAreaRead = true;
        bench.bus.setFaults(bench.id, faults);
        std::uint8_t area[10];
        // Starts at 5 to show that a failed user area read sets the count to 0, whereas a failed
        // eepromRead leaves the caller's data untouched.
        std::uint32_t n = 5;
        EXPECT_EQ(bench.bus.userAreaRead(bench.handle, area, 10, &n), Status::EepromReadFailed);
        EXPECT_EQ(n, 0u);
        ftdi::ProgramData data;
        EXPECT_EQ(bench.bus.eepromRead(bench.handle, &data), Status::Ok);
    }
}

// With a limit of 4, a 6-byte frame is taken in part: the status is still Ok and the count is 4. A
// caller that checks the status alone would lose the last two bytes.
TEST(Faults, ShortWritesDeliverOnlyTheBytesTaken) {
    CameraBench bench;
    BridgeFaults faults;
    faults.shortWriteLimit = 4;
    bench.bus.setFaults(bench.id, faults);
    std::uint32_t written = 0;
    ASSERT_EQ(bench.write(frame(0x03, 0, 0, 0x30), &written), Status::Ok);
    EXPECT_EQ(written, 4u);
    // An incomplete frame is neither logged nor carried out, so the register keeps 0x20.
    EXPECT_TRUE(bench.camera->frameLog().empty());
    EXPECT_EQ(bench.camera->registerValue(0), 0x20);
    // The limit is lifted, but the four bytes already taken stay with the camera. The two bytes
    // from offset 4 bring the frame to six, and the register changes to 0x30.
    bench.bus.setFaults(bench.id, {});
    // The caller sends the rest: the frame completes.
    ASSERT_EQ(bench.write(frame(0x03, 0, 0, 0x30).mid(4), &written), Status::Ok);
    EXPECT_EQ(bench.camera->registerValue(0), 0x30);
}

}  // namespace
}  // namespace camsim
