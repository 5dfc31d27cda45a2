// One reader thread and the GUI thread on one handle, as the driver uses a camera: the reader
// reads the stream while the other thread writes frames, queries and EEPROM data, plugs and pulls.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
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
        while (stream.size() < 2 * kStreamPicture + 8) {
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
    EXPECT_EQ(stream.size(), 2 * kStreamPicture + 8);
    EXPECT_EQ(stream.mid(kStreamPicture, 8), kMarker);
    EXPECT_EQ(stream.right(8), kMarker);
}

// The driver's rule for building pictures from 640-byte reads: a marker wholly within a read sets
// the frame-start flag and restarts the picture after it; a picture counts only when its last byte
// comes in the same read as the marker behind it, before that marker.
struct DriverAssembly {
    static constexpr qsizetype kRead = 640;
    QByteArray picture{kPicture, '\0'};
    QByteArray carry{kRead, '\0'};
    qsizetype fill = 0;
    qsizetype carried = 0;
    bool frameStart = false;
    std::vector<QByteArray> used;

    void read(const char* data, qsizetype n) {
        const qsizetype marker = QByteArray::fromRawData(data, n).indexOf(kMarker);
        qsizetype start = 0;
        if (marker >= 0) {
            frameStart = true;
            if (marker > 0)
                handle(data, marker);
            fill = 0;
            start = marker + 8;
        }
        frameStart = false;
        handle(data + start, n - start);
    }

    void handle(const char* data, qsizetype length) {
        if (fill < kPicture) {
            const qsizetype room = kPicture - fill;
            const qsizetype taken = std::min(length, room);
            std::copy(data, data + taken, picture.data() + fill);
            if (length > room) {
                std::copy(data + room, data + length, carry.data());
                carried = length - room;
            }
            fill += taken;
        }
        if (fill == kPicture) {
            if (frameStart)
                used.push_back(picture);
            fill = 0;
            if (carried > 0) {
                std::copy(carry.constData(), carry.constData() + carried, picture.data());
                fill = carried;
                carried = 0;
            }
        }
    }
};

// A reader that keeps up with a real-time camera gets usable pictures: each one's last byte and the
// next marker share a read. Every picture it uses is one the camera rendered.
TEST(Threads, ARealTimeReaderGetsUsablePictures) {
    constexpr std::size_t kWanted = 5;
    CameraBench bench;
    ASSERT_TRUE(bench.camera->setPictureRate(60));
    ASSERT_EQ(bench.bus.setTimeouts(bench.handle, 1, 1000), ftdi::Status::Ok);
    ASSERT_EQ(bench.write(frame(0x06, 0, 0, 1) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);

    std::mutex mutex;
    std::condition_variable enough;
    std::atomic<bool> stop{false};
    DriverAssembly assembly;  // the reader's alone until it is joined
    std::size_t usable = 0;   // guarded by mutex
    std::thread reader([&] {
        QByteArray buffer(DriverAssembly::kRead, '\0');
        while (!stop.load()) {
            std::uint32_t n = 0;
            if (bench.bus.read(bench.handle, buffer.data(), DriverAssembly::kRead, &n) != ftdi::Status::Ok)
                break;
            assembly.read(buffer.constData(), n);
            std::lock_guard lock(mutex);
            if (assembly.used.size() != usable) {
                usable = assembly.used.size();
                enough.notify_all();
            }
        }
    });
    {
        std::unique_lock lock(mutex);
        enough.wait_for(lock, std::chrono::seconds(30), [&] { return usable >= kWanted; });
    }
    stop = true;
    reader.join();

    ASSERT_GE(assembly.used.size(), kWanted);
    const std::uint64_t sent = bench.camera->picturesSent();
    std::vector<QByteArray> rendered;
    for (std::uint64_t k = 0; k < sent; ++k)
        rendered.push_back(bench.camera->renderPicture(k));
    for (std::size_t i = 0; i < kWanted; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(std::find(rendered.begin(), rendered.end(), assembly.used[i]), rendered.end())
            << "a used picture is a whole picture as the camera rendered it";
    }
}

// Takes the tracking stream in pieces of any size and checks every packet as it completes.
struct PacketChecker {
    QByteArray pending;
    int pictures = 0;
    int runs = 0;
    int broken = 0;

    void add(const QByteArray& bytes) {
        pending += bytes;
        qsizetype at = 0;
        for (; at + 10 <= pending.size(); at += 10) {
            const QByteArray packet = pending.mid(at, 10);
            if (packet.at(0) != 0x24 || packet.at(8) != 0x25 || packet.at(9) != 0x26) {
                ++broken;
            } else if (packet.at(1) == 0x37) {
                ++runs;
            } else if (packet.at(1) == 0x38) {
                ++pictures;
            } else {
                ++broken;
            }
        }
        pending.remove(0, at);
    }
};

// The GUI thread changes what the camera sees, its thresholds and faults while a reader takes the
// tracking stream in odd pieces, as the driver's reader does. Stepped, the GUI thread renders the
// pictures; in real time the reader's reads do. (Under ThreadSanitizer a picture takes tens of
// milliseconds to render with the link held, so the real-time case runs slowly and briefly.)
TEST(Threads, TrackingReaderWhileTheSceneChanges) {
    const struct {
        const char* name;
        bool stepped;
        int changes;
    } cases[] = {{"stepped", true, 40}, {"real time", false, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench;
        if (c.stepped) {
            bench.camera->setStepped(true);
        } else {
            ASSERT_TRUE(bench.camera->setPictureRate(20));
        }
        ASSERT_EQ(bench.bus.setTimeouts(bench.handle, 1, 1000), ftdi::Status::Ok);
        bench.camera->setContacts(ContactScript().line(1, {100, 100}, {1800, 900}, 0, 5).press(0, 2, {960, 540}));
        ASSERT_EQ(bench.write(penTrackingSequence()), ftdi::Status::Ok);

        std::atomic<bool> changesDone{false};
        std::atomic<int> picturesRead{0};
        PacketChecker checker;
        std::thread reader([&] {
            QByteArray buffer(64, '\0');
            const std::uint32_t sizes[] = {1, 33, 1, 1, 64, 7};
            int picturesAtDone = -1;
            for (std::size_t turn = 0, idle = 0; idle < 5000; ++turn) {
                if (picturesAtDone < 0 && changesDone.load())
                    picturesAtDone = checker.pictures;
                if (picturesAtDone >= 0 && checker.pictures >= picturesAtDone + 2)
                    break;
                std::uint32_t n = 0;
                if (bench.bus.read(bench.handle, buffer.data(), sizes[turn % std::size(sizes)], &n) != ftdi::Status::Ok)
                    break;
                idle = n == 0 ? idle + 1 : 0;
                checker.add(buffer.left(n));
                picturesRead = checker.pictures;
            }
        });

        std::vector<std::uint8_t> map(160 * 120, 90);
        for (int i = 0; i < c.changes; ++i) {
            // No ASSERT here: the reader thread must be joined whatever fails.
            ContactScript script;
            script.press(0, i % 4, {double(10 * i), double(5 * i)});
            bench.camera->setContacts(script);
            bench.camera->setGroundTruth(presets::scene(
                1920, 1080, i % 2 ? presets::barrel() : presets::distortionFree(), Mounting{1, i % 3 == 0, false}));
            bench.camera->setTrackingFaults({std::uint32_t(i % 3), std::uint32_t(i % 5)});
            EXPECT_EQ(bench.write(frame(0x03, 0x00, 0x00, 0x14 + i % 8)), ftdi::Status::Ok);
            if (i % (c.changes / 4) == 0) {
                map[std::size_t(i)] = std::uint8_t(i);
                EXPECT_EQ(bench.write(encodeUpload(map)), ftdi::Status::Ok);
            }
            EXPECT_LE(bench.camera->lastDrawnContacts().size(), 1u);
            EXPECT_EQ(bench.camera->contacts().keyframes().size(), 1u);
            if (c.stepped) {
                EXPECT_EQ(bench.camera->step(1), 1);
            }
        }
        // Stepped, the reader's last two pictures come from here.
        for (int k = 0; c.stepped && k < 2; ++k) {
            EXPECT_EQ(bench.camera->step(1), 1);
        }
        changesDone = true;
        reader.join();

        EXPECT_EQ(checker.broken, 0);
        EXPECT_GE(picturesRead.load(), 2);
        EXPECT_EQ(bench.camera->thresholdUploads(), 4);
        const int last = 3 * (c.changes / 4);
        EXPECT_EQ(bench.camera->thresholdAt(4 * last, 0), last);
    }
}

TEST(Threads, SteppedTrackingPicturesReachAWaitingReader) {
    CameraBench bench;
    startSteppedTracking(bench);
    ASSERT_EQ(bench.bus.setTimeouts(bench.handle, 60000, 1000), ftdi::Status::Ok);
    bench.camera->setContacts(ContactScript(ContactScript::TimeUnit::Pictures).press(0, 1, {960, 540}));
    auto result = std::async(std::launch::async, [&] {
        PacketChecker checker;
        QByteArray buffer(65536, '\0');
        while (checker.pictures < 2 && checker.broken == 0) {
            std::uint32_t n = 0;
            if (bench.bus.read(bench.handle, buffer.data(), 65536, &n) != ftdi::Status::Ok)
                break;
            checker.add(buffer.left(n));
        }
        return checker;
    });
    ASSERT_EQ(bench.camera->step(1), 1);
    ASSERT_EQ(bench.camera->step(1), 1);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const PacketChecker checker = result.get();
    EXPECT_EQ(checker.pictures, 2);
    EXPECT_GT(checker.runs, 0) << "the pen's runs";
    EXPECT_EQ(checker.broken, 0);
}

}  // namespace
}  // namespace camsim
