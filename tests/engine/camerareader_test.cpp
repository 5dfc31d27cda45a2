// The reader loop and the picture assembly against the simulated camera: scripted reads place the
// picture-stream markers exactly at read boundaries, and a test sink runs the assembly the way the
// picture handlers do, recording which pictures became usable.

#include "driver/engine/camerareader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "driver/engine/pictureassembly.h"

namespace {

constexpr std::size_t P = PictureAssembler::kPictureSize;
const QByteArray kMarker("\x24\x26\x24\x26\x24\x26\x24\x26", 8);

// Picture bytes that can never form a marker: neighbouring bytes differ by 7.
QByteArray pictureBytes(std::size_t size, int seed) {
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    for (std::size_t i = 0; i < size; ++i)
        bytes[static_cast<qsizetype>(i)] = static_cast<char>((i * 7 + seed * 31) & 0xFF);
    return bytes;
}

// A stream: markers and runs of picture bytes, with the offsets at which its markers begin.
struct Stream {
    QByteArray bytes;
    std::vector<std::size_t> markers;

    Stream& marker() {
        markers.push_back(static_cast<std::size_t>(bytes.size()));
        bytes += kMarker;
        return *this;
    }
    Stream& data(std::size_t size) {
        bytes += pictureBytes(size, static_cast<int>(markers.size()));
        return *this;
    }
};

// Cuts the stream into reads: at every boundary and otherwise every `readSize` bytes counted from
// the last boundary. `emptyBefore` lists boundaries before which a read returns nothing.
std::vector<QByteArray> cutReads(const QByteArray& stream, std::vector<std::size_t> boundaries,
                                 const std::set<std::size_t>& emptyBefore = {},
                                 std::size_t readSize = CameraReader::kPictureRead) {
    std::sort(boundaries.begin(), boundaries.end());
    std::vector<QByteArray> reads;
    std::size_t at = 0;
    auto next = boundaries.begin();
    const auto total = static_cast<std::size_t>(stream.size());
    while (at < total) {
        while (next != boundaries.end() && *next <= at)
            ++next;
        std::size_t end = std::min(total, at + readSize);
        if (next != boundaries.end() && *next < end)
            end = *next;
        reads.push_back(stream.mid(static_cast<qsizetype>(at), static_cast<qsizetype>(end - at)));
        at = end;
        if (emptyBefore.count(at) != 0)
            reads.push_back(QByteArray());
    }
    return reads;
}

// Polls like the engine's flags, and stops the reader after a given number of turns so it can run
// on the test's own thread.
class CountingControl : public ReaderControl {
public:
    CountingControl(int mode, std::size_t turns, bool ready = true) : m_mode(mode), m_turns(turns), m_ready(ready) {}
    bool keepRunning() const override { return m_polls < m_turns; }
    bool ready() const override { return m_ready; }
    int mode() const override {
        ++m_polls;
        return m_mode;
    }
    int flushCount() const override { return m_flush; }
    void countFlush() override { ++m_flush; }

    std::size_t polls() const { return m_polls; }

private:
    int m_mode;
    std::size_t m_turns;
    bool m_ready;
    mutable std::size_t m_polls = 0;
    int m_flush = 0;
};

// Does what the picture handlers do first (the assembly) and records every call and every usable
// picture.
class RecordingSink : public ReaderSink {
public:
    explicit RecordingSink(PictureAssembler& assembly) : m_assembly(assembly) {}

    void pictureChunk(int mode, const std::uint8_t* data, std::size_t length) override {
        modes.insert(mode);
        lengths.push_back(length);
        if (m_assembly.feed(data, length)) {
            pictures.emplace_back(reinterpret_cast<const char*>(m_assembly.picture()), static_cast<qsizetype>(P));
        }
    }
    void calibrationByte(std::uint8_t byte) override { calibrationBytes.push_back(byte); }
    void trackingByte(std::uint8_t byte) override { trackingBytes.push_back(byte); }

    std::set<int> modes;
    std::vector<std::size_t> lengths;
    std::vector<QByteArray> pictures;
    std::vector<std::uint8_t> calibrationBytes;
    std::vector<std::uint8_t> trackingBytes;

private:
    PictureAssembler& m_assembly;
};

// One simulated camera bridge, opened and given the link's read time-out.
class ReaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        bridge = bus.addBridge(camsim::BridgeConfig{});
        camera = bus.camera(bridge);
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(bus.open(0, &handle), ftdi::Status::Ok);
        ASSERT_EQ(bus.setTimeouts(handle, 1, 1000), ftdi::Status::Ok);
    }
    void TearDown() override {
        if (handle != nullptr)
            bus.close(handle);
    }

    // Runs the reader on this thread for `turns` turns of its loop (one read each in a reading
    // mode; by default one per scripted read).
    void runScript(int mode, const std::vector<QByteArray>& reads, std::size_t turns = 0, bool ready = true) {
        camera->scriptReads(reads);
        control = std::make_unique<CountingControl>(mode, turns != 0 ? turns : reads.size(), ready);
        CameraReader reader(bus, handle, *control, assembly, sink);
        reader.run();
    }

    camsim::SimBus bus;
    int bridge = -1;
    camsim::SimCamera* camera = nullptr;
    ftdi::Handle handle = nullptr;
    PictureAssembler assembly;
    RecordingSink sink{assembly};
    std::unique_ptr<CountingControl> control;
};

// ---- picture assembly -------------------------------------------------------------------------------

struct AssemblyCase {
    std::string name;
    Stream stream;
    // Read boundaries, as offsets into the stream; reads are 640 bytes between them.
    std::vector<std::size_t> boundaries;
    std::set<std::size_t> emptyReadsBefore;
    // Where each usable picture begins in the stream, in order.
    std::vector<std::size_t> usedAt;
};

std::vector<AssemblyCase> assemblyCases() {
    std::vector<AssemblyCase> cases;
    const std::size_t m1 = 8 + P;       // second marker of a regular stream
    const std::size_t m2 = m1 + 8 + P;  // third marker

    // 640-byte reads from offset 0 put the second and third markers 8 and 16 bytes into a read.
    cases.push_back({"markers inside reads: every picture is used",
                     Stream().marker().data(P).marker().data(P).marker(),
                     {},
                     {},
                     {8, m1 + 8}});
    cases.push_back({"the marker's read completes the picture with 500 of its bytes",
                     Stream().marker().data(P).marker().data(P).marker(),
                     {m1 - 500},
                     {},
                     {8, m1 + 8}});
    cases.push_back({"empty reads before a marker's read change nothing",
                     Stream().marker().data(P).marker().data(P).marker(),
                     {m1 - 100, m2 - 40},
                     {m1 - 100, m2 - 40},
                     {8, m1 + 8}});
    // The picture before it completed at the end of the previous read, while no marker was seen.
    cases.push_back({"a marker at a read's first byte: the picture before it is dropped",
                     Stream().marker().data(P).marker().data(P).marker(),
                     {m1},
                     {},
                     {m1 + 8}});
    // The split marker's bytes are picture data: the picture before it completes unaligned, and
    // so does the next, which holds the marker's bytes; the stream recovers at the next marker.
    cases.push_back({"a marker split across two reads is picture data",
                     Stream().marker().data(P).marker().data(P).marker().data(P).marker(),
                     {m1 + 3},
                     {},
                     {m2 + 8}});
    cases.push_back({"a marker split after its first byte is picture data",
                     Stream().marker().data(P).marker().data(P).marker().data(P).marker(),
                     {m1 + 1},
                     {},
                     {m2 + 8}});
    // The picture completes 100 bytes before the marker, in the marker's read: used; the 100
    // surplus bytes are dropped at the marker.
    cases.push_back({"100 surplus bytes in the marker's read are dropped at the marker",
                     Stream().marker().data(P + 100).marker().data(P).marker(),
                     {},
                     {},
                     {8, m1 + 100 + 8}});
    // The picture completes two reads before the marker: dropped; the surplus begins the next
    // assembly, which the marker restarts.
    cases.push_back({"more than 307200 bytes between markers: the picture is dropped",
                     Stream().marker().data(P + 1000).marker().data(P).marker(),
                     {},
                     {},
                     {m1 + 1000 + 8}});
    // Without a marker to restart it, the surplus carried over begins the next picture, which
    // completes in the next marker's read.
    cases.push_back({"the surplus of an unaligned picture begins the next one",
                     Stream().marker().data(2 * P).marker().data(P).marker(),
                     {},
                     {},
                     {8 + P, 8 + 2 * P + 8}});
    cases.push_back({"a short picture between markers is never used",
                     Stream().marker().data(P - 1000).marker().data(P).marker(),
                     {},
                     {},
                     {m1 - 1000 + 8}});
    cases.push_back({"a stream joined in the middle of a picture recovers at the next marker",
                     Stream().data(5000).marker().data(P).marker(),
                     {},
                     {},
                     {5000 + 8}});
    return cases;
}

void PrintTo(const AssemblyCase& c, std::ostream* os) {
    *os << c.name;
}

class PictureAssemblyTable : public ReaderFixture, public ::testing::WithParamInterface<AssemblyCase> {};

TEST_P(PictureAssemblyTable, UsesExactlyTheAlignedPictures) {
    const AssemblyCase& c = GetParam();
    runScript(1, cutReads(c.stream.bytes, c.boundaries, c.emptyReadsBefore));
    ASSERT_EQ(camera->scriptedReadsLeft(), 0u) << "the reader did not read every scripted chunk";

    ASSERT_EQ(sink.pictures.size(), c.usedAt.size()) << c.name;
    for (std::size_t i = 0; i < c.usedAt.size(); ++i) {
        const QByteArray expected = c.stream.bytes.mid(static_cast<qsizetype>(c.usedAt[i]), static_cast<qsizetype>(P));
        ASSERT_EQ(expected.size(), static_cast<qsizetype>(P));
        EXPECT_TRUE(sink.pictures[i] == expected)
            << c.name << ": picture " << i << " is not the stream's bytes from " << c.usedAt[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, PictureAssemblyTable, ::testing::ValuesIn(assemblyCases()),
                         [](const ::testing::TestParamInfo<AssemblyCase>& info) {
                             std::string name;
                             for (char ch : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// ---- what each read hands on ---------------------------------------------------------------------

struct HandOnCase {
    std::string name;
    QByteArray read;
    std::vector<std::size_t> lengths;  // the handler calls the read makes, in order
};

std::vector<HandOnCase> handOnCases() {
    const QByteArray ten(10, 'a');
    return {
        {"marker at the first byte: no call before it", kMarker + ten, {10}},
        {"marker in the middle: the bytes before it, then the bytes after it",
         QByteArray(3, 'a') + kMarker + "bcde",
         {3, 4}},
        {"marker at the end: an empty call follows", QByteArray(5, 'a') + kMarker, {5, 0}},
        {"a marker alone: one empty call", kMarker, {0}},
        {"an empty read: one empty call", QByteArray(), {0}},
        {"seven bytes of a marker are data", kMarker.left(7), {7}},
        {"only the first marker of a read counts", QByteArray(2, 'a') + kMarker + kMarker, {2, 8}},
        {"a marker in the last eight bytes of a full read",
         QByteArray(CameraReader::kPictureRead - 8, 'a') + kMarker,
         {CameraReader::kPictureRead - 8, 0}},
    };
}

void PrintTo(const HandOnCase& c, std::ostream* os) {
    *os << c.name;
}

class HandOnTable : public ReaderFixture, public ::testing::WithParamInterface<HandOnCase> {};

TEST_P(HandOnTable, CallsTheHandlerAroundTheMarker) {
    runScript(1, {GetParam().read});
    EXPECT_EQ(sink.lengths, GetParam().lengths) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Reads, HandOnTable, ::testing::ValuesIn(handOnCases()),
                         [](const ::testing::TestParamInfo<HandOnCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST_F(ReaderFixture, EveryPictureModeHandsItsModeOn) {
    for (int mode : {1, 3, 5, 7}) {
        sink.modes.clear();
        runScript(mode, {QByteArray(4, 'a')});
        EXPECT_EQ(sink.modes, std::set<int>{mode}) << "mode " << mode;
    }
    EXPECT_TRUE(sink.calibrationBytes.empty());
    EXPECT_TRUE(sink.trackingBytes.empty());
}

// ---- byte modes ----------------------------------------------------------------------------------

TEST_F(ReaderFixture, ManualCalibrationReadsOneByteAtATime) {
    // "AB" takes two reads; the empty read hands nothing on.
    runScript(2, {QByteArray("AB"), QByteArray(), QByteArray("C")}, 4);
    EXPECT_EQ(camera->scriptedReadsLeft(), 0u);
    EXPECT_EQ(sink.calibrationBytes, (std::vector<std::uint8_t>{'A', 'B', 'C'}));
    EXPECT_TRUE(sink.lengths.empty());
}

TEST_F(ReaderFixture, TrackingDiscardsItsFirstTenReads) {
    std::vector<QByteArray> reads;
    // Flushing reads take up to 65536 bytes: the first chunk needs two of them.
    reads.push_back(QByteArray(70000, '\x24'));
    for (int i = 0; i < 7; ++i)
        reads.push_back(i % 2 == 0 ? QByteArray(100, '\x37') : QByteArray());
    reads.push_back(QByteArray("XYZ"));
    reads.push_back(QByteArray("Q"));
    // Reads 1 and 2 take the first chunk, 3 to 9 the next seven, the tenth flushes "XYZ" whole.
    runScript(4, reads, CameraReader::kFlushReads + 1);
    EXPECT_EQ(camera->scriptedReadsLeft(), 0u);
    EXPECT_EQ(control->flushCount(), CameraReader::kFlushReads);
    EXPECT_EQ(sink.trackingBytes, std::vector<std::uint8_t>{'Q'})
        << "nothing that the first ten reads returned may reach the tracking";
}

TEST_F(ReaderFixture, TrackingHandsOnEveryByteAfterTheFlush) {
    std::vector<QByteArray> reads(CameraReader::kFlushReads, QByteArray(10, '\x24'));
    const QByteArray packet("\x24\x38\x00\x00\x00\x00\x01\x02\x25\x26", 10);
    reads.push_back(packet);
    runScript(4, reads, CameraReader::kFlushReads + 10);
    EXPECT_EQ(sink.trackingBytes, std::vector<std::uint8_t>(packet.begin(), packet.end()));
}

// ---- idle ----------------------------------------------------------------------------------------

struct IdleCase {
    int mode;
    bool ready;
};

class IdleTable : public ReaderFixture, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleTable, ReadsNothing) {
    runScript(GetParam().mode, {QByteArray(64, 'a')}, 25, GetParam().ready);
    EXPECT_EQ(control->polls(), 25u);
    EXPECT_EQ(camera->scriptedReadsLeft(), 1u) << "an idle reader must not read";
    EXPECT_EQ(camera->bytesRead(), 0u);
    EXPECT_TRUE(sink.lengths.empty());
    EXPECT_TRUE(sink.trackingBytes.empty());
    EXPECT_TRUE(sink.calibrationBytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, IdleTable,
                         ::testing::Values(IdleCase{0, true}, IdleCase{6, true}, IdleCase{8, true}, IdleCase{-1, true},
                                           IdleCase{1, false}, IdleCase{2, false}, IdleCase{4, false}),
                         [](const ::testing::TestParamInfo<IdleCase>& info) {
                             return (info.param.mode < 0 ? "modeMinus" + std::to_string(-info.param.mode)
                                                         : "mode" + std::to_string(info.param.mode)) +
                                    (info.param.ready ? "_ready" : "_notReady");
                         });

// ---- failing reads -----------------------------------------------------------------------------------

// A pulled bridge fails every read at once; each failure is followed by a pause before the next read
// (no spin of failed reads), in every reading mode, while reads that merely bring nothing are not.
class FailingReadTable : public ReaderFixture, public ::testing::WithParamInterface<int> {};

TEST_P(FailingReadTable, EachFailedReadIsFollowedByAPause) {
    const int mode = GetParam();
    std::vector<std::chrono::milliseconds> pauses;
    const auto runTurns = [&](std::size_t turns) {
        control = std::make_unique<CountingControl>(mode, turns);
        CameraReader reader(bus, handle, *control, assembly, sink);
        reader.setPauseFunction([&](std::chrono::milliseconds pause) { pauses.push_back(pause); });
        reader.run();
    };
    runTurns(5);
    EXPECT_TRUE(pauses.empty()) << "a live bridge's empty reads need no pause";

    ASSERT_TRUE(bus.pull(bridge));
    runTurns(5);
    ASSERT_EQ(pauses.size(), 5u) << "a failed read went on to the next at once";
    for (const auto pause : pauses)
        EXPECT_GE(pause.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, FailingReadTable, ::testing::Values(1, 2, 4, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return "mode" + std::to_string(info.param); });

// ---- a reader thread on the camera's own stream ------------------------------------------------------

// Flags as the engine keeps them: written by this thread, polled by the reader's.
class AtomicControl : public ReaderControl {
public:
    bool keepRunning() const override { return running.load(); }
    bool ready() const override { return true; }
    int mode() const override { return 1; }
    int flushCount() const override { return 0; }
    void countFlush() override {}
    std::atomic<bool> running{true};
};

class WaitingSink : public ReaderSink {
public:
    explicit WaitingSink(PictureAssembler& assembly) : m_assembly(assembly) {}
    void pictureChunk(int, const std::uint8_t* data, std::size_t length) override {
        if (!m_assembly.feed(data, length))
            return;
        std::lock_guard lock(m_mutex);
        m_pictures.emplace_back(reinterpret_cast<const char*>(m_assembly.picture()), static_cast<qsizetype>(P));
        m_changed.notify_all();
    }
    void calibrationByte(std::uint8_t) override {}
    void trackingByte(std::uint8_t) override {}

    bool waitForPictures(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_pictures.size() >= count; });
    }
    std::vector<QByteArray> pictures() {
        std::lock_guard lock(m_mutex);
        return m_pictures;
    }

private:
    PictureAssembler& m_assembly;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QByteArray> m_pictures;
};

TEST_F(ReaderFixture, ReaderThreadAssemblesTheCamerasPictures) {
    // Start the picture stream the way the live view does: start, whole pictures.
    const std::uint8_t start[] = {0x24, 0x01, 0x00, 0x00, 0x01, 0x26, 0x24, 0x06, 0x00, 0x00, 0x01, 0x26};
    std::uint32_t written = 0;
    ASSERT_EQ(bus.write(handle, start, sizeof start, &written), ftdi::Status::Ok);
    camera->setStepped(true);
    // Three pictures back to back, each followed by the next one's marker: all three are aligned.
    ASSERT_EQ(camera->step(3), 3);

    AtomicControl flags;
    WaitingSink pictures(assembly);
    std::thread thread([&] { CameraReader(bus, handle, flags, assembly, pictures).run(); });
    const bool gotThree = pictures.waitForPictures(3);
    flags.running = false;
    thread.join();

    ASSERT_TRUE(gotThree) << "the reader did not assemble three pictures";
    const std::vector<QByteArray> got = pictures.pictures();
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == camera->renderPicture(i)) << "picture " << i;
}

// A reader that keeps up with a camera in real time (60 pictures a second): the pictures it
// assembles are usable, each one whole as the camera rendered it, in the camera's order.
TEST_F(ReaderFixture, ReaderThreadKeepingUpWithARealTimeCameraAssemblesItsPictures) {
    constexpr std::size_t kWanted = 5;
    ASSERT_TRUE(camera->setPictureRate(60));
    const std::uint8_t start[] = {0x24, 0x01, 0x00, 0x00, 0x01, 0x26, 0x24, 0x06, 0x00, 0x00, 0x01, 0x26};
    std::uint32_t written = 0;
    ASSERT_EQ(bus.write(handle, start, sizeof start, &written), ftdi::Status::Ok);

    AtomicControl flags;
    WaitingSink pictures(assembly);
    std::thread thread([&] { CameraReader(bus, handle, flags, assembly, pictures).run(); });
    const bool gotThem = pictures.waitForPictures(kWanted);
    flags.running = false;
    thread.join();

    ASSERT_TRUE(gotThem) << "the reader did not assemble " << kWanted << " pictures";
    const std::vector<QByteArray> got = pictures.pictures();
    const std::uint64_t sent = camera->picturesSent();
    std::uint64_t next = 0;  // a used picture comes after the one before it
    for (std::size_t i = 0; i < kWanted; ++i) {
        while (next < sent && got[i] != camera->renderPicture(next))
            ++next;
        EXPECT_LT(next, sent) << "picture " << i << " is none the camera sent after the one before it";
        ++next;
    }
}

}  // namespace
