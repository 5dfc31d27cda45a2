// The bridge bus's contract, one table of cases run over both buses: the simulated bus itself, and
// the libftdi1 bus on the emulated FT232H bridges (tests/usbemu), with the real libftdi1 between.
// The same camsim bridges stand behind both, so each case states one expectation for the two.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <dlfcn.h>
#include <functional>
#include <future>
#include <libusb.h>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "camsim/simcamera.h"
#include "driver/engine/link/cameralink.h"
#include "platform/ftdi/libftdibus.h"
#include "tests/support/buscalls.h"
#include "tests/usbemu/usbemu.h"

namespace {

using ftdi::Status;
using Clock = std::chrono::steady_clock;

// The explicit length of 8 fixes the marker's size. In the stream it stands before each picture
// and again behind the last one, so two pictures come with three markers.
const QByteArray kMarker("\x24\x26\x24\x26\x24\x26\x24\x26", 8);
constexpr int kPicture = 640 * 480;

// Stepped pacing leaves the release of pictures to the case: nothing of a picture is expected
// until the case calls step(), which makes the expected stream exact.
camsim::BridgeConfig camera(const QByteArray& serial) {
    camsim::BridgeConfig config;
    config.serialNumber = serial;
    config.camera.pacing = camsim::Pacing::Stepped;
    return config;
}

// Starts from a camera's configuration and changes the ids and the description, so discovery has
// to tell the two apart by what the bridge reports.
camsim::BridgeConfig foreign(const QByteArray& serial, std::uint16_t vendor, std::uint16_t product) {
    camsim::BridgeConfig config = camera(serial);
    config.vendorId = vendor;
    config.productId = product;
    config.description = "USB Serial";
    return config;
}

// What a bridge took from the set-up calls, as each side can see it.
struct Settings {
    // The rate the bridge runs at, which may differ a little from the rate asked for because of
    // its divisors.
    std::uint32_t baudRate = 0;
    int resets = 0;
    // The simulated bus derives this from a purge mask and the emulator from a count, so only "at
    // least once" can be compared.
    bool receivePurged = false;
};

// One bus under test with the simulated bridges behind it.
class Bench {
public:
    // Virtual because the test owns a bench through a Bench pointer, and the derived destructors
    // do the closing and the leak check.
    virtual ~Bench() = default;
    virtual ftdi::Bus& bus() = 0;
    // The simulator behind the bus, through which a case reaches the camera itself. On the
    // simulated side this is the same object as bus(); on the libftdi1 side it is the emulator's.
    virtual camsim::SimBus& bridges() = 0;
    // A bridge plugged in; `busy`: another program holds it.
    virtual int add(const camsim::BridgeConfig& config, bool busy = false) = 0;
    // Takes the id that add() returned, as do the other calls with an id; cases open a bridge by
    // its position on the bus instead.
    virtual bool pull(int id) = 0;
    virtual void damageChecksum(int id) = 0;
    // What the bridge's EEPROM holds, whole as far as this side shows it.
    virtual QByteArray stored(int id) = 0;
    virtual Settings settings(int id) = 0;
};

class SimBench : public Bench {
public:
    // The body runs before the members are destroyed, so m_bus is still there to take back the
    // handles that kept bridges busy.
    ~SimBench() override {
        for (ftdi::Handle h : m_holders)
            m_bus.close(h);
    }
    ftdi::Bus& bus() override { return m_bus; }
    camsim::SimBus& bridges() override { return m_bus; }
    int add(const camsim::BridgeConfig& config, bool busy) override {
        const int id = m_bus.addBridge(config);
        if (busy) {
            // A busy bridge is made by really opening it and keeping the handle. The bus under
            // test then finds it taken, just as if another program had it.
            ftdi::Handle holder = nullptr;
            EXPECT_EQ(m_bus.open(id, &holder), Status::Ok) << "the other program's handle";
            m_holders.push_back(holder);
        }
        return id;
    }
    bool pull(int id) override { return m_bus.pull(id); }
    void damageChecksum(int id) override {
        // Reads the present faults first and changes one flag, so faults already set on the bridge
        // stay as they were.
        camsim::BridgeFaults faults = m_bus.faults(id);
        faults.damagedChecksum = true;
        m_bus.setFaults(id, faults);
    }
    // This side shows the user area alone, so a before-and-after comparison covers less here than
    // on the emulated side, which returns the full EEPROM image.
    QByteArray stored(int id) override { return m_bus.userArea(id); }
    Settings settings(int id) override {
        const camsim::LinkSettings s = m_bus.linkSettings(id);
        return {s.baudRate, s.resets, (s.purgedMask & ftdi::PurgeRx) != 0};
    }

private:
    camsim::SimBus m_bus;
    std::vector<ftdi::Handle> m_holders;
};

// All state sits in the one Emulator instance of the process, not in the bench, so two of these
// benches must not be alive at once and each one resets the emulator at both ends.
class EmulatedBench : public Bench {
public:
    EmulatedBench() { usbemu::Emulator::instance().reset(); }
    ~EmulatedBench() override {
        // The order matters: destroying the bus first lets it give back its lists and handles,
        // then the count must be zero, and only then is the emulator cleared. Left to the member's
        // own destruction, the bus would still hold its references when they are counted.
        m_bus.reset();
        EXPECT_EQ(usbemu::Emulator::instance().liveReferences(), 0) << "a device list or handle was not freed";
        usbemu::Emulator::instance().reset();
    }
    ftdi::Bus& bus() override { return *m_bus; }
    camsim::SimBus& bridges() override { return usbemu::Emulator::instance().simBus(); }
    int add(const camsim::BridgeConfig& config, bool busy) override {
        usbemu::DeviceConfig device;
        device.busy = busy;
        return usbemu::Emulator::instance().addBridge(config, device);
    }
    bool pull(int id) override { return usbemu::Emulator::instance().pull(id); }
    void damageChecksum(int id) override {
        ftdi::eeprom::Image image = usbemu::Emulator::instance().eepromImage(id);
        // The constant counts 16-bit words, so doubling it gives the byte offset. XOR with a
        // non-zero value is sure to change the byte, whatever it held; a second call would put it
        // back.
        image[ftdi::eeprom::kChecksumWord * 2] ^= 0x5A;
        usbemu::Emulator::instance().setEepromImage(id, image);
    }
    QByteArray stored(int id) override {
        const ftdi::eeprom::Image image = usbemu::Emulator::instance().eepromImage(id);
        // The size is passed along because an image may hold zero bytes, which would otherwise end
        // the copy early.
        return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
    }
    Settings settings(int id) override {
        const usbemu::DeviceStats s = usbemu::Emulator::instance().stats(id);
        return {s.baudRate, s.resets, s.receivePurges > 0};
    }

private:
    // Held by pointer so that the destructor can end the bus before it counts references.
    std::unique_ptr<ftdi::LibFtdiBus> m_bus = std::make_unique<ftdi::LibFtdiBus>();
};

// Any name other than "simulated" gives the emulated bench, so a misspelt kind would not be
// reported here.
std::unique_ptr<Bench> makeBench(const std::string& kind) {
    if (kind == "simulated")
        return std::make_unique<SimBench>();
    return std::make_unique<EmulatedBench>();
}

// Opens bridge `index` of the bus with the given read time-out.
ftdi::Handle openBridge(ftdi::Bus& bus, int index, std::uint32_t readTimeoutMs) {
    ftdi::Handle h = nullptr;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return the handle. A failed open is recorded and the case runs on.
    EXPECT_EQ(bus.open(index, &h), Status::Ok);
    EXPECT_EQ(bus.setTimeouts(h, readTimeoutMs, 1000), Status::Ok);
    return h;
}

// A short write is recorded as a failure here; the status goes back to the caller, which can stop
// the case on it.
Status writeBytes(ftdi::Bus& bus, ftdi::Handle h, const QByteArray& bytes) {
    std::uint32_t written = 0;
    const Status status = bus.write(h, bytes.constData(), static_cast<std::uint32_t>(bytes.size()), &written);
    EXPECT_EQ(written, static_cast<std::uint32_t>(bytes.size()));
    return status;
}

// Reads `size`-byte pieces until `total` bytes have come or `limit` has passed.
QByteArray readUntil(ftdi::Bus& bus, ftdi::Handle h, qsizetype total, std::uint32_t size,
                     std::chrono::seconds limit = std::chrono::seconds(20)) {
    // The result can be longer than `total`, since the last piece is appended whole, and shorter
    // if the time runs out or a read fails. Callers therefore compare the size or the content.
    QByteArray out;
    QByteArray piece(static_cast<qsizetype>(size), '\0');
    const auto deadline = Clock::now() + limit;
    // A read that returns Ok with no bytes is normal when its time-out passes, so the loop goes on
    // asking; the deadline is what keeps a silent bridge from hanging the test.
    while (out.size() < total && Clock::now() < deadline) {
        std::uint32_t got = 0;
        const Status status = bus.read(h, piece.data(), size, &got);
        EXPECT_EQ(status, Status::Ok);
        if (status != Status::Ok)
            break;
        EXPECT_LE(got, size) << "a read returned more than it was asked for";
        // Only the first `got` bytes are new; the rest of the piece is left over from earlier
        // reads.
        out.append(piece.constData(), got);
    }
    return out;
}

// Builds a six-byte command: start byte, command, three arguments, end byte. frame(0x09, 0, 0, 0)
// gives 24 09 00 00 00 26. Each int is cut to its low byte.
QByteArray frame(int command, int a1, int a2, int a3) {
    const char bytes[6] = {
        0x24, static_cast<char>(command), static_cast<char>(a1), static_cast<char>(a2), static_cast<char>(a3), 0x26};
    return QByteArray(bytes, 6);
}

// A missing record becomes a readable text, so the comparison fails with a message instead of
// reading through null.
std::string serialOf(const CameraRecord* record) {
    return record != nullptr ? std::string(record->serialNumber.data()) : std::string("(no record)");
}

// `name` becomes part of the test's name, so it must be unique in the table and keep to letters,
// digits and underscores.
struct ContractCase {
    const char* name;
    std::function<void(Bench&)> run;
};

const ContractCase kCases[] = {
    {"DiscoverySkipsForeignAndBusyBridges",
     [](Bench& b) {
         // One foreign bridge shares the camera's vendor id and another its product id, so a match
         // on one of the two is not enough. The busy camera is plugged in ahead of CAM-A, so the
         // search must carry on after an open that fails.
         b.add(foreign("SER-1", 0x0403, 0x6001));
         b.add(camera("CAM-BUSY"), true);
         b.add(foreign("OTHER-1", 0x1234, 0x6014));
         b.add(camera("CAM-A"));
         b.add(foreign("SER-2", 0x0403, 0x6010));
         CameraLink link(b.bus());
         link.InitDeviceCheck();
         EXPECT_TRUE(link.isReady()) << "a bridge that does not open hid the camera after it";
         ASSERT_EQ(link.cameraCount(), 1);
         EXPECT_EQ(serialOf(link.record(0)), "CAM-A");
     }},
    {"OpenSettingsReachTheBridge",
     [](Bench& b) {
         const int id = b.add(camera("CAM-A"));
         CameraLink link(b.bus());
         link.InitDeviceCheck();
         ASSERT_TRUE(link.isReady());
         const Settings s = b.settings(id);
         // The bridge's divisors give 461538 baud for 460800.
         EXPECT_NEAR(static_cast<double>(s.baudRate), 460800.0, 460800.0 * 0.03);
         EXPECT_GE(s.resets, 2);
         EXPECT_TRUE(s.receivePurged);
     }},
    {"ReadsReturnWhatArrivedAndKeepTheRest",
     [](Bench& b) {
         b.add(camera("CAM-A"));
         ftdi::Handle h = openBridge(b.bus(), 0, 30);
         char buffer[64];
         // Starts at a value the read must overwrite, so the zero checked below has to come from
         // the call.
         std::uint32_t got = 99;
         EXPECT_EQ(b.bus().read(h, buffer, sizeof buffer, &got), Status::Ok) << "nothing arriving is no error";
         EXPECT_EQ(got, 0u);

         // The version query's two-byte answer, asked for 64 bytes: what came is what returns.
         ASSERT_EQ(writeBytes(b.bus(), h, frame(0x09, 0, 0, 0)), Status::Ok);
         EXPECT_EQ(readUntil(b.bus(), h, 2, 64).toHex(' '), QByteArray("02 43"));
         // Asked for one byte at a time, the second waits for the next read.
         ASSERT_EQ(writeBytes(b.bus(), h, frame(0x09, 0, 0, 0)), Status::Ok);
         EXPECT_EQ(readUntil(b.bus(), h, 1, 1).toHex(), QByteArray("02"));
         // Changing the time-out between the two reads must not drop the byte still waiting.
         ASSERT_EQ(b.bus().setTimeouts(h, 1, 1000), Status::Ok);
         EXPECT_EQ(readUntil(b.bus(), h, 1, 1).toHex(), QByteArray("43"));
         EXPECT_EQ(b.bus().close(h), Status::Ok);
     }},
    {"SplitPicturesArriveWhole",
     [](Bench& b) {
         const int id = b.add(camera("CAM-A"));
         camsim::SimCamera* cam = b.bridges().camera(id);
         ASSERT_NE(cam, nullptr);
         // Reads of 640 bytes with the camera link's 1 ms time-out cut the pictures anywhere, also
         // inside the bridge's packets and between its transfers.
         ftdi::Handle h = openBridge(b.bus(), 0, 1);
         ASSERT_EQ(writeBytes(b.bus(), h, frame(0x01, 0, 0, 1) + frame(0x06, 0, 0, 1)), Status::Ok);
         // The write returning does not mean the camera has acted on the bytes. Stepping before
         // both commands are taken could release fewer pictures than asked.
         ASSERT_TRUE(cam->waitForFrames(2, std::chrono::seconds(10)));
         ASSERT_EQ(cam->step(2), 2);
         // Comes to 24 + 614400 = 614424 bytes, which is 960 reads of 640 and 24 bytes over, so
         // the stream cannot end on a full read.
         const QByteArray expected = kMarker + cam->renderPicture(0) + kMarker + cam->renderPicture(1) + kMarker;
         ASSERT_EQ(expected.size(), 3 * 8 + 2 * kPicture);
         const QByteArray stream = readUntil(b.bus(), h, expected.size(), 640);
         // The sizes must agree before the contents are compared: std::mismatch below walks
         // `expected` for as long as `stream` lasts.
         ASSERT_EQ(stream.size(), expected.size()) << "bytes were lost or added";
         // Compared as a plain bool, so a failure prints the first differing offset and not two
         // dumps of over 600000 bytes.
         EXPECT_TRUE(stream == expected) << "the stream differs first at byte "
                                         << std::mismatch(stream.begin(), stream.end(), expected.begin()).first -
                                                stream.begin();
         EXPECT_EQ(b.bus().close(h), Status::Ok);
     }},
    {"APicturesEndAndTheMarkerBehindItShareARead",
     [](Bench& b) {
         // What the engine's picture assembly needs: a reader that keeps up gets a picture's last
         // bytes and the marker behind them in one read, wherever its reads of 640 bytes fall.
         const int id = b.add(camera("CAM-A"));
         camsim::SimCamera* cam = b.bridges().camera(id);
         ftdi::Handle h = openBridge(b.bus(), 0, 1);
         ASSERT_EQ(writeBytes(b.bus(), h, frame(0x01, 0, 0, 1) + frame(0x06, 0, 0, 1)), Status::Ok);
         ASSERT_TRUE(cam->waitForFrames(2, std::chrono::seconds(10)));
         constexpr int kPictures = 3;
         // Each picture is read out before the next is released, which is what makes this a reader
         // that keeps up.
         for (int k = 0; k < kPictures; ++k) {
             ASSERT_EQ(cam->step(1), 1);
             // The first picture has a marker on both sides, 307216 bytes in all. For later ones
             // the leading marker was already read as the end of the picture before, which leaves
             // 307208.
             const qsizetype total = (k == 0 ? 16 : 8) + kPicture;
             QByteArray stream;
             QByteArray piece(640, '\0');
             QByteArray last;
             const auto deadline = Clock::now() + std::chrono::seconds(20);
             while (stream.size() < total && Clock::now() < deadline) {
                 std::uint32_t got = 0;
                 ASSERT_EQ(b.bus().read(h, piece.data(), 640, &got), Status::Ok);
                 // Empty reads are passed over, so `last` stays the latest read that brought
                 // bytes.
                 if (got > 0)
                     last = piece.left(got);
                 stream.append(piece.constData(), got);
             }
             ASSERT_EQ(stream.size(), total) << "picture " << k;
             ASSERT_TRUE(last.endsWith(kMarker)) << "picture " << k;
             // A last read of 8 bytes would be the marker alone and fails; 72 asks for at least 64
             // bytes of picture ahead of it in the same read.
             EXPECT_GE(last.size(), 64 + 8) << "picture " << k << ": its end and the marker came apart";
         }
         EXPECT_EQ(b.bus().close(h), Status::Ok);
     }},
    {"WritesReachTheCameraWhole",
     [](Bench& b) {
         const int id = b.add(camera("CAM-A"));
         camsim::SimCamera* cam = b.bridges().camera(id);
         ftdi::Handle h = openBridge(b.bus(), 0, 1);
         // Three commands go out in one write of 18 bytes, and the camera has to split them again.
         // In the 0x03 frames the first two arguments form the register address and the third is
         // the value: 00 10 50 sets register 0x0010 to 0x50.
         const QByteArray frames = frame(0x03, 0x00, 0x10, 0x50) + frame(0x03, 0x00, 0x11, 0x28) + frame(0x13, 1, 2, 3);
         ASSERT_EQ(writeBytes(b.bus(), h, frames), Status::Ok);
         ASSERT_TRUE(cam->waitForFrames(3, std::chrono::seconds(10)));
         EXPECT_EQ(cam->registerValue(0x0010), 0x50);
         EXPECT_EQ(cam->registerValue(0x0011), 0x28);
         ASSERT_TRUE(cam->commandArguments(0x13).has_value());
         EXPECT_EQ((*cam->commandArguments(0x13))[2], 3);
         EXPECT_EQ(cam->rejectedFrames(), 0u);
         EXPECT_EQ(b.bus().close(h), Status::Ok);
     }},
    {"EepromIdentity",
     [](Bench& b) {
         camsim::BridgeConfig config = camera("ABCDEFGHIJKLMNOP");  // 16 characters, no room for a zero
         config.manufacturer = "FTDI";
         config.description = "Infrared Camera";
         b.add(config);
         ftdi::Handle h = openBridge(b.bus(), 0, 1);
         ftdi::ProgramData data;
         ASSERT_EQ(b.bus().eepromRead(h, &data), Status::Ok);
         EXPECT_EQ(data.vendorId, 0x0403);
         EXPECT_EQ(data.productId, 0x6014);
         EXPECT_EQ(ftdi::fieldText(data.manufacturer), "FTDI");
         EXPECT_EQ(ftdi::fieldText(data.description), "Infrared Camera");
         // The serial fills its field to the last byte, so the text has to end with the field and
         // not run on into what follows.
         EXPECT_EQ(ftdi::fieldText(data.serialNumber), "ABCDEFGHIJKLMNOP");
         EXPECT_EQ(b.bus().close(h), Status::Ok);
     }},
    {"UserAreaRoundTrip",
     [](Bench& b) {
         b.add(camera("CAM-A"));
         ftdi::Handle h = openBridge(b.bus(), 0, 1);
         std::uint32_t size = 0;
         ASSERT_EQ(b.bus().userAreaSize(h, &size), Status::Ok);
         EXPECT_GE(size, 100u);
         std::uint8_t record[100];
         // The pattern steps by 7 modulo 256, so no value repeats within 100 bytes and a byte
         // stored at the wrong offset shows up. It wraps at i = 37, where 262 becomes 6.
         for (int i = 0; i < 100; ++i)
             record[i] = static_cast<std::uint8_t>(i * 7 + 3);
         ASSERT_EQ(b.bus().userAreaWrite(h, record, sizeof record), Status::Ok);
         // A 10-byte head changes those bytes and leaves the other 90.
         const std::uint8_t head[10] = {1, 1, 0, 16, 3, 0, 0, 0, 0, 0};
         ASSERT_EQ(b.bus().userAreaWrite(h, head, sizeof head), Status::Ok);
         std::uint8_t back[100] = {};
         std::uint32_t got = 0;
         ASSERT_EQ(b.bus().userAreaRead(h, back, sizeof back, &got), Status::Ok);
         ASSERT_EQ(got, 100u);
         for (int i = 0; i < 100; ++i)
             EXPECT_EQ(back[i], i < 10 ? head[i] : record[i]) << "byte " << i;
         // One byte beyond the size the bus itself reported, the smallest write that has to be
         // refused.
         const std::vector<std::uint8_t> tooMuch(size + 1, 0);
         EXPECT_EQ(b.bus().userAreaWrite(h, tooMuch.data(), size + 1), Status::InvalidParameter)
             << "more than the area holds";
         EXPECT_EQ(b.bus().close(h), Status::Ok);
     }},
    {"DamagedChecksumRefusedWithNothingWritten",
     [](Bench& b) {
         const int id = b.add(camera("CAM-A"));
         b.damageChecksum(id);
         // Taken after the damage, so the later comparison is with the damaged content and would
         // also notice a checksum put right.
         const QByteArray before = b.stored(id);
         ftdi::Handle h = openBridge(b.bus(), 0, 1);
         const std::uint8_t head[10] = {1, 1, 0, 16, 3, 0, 0, 0, 0, 0};
         // Writing the head and a fresh checksum would make damaged content look valid, so the
         // write has to fail before it changes anything.
         EXPECT_EQ(b.bus().userAreaWrite(h, head, sizeof head), Status::EepromWriteFailed);
         std::uint8_t back[100];
         std::uint32_t got = 0;
         EXPECT_EQ(b.bus().userAreaRead(h, back, sizeof back, &got), Status::EepromReadFailed);
         ftdi::ProgramData data;
         EXPECT_EQ(b.bus().eepromRead(h, &data), Status::EepromReadFailed) << "the chip runs on its defaults";
         EXPECT_TRUE(b.stored(id) == before) << "the EEPROM changed";
         EXPECT_EQ(b.bus().close(h), Status::Ok);
     }},
    {"PullDuringAReadEndsItAndEveryLaterCallFails",
     [](Bench& b) {
         const int id = b.add(camera("CAM-A"));
         // The read's time-out of 20 s is longer than the 10 s waited below, so a read that ends
         // in time was ended by the pull and not by its own time-out.
         ftdi::Handle h = openBridge(b.bus(), 0, 20000);
         // The pull may land before or during the read, and both must end in IoError. If an
         // assertion leaves the case early, the future's destructor still waits for the thread, so
         // the bench outlives the read.
         auto reading = std::async(std::launch::async, [&b, h] {
             char buffer[64];
             std::uint32_t got = 0;
             return b.bus().read(h, buffer, sizeof buffer, &got);
         });
         ASSERT_TRUE(b.pull(id));
         ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready)
             << "the read went on waiting on a pulled bridge";
         EXPECT_EQ(reading.get(), Status::IoError);
         for (const bustest::HandleCall& call : bustest::everyHandleCall()) {
             // Calls that move stream bytes report the broken transfer; the others report that the
             // bridge is gone.
             const Status expected = call.transfersBytes ? Status::IoError : Status::DeviceNotFound;
             EXPECT_EQ(call.call(b.bus(), h), expected) << call.name;
         }
         std::uint32_t count = 9;
         ASSERT_EQ(b.bus().listDevices(&count), Status::Ok);
         EXPECT_EQ(count, 0u);
         // A pulled bridge's handle still has to be closed, and that works once; the second close
         // finds it unknown.
         EXPECT_EQ(b.bus().close(h), Status::Ok);
         EXPECT_EQ(b.bus().close(h), Status::InvalidHandle);
     }},
    {"ClosedAndUnknownHandlesAreRefused",
     [](Bench& b) {
         b.add(camera("CAM-A"));
         ftdi::Handle closed = openBridge(b.bus(), 0, 1);
         ASSERT_EQ(b.bus().close(closed), Status::Ok);
         // Opened only after the first handle was closed, when reusing its value would be easiest.
         // A reused value would let a stale handle act on the new opening.
         ftdi::Handle live = openBridge(b.bus(), 0, 1);
         ASSERT_NE(live, closed) << "handles are never reused";
         const struct {
             const char* name;
             ftdi::Handle handle;
         } handles[] = {
             {"null", nullptr},
             {"closed", closed},
             {"never issued", reinterpret_cast<ftdi::Handle>(std::uintptr_t(0xDEAD))},
         };
         for (const auto& handle : handles) {
             for (const bustest::HandleCall& call : bustest::everyHandleCall())
                 EXPECT_EQ(call.call(b.bus(), handle.handle), Status::InvalidHandle)
                     << handle.name << ", " << call.name;
             EXPECT_EQ(b.bus().close(handle.handle), Status::InvalidHandle) << handle.name << ", close";
         }
         // The counterpart to the refusals: the same calls succeed on the live handle, so it was
         // the handle that was refused, and the refused calls left the open bridge working.
         for (const bustest::HandleCall& call : bustest::everyHandleCall())
             EXPECT_EQ(call.call(b.bus(), live), Status::Ok) << "live handle, " << call.name;
         EXPECT_EQ(b.bus().close(live), Status::Ok);
     }},
};

// The parameter is the kind of bus and the position of the case in kCases.
class BusContract : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(BusContract, Holds) {
    const auto& [kind, index] = GetParam();
    // Each case gets a new bench, and its destruction at the end of the test runs the emulated
    // side's reference check even when an ASSERT left the case early.
    std::unique_ptr<Bench> bench = makeBench(kind);
    kCases[index].run(*bench);
}

INSTANTIATE_TEST_SUITE_P(Buses, BusContract,
                         ::testing::Combine(::testing::Values("simulated", "libftdi"),
                                            ::testing::Range(0, static_cast<int>(std::size(kCases)))),
                         [](const auto& info) {
                             // Gives names such as simulated_EepromIdentity and
                             // libftdi_EepromIdentity, so one case can be filtered on both buses.
                             return std::get<0>(info.param) + "_" + kCases[std::get<1>(info.param)].name;
                         });

// The libftdi1 bus must be talking to the emulated bridges, not to the machine's USB.
TEST(EmulatedBus, LibusbIsTheEmulation) {
    Dl_info info{};
    // dladdr reports which loaded object holds an address and returns zero when it finds none. In
    // that case the file name below would not be set, hence the ASSERT.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&libusb_bulk_transfer), &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("usbemu"), std::string::npos) << info.dli_fname;
}

}  // namespace
