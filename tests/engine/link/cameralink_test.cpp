// Discovery and opening of the camera bridges on the simulated bus.

#include "driver/engine/link/cameralink.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "tests/support/linkrig.h"

using linktest::cameraBridge;
using linktest::foreignBridge;
using linktest::serialText;

namespace {

// A bus wrapper that records the order of what the link does with handles; everything is passed
// on to the simulated bus underneath.
class RecordingBus : public ftdi::Bus {
public:
    // Only a reference is kept, so the wrapped bus has to outlive this object. The test declares
    // the simulated bus first, then the wrapper, then the link, and destruction runs in the
    // reverse order.
    explicit RecordingBus(ftdi::Bus& inner) : m_inner(inner) {}

    // Public so that a test can clear it after the first enumeration and compare only what
    // follows.
    std::vector<std::string> events;
    // Counts closes that the wrapped bus answered with anything but Ok. Closing one handle a
    // second time is meant to show up here even when the event list looks plausible.
    int failedCloses = 0;

    // Also called by the test itself, which puts its own mark into the same list as the bus calls
    // and so can check their relative order.
    void note(const std::string& event) { events.push_back(event); }

    ftdi::Status listDevices(std::uint32_t* count) override { return m_inner.listDevices(count); }
    ftdi::Status createDeviceInfoList(std::uint32_t* count) override { return m_inner.createDeviceInfoList(count); }
    // Noted before the call is passed on, so an attempt that fails leaves an entry too. The index
    // is part of the text: opening list position 1 gives "open 1".
    ftdi::Status open(int index, ftdi::Handle* handle) override {
        note("open " + std::to_string(index));
        return m_inner.open(index, handle);
    }
    // The wrapped bus closes first, then the event is noted whatever the status was. The caller
    // gets that status unchanged, so the wrapper does not alter how the link reacts.
    ftdi::Status close(ftdi::Handle handle) override {
        const ftdi::Status status = m_inner.close(handle);
        note("close");
        if (status != ftdi::Status::Ok)
            ++failedCloses;
        return status;
    }
    // This call and the ones below are passed on without an entry. The event list therefore holds
    // just opens, closes and the test's marks, and can be compared as a whole without listing
    // resets, purges or writes.
    ftdi::Status resetDevice(ftdi::Handle h) override { return m_inner.resetDevice(h); }
    ftdi::Status setBaudRate(ftdi::Handle h, std::uint32_t baud) override { return m_inner.setBaudRate(h, baud); }
    ftdi::Status purge(ftdi::Handle h, std::uint32_t mask) override { return m_inner.purge(h, mask); }
    ftdi::Status setTimeouts(ftdi::Handle h, std::uint32_t r, std::uint32_t w) override {
        return m_inner.setTimeouts(h, r, w);
    }
    ftdi::Status setUsbParameters(ftdi::Handle h, std::uint32_t in, std::uint32_t out) override {
        return m_inner.setUsbParameters(h, in, out);
    }
    ftdi::Status read(ftdi::Handle h, void* b, std::uint32_t n, std::uint32_t* r) override {
        return m_inner.read(h, b, n, r);
    }
    ftdi::Status write(ftdi::Handle h, const void* b, std::uint32_t n, std::uint32_t* w) override {
        return m_inner.write(h, b, n, w);
    }
    ftdi::Status eepromRead(ftdi::Handle h, ftdi::ProgramData* d) override { return m_inner.eepromRead(h, d); }
    ftdi::Status userAreaSize(ftdi::Handle h, std::uint32_t* s) override { return m_inner.userAreaSize(h, s); }
    ftdi::Status userAreaRead(ftdi::Handle h, std::uint8_t* b, std::uint32_t n, std::uint32_t* r) override {
        return m_inner.userAreaRead(h, b, n, r);
    }
    ftdi::Status userAreaWrite(ftdi::Handle h, const std::uint8_t* b, std::uint32_t n) override {
        return m_inner.userAreaWrite(h, b, n);
    }

private:
    ftdi::Bus& m_inner;
};

// The two halves stay apart because they are applied in turn: adding the config to the bus yields
// the id under which the faults are then set.
struct Bridge {
    camsim::BridgeConfig config;
    camsim::BridgeFaults faults;
};

Bridge camera(const QByteArray& serial) {
    return {cameraBridge(serial), {}};
}
// The defaults differ from an accepted bridge in the product id alone. The table overrides both
// ids to get the opposite case, a matching product under another vendor.
Bridge foreign(const QByteArray& serial, std::uint16_t vendor = 0x0403, std::uint16_t product = 0x6001) {
    return {foreignBridge(serial, vendor, product), {}};
}
// Takes the bridge by value and returns the changed copy. The two flags lead to different ends: a
// bridge that fails to open is expected closed afterwards, while one whose EEPROM cannot be read
// is expected open but not accepted as a camera.
Bridge failing(Bridge bridge, bool failOpen, bool failEeprom) {
    bridge.faults.failOpen = failOpen;
    bridge.faults.failEepromRead = failEeprom;
    return bridge;
}

struct DiscoveryCase {
    const char* name;
    std::vector<Bridge> bridges;
    // The number of camera bridges found, which may exceed the two that have records.
    unsigned short cameras;
    bool ready;
    std::vector<std::string> serials;  // records 0 and 1, in acceptance order
    std::vector<bool> openAfter;       // per bridge: open once the enumeration is over
};

// Adds nothing to the base; TEST_P needs a class of its own to carry the parameter type.
class Discovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, AcceptsCameraBridgesInListOrder) {
    const DiscoveryCase& c = GetParam();
    camsim::SimBus bus;
    for (const Bridge& b : c.bridges) {
        // The inner call runs first and returns the id the faults belong to. Faults have to be in
        // place before the enumeration below, which is what they are meant to disturb.
        bus.setFaults(bus.addBridge(b.config), b.faults);
    }
    CameraLink link(bus);
    link.InitDeviceCheck();

    EXPECT_EQ(link.cameraCount(), c.cameras);
    EXPECT_EQ(link.isReady(), c.ready);
    // Checks only the records the case lists. With three cameras that is two, since there is no
    // record 2.
    for (std::size_t i = 0; i < c.serials.size(); ++i) {
        // Fatal, because the next line dereferences the record.
        ASSERT_NE(link.record(static_cast<int>(i)), nullptr) << "record " << i;
        EXPECT_EQ(serialText(link.record(static_cast<int>(i))->serialNumber), c.serials[i]) << "record " << i;
    }
    // Models exist exactly for the cameras of a ready link.
    for (int cam = 0; cam < 2; ++cam) {
        // With one camera on a ready link, camera 0 expects models and camera 1 does not (1 < 1 is
        // false). With three cameras both indexes are below the count, but the link is not ready,
        // so neither expects any.
        const bool expected = c.ready && cam < c.cameras;
        EXPECT_EQ(link.calibration(cam) != nullptr, expected) << "nine-point model of camera " << cam;
        EXPECT_EQ(link.calibrationWide(cam) != nullptr, expected) << "sixteen-point model of camera " << cam;
    }
    // Fatal, because the loop below indexes the flags by bridge; a shorter list in a case would be
    // read past its end.
    ASSERT_EQ(c.openAfter.size(), c.bridges.size());
    for (std::size_t id = 0; id < c.bridges.size(); ++id) {
        // Bridge ids are taken to equal the position in the case's list. Foreign bridges are
        // checked as well: not being a camera does not get a bridge closed.
        EXPECT_EQ(bus.linkSettings(static_cast<int>(id)).open, c.openAfter[id]) << "bridge " << id;
    }
}

// Each row reads: name, bridges in list order, camera count, ready, serials, open flags. In the
// row with the bridge that fails to open, position 1 is skipped, the camera at position 2 becomes
// record 0, the count is 1 and the flags are true, false, true.
const DiscoveryCase kDiscoveryCases[] = {
    {"NoBridge", {}, 0, false, {}, {}},
    {"OneCamera", {camera("CAM-A")}, 1, true, {"CAM-A"}, {true}},
    {"ForeignBridgeBeforeCamera", {foreign("USB-1"), camera("CAM-A")}, 1, true, {"CAM-A"}, {true, true}},
    {"ProductOtherThan6014Rejected", {foreign("USB-1", 0x0403, 0x6001)}, 0, false, {}, {true}},
    {"VendorOtherThan0403Rejected", {foreign("USB-1", 0x1234, 0x6014)}, 0, false, {}, {true}},
    {"TwoCameras",
     {camera("CAM-A"), foreign("USB-1"), camera("CAM-B")},
     2,
     true,
     {"CAM-A", "CAM-B"},
     {true, true, true}},
    // Three cameras are more than the engine works with: not ready, all bridges stay open.
    {"ThreeCameras",
     {camera("CAM-A"), camera("CAM-B"), camera("CAM-C")},
     3,
     false,
     {"CAM-A", "CAM-B"},
     {true, true, true}},
    // More bridges than the four slots a fixed table would have: the camera behind them is found.
    {"CameraBehindFiveForeignBridges",
     {foreign("USB-1"), foreign("USB-2"), foreign("USB-3"), foreign("USB-4"), foreign("USB-5"), camera("CAM-A")},
     1,
     true,
     {"CAM-A"},
     {true, true, true, true, true, true}},
    // A bridge that does not open (busy, not ours) is left out; the camera behind it is found.
    {"BridgeFailingToOpenHidesNoCameraBehindIt",
     {foreign("USB-1"), failing(camera("CAM-X"), true, false), camera("CAM-A")},
     1,
     true,
     {"CAM-A"},
     {true, false, true}},
    {"CameraWhoseIdentityCannotBeReadRejected", {failing(camera("CAM-A"), false, true)}, 0, false, {}, {true}},
};

// The prefix makes this suite "Bus/Discovery", so it does not clash with the plain TEST(Discovery,
// ...) cases below. The row's name becomes part of the test name and must therefore be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Bus, Discovery, ::testing::ValuesIn(kDiscoveryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Discovery, ConfiguresEveryOpenedBridge) {
    camsim::SimBus bus;
    const int other = bus.addBridge(foreignBridge("USB-1"));
    const int cam = bus.addBridge(cameraBridge("CAM-A"));
    CameraLink link(bus);
    link.InitDeviceCheck();
    // The foreign bridge is checked beside the camera: the settings belong to every bridge that
    // was opened, not only to accepted ones.
    for (int id : {other, cam}) {
        const camsim::LinkSettings s = bus.linkSettings(id);
        EXPECT_TRUE(s.open) << "bridge " << id;
        EXPECT_EQ(s.baudRate, 460800u) << "bridge " << id;
        // The two timeouts differ on purpose in the expectation: a read gives up after 1 ms, a
        // write only after a full second.
        EXPECT_EQ(s.readTimeoutMs, 1u) << "bridge " << id;
        EXPECT_EQ(s.writeTimeoutMs, 1000u) << "bridge " << id;
        EXPECT_EQ(s.inTransferSize, 65536u) << "bridge " << id;
        // An exact count, so one reset too few or too many fails, even if the final settings are
        // the same.
        EXPECT_EQ(s.resets, 2) << "bridge " << id;
        EXPECT_EQ(s.purgedMask, 1u) << "bridge " << id;
    }
}

TEST(Discovery, UnterminatedSerialNumberIsCutToFifteenCharacters) {
    camsim::SimBus bus;
    bus.addBridge(cameraBridge("ABCDEFGHIJKLMNOP"));  // fills all 16 bytes, no terminator
    CameraLink link(bus);
    link.InitDeviceCheck();
    // Fatal, because record 0 is dereferenced next and exists only if the camera was accepted.
    ASSERT_TRUE(link.isReady());
    // The array has 16 bytes and the serial has 16 letters. The last place, index 15, must hold
    // the terminator, so the sixteenth letter "P" is given up and fifteen remain readable.
    const std::array<char, 16>& serial = link.record(0)->serialNumber;
    EXPECT_EQ(serial[15], '\0');
    EXPECT_EQ(serialText(serial), "ABCDEFGHIJKLMNO");
}

TEST(Discovery, NothingPastCameraOneIsReachable) {
    camsim::SimBus bus;
    for (const char* serial : {"CAM-A", "CAM-B", "CAM-C"}) {
        bus.addBridge(cameraBridge(serial));
    }
    CameraLink link(bus);
    link.InitDeviceCheck();
    // The count still tells the truth about a third camera, while records, handles and writes stop
    // at index 1. Code that loops up to the count must therefore expect null for index 2.
    ASSERT_EQ(link.cameraCount(), 3);
    EXPECT_EQ(link.record(2), nullptr);
    EXPECT_EQ(link.handle(2), nullptr);
    EXPECT_FALSE(link.writeFrame(2, CommandFrame{0x24, 0x01, 0x00, 0x00, 0x00, 0x26}));
    // Bridge id 2 is the third one added, CAM-C. Looking at its log shows that the refused write
    // did not reach the device, not merely that the call returned false.
    EXPECT_EQ(bus.camera(2)->frameLog().size(), 0u);
}

TEST(Discovery, WritesGoOnlyToAcceptedCameras) {
    camsim::SimBus bus;
    const int cam = bus.addBridge(cameraBridge("CAM-A"));
    CameraLink link(bus);
    link.InitDeviceCheck();
    // Six bytes, with 0x24 first and 0x26 last. The fifth byte is 0 here; the start frame used in
    // the ChangeDevice test differs in that byte alone.
    const CommandFrame stop{0x24, 0x01, 0x00, 0x00, 0x00, 0x26};
    // One past the last camera and a negative index are both refused. The single logged frame at
    // the end comes from the accepted write to camera 0.
    EXPECT_FALSE(link.writeFrame(1, stop));
    EXPECT_FALSE(link.writeFrame(-1, stop));
    EXPECT_TRUE(link.writeFrame(0, stop));
    EXPECT_EQ(bus.camera(cam)->frameLog().size(), 1u);
}

TEST(Discovery, ShortWriteIsReportedAsFailure) {
    camsim::SimBus bus;
    const int cam = bus.addBridge(cameraBridge("CAM-A"));
    camsim::BridgeFaults faults;
    // Only four of a frame's six bytes get through, and a partly sent frame must not count as
    // sent.
    faults.shortWriteLimit = 4;
    bus.setFaults(cam, faults);
    CameraLink link(bus);
    link.InitDeviceCheck();
    EXPECT_FALSE(link.writeFrame(0, CommandFrame{0x24, 0x01, 0x00, 0x00, 0x01, 0x26}));
}

TEST(ChangeDevice, SwapsWholeRecordsAndTwiceRestoresTheOrder) {
    camsim::SimBus bus;
    const int a = bus.addBridge(cameraBridge("CAM-A"));
    const int b = bus.addBridge(cameraBridge("CAM-B"));
    CameraLink link(bus);
    link.InitDeviceCheck();
    ASSERT_EQ(link.cameraCount(), 2);
    // The two records get different values in several kinds of field, a string, two point arrays
    // and a count, so a swap that left one of them behind would be noticed.
    link.record(0)->firmwareVersion = "2.43";
    link.record(0)->cameraPoints[3] = PointF32{11.0f, 12.0f};
    link.record(0)->screenPoints[3] = PointF32{110.0f, 120.0f};
    link.record(0)->pointCount = 16;
    link.record(1)->firmwareVersion = "2.50";
    link.record(1)->pointCount = 9;
    // Taken before the swap, to prove afterwards that the handles moved together with the records.
    const ftdi::Handle handleA = link.handle(0);
    const ftdi::Handle handleB = link.handle(1);

    // From here on an index names the other camera. Whoever keeps an index across this call
    // addresses a different device.
    link.changeDevice();
    EXPECT_EQ(serialText(link.record(0)->serialNumber), "CAM-B");
    EXPECT_EQ(link.record(0)->firmwareVersion, "2.50");
    EXPECT_EQ(link.record(0)->pointCount, 9);
    EXPECT_EQ(link.handle(0), handleB);
    EXPECT_EQ(serialText(link.record(1)->serialNumber), "CAM-A");
    EXPECT_EQ(link.record(1)->firmwareVersion, "2.43");
    EXPECT_EQ(link.record(1)->cameraPoints[3].x, 11.0f);
    EXPECT_EQ(link.record(1)->screenPoints[3].y, 120.0f);
    EXPECT_EQ(link.record(1)->pointCount, 16);
    EXPECT_EQ(link.handle(1), handleA);

    // Camera 0 is now the bridge that was camera 1.
    const CommandFrame start{0x24, 0x01, 0x00, 0x00, 0x01, 0x26};
    // Proof on the device side: the frame for camera 0 has to arrive at bridge b, and nothing at
    // bridge a.
    ASSERT_TRUE(link.writeFrame(0, start));
    EXPECT_EQ(bus.camera(b)->frameLog().size(), 1u);
    EXPECT_EQ(bus.camera(a)->frameLog().size(), 0u);

    // The swap is its own inverse, so a second call must bring back the first state, handles
    // included.
    link.changeDevice();
    EXPECT_EQ(serialText(link.record(0)->serialNumber), "CAM-A");
    EXPECT_EQ(link.record(0)->firmwareVersion, "2.43");
    EXPECT_EQ(link.record(0)->pointCount, 16);
    EXPECT_EQ(link.handle(0), handleA);
    EXPECT_EQ(serialText(link.record(1)->serialNumber), "CAM-B");
    EXPECT_EQ(link.handle(1), handleB);
}

TEST(ChangeDevice, NeedsTwoCameras) {
    camsim::SimBus bus;
    bus.addBridge(cameraBridge("CAM-A"));
    bus.addBridge(foreignBridge("USB-1"));  // a second record exists but is not in use
    CameraLink link(bus);
    link.InitDeviceCheck();
    ASSERT_EQ(link.cameraCount(), 1);
    // With a single camera the call must change nothing. Swapping anyway would move the only
    // camera out of index 0.
    link.changeDevice();
    EXPECT_EQ(serialText(link.record(0)->serialNumber), "CAM-A");
    EXPECT_NE(link.handle(0), nullptr);
}

TEST(Reenumeration, StopsReadersBeforeClosingAndClosesEachHandleOnce) {
    camsim::SimBus sim;
    // The foreign bridge is held open too, which is why two closes are expected below for just one
    // camera.
    sim.addBridge(foreignBridge("USB-1"));
    sim.addBridge(cameraBridge("CAM-A"));
    RecordingBus bus(sim);
    CameraLink link(bus);
    link.InitDeviceCheck();
    ASSERT_TRUE(link.isReady());
    // Drops the opens of the first enumeration, so that the list starts with the re-enumeration.
    bus.events.clear();

    bool cameraUsableWhileStopping = false;
    // The callback runs while the old handles are still valid. If the link closed them first, the
    // write inside would fail and the mark would come after the closes.
    link.SuspendDeviceCheck([&] {
        bus.note("stop readers");
        // The engine's StopDevice sends the stop command: the handle must still be open.
        cameraUsableWhileStopping = link.writeFrame(0, CommandFrame{0x24, 0x01, 0x00, 0x00, 0x00, 0x26});
    });

    EXPECT_TRUE(cameraUsableWhileStopping);
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(bus.events.empty());
    EXPECT_EQ(bus.events.front(), "stop readers");
    EXPECT_EQ(bus.failedCloses, 0) << "a handle was closed twice";
    // The whole expected run: the mark, one close for each of the two open bridges, then both list
    // positions opened again. A third close or an open before the last close breaks the match.
    const std::vector<std::string> expected{"stop readers", "close", "close", "open 0", "open 1"};
    EXPECT_EQ(bus.events, expected);
    EXPECT_TRUE(link.isReady());
    EXPECT_EQ(link.cameraCount(), 1);
}

TEST(Reenumeration, WithoutRecordTableStopsNothing) {
    camsim::SimBus bus;
    CameraLink link(bus);
    int stops = 0;
    // InitDeviceCheck has not run, so there is no enumeration to suspend and the callback must not
    // be called.
    link.SuspendDeviceCheck([&] { ++stops; });
    EXPECT_EQ(stops, 0);
    EXPECT_FALSE(link.isReady());
}

TEST(Reenumeration, SecondCameraGetsModelsAndSolvedModelsSurvive) {
    camsim::SimBus bus;
    bus.addBridge(cameraBridge("CAM-A"));
    camsim::BridgeConfig later = cameraBridge("CAM-B");
    // Registered but not plugged in: the bridge has an id for later, yet the first enumeration
    // finds only CAM-A.
    later.plugged = false;
    const int b = bus.addBridge(later);
    CameraLink link(bus);
    link.InitDeviceCheck();
    ASSERT_EQ(link.cameraCount(), 1);
    // Raw pointers kept to compare identity later. The same objects must still be there after the
    // re-enumeration, so holders of these pointers are not left with dangling ones.
    Calibration* nine0 = link.calibration(0);
    CalibrationWide* wide0 = link.calibrationWide(0);
    ASSERT_NE(nine0, nullptr);
    ASSERT_NE(wide0, nullptr);
    EXPECT_EQ(link.calibration(1), nullptr);
    // A mark in the model that has to survive. The record values set next are the counterpart:
    // they have to be gone afterwards.
    wide0->cameraPoints[5] = cv::Point2f(123.0f, 45.0f);
    link.record(0)->firmwareVersion = "2.43";
    link.record(0)->pointCount = 16;

    ASSERT_TRUE(bus.plug(b));
    // No readers run in this test, so the callback has nothing to stop.
    link.SuspendDeviceCheck([] {});

    ASSERT_TRUE(link.isReady());
    ASSERT_EQ(link.cameraCount(), 2);
    EXPECT_EQ(link.calibration(0), nine0);
    EXPECT_EQ(link.calibrationWide(0), wide0);
    EXPECT_EQ(link.calibrationWide(0)->cameraPoints[5].x, 123.0f);
    // Null before the re-enumeration and present now: models are added when a second camera
    // appears, while those of camera 0 are reused.
    EXPECT_NE(link.calibration(1), nullptr);
    EXPECT_NE(link.calibrationWide(1), nullptr);
    // The records start again from empty.
    EXPECT_TRUE(link.record(0)->firmwareVersion.isEmpty());
    EXPECT_EQ(link.record(0)->pointCount, 0);
    EXPECT_EQ(serialText(link.record(1)->serialNumber), "CAM-B");
}

TEST(Reenumeration, CameraPulledLeavesTheOtherAsCameraZero) {
    camsim::SimBus bus;
    const int a = bus.addBridge(cameraBridge("CAM-A"));
    const int b = bus.addBridge(cameraBridge("CAM-B"));
    CameraLink link(bus);
    link.InitDeviceCheck();
    ASSERT_EQ(link.cameraCount(), 2);

    ASSERT_TRUE(bus.pull(a));
    // Already 1 before the link enumerates again, so this count follows the bus and not the
    // records.
    EXPECT_EQ(link.deviceCount(), 1u);
    link.SuspendDeviceCheck([] {});

    EXPECT_TRUE(link.isReady());
    EXPECT_EQ(link.cameraCount(), 1);
    // Records are filled from 0 in list order, so CAM-B moves from index 1 to index 0 once CAM-A
    // is gone.
    EXPECT_EQ(serialText(link.record(0)->serialNumber), "CAM-B");
    EXPECT_TRUE(bus.linkSettings(b).open);

    ASSERT_TRUE(bus.pull(b));
    // Losing the last camera must take the link back to not ready with a count of 0, not leave the
    // previous state standing.
    link.SuspendDeviceCheck([] {});
    EXPECT_FALSE(link.isReady());
    EXPECT_EQ(link.cameraCount(), 0);
}

TEST(Lifetime, DestructorClosesEveryHandleStillOpen) {
    camsim::SimBus bus;
    const int other = bus.addBridge(foreignBridge("USB-1"));
    const int a = bus.addBridge(cameraBridge("CAM-A"));
    const int b = bus.addBridge(cameraBridge("CAM-B"));
    {
        // The inner block ends the link's life before the checks, while the bus it refers to still
        // exists.
        CameraLink link(bus);
        link.InitDeviceCheck();
        ASSERT_TRUE(link.isReady());
        // Swapping first makes sure that closing does not depend on the records being in their
        // original order.
        link.changeDevice();
    }
    for (int id : {other, a, b}) {
        EXPECT_FALSE(bus.linkSettings(id).open) << "bridge " << id;
    }
}

}  // namespace
