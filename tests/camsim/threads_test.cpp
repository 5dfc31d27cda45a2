// One reader thread and the GUI thread on one handle, as the driver uses a camera: the reader
// reads the stream while the other thread writes frames, queries and EEPROM data, plugs and pulls.

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "tests/camsim/camsimtesting.h"

namespace camsim {
namespace {

using namespace camsim::testing;

// Reads 640-byte pieces and checks that every picture the reader assembles is whole: each marker
// is followed by exactly one picture's bytes before the next marker.
struct StreamChecker {
    QByteArray pending;
    int pictures = 0;
    int broken = 0;

    void add(const QByteArray& bytes) {
        pending += bytes;
        for (;;) {
            const qsizetype first = pending.indexOf(kMarker);
            if (first < 0)
                return;
            const qsizetype next = pending.indexOf(kMarker, first + 8);
            if (next < 0) {
                pending.remove(0, first);
                return;
            }
            if (next - first == kStreamPicture) {
                ++pictures;
            } else {
                ++broken;
            }
            pending.remove(0, next);
        }
    }
};

TEST(Threads, ReaderAndWriterShareOneHandle) {
    CameraBench bench;
    bench.camera->setUnpaced();
    ASSERT_EQ(bench.bus.setTimeouts(bench.handle, 1, 1000), ftdi::Status::Ok);
    ASSERT_EQ(bench.write(frame(0x06, 0, 0, 1) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);

    // The reader goes on until the writer is done and it has assembled whole pictures after that.
    std::atomic<bool> writesDone{false};
    StreamChecker checker;
    std::thread reader([&] {
        QByteArray buffer(640, '\0');
        int picturesAtDone = -1;
        // A stream that dries up ends the loop (and fails the checks below) instead of hanging it.
        for (int idle = 0; idle < 5000;) {
            if (picturesAtDone < 0 && writesDone.load())
                picturesAtDone = checker.pictures;
            if (picturesAtDone >= 0 && checker.pictures >= picturesAtDone + 2)
                break;
            std::uint32_t n = 0;
            if (bench.bus.read(bench.handle, buffer.data(), 640, &n) != ftdi::Status::Ok)
                break;
            idle = n == 0 ? idle + 1 : 0;
            checker.add(buffer.left(n));
        }
    });

    // The writer changes the gain over and over while pictures flow.
    constexpr int kWrites = 300;
    for (int i = 0; i < kWrites; ++i) {
        // No ASSERT here: the reader thread must be joined whatever fails.
        EXPECT_EQ(bench.write(frame(0x03, 0x00, 0x00, i & 0xFF)), ftdi::Status::Ok);
        const std::uint8_t head[2] = {std::uint8_t(i), std::uint8_t(i >> 8)};
        EXPECT_EQ(bench.bus.userAreaWrite(bench.handle, head, 2), ftdi::Status::Ok);
    }
    EXPECT_TRUE(bench.camera->waitForFrames(kWrites + 2, std::chrono::seconds(30)));
    writesDone = true;
    reader.join();

    EXPECT_EQ(bench.camera->registerValue(0x0000), (kWrites - 1) & 0xFF);
    EXPECT_GE(checker.pictures, 2);
    EXPECT_EQ(checker.broken, 0);
    EXPECT_EQ(bench.camera->frameLog().size(), static_cast<std::size_t>(kWrites + 2));
}

TEST(Threads, PullingWakesAWaitingRead) {
    CameraBench bench;
    ASSERT_EQ(bench.bus.setTimeouts(bench.handle, 60000, 1000), ftdi::Status::Ok);
    std::promise<void> reading;
    auto result = std::async(std::launch::async, [&] {
        char buffer[64];
        std::uint32_t n = 0;
        reading.set_value();
        return bench.bus.read(bench.handle, buffer, sizeof buffer, &n);
    });
    reading.get_future().wait();
    ASSERT_TRUE(bench.bus.pull(bench.id));
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the read kept waiting";
    // The read either began before the pull (woken: IoError) or after it (refused: IoError).
    EXPECT_EQ(result.get(), ftdi::Status::IoError);
}

TEST(Threads, AnswersReachAWaitingRead) {
    CameraBench bench;
    ASSERT_EQ(bench.bus.setTimeouts(bench.handle, 60000, 1000), ftdi::Status::Ok);
    auto result = std::async(std::launch::async, [&] {
        char buffer[2] = {};
        std::uint32_t n = 0;
        const auto status = bench.bus.read(bench.handle, buffer, 2, &n);
        return std::make_pair(status, QByteArray(buffer, static_cast<int>(n)));
    });
    ASSERT_EQ(bench.write(frame(0x09, 0, 0, 0)), ftdi::Status::Ok);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the read kept waiting";
    const auto [status, reply] = result.get();
    EXPECT_EQ(status, ftdi::Status::Ok);
    // The reader may wake for the first byte only if the answer came in pieces; it comes whole.
    EXPECT_EQ(reply, bytes({0x02, 0x43}));
}

TEST(Threads, SteppedPicturesReachAWaitingReader) {
    CameraBench bench;
    startSteppedPictures(bench);
    ASSERT_EQ(bench.bus.setTimeouts(bench.handle, 60000, 1000), ftdi::Status::Ok);
    auto result = std::async(std::launch::async, [&] {
        QByteArray stream;
        QByteArray buffer(65536, '\0');
        while (stream.size() < 2 * kStreamPicture) {
            std::uint32_t n = 0;
            if (bench.bus.read(bench.handle, buffer.data(), 65536, &n) != ftdi::Status::Ok)
                break;
            stream += buffer.left(n);
        }
        return stream;
    });
    ASSERT_EQ(bench.camera->step(1), 1);
    ASSERT_EQ(bench.camera->step(1), 1);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const QByteArray stream = result.get();
    EXPECT_EQ(stream.size(), 2 * kStreamPicture);
    EXPECT_EQ(stream.mid(kStreamPicture, 8), kMarker);
}

}  // namespace
}  // namespace camsim
