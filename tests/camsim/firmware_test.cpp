// The camera firmware's side of the command frames: frame intake, registers, stream control,
// version answer, kept command values and the threshold-map upload.

#include <numeric>
#include <string>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "tests/camsim/camsimtesting.h"

namespace camsim {
namespace {

using namespace camsim::testing;

// Writes command frames to a simulated camera through its bus and checks what the camera keeps and
// sends back. Each case opens a fresh CameraBench, so registers, counters and the frame log start
// clean; the steps inside one case build on each other. The intake tests compare the log, which
// this helper turns into 6-byte arrays, with the frames that were sent. The firmware tests look at
// registers, stream state, kept arguments and the bytes that can be read. The upload tests encode
// a threshold map as block and row frames and expect the same map back once it is complete.
std::vector<QByteArray> loggedFrames(const SimCamera& camera) {
    std::vector<QByteArray> frames;
    for (const FrameRecord& record : camera.frameLog()) {
        frames.emplace_back(reinterpret_cast<const char*>(record.bytes.data()), 6);
    }
    return frames;
}

// The same three frames, cut into writes in different ways: the log must hold them whole and in
// order however the writes fall.
TEST(FrameIntake, FramesSurviveAnySplitAcrossWrites) {
    const QByteArray gain = frame(0x03, 0x00, 0x00, 0x1E);
    const QByteArray mode = frame(0x06, 0x00, 0x00, 0x01);
    const QByteArray contrast = frame(0x03, 0x00, 0x9C, 0x24);  // 0x24 as a value, not a frame start
    const QByteArray stream = gain + mode + contrast;
    const struct {
        const char* name;
        // Each cut is an offset into the 18-byte stream; the end of the stream is added in the
        // loop, so an empty list means a single write.
        std::vector<int> cuts;  // write boundaries inside `stream`
    } cases[] = {
        {"one write", {}},
        {"frame by frame", {6, 12}},
        {"inside the first and the last frame", {2, 16}},
        {"one byte short of each boundary", {5, 11, 17}},
        {"byte by byte",
         [] {
             // Cuts at 1 to 17, together with the end at 18, give eighteen writes of one byte.
             std::vector<int> all(17);
             std::iota(all.begin(), all.end(), 1);
             return all;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench;
        int from = 0;
        std::vector<int> cuts = c.cuts;
        cuts.push_back(static_cast<int>(stream.size()));
        for (int cut : cuts) {
            std::uint32_t written = 0;
            ASSERT_EQ(bench.write(stream.mid(from, cut - from), &written), ftdi::Status::Ok);
            // A write reports all its bytes as taken even when it ends in the middle of a frame.
            EXPECT_EQ(written, static_cast<std::uint32_t>(cut - from));
            from = cut;
        }
        EXPECT_EQ(loggedFrames(*bench.camera), (std::vector<QByteArray>{gain, mode, contrast}));
        EXPECT_EQ(bench.camera->registerValue(0x0000), 0x1E);
        EXPECT_EQ(bench.camera->registerValue(0x009C), 0x24);
        EXPECT_EQ(bench.camera->rejectedFrames(), 0u);
    }
}

// A frame whose sixth byte is not 0x26 counts as one rejected frame, and the search for the next
// start byte goes on inside it. In the second case the first six bytes are 24 03 00 24 01 00; the
// 24 at offset 3 then begins the good frame.
TEST(FrameIntake, DamagedFramesAreDroppedWithoutLosingTheNextGoodOne) {
    const QByteArray start = frame(0x01, 0x00, 0x00, 0x01);
    const QByteArray gain = frame(0x03, 0x00, 0x00, 0x30);
    const struct {
        const char* name;
        QByteArray written;
        std::vector<QByteArray> logged;
        std::uint64_t rejected;
        // Counts bytes that lie outside any frame attempt, such as 00 FF 26 before a start byte.
        // The remains of a rejected frame are not added here, which is why the first three cases
        // expect 0.
        std::uint64_t stray;
    } cases[] = {
        {"wrong end byte", bytes({0x24, 0x03, 0x00, 0x00, 0x1E, 0x25}) + start, {start}, 1, 0},
        {"a good frame starts inside a cut-off one", bytes({0x24, 0x03, 0x00}) + start, {start}, 1, 0},
        {"a start byte inside the damaged frame", bytes({0x24, 0x03}) + start + gain, {start, gain}, 1, 0},
        {"junk before a frame", bytes({0x00, 0xFF, 0x26}) + gain, {gain}, 0, 3},
        {"junk between frames", start + bytes({0x11}) + gain, {start, gain}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench;
        ASSERT_EQ(bench.write(c.written), ftdi::Status::Ok);
        EXPECT_EQ(loggedFrames(*bench.camera), c.logged);
        EXPECT_EQ(bench.camera->rejectedFrames(), c.rejected);
        EXPECT_EQ(bench.camera->strayBytes(), c.stray);
    }
}

TEST(FrameIntake, LogKeepsArrivalOrderAndTimeAndCanBeCleared) {
    CameraBench bench;
    const auto before = Clock::now();
    ASSERT_EQ(bench.write(frame(0x03, 0x00, 0xA6, 0x24)), ftdi::Status::Ok);
    ASSERT_EQ(bench.write(frame(0x13, 0x01, 0x4B, 0x00)), ftdi::Status::Ok);
    const auto log = bench.camera->frameLog();
    ASSERT_EQ(log.size(), 2u);
    // Less-or-equal, because two readings of the clock may fall on the same tick.
    EXPECT_LE(before, log[0].at);
    EXPECT_LE(log[0].at, log[1].at);
    // Both frames are already in the log, so a wait of zero is enough.
    EXPECT_TRUE(bench.camera->waitForFrames(2, std::chrono::milliseconds(0)));
    bench.camera->clearFrameLog();
    EXPECT_TRUE(bench.camera->frameLog().empty());
    // Clearing also takes the old frames out of the count waited for: one more frame is needed,
    // none comes, and the wait runs out.
    EXPECT_FALSE(bench.camera->waitForFrames(1, std::chrono::milliseconds(1)));
}

TEST(FrameIntake, PurgingTheTransmitSideForgetsAHalfFrame) {
    CameraBench bench;
    ASSERT_EQ(bench.write(bytes({0x24, 0x03, 0x00})), ftdi::Status::Ok);
    ASSERT_EQ(bench.bus.purge(bench.handle, ftdi::PurgeTx), ftdi::Status::Ok);
    const QByteArray gain = frame(0x03, 0x00, 0x00, 0x30);
    ASSERT_EQ(bench.write(gain), ftdi::Status::Ok);
    EXPECT_EQ(loggedFrames(*bench.camera), std::vector<QByteArray>{gain});
    // This is the check that shows the purge. Had the half frame stayed, 24 03 00 24 03 00 would
    // have been rejected and the good frame still logged, so the log alone could not tell.
    EXPECT_EQ(bench.camera->rejectedFrames(), 0u);
}

TEST(Firmware, CommandsWithoutAnActionKeepTheirArguments) {
    CameraBench bench;
    // None, rather than three zeros, marks a command that has not arrived yet.
    EXPECT_FALSE(bench.camera->commandArguments(0x13).has_value());
    ASSERT_EQ(bench.write(frame(0x02, 0x00, 0x00, 0x3C) + frame(0x13, 0x01, 0x4B, 0x00) +
                          frame(0x14, 0x01, 0x04, 0x08) + frame(0x13, 0x01, 0x12, 0x34)),
              ftdi::Status::Ok);
    using Args = std::array<std::uint8_t, 3>;
    EXPECT_EQ(bench.camera->commandArguments(0x02), (Args{0x00, 0x00, 0x3C}));
    EXPECT_EQ(bench.camera->commandArguments(0x13), (Args{0x01, 0x12, 0x34})) << "the last frame counts";
    EXPECT_EQ(bench.camera->commandArguments(0x14), (Args{0x01, 0x04, 0x08}));
}

TEST(Firmware, RegisterWritesUseTheFullSixteenBitAddress) {
    CameraBench bench;
    // Both addresses end in A6. If only the low byte counted, the second write would replace the
    // first value and 0x01A6 would not read 0x11.
    ASSERT_EQ(bench.write(frame(0x03, 0x01, 0xA6, 0x11) + frame(0x03, 0x00, 0xA6, 0x24)), ftdi::Status::Ok);
    EXPECT_EQ(bench.camera->registerValue(0x01A6), 0x11);
    EXPECT_EQ(bench.camera->registerValue(0x00A6), 0x24);
}

TEST(Firmware, StreamFormatFollowsTheModeCommand) {
    const struct {
        int argument;
        StreamFormat format;
        int picturesOnStep;
    } cases[] = {
        {0, StreamFormat::TrackingPackets, 1},
        {1, StreamFormat::Pictures, 1},
        {2, StreamFormat::None, 0},
        {3, StreamFormat::None, 0},
        {4, StreamFormat::TrackingPackets, 1},
        {9, StreamFormat::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        CameraBench bench;
        // Stepped pacing is set before the stream starts, so the pictures come from step() and its
        // count can be checked.
        bench.camera->setStepped(true);
        ASSERT_EQ(bench.write(frame(0x06, 0, 0, c.argument) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);
        EXPECT_EQ(bench.camera->streamMode(), c.argument);
        EXPECT_EQ(bench.camera->streamFormat(), c.format);
        EXPECT_EQ(bench.camera->step(1), c.picturesOnStep);
        // Ten bytes are one whole tracking packet, or the 8-byte marker and the first two pixels
        // of a picture.
        const QByteArray head = bench.readOnce(10);
        switch (c.format) {
            case StreamFormat::Pictures:
                EXPECT_EQ(head.left(8), kMarker);
                break;
            case StreamFormat::TrackingPackets:
                // A packet: a run or the end of the picture.
                ASSERT_EQ(head.size(), 10);
                EXPECT_EQ(head.at(0), 0x24);
                EXPECT_TRUE(head.at(1) == 0x37 || head.at(1) == 0x38) << int(head.at(1));
                EXPECT_EQ(head.right(2), bytes({0x25, 0x26}));
                break;
            case StreamFormat::None:
                // In these modes the camera streams but makes no pictures, so the read runs into
                // the bench's 20 ms time-out and returns nothing.
                EXPECT_TRUE(head.isEmpty());
                break;
        }
    }
}

TEST(Firmware, StartAndStopFollowTheStreamCommand) {
    CameraBench bench;
    EXPECT_FALSE(bench.camera->isStreaming());
    const struct {
        int argument;
        bool streaming;
    } steps[] = {{1, true}, {2, true}, {0, false}, {7, false}, {1, true}};
    // The steps run on one camera, so each starts from the state the last one left: 2 arrives
    // while streaming and keeps it on, and 7 arrives after a stop and does not start it.
    for (const auto& s : steps) {
        ASSERT_EQ(bench.write(frame(0x01, 0, 0, s.argument)), ftdi::Status::Ok);
        EXPECT_EQ(bench.camera->isStreaming(), s.streaming) << "after argument " << s.argument;
    }
}

TEST(Firmware, VersionQueryIsAnsweredWithTheSetReply) {
    const QByteArray query = frame(0x09, 0, 0, 0);
    const struct {
        const char* name;
        // There are two levels of none: an empty optional here leaves the camera's reply
        // untouched, while a VersionReply that is itself empty makes the camera stay silent.
        std::optional<VersionReply> set;  // none: the camera's default
        QByteArray answer;
    } cases[] = {
        {"default", std::nullopt, bytes({0x02, 0x43})},
        {"2.50", VersionReply(std::array<std::uint8_t, 2>{0x02, 0x50}), bytes({0x02, 0x50})},
        {"not a version", VersionReply(std::array<std::uint8_t, 2>{0x03, 0x43}), bytes({0x03, 0x43})},
        {"silent", VersionReply(std::nullopt), QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench;
        if (c.set)
            bench.camera->setVersionReply(*c.set);
        ASSERT_EQ(bench.write(query), ftdi::Status::Ok);
        // Asks for far more than two bytes and gives up after three empty reads in a row, so a
        // surplus byte would show up and the silent case still ends.
        EXPECT_EQ(bench.readAll(64, 64, 3), c.answer);
        // A second query is answered again: one answer per query.
        ASSERT_EQ(bench.write(query), ftdi::Status::Ok);
        EXPECT_EQ(bench.readAll(64, 64, 3), c.answer);
    }
}

TEST(Firmware, StopKeepsTheAnswerAlreadySent) {
    CameraBench bench;
    // Query and stop travel in one write, so the stop is handled before the test has read any of
    // the answer.
    ASSERT_EQ(bench.write(frame(0x09, 0, 0, 0) + frame(0x01, 0, 0, 0)), ftdi::Status::Ok);
    EXPECT_EQ(bench.readAll(64, 64, 3), bytes({0x02, 0x43}));
}

// Neighbouring cells differ by 7 along a row and by 3 down a column, modulo 256, so swapped
// columns or shifted rows change the map.
std::vector<std::uint8_t> patternMap() {
    std::vector<std::uint8_t> map(160 * 120);
    for (int row = 0; row < 120; ++row) {
        for (int column = 0; column < 160; ++column)
            map[row * 160 + column] = (column * 7 + row * 3) & 0xFF;
    }
    return map;
}

TEST(ThresholdUpload, OneWriteDecodesBackIntoTheMap) {
    struct Cell {
        int column, row, value;
    };
    const Cell cells[] = {
        {0, 0, 0x20},     {1, 0, 0x40},      // odd column first in the frame: 24 11 00 40 20 26
        {158, 119, 0x11}, {159, 119, 0x7F},  // the last row, whose frame the upload repeats
        {2, 5, 255},      {3, 5, 0},         // an excluded cell beside the lowest threshold
        {77, 60, 3},      {80, 0, 0x24},     // a value equal to the frame start byte
    };
    std::vector<std::uint8_t> map = patternMap();
    for (const Cell& cell : cells)
        map[cell.row * 160 + cell.column] = static_cast<std::uint8_t>(cell.value);
    const QByteArray upload = encodeUpload(map);
    // 80 blocks of 1 header and 121 row frames, 6 bytes each: 80 * 122 * 6 = 58560.
    ASSERT_EQ(upload.size(), 58560);
    // Bytes 0 to 5 are the header of block 0, so offset 6 is its frame for row 0: column 1 (0x40),
    // then column 0 (0x20).
    ASSERT_EQ(upload.mid(6, 6), bytes({0x24, 0x11, 0x00, 0x40, 0x20, 0x26}));

    CameraBench bench;
    EXPECT_FALSE(bench.camera->thresholdMap().has_value());
    std::uint32_t written = 0;
    ASSERT_EQ(bench.write(upload, &written), ftdi::Status::Ok);
    EXPECT_EQ(written, 58560u);
    const auto decoded = bench.camera->thresholdMap();
    ASSERT_TRUE(decoded.has_value());
    // The chosen cells are checked one by one first, because a failure then names its column and
    // row; the comparison of whole maps covers the rest.
    for (const Cell& cell : cells) {
        EXPECT_EQ((*decoded)[cell.row * 160 + cell.column], cell.value)
            << "cell column " << cell.column << " row " << cell.row;
    }
    EXPECT_EQ(*decoded, map);
    // The repeated last row in every block does not make a second upload out of one.
    EXPECT_EQ(bench.camera->thresholdUploads(), 1);
    EXPECT_EQ(bench.camera->frameLog().size(), 80u * 122u);
}

TEST(ThresholdUpload, AnIncompleteUploadLeavesThePreviousMap) {
    const std::vector<std::uint8_t> first = patternMap();
    std::vector<std::uint8_t> second(160 * 120, 0x55);
    CameraBench bench;
    ASSERT_EQ(bench.write(encodeUpload(first)), ftdi::Status::Ok);

    // The second upload loses its last row frame.
    const QByteArray cut = encodeUpload(second).chopped(6 * 2);
    // The 12 bytes cut off are two frames of block 79, row 119 and its repeat as row 120, so cells
    // 158 and 159 of the last row never arrive.
    ASSERT_EQ(bench.write(cut), ftdi::Status::Ok);
    EXPECT_EQ(bench.camera->thresholdMap(), first);
    EXPECT_EQ(bench.camera->thresholdUploads(), 1);

    // A full upload after the broken one is taken whole and counted once; the unfinished one adds
    // nothing to the count.
    ASSERT_EQ(bench.write(encodeUpload(second)), ftdi::Status::Ok);
    EXPECT_EQ(bench.camera->thresholdMap(), second);
    EXPECT_EQ(bench.camera->thresholdUploads(), 2);
}

TEST(ThresholdUpload, RowsWithoutABlockHeaderAreNotTaken) {
    CameraBench bench;
    // Every block but the header of block 0: its rows have no block and the map never completes.
    ASSERT_EQ(bench.write(encodeUpload(patternMap()).mid(6)), ftdi::Status::Ok);
    EXPECT_FALSE(bench.camera->thresholdMap().has_value());
}

TEST(Firmware, PowerCycleResetsTheFirmwareButKeepsTheLog) {
    CameraBench bench;
    ASSERT_EQ(
        bench.write(frame(0x03, 0, 0, 0x05) + frame(0x06, 0, 0, 4) + frame(0x01, 0, 0, 1) + encodeUpload(patternMap())),
        ftdi::Status::Ok);
    // Three command frames and the 9760 of the upload; the number is taken before the power cycle
    // to compare with afterwards.
    const auto logged = bench.camera->frameLog().size();
    ASSERT_TRUE(bench.bus.pull(bench.id));
    ASSERT_TRUE(bench.bus.plug(bench.id));
    EXPECT_FALSE(bench.camera->isStreaming());
    // Mode, register 0 and the stream were set to 4, 0x05 and on, each different from its power-on
    // value, so these checks cannot pass without a reset.
    EXPECT_EQ(bench.camera->streamMode(), 1);
    EXPECT_EQ(bench.camera->registerValue(0x0000), 0x20);
    EXPECT_FALSE(bench.camera->thresholdMap().has_value());
    EXPECT_FALSE(bench.camera->commandArguments(0x06).has_value());
    EXPECT_EQ(bench.camera->frameLog().size(), logged);
}

}  // namespace
}  // namespace camsim
