// The libftdi1 bus on the emulated FT232H bridges: what only a real USB stack shows (foreign
// adapters and kernel drivers, permissions, libusb that does not start, the chip's latency timer,
// the EEPROM's words and checksum), and its reads and writes from two threads at once. The
// contract it shares with the simulated bus is in buscontract_test.cpp.

#include "platform/ftdi/libftdibus.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "camsim/simcamera.h"
#include "driver/engine/link/cameralink.h"
#include "tests/usbemu/usbemu.h"

namespace {

using ftdi::Status;
using ftdi::eeprom::Image;
using Clock = std::chrono::steady_clock;

camsim::BridgeConfig bridge(const QByteArray& serial, std::uint16_t product = 0x6014) {
    camsim::BridgeConfig config;
    config.serialNumber = serial;
    config.productId = product;
    config.camera.pacing = camsim::Pacing::Stepped;
    return config;
}

class LibFtdiBusTest : public ::testing::Test {
protected:
    void SetUp() override { emu().reset(); }
    void TearDown() override {
        bus.reset();
        EXPECT_EQ(emu().liveReferences(), 0) << "a device list or handle was not freed";
        emu().reset();
    }
    static usbemu::Emulator& emu() { return usbemu::Emulator::instance(); }

    ftdi::Handle open(int index) {
        ftdi::Handle h = nullptr;
        EXPECT_EQ(bus->open(index, &h), Status::Ok);
        return h;
    }

    std::unique_ptr<ftdi::LibFtdiBus> bus = std::make_unique<ftdi::LibFtdiBus>();
};

TEST_F(LibFtdiBusTest, ForeignAdaptersAreNeverOpenedAndKeepTheirKernelDriver) {
    const int serial = emu().addBridge(bridge("SER-1", 0x6001));
    const int dual = emu().addBridge(bridge("DUAL-1", 0x6010));
    const int camera = emu().addBridge(bridge("CAM-A"));

    std::uint32_t count = 0;
    ASSERT_EQ(bus->listDevices(&count), Status::Ok);
    EXPECT_EQ(count, 1u) << "only the camera bridge is listed";
    {
        CameraLink link(*bus);
        link.InitDeviceCheck();
        ASSERT_TRUE(link.isReady());
        EXPECT_FALSE(emu().stats(camera).kernelDriverBound) << "an open camera bridge is ours";
    }
    for (const int foreign : {serial, dual}) {
        const usbemu::DeviceStats s = emu().stats(foreign);
        EXPECT_EQ(s.openAttempts, 0) << "bridge " << foreign;
        EXPECT_EQ(s.kernelDetaches, 0) << "bridge " << foreign;
        EXPECT_TRUE(s.kernelDriverBound) << "bridge " << foreign;
    }
    const usbemu::DeviceStats s = emu().stats(camera);
    EXPECT_EQ(s.kernelDetaches, 1);
    EXPECT_EQ(s.kernelAttaches, 1) << "closing gives the serial port back";
    EXPECT_TRUE(s.kernelDriverBound);
}

TEST_F(LibFtdiBusTest, ABridgeWithoutPermissionIsReportedAndHidesNoCamera) {
    usbemu::DeviceConfig denied;
    denied.noPermission = true;
    emu().addBridge(bridge("CAM-X"), denied);
    emu().addBridge(bridge("CAM-A"));

    EXPECT_EQ(bus->accessNotice(), "");
    CameraLink link(*bus);
    link.InitDeviceCheck();
    ASSERT_EQ(link.cameraCount(), 1);
    EXPECT_EQ(std::string(link.record(0)->serialNumber.data()), "CAM-A");
    EXPECT_EQ(bus->trouble().deniedBridges, 1);
    const std::string notice = bus->accessNotice();
    EXPECT_NE(notice.find("60-vexapointer.rules"), std::string::npos) << notice;
    EXPECT_NE(notice.find("\"Real cameras\""), std::string::npos) << notice;

    // The next enumeration finds out again: with the bridge gone, nothing is left to say.
    emu().pull(0);
    link.SuspendDeviceCheck({});
    EXPECT_EQ(link.cameraCount(), 1);
    EXPECT_EQ(bus->accessNotice(), "");
}

TEST_F(LibFtdiBusTest, ABusyBridgeIsToldApartFromAMissingPermission) {
    usbemu::DeviceConfig busy;
    busy.busy = true;
    emu().addBridge(bridge("CAM-X"), busy);
    ftdi::Handle h = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(bus->listDevices(&count), Status::Ok);
    EXPECT_EQ(bus->open(0, &h), Status::DeviceNotOpened);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(bus->trouble().busyBridges, 1);
    EXPECT_EQ(bus->trouble().deniedBridges, 0);
    EXPECT_EQ(bus->accessNotice(), "") << "permissions would not help a busy bridge";
}

TEST_F(LibFtdiBusTest, LibusbThatDoesNotStartIsReported) {
    emu().addBridge(bridge("CAM-A"));
    emu().setInitFails(true);
    std::uint32_t count = 7;
    EXPECT_NE(bus->listDevices(&count), Status::Ok);
    EXPECT_EQ(count, 0u);
    ftdi::Handle h = nullptr;
    EXPECT_EQ(bus->open(0, &h), Status::DeviceNotOpened);
    EXPECT_TRUE(bus->trouble().usbUnavailable);
    const std::string notice = bus->accessNotice();
    EXPECT_NE(notice.find("libusb"), std::string::npos) << notice;
    EXPECT_NE(notice.find("60-vexapointer.rules"), std::string::npos) << notice;
}

TEST_F(LibFtdiBusTest, OpeningSetsAShortLatencyTimer) {
    const int id = emu().addBridge(bridge("CAM-A"));
    EXPECT_EQ(emu().stats(id).latencyMs, 16) << "the chip's own";
    ftdi::Handle h = open(0);
    EXPECT_EQ(emu().stats(id).latencyMs, 2);
    EXPECT_EQ(bus->close(h), Status::Ok);
}

TEST_F(LibFtdiBusTest, ARecordWriteSendsOnlyTheChangedWordsAndTheChecksumLast) {
    const int id = emu().addBridge(bridge("CAM-A"));
    ftdi::Handle h = open(0);
    const Image before = emu().eepromImage(id);
    ASSERT_TRUE(ftdi::eeprom::checksumValid(before));

    // Bytes 0 and 3 of the record: words 0x10 and 0x11 change, and the checksum.
    std::uint8_t head[10];
    for (int i = 0; i < 10; ++i)
        head[i] = before[ftdi::eeprom::kRecordOffset + i];
    head[0] = static_cast<std::uint8_t>(head[0] ^ 0x01);
    head[3] = static_cast<std::uint8_t>(head[3] ^ 0x10);
    ASSERT_EQ(bus->userAreaWrite(h, head, sizeof head), Status::Ok);
    EXPECT_EQ(emu().stats(id).eepromWrites, 3);

    const Image after = emu().eepromImage(id);
    EXPECT_TRUE(ftdi::eeprom::checksumValid(after));
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i == 0x20 || i == 0x23 || i >= 0xFE)
            continue;
        EXPECT_EQ(after[i], before[i]) << "byte " << i << " outside the written ones changed";
    }
    EXPECT_EQ(after[0x20], head[0]);
    EXPECT_EQ(after[0x23], head[3]);
    // The record also lands in the simulated bridge's user area.
    EXPECT_EQ(static_cast<std::uint8_t>(emu().simBus().userArea(id)[3]), head[3]);

    // The same bytes again change nothing and write nothing.
    ASSERT_EQ(bus->userAreaWrite(h, head, sizeof head), Status::Ok);
    EXPECT_EQ(emu().stats(id).eepromWrites, 3);
    EXPECT_EQ(bus->close(h), Status::Ok);
}

TEST_F(LibFtdiBusTest, ARecordWriteNeverOverwritesAStringInItsPlace) {
    const int id = emu().addBridge(bridge("CAM-A"));
    // A programmer that put the serial number string at 0x40, inside the record's bytes.
    Image image = emu().eepromImage(id);
    image[0x12] = 0x40;
    ftdi::eeprom::storeChecksum(image);
    emu().setEepromImage(id, image);
    ftdi::Handle h = open(0);

    const std::uint8_t head[10] = {1, 1, 0, 16, 3, 0, 0, 0, 0, 0};
    EXPECT_EQ(bus->userAreaWrite(h, head, sizeof head), Status::NotSupported);
    std::uint8_t back[100];
    std::uint32_t got = 0;
    EXPECT_EQ(bus->userAreaRead(h, back, sizeof back, &got), Status::NotSupported);
    EXPECT_EQ(emu().stats(id).eepromWrites, 0);
    EXPECT_TRUE(emu().eepromImage(id) == image);
    EXPECT_EQ(bus->close(h), Status::Ok);
}

TEST_F(LibFtdiBusTest, AReadTimeOutOfZeroTakesWhatHasArrived) {
    const int id = emu().addBridge(bridge("CAM-A"));
    ftdi::Handle h = open(0);
    ASSERT_EQ(bus->setTimeouts(h, 0, 1000), Status::Ok);
    char buffer[8];
    std::uint32_t got = 9;
    EXPECT_EQ(bus->read(h, buffer, sizeof buffer, &got), Status::Ok);
    EXPECT_EQ(got, 0u);

    const char query[6] = {0x24, 0x09, 0, 0, 0, 0x26};
    std::uint32_t written = 0;
    ASSERT_EQ(bus->write(h, query, sizeof query, &written), Status::Ok);
    ASSERT_TRUE(emu().simBus().camera(id)->waitForFrames(1, std::chrono::seconds(10)));
    QByteArray answer;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (answer.size() < 2 && Clock::now() < deadline) {
        ASSERT_EQ(bus->read(h, buffer, sizeof buffer, &got), Status::Ok);
        answer.append(buffer, got);
    }
    EXPECT_EQ(answer.toHex(' '), QByteArray("02 43"));
    EXPECT_EQ(bus->close(h), Status::Ok);
}

// The reader thread reads the picture stream while the GUI thread sends commands and works on the
// EEPROM through the same handle: every call succeeds and no byte of the stream is lost.
TEST_F(LibFtdiBusTest, ReadsGoOnWhileCommandsAndEepromCallsUseTheSameHandle) {
    const int id = emu().addBridge(bridge("CAM-A"));
    camsim::SimCamera* camera = emu().simBus().camera(id);
    ftdi::Handle h = open(0);
    ASSERT_EQ(bus->setTimeouts(h, 1, 1000), Status::Ok);
    const char start[12] = {0x24, 0x01, 0, 0, 1, 0x26, 0x24, 0x06, 0, 0, 1, 0x26};
    std::uint32_t written = 0;
    ASSERT_EQ(bus->write(h, start, sizeof start, &written), Status::Ok);
    ASSERT_TRUE(camera->waitForFrames(2, std::chrono::seconds(10)));
    constexpr int kPictures = 6;
    ASSERT_EQ(camera->step(kPictures), kPictures);
    const qsizetype total = kPictures * (8 + 640 * 480) + 8;
    // What the camera queued, rendered before the register writes below change its settings.
    QByteArray expected;
    const QByteArray marker("\x24\x26\x24\x26\x24\x26\x24\x26", 8);
    for (int k = 0; k < kPictures; ++k)
        expected += marker + camera->renderPicture(static_cast<std::uint64_t>(k));
    expected += marker;

    std::atomic<bool> readFailed{false};
    QByteArray stream;
    std::thread reader([&] {
        std::vector<char> piece(640);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (stream.size() < total && Clock::now() < deadline) {
            std::uint32_t got = 0;
            if (bus->read(h, piece.data(), 640, &got) != Status::Ok) {
                readFailed = true;
                return;
            }
            stream.append(piece.data(), got);
        }
    });
    for (int i = 0; i < 20; ++i) {
        const char frame[6] = {0x24, 0x03, 0x00, 0x10, static_cast<char>(i), 0x26};
        EXPECT_EQ(bus->write(h, frame, sizeof frame, &written), Status::Ok);
        ftdi::ProgramData data;
        EXPECT_EQ(bus->eepromRead(h, &data), Status::Ok);
        const std::uint8_t head[10] = {1, 1, 0, 16, 3, 0, static_cast<std::uint8_t>(i & 1), 0, 0, 0};
        EXPECT_EQ(bus->userAreaWrite(h, head, sizeof head), Status::Ok);
    }
    reader.join();
    EXPECT_FALSE(readFailed.load());
    ASSERT_EQ(stream.size(), total);
    EXPECT_TRUE(stream == expected) << "the stream lost or changed bytes";
    EXPECT_TRUE(camera->waitForFrames(22, std::chrono::seconds(10)));
    EXPECT_EQ(camera->registerValue(0x0010), 19);
    EXPECT_EQ(bus->close(h), Status::Ok);
}

}  // namespace
