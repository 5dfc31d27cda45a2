// The picture stream as the host reads it: marker and picture bytes, the sensor registers'
// effect on them, pacing, how reads are cut, scripted reads and injected faults.

#include <algorithm>
#include <numeric>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "tests/camsim/camsimtesting.h"

namespace camsim {
namespace {

using namespace camsim::testing;

// The bytes are read as unsigned, since plain char may be signed and would turn bright pixels
// negative. Starting the sum at 0.0 keeps it in double. The picture must not be empty, as its size
// is the divisor.
double mean(const QByteArray& picture) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(picture.constData());
    return std::accumulate(data, data + picture.size(), 0.0) / picture.size();
}

// Pixels lie row by row, 640 to a row, so (520, 60) is byte 60 * 640 + 520 = 38920. The cast makes
// a full-scale pixel compare as 255 even where char is signed.
std::uint8_t pixel(const QByteArray& picture, int x, int y) {
    return static_cast<std::uint8_t>(picture.at(y * 640 + x));
}

// Returns the offsets in ascending order. The search resumes one byte after each hit, not after
// the whole marker, so a pattern overlapping a real marker is found too.
std::vector<qsizetype> markerPositions(const QByteArray& stream) {
    std::vector<qsizetype> positions;
    for (qsizetype at = stream.indexOf(kMarker); at >= 0; at = stream.indexOf(kMarker, at + 1))
        positions.push_back(at);
    return positions;
}

TEST(PictureStream, EachPictureIsTheMarkerAndTheRenderedBytes) {
    CameraBench bench;
    startSteppedPictures(bench);
    ASSERT_EQ(bench.camera->step(2), 2);
    // One byte more than expected is asked for, so that a surplus byte would show up in the size
    // check instead of staying unread.
    const QByteArray stream = bench.readAll(2 * kStreamPicture + 9, 65536, 3);
    ASSERT_EQ(stream.size(), 2 * kStreamPicture + 8) << "two pictures, each with the marker behind it";
    EXPECT_EQ(stream.left(8), kMarker);
    EXPECT_EQ(stream.mid(8, kPicture), bench.camera->renderPicture(0));
    EXPECT_EQ(stream.mid(kStreamPicture, 8), kMarker);
    EXPECT_EQ(stream.mid(kStreamPicture + 8, kPicture), bench.camera->renderPicture(1));
    EXPECT_EQ(stream.mid(2 * kStreamPicture), kMarker) << "the next picture's marker follows the last one at once";
    EXPECT_NE(bench.camera->renderPicture(0), bench.camera->renderPicture(1)) << "noise changes between pictures";
    EXPECT_EQ(bench.camera->renderPicture(1), bench.camera->renderPicture(1)) << "and repeats for one picture";
    EXPECT_EQ(bench.camera->picturesSent(), 2u);
    EXPECT_EQ(bench.camera->bytesRead(), static_cast<std::uint64_t>(2 * kStreamPicture + 8));
}

// After anything that ends the picture stream's run (a stop and start, another format, power-up),
// the first picture comes with a marker of its own, even where the last one's marker has gone out.
TEST(PictureStream, TheFirstPictureAfterABreakBringsItsOwnMarker) {
    // Each case ends the run in its own way and must leave the bench started for stepped pictures
    // on a valid handle, because the loop below steps the camera and reads right after it.
    const struct {
        const char* name;
        void (*interrupt)(CameraBench&);
    } cases[] = {
        {"stop and start",
         [](CameraBench& bench) {
             ASSERT_EQ(bench.write(frame(0x01, 0, 0, 0) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);
         }},
        {"tracking format and back",
         [](CameraBench& bench) {
             ASSERT_EQ(bench.write(frame(0x06, 0, 0, 4) + frame(0x06, 0, 0, 1)), ftdi::Status::Ok);
         }},
        {"pulled and plugged in",
         [](CameraBench& bench) {
             // The old handle does not serve the bridge after it is plugged in again: it is
             // closed, and open() stores a new one in the bench. The time-outs and the stepped
             // start are then set up afresh, as the rest of the test relies on both.
             ASSERT_TRUE(bench.bus.pull(bench.id));
             ASSERT_TRUE(bench.bus.plug(bench.id));
             ASSERT_EQ(bench.bus.close(bench.handle), ftdi::Status::Ok);
             ASSERT_EQ(bench.bus.open(0, &bench.handle), ftdi::Status::Ok);
             ASSERT_EQ(bench.bus.setTimeouts(bench.handle, 20, 1000), ftdi::Status::Ok);
             startSteppedPictures(bench);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench;
        startSteppedPictures(bench);
        ASSERT_EQ(bench.camera->step(1), 1);
        // Reading 8 bytes past the first picture also takes the marker behind it. The stream is
        // then drained, and the next picture's marker has already gone out when the interruption
        // comes.
        ASSERT_EQ(bench.readAll(kStreamPicture + 8).size(), kStreamPicture + 8);
        c.interrupt(bench);
        // A failed ASSERT inside the lambda returns from the lambda only, so the test has to look
        // for the failure itself before going on.
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(bench.camera->step(2), 2);
        const QByteArray stream = bench.readAll(2 * kStreamPicture + 9, 65536, 3);
        ASSERT_EQ(stream.size(), 2 * kStreamPicture + 8);
        // Position 0 is the fresh marker. Without it the stream would begin with picture bytes and
        // every later marker would lie 8 bytes earlier.
        EXPECT_EQ(markerPositions(stream), (std::vector<qsizetype>{0, kStreamPicture, 2 * kStreamPicture}));
        // Picture numbers run on across the break: picture 0 went out before it, so the first one
        // after it is number 1, even when the bridge was pulled.
        EXPECT_EQ(stream.mid(8, kPicture), bench.camera->renderPicture(1));
    }
}

// A flat background whose level sits on the marker bytes (0x24, 0x26): without care, the noise
// would write marker patterns into the picture.
TEST(PictureStream, NoFalseMarkerInsideOrAcrossPictures) {
    BridgeConfig config;
    // 37 is 0x25, midway between the two marker bytes, so the noise around it yields both 0x24 and
    // 0x26. Gradient, vignette and hot spots are turned off below to hold the whole picture at
    // this level.
    config.camera.background.level = 45;  // 45 - black level 8 = 37 at power-up settings
    config.camera.background.gradientX = 0;
    config.camera.background.gradientY = 0;
    config.camera.background.vignette = 0;
    config.camera.background.hotSpots.clear();
    config.camera.background.noise = 1;
    CameraBench bench(config);
    startSteppedPictures(bench);
    ASSERT_EQ(bench.camera->step(3), 3);
    // Exactly three marker-and-picture units are read. The marker behind the third picture stays
    // in the queue, which is why three positions are expected below and not four.
    const QByteArray stream = bench.readAll(3 * kStreamPicture);
    ASSERT_EQ(stream.size(), 3 * kStreamPicture);
    EXPECT_GT(stream.count(char(0x24)), 50000) << "the background must really sit on the marker bytes";
    EXPECT_GT(stream.count(char(0x26)), 50000);
    EXPECT_EQ(markerPositions(stream), (std::vector<qsizetype>{0, kStreamPicture, 2 * kStreamPicture}));
}

// The gains rise from entry to entry and each mean must be strictly above the one before, so a new
// entry has to keep the order. The start value of -1 lies below any possible mean, which lets the
// first gain pass.
TEST(PictureStream, BrightnessFollowsTheGainRegister) {
    const struct { int gain; } gains[] = {{0x08}, {0x14}, {0x20}, {0x30}, {0x60}};
    CameraBench bench;
    double previous = -1;
    for (const auto& g : gains) {
        SCOPED_TRACE(g.gain);
        ASSERT_EQ(bench.write(frame(0x03, 0x00, 0x00, g.gain)), ftdi::Status::Ok);
        // Rendering the same picture number each time keeps the noise pattern from varying, so the
        // gain is the only thing that changes. It needs no started stream: the picture is rendered
        // from the current registers.
        const double level = mean(bench.camera->renderPicture(0));
        EXPECT_GT(level, previous);
        previous = level;
    }
}

// The register sets the driver sends for pictures and for pen tracking.
TEST(PictureStream, PictureSettingsShowTheBackgroundAndPenSettingsOnlyHotSpots) {
    CameraBench bench;
    // Picture settings: gain 30, contrast2 60, 0x0013 = 0x8A, 0x0010 = 0x0008 = 0xFF.
    ASSERT_EQ(bench.write(frame(0x03, 0x00, 0x9C, 60) + frame(0x03, 0x00, 0x13, 0x8A) + frame(0x03, 0x00, 0x10, 0xFF) +
                          frame(0x03, 0x00, 0x08, 0xFF) + frame(0x03, 0x00, 0x00, 30)),
              ftdi::Status::Ok);
    const QByteArray picture = bench.camera->renderPicture(0);
    EXPECT_GT(pixel(picture, 320, 240), 40);
    EXPECT_LT(pixel(picture, 320, 240), 140);
    EXPECT_EQ(pixel(picture, 520, 60), 255) << "the default hot spot";

    // Pen settings: gain 0x14, 0x009C = 0xFF, 0x0013 = 0x88, 0x0010 = 0x50, 0x0008 = 0.
    ASSERT_EQ(
        bench.write(frame(0x03, 0x00, 0x9C, 0xFF) + frame(0x03, 0x00, 0x13, 0x88) + frame(0x03, 0x00, 0x10, 0x50) +
                    frame(0x03, 0x00, 0x08, 0x00) + frame(0x03, 0x00, 0x00, 0x14)),
        ftdi::Status::Ok);
    // Picture 0 again, as above, so the differences come from the registers and not from another
    // picture's noise.
    const QByteArray dark = bench.camera->renderPicture(0);
    EXPECT_EQ(pixel(dark, 320, 240), 0);
    EXPECT_GT(pixel(dark, 520, 60), 60) << "a strong source stays visible";
}

// Reading 1000 bytes begins the first of three queued pictures. The stop then drops the two not
// begun, while the begun one is still delivered to its end: 8 + 307200 + 8 - 1000 = 306216 bytes
// remain.
TEST(PictureStream, StopDropsPicturesNotYetBegun) {
    CameraBench bench;
    startSteppedPictures(bench);
    ASSERT_EQ(bench.camera->step(3), 3);
    ASSERT_EQ(bench.readOnce(1000).size(), 1000);
    ASSERT_EQ(bench.write(frame(0x01, 0, 0, 0)), ftdi::Status::Ok);
    EXPECT_EQ(bench.camera->step(1), 0) << "a stopped camera sends nothing";
    const QByteArray rest = bench.readAll(3 * kStreamPicture, 65536, 3);
    ASSERT_EQ(rest.size(), kStreamPicture + 8 - 1000) << "only the rest of the picture being read";
    EXPECT_EQ(rest.right(8), kMarker) << "with the marker behind it";
}

TEST(PictureStream, RealTimePacingDeliversPictures) {
    CameraBench bench;
    ASSERT_TRUE(bench.camera->setPictureRate(200));
    ASSERT_EQ(bench.write(frame(0x06, 0, 0, 1) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);
    QByteArray stream;
    // A read may return few bytes or none while the next picture is not due, so the number of
    // reads is bounded. A stream that stalls then fails the size check instead of looping for
    // good.
    for (int reads = 0; reads < 2000 && stream.size() < 2 * kStreamPicture; ++reads)
        stream += bench.readOnce(65536);
    ASSERT_GE(stream.size(), 2 * kStreamPicture);
    EXPECT_EQ(stream.left(8), kMarker);
    EXPECT_EQ(stream.mid(kStreamPicture, 8), kMarker);
    // A rate of zero or less is refused, and the 200 set above stays in force.
    EXPECT_FALSE(bench.camera->setPictureRate(0));
    EXPECT_FALSE(bench.camera->setPictureRate(-5));
    EXPECT_EQ(bench.camera->pictureRate(), 200);
}

// Nothing steps the camera here; reading alone keeps the pictures coming. Three are read and at
// most one more may be queued, hence the limit of 4 on the count.
TEST(PictureStream, UnpacedStreamQueuesTheNextPictureWhenTheLastIsRead) {
    CameraBench bench;
    bench.camera->setUnpaced();
    ASSERT_EQ(bench.write(frame(0x06, 0, 0, 1) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);
    const QByteArray stream = bench.readAll(3 * kStreamPicture);
    ASSERT_EQ(stream.size(), 3 * kStreamPicture);
    EXPECT_EQ(markerPositions(stream).size(), 3u);
    EXPECT_LE(bench.camera->picturesSent(), 4u) << "never more than one picture ahead of the reader";
}

TEST(ReadChunking, ReadsAreCutByThePolicy) {
    // Each read returns the smaller of the request and the policy's current size, and a cycle
    // starts over at its end: {3, 700, 5} with requests of 640 gives 3, 640, 5, 3, 640. Unlimited
    // reads of the 307216 bytes (marker, picture, marker) give three times 100000, then 7144,
    // which stops short of the last 72 bytes; these come as one packet. A size of 0 makes one read
    // return nothing and uses up its turn.
    const struct {
        const char* name;
        ReadChunking chunking;
        std::uint32_t request;
        std::vector<int> sizes;  // of the first reads
    } cases[] = {
        // The picture's last packet (its last 64 bytes and the marker behind it) is never cut.
        {"unlimited", ReadChunking::unlimited(), 100000, {100000, 100000, 100000, 7144, 72}},
        {"request below the chunk", ReadChunking::fixed(640), 500, {500, 500}},
        {"fixed", ReadChunking::fixed(640), 1000, {640, 640, 640}},
        {"cycled sizes", ReadChunking::cycle({3, 700, 5}), 640, {3, 640, 5, 3, 640}},
        {"a zero in the cycle", ReadChunking::cycle({10, 0}), 640, {10, 0, 10, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench;
        ASSERT_TRUE(bench.camera->setReadChunking(c.chunking));
        startSteppedPictures(bench);
        ASSERT_EQ(bench.camera->step(1), 1);
        std::vector<int> sizes;
        QByteArray stream;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            const QByteArray part = bench.readOnce(c.request);
            sizes.push_back(static_cast<int>(part.size()));
            stream += part;
        }
        EXPECT_EQ(sizes, c.sizes);
        // However cut, the bytes stay in order.
        stream += bench.readAll(kStreamPicture + 8 - stream.size(), 640);
        // Comparing with the whole expected stream catches lost, repeated and swapped bytes alike,
        // which the sizes alone would not.
        EXPECT_EQ(stream, kMarker + bench.camera->renderPicture(0) + kMarker);
    }
}

// Whatever the read size, the read that takes a picture's last byte also takes the whole marker
// behind it (as long as it asks for a few dozen bytes more than that).
TEST(ReadChunking, NoReadCutsBetweenAPicturesEndAndTheMarkerBehindIt) {
    for (const std::uint32_t request : {640u, 1000u, 333u, 65536u}) {
        SCOPED_TRACE(request);
        CameraBench bench;
        startSteppedPictures(bench);
        ASSERT_EQ(bench.camera->step(4), 4);
        QByteArray stream;
        std::vector<qsizetype> readEnds;
        // Three empty reads in a row count as the end of the stream; any data resets the count.
        for (int idle = 0; idle < 3;) {
            const QByteArray part = bench.readOnce(request);
            idle = part.isEmpty() ? idle + 1 : 0;
            stream += part;
            // Empty reads add no end, so readEnds rises strictly, as the binary search below
            // needs.
            if (!part.isEmpty())
                readEnds.push_back(stream.size());
        }
        ASSERT_EQ(stream.size(), 4 * kStreamPicture + 8);
        const std::vector<qsizetype> markers = markerPositions(stream);
        ASSERT_EQ(markers.size(), 5u);
        // Starts at 1 because the first marker has no picture before it.
        for (std::size_t k = 1; k < markers.size(); ++k) {
            const qsizetype lastPictureByte = markers[k] - 1;
            // Ends are offsets just past a read's last byte, so the first end greater than the
            // byte's offset belongs to the read that took it. With the marker at 307208 the last
            // picture byte is 307207: a read ending at 307208 would have split the two, and one
            // ending at 307216 or later has both.
            const auto end = std::upper_bound(readEnds.begin(), readEnds.end(), lastPictureByte);
            ASSERT_NE(end, readEnds.end());
            EXPECT_GE(*end, markers[k] + 8) << "picture " << k - 1 << "'s end and its marker share a read";
        }
    }
}

// A refused policy must leave the earlier one untouched. The chunk of 64 is far below the request
// of 1000, so the size of the read shows which policy is in force.
TEST(ReadChunking, InvalidPoliciesAreRejected) {
    CameraBench bench;
    ASSERT_TRUE(bench.camera->setReadChunking(ReadChunking::fixed(64)));
    EXPECT_FALSE(bench.camera->setReadChunking(ReadChunking::fixed(0)));
    EXPECT_FALSE(bench.camera->setReadChunking(ReadChunking::cycle({})));
    startSteppedPictures(bench);
    ASSERT_EQ(bench.camera->step(1), 1);
    EXPECT_EQ(bench.readOnce(1000).size(), 64) << "the last valid policy stays";
}

TEST(ScriptedReads, EachReadReturnsTheNextChunkAheadOfTheStream) {
    CameraBench bench;
    startSteppedPictures(bench);
    ASSERT_EQ(bench.camera->step(1), 1);
    // With a time-out of a minute, an empty scripted chunk that waited for data would hold the
    // test up noticeably.
    ASSERT_EQ(bench.bus.setTimeouts(bench.handle, 60000, 1000), ftdi::Status::Ok);
    const QByteArray marker = kMarker;
    // The script splits a marker 5 + 3 across two reads, with a further byte behind its second
    // part, and ends with a chunk longer than the 640 bytes requested.
    bench.camera->scriptReads(
        {bytes({1, 2, 3}), QByteArray(), marker.left(5), marker.mid(5) + bytes({9}), QByteArray(700, 'x')});
    EXPECT_EQ(bench.camera->scriptedReadsLeft(), 5u);
    EXPECT_EQ(bench.readOnce(640), bytes({1, 2, 3}));
    EXPECT_EQ(bench.readOnce(640), QByteArray()) << "an empty chunk returns at once, not after the time-out";
    EXPECT_EQ(bench.readOnce(640), marker.left(5));
    EXPECT_EQ(bench.readOnce(640), marker.mid(5) + bytes({9}));
    EXPECT_EQ(bench.readOnce(640), QByteArray(640, 'x')) << "a longer chunk is cut to the request";
    EXPECT_EQ(bench.readOnce(640), QByteArray(60, 'x')) << "and continued by the next read";
    // A wait of zero only asks whether the script is used up, which it is once the last 60 bytes
    // have been taken.
    EXPECT_TRUE(bench.camera->waitForScriptedReads(std::chrono::milliseconds(0)));
    EXPECT_EQ(bench.readOnce(8), kMarker) << "then the stream goes on where it was";
}

// The camera is never started here, so scripted chunks are the only source of bytes. The empty
// second read shows that nothing of the first script is left behind the new one.
TEST(ScriptedReads, ANewScriptReplacesTheOld) {
    CameraBench bench;
    bench.camera->scriptReads({bytes({1}), bytes({2})});
    bench.camera->scriptReads({bytes({7})});
    EXPECT_EQ(bench.readOnce(16), bytes({7}));
    EXPECT_EQ(bench.readOnce(16), QByteArray());
}

TEST(StreamFaults, GarbageBeforeEveryMarker) {
    CameraBench bench;
    BridgeFaults faults;
    faults.garbageBytesPerPicture = 13;
    bench.bus.setFaults(bench.id, faults);
    startSteppedPictures(bench);
    ASSERT_EQ(bench.camera->step(2), 2);
    // Junk lengthens each picture's share of the stream to 13 + 307208 bytes, which puts the
    // second marker at 13 + 307208 + 13 = 307234.
    const QByteArray stream = bench.readAll(2 * (kStreamPicture + 13));
    ASSERT_EQ(stream.size(), 2 * (kStreamPicture + 13));
    EXPECT_EQ(stream.mid(13, 8), kMarker);
    EXPECT_EQ(stream.mid(13 + kStreamPicture + 13, 8), kMarker);
    EXPECT_NE(stream.left(13), stream.mid(13 + kStreamPicture, 13)) << "junk differs between pictures";
}

// Injected bytes need no running picture stream. The two calls are joined in the order they were
// made, so a pattern may begin in one and end in the other.
TEST(StreamFaults, InjectedBytesArriveInOrder) {
    CameraBench bench;
    bench.camera->injectBytes(bytes({0x24, 0x26, 0x24}));
    bench.camera->injectBytes(bytes({0x26, 0x00}));
    EXPECT_EQ(bench.readAll(5, 65536, 3), bytes({0x24, 0x26, 0x24, 0x26, 0x00}));
}

TEST(StreamFaults, PurgingTheReceiveSideDropsWaitingBytes) {
    CameraBench bench;
    startSteppedPictures(bench);
    ASSERT_EQ(bench.camera->step(1), 1);
    ASSERT_EQ(bench.readOnce(100).size(), 100);
    ASSERT_EQ(bench.bus.purge(bench.handle, ftdi::PurgeRx), ftdi::Status::Ok);
    // The purge took the rest of picture 0 together with the marker queued behind it, so nothing
    // is left to read until the next step.
    EXPECT_EQ(bench.readOnce(100).size(), 0);
    // The camera goes on with its stream: the marker that went with the purged bytes does not come again.
    ASSERT_EQ(bench.camera->step(1), 1);
    // Picture 1 therefore starts at its first pixel with no marker ahead. The request is its
    // length plus the 8 bytes of the marker behind it, plus one to reveal a surplus.
    EXPECT_EQ(bench.readAll(kPicture + 9, 65536, 3), bench.camera->renderPicture(1) + kMarker);
}

}  // namespace
}  // namespace camsim
