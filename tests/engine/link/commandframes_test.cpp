// Command frames, sequences, the threshold-map upload and the register write, as the simulated
// camera receives them.

#include "driver/engine/link/commandframes.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QString>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/setup/driversetup.h"
#include "tests/support/linkrig.h"

using linktest::hex;
using linktest::loggedFrames;
using linktest::Rig;

namespace {

// What the test does, and the frame the camera must log for it (the last one it logged).
struct FrameCase {
    const char* name;
    // Gets the whole rig, so a case can change the setup, send several frames or write raw bytes.
    std::function<void(Rig&)> act;
    // Six bytes as upper-case hex pairs with single spaces, the form in which the log is read
    // back.
    std::string frame;
};

class FramesOnTheWire : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FramesOnTheWire, CameraLogsTheFrame) {
    const FrameCase& c = GetParam();
    Rig rig;
    // Fatal, since the case and the log check both rely on camera 0 being there.
    ASSERT_TRUE(rig.link.isReady());
    c.act(rig);
    const std::vector<std::string> frames = loggedFrames(rig.camera(0));
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(frames.empty()) << "nothing reached the camera";
    // Comparing only the last frame lets a case send earlier ones to set the scene, as the row
    // that changes the gain does.
    EXPECT_EQ(frames.back(), c.frame);
}

// The values are read from the setup at each call, so a change made just before it counts. A
// failing ASSERT leaves only this helper, and the calling test goes on to its own checks.
void send(Rig& rig, _eDeviceCommand command) {
    ASSERT_TRUE(rig.link.sendCommand(0, command, FrameValues::fromSetup(rig.setup)));
}

// Command 12 carries the threshold map's cell count, split by BinaryFromInt.
void sendCellCount(Rig& rig, int cells) {
    unsigned short high = 0;
    unsigned short low = 0;
    // 639 is 2 * 256 + 127, so the high half becomes 2 and the low half 127. In the frame these
    // appear as 02 7F, high byte first.
    BinaryFromInt(high, low, cells);
    rig.setup.ThresholdCellCountHigh = high;
    rig.setup.ThresholdCellCountLow = low;
    send(rig, eCmd12);
}

void uploadFirstCells(Rig& rig) {
    cv::Mat map(kThresholdMapRows, kThresholdMapColumns, CV_8UC1, cv::Scalar(255));
    // The two cells of the first row get different values, which makes their order visible: the
    // expected frame carries column 1 (40) before column 0 (20).
    map.at<std::uint8_t>(0, 1) = 0x40;
    map.at<std::uint8_t>(0, 0) = 0x20;
    const std::vector<std::uint8_t> upload = buildThresholdUpload(map);
    // Fatal, because the write below reads twelve bytes from the buffer, and a rejected map would
    // give an empty one.
    ASSERT_EQ(upload.size(), kThresholdUploadSize);
    // Only the first two frames, so that the second is the camera's last logged frame.
    ASSERT_TRUE(rig.link.writeBytes(0, upload.data(), 12));
}

// The expected bytes follow from the values by hand: 65536 has no bits set below bit 16 and gives
// 00 00, and 19200, the cell count of a 120 by 160 map, is 0x4B00 and gives 4B 00.
const FrameCase kFrameCases[] = {
    {"Command29", [](Rig& r) { send(r, eCmd29); }, "24 03 00 10 50 26"},
    {"Command31", [](Rig& r) { send(r, eCmd31); }, "24 03 00 10 FF 26"},
    {"Command18WithContrast2Of60",
     [](Rig& r) {
         // 60 is 0x3C, the fifth byte of the frame.
         r.setup.Contrast2 = 60;
         send(r, eCmd18);
     },
     "24 03 00 9C 3C 26"},
    {"Command34WithGainOf30",
     [](Rig& r) {
         r.setup.Gain = 30;
         send(r, eCmd34);
     },
     "24 03 00 00 1E 26"},
    {"Command19CarriesContrast",
     [](Rig& r) {
         // Commands 18 and 19 produce the same first four bytes and differ in their source: 18
         // takes Contrast2, 19 takes Contrast. 40 is 0x28.
         r.setup.Contrast = 40;
         send(r, eCmd19);
     },
     "24 03 00 9C 28 26"},
    // Only the low byte of a sensor value reaches the camera.
    {"GainAbove255SendsItsLowByte",
     [](Rig& r) {
         // 0x11E is 286; without its upper bits 0x1E is left, the same byte as for a gain of 30.
         r.setup.Gain = 0x11E;
         send(r, eCmd35);
     },
     "24 03 00 00 1E 26"},
    // Values are taken when the frame is built, not earlier.
    {"GainChangedBetweenFrames",
     [](Rig& r) {
         // The first frame ends in 1E, the second must end in 1F. Values cached at the first send
         // would repeat 1E.
         r.setup.Gain = 30;
         send(r, eCmd34);
         r.setup.Gain = 31;
         send(r, eCmd34);
     },
     "24 03 00 00 1F 26"},
    {"Command11CarriesItsArgument", [](Rig& r) { send(r, eCmd11); }, "24 02 00 00 3C 26"},
    {"Command12WithCellCount639", [](Rig& r) { sendCellCount(r, 639); }, "24 13 01 02 7F 26"},
    {"Command12WithCellCount65536", [](Rig& r) { sendCellCount(r, 65536); }, "24 13 01 00 00 26"},
    {"Command12WithWholeMapBelow255", [](Rig& r) { sendCellCount(r, 19200); }, "24 13 01 4B 00 26"},
    {"ThresholdUploadSecondFrame", uploadFirstCells, "24 11 00 40 20 26"},
};

INSTANTIATE_TEST_SUITE_P(Link, FramesOnTheWire, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandFrames, NumbersNamingNoFrameSendNothing) {
    Rig rig;
    // The neighbours of the valid range 2 to 44, the gap at 10, and numbers far outside on both
    // sides. Each is tried on the builder and on the link, which must refuse it before anything is
    // written.
    for (int number : {0, 1, 10, 45, 100, -1}) {
        const auto command = static_cast<_eDeviceCommand>(number);
        EXPECT_FALSE(buildCommandFrame(command, FrameValues{}).has_value()) << number;
        EXPECT_FALSE(rig.link.sendCommand(0, command, FrameValues{})) << number;
    }
    EXPECT_TRUE(rig.camera(0).frameLog().empty());
    for (int number = 2; number <= 44; ++number) {
        // 10 lies inside the range but names no frame; the loop above covers it.
        if (number == 10)
            continue;
        const std::optional<CommandFrame> frame = buildCommandFrame(static_cast<_eDeviceCommand>(number), {});
        // Fatal, because the frame is dereferenced next.
        ASSERT_TRUE(frame.has_value()) << number;
        // First and last byte are the same for each command, whatever the four bytes between them
        // carry.
        EXPECT_EQ((*frame)[0], 0x24) << number;
        EXPECT_EQ((*frame)[5], 0x26) << number;
    }
}

TEST(CommandFrames, BinaryFromIntKeepsBitsZeroToFifteen) {
    struct Split {
        int value;
        unsigned short high;
        unsigned short low;
    };
    // Negative values show that the bits are taken as they are: -1 has all sixteen low bits set
    // and gives 255 and 255, and -300 is 0xFED4 in its low sixteen bits and gives FE and D4.
    const Split cases[] = {
        {639, 2, 127}, {65536, 0, 0}, {0, 0, 0}, {255, 0, 255}, {256, 1, 0}, {-1, 255, 255}, {-300, 0xFE, 0xD4},
    };
    for (const Split& c : cases) {
        // 99 appears in no expected result, so an output the function failed to write would be
        // noticed.
        unsigned short high = 99;
        unsigned short low = 99;
        BinaryFromInt(high, low, c.value);
        EXPECT_EQ(high, c.high) << c.value;
        EXPECT_EQ(low, c.low) << c.value;
    }
}

// Each sequence as the camera receives it, in the camera's own terms (frame bytes).
struct SequenceCase {
    const char* name;
    CommandSequence sequence;
    // The complete log, not an extract: a missing, extra or reordered frame fails the case.
    std::vector<std::string> frames;
};

// Three sequences share these nine frames. The list has to stand above the case table, which
// copies it while the file's globals are initialised in order.
const std::vector<std::string> kPictureFrames{
    "24 01 00 00 01 26", "24 06 00 00 01 26", "24 03 00 A6 24 26", "24 03 00 9B 00 26", "24 03 00 9C 3C 26",
    "24 03 00 13 8A 26", "24 03 00 10 FF 26", "24 03 00 08 FF 26", "24 03 00 00 1E 26",
};
// Thirteen frames, none with a value the test puts into the setup: the byte after 9C is FF and the
// last register write carries 14, where the laser frames have 28 and 1E.
const std::vector<std::string> kTrackingPenFrames{
    "24 01 00 00 01 26", "24 03 00 A6 24 26", "24 03 00 9B 00 26", "24 03 00 9C FF 26", "24 03 00 13 88 26",
    "24 03 00 01 04 26", "24 03 00 03 04 26", "24 03 00 02 04 26", "24 03 00 10 50 26", "24 03 00 08 00 26",
    "24 03 00 00 14 26", "24 06 00 00 00 26", "24 06 00 00 04 26",
};
// Sixteen frames that do depend on the setup: 28 is the contrast of 40, 1E the gain of 30, and 07
// the low half of the cell count. The high half is not set by the test and is expected as 00.
const std::vector<std::string> kTrackingLaserFrames{
    "24 01 00 00 01 26", "24 02 00 00 3C 26", "24 03 00 A6 24 26", "24 03 00 9B 00 26",
    "24 03 00 9C 28 26", "24 03 00 13 88 26", "24 03 00 01 50 26", "24 03 00 03 50 26",
    "24 03 00 02 50 26", "24 03 00 10 FF 26", "24 03 00 08 FF 26", "24 03 00 00 1E 26",
    "24 06 00 00 00 26", "24 06 00 00 04 26", "24 13 01 00 07 26", "24 14 01 04 08 26",
};

// AnalysisPen is the tracking list with one 24 06 frame in second place instead of the two at its
// end. Sensor is the short one, four register writes without the leading 24 01 frame.
const SequenceCase kSequenceCases[] = {
    {"LiveView", CommandSequence::LiveView, kPictureFrames},
    {"AutoCalibration", CommandSequence::AutoCalibration, kPictureFrames},
    {"PreManualCalibration", CommandSequence::PreManualCalibration, kPictureFrames},
    {"AnalysisPen",
     CommandSequence::AnalysisPen,
     {"24 01 00 00 01 26", "24 06 00 00 01 26", "24 03 00 A6 24 26", "24 03 00 9B 00 26", "24 03 00 9C FF 26",
      "24 03 00 13 88 26", "24 03 00 01 04 26", "24 03 00 03 04 26", "24 03 00 02 04 26", "24 03 00 10 50 26",
      "24 03 00 08 00 26", "24 03 00 00 14 26"}},
    {"AnalysisLaser",
     CommandSequence::AnalysisLaser,
     {"24 01 00 00 01 26", "24 06 00 00 01 26", "24 03 00 A6 24 26", "24 03 00 9B 00 26", "24 03 00 9C 28 26",
      "24 03 00 13 8A 26", "24 03 00 10 FF 26", "24 03 00 08 FF 26", "24 03 00 00 1E 26"}},
    {"TrackingPen", CommandSequence::TrackingPen, kTrackingPenFrames},
    {"ManualCalibrationPen", CommandSequence::ManualCalibrationPen, kTrackingPenFrames},
    {"TrackingLaser", CommandSequence::TrackingLaser, kTrackingLaserFrames},
    {"ManualCalibrationLaser", CommandSequence::ManualCalibrationLaser, kTrackingLaserFrames},
    {"Sensor",
     CommandSequence::Sensor,
     {"24 03 00 A6 24 26", "24 03 00 13 8B 26", "24 03 00 00 1E 26", "24 03 00 9C 3C 26"}},
};

class Sequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Sequences, CameraReceivesEveryFrameInOrder) {
    const SequenceCase& c = GetParam();
    Rig rig;
    // Four values that differ from one another, so that a frame filled from the wrong setup field
    // gives a wrong byte.
    rig.setup.Contrast = 40;
    rig.setup.Contrast2 = 60;
    rig.setup.Gain = 30;
    rig.setup.ThresholdCellCountLow = 7;
    // The real pauses are replaced by nothing, so the cases run without waiting.
    rig.link.setPauseFunction([](unsigned) {});
    EXPECT_TRUE(rig.link.sendSequence(0, c.sequence, FrameValues::fromSetup(rig.setup)));
    EXPECT_EQ(loggedFrames(rig.camera(0)), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Link, Sequences, ::testing::ValuesIn(kSequenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sequences, LiveViewIsNineFramesWithEightPausesOfTenMilliseconds) {
    Rig rig;
    camsim::SimCamera& camera = rig.camera(0);
    // Each pause is noted with the number of frames the camera had received by then.
    std::vector<std::pair<std::size_t, unsigned>> pauses;
    // Replaces the wait and records instead how far the sequence had got. The pairs therefore
    // prove both the length of each pause and its place between two frames.
    rig.link.setPauseFunction([&](unsigned ms) { pauses.emplace_back(camera.frameLog().size(), ms); });

    EXPECT_TRUE(rig.link.sendSequence(0, CommandSequence::LiveView, FrameValues::fromSetup(rig.setup)));

    EXPECT_EQ(camera.frameLog().size(), 9u);
    const std::vector<std::pair<std::size_t, unsigned>> expected{{1, 10}, {2, 10}, {3, 10}, {4, 10},
                                                                 {5, 10}, {6, 10}, {7, 10}, {8, 10}};
    EXPECT_EQ(pauses, expected) << "a pause after every frame but the last";
    EXPECT_TRUE(camera.isStreaming());
    // The mode is the value of the second frame, 24 06 00 00 01 26, seen here as the camera
    // understood it.
    EXPECT_EQ(camera.streamMode(), 1);
}

TEST(Sequences, FailedFrameDoesNotStopTheSequence) {
    Rig rig;
    camsim::BridgeFaults faults;
    faults.shortWriteLimit = 3;  // every frame arrives cut
    rig.bus.setFaults(rig.ids[0], faults);
    int pauses = 0;
    rig.link.setPauseFunction([&](unsigned) { ++pauses; });
    // One failed frame is enough to make the result false, though the remaining ones are still
    // sent.
    EXPECT_FALSE(rig.link.sendSequence(0, CommandSequence::Sensor, FrameValues{}));
    // Four frames have three gaps between them, so three pauses mean that the sequence ran to its
    // end.
    EXPECT_EQ(pauses, 3) << "every command was still attempted";
}

struct RegisterTextCase {
    const char* addr;
    const char* value;
    const char* frame;  // null: refused
    bool reason;        // a refusal gives a reason
};

TEST(RegisterWrite, TextsThatAreNoByteAreRefusedWithAReason) {
    // The address is read as hexadecimal, with or without 0x, and the value as decimal: "a6" and
    // "36" give the bytes A6 and 24.
    const RegisterTextCase cases[] = {
        {"a6", "36", "24 03 00 A6 24 26", false},
        {"0xA6", "36", "24 03 00 A6 24 26", false},
        {"ff", "255", "24 03 00 FF FF 26", false},
        {"0", "0", "24 03 00 00 00 26", false},
        {"1a6", "36", nullptr, true},  // above FF: not cut to a6
        {"100", "36", nullptr, true},
        {"a6", "256", nullptr, true},  // above 255: not cut to 0
        {"a6", "1000", nullptr, true},
        {"zz", "36", nullptr, true},
        {"a6", "3x", nullptr, true},
        {"a6", "-1", nullptr, true},
        {"a6", "0x24", nullptr, true},  // the value is decimal
        {"", "36", nullptr, false},     // nothing to send, nothing to say
        {"a6", "", nullptr, false},
    };
    for (const RegisterTextCase& c : cases) {
        // A start text, to tell a reason that was cleared from one never touched. Accepted rows
        // and the two rows with a blank field must all leave it empty.
        QString why = "untouched";
        const std::optional<CommandFrame> frame = registerWriteFrame(c.addr, c.value, &why);
        const std::string label = std::string(c.addr) + " / " + c.value;
        if (c.frame) {
            ASSERT_TRUE(frame.has_value()) << label;
            EXPECT_EQ(hex(*frame), c.frame) << label;
            EXPECT_TRUE(why.isEmpty()) << label;
        } else {
            EXPECT_FALSE(frame.has_value()) << label;
            // Compares two booleans: a refusal must explain itself exactly when the row says so.
            // The reason's text is not checked, only printed on failure.
            EXPECT_EQ(!why.isEmpty(), c.reason) << label << ": " << why.toStdString();
        }
    }
}

cv::Mat randomMap(unsigned seed) {
    cv::Mat map(kThresholdMapRows, kThresholdMapColumns, CV_8UC1);
    // A fixed seed gives the same map on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    // Draws int because the standard does not allow this distribution for 8-bit types. The range 0
    // to 255 makes the cast below lossless.
    std::uniform_int_distribution<int> level(0, 255);
    for (int r = 0; r < map.rows; ++r) {
        for (int col = 0; col < map.cols; ++col) {
            map.at<std::uint8_t>(r, col) = static_cast<std::uint8_t>(level(random));
        }
    }
    return map;
}

TEST(ThresholdUpload, CameraDecodesTheMapUploadedInOneWrite) {
    Rig rig;
    const cv::Mat map = randomMap(7);
    EXPECT_TRUE(rig.link.writePixelThreshold(0, map));

    const std::optional<std::vector<std::uint8_t>> decoded = rig.camera(0).thresholdMap();
    ASSERT_TRUE(decoded.has_value());
    // Fatal, because the loops index the decoded bytes by row * 160 + column.
    ASSERT_EQ(decoded->size(), static_cast<std::size_t>(kThresholdMapRows * kThresholdMapColumns));
    for (int r = 0; r < kThresholdMapRows; ++r) {
        for (int col = 0; col < kThresholdMapColumns; ++col) {
            // Fatal, so that a wrong layout stops at the first cell instead of reporting up to
            // 19200 of them.
            ASSERT_EQ((*decoded)[r * kThresholdMapColumns + col], map.at<std::uint8_t>(r, col))
                << "row " << r << " column " << col;
        }
    }
    EXPECT_EQ(rig.camera(0).thresholdUploads(), 1);
    // 80 blocks, one for each pair of columns, with 122 frames each: a header, 120 rows and the
    // last row once more.
    EXPECT_EQ(rig.camera(0).frameLog().size(), 80u * 122u);
}

TEST(ThresholdUpload, BlocksOfTwoColumnsWithTheLastRowRepeated) {
    const cv::Mat map = randomMap(11);
    const std::vector<std::uint8_t> upload = buildThresholdUpload(map);
    // 80 blocks * 122 frames * 6 bytes.
    ASSERT_EQ(upload.size(), 58560u);
    // The first two blocks, one from the middle and the last; 79 covers columns 158 and 159, the
    // right edge of the map.
    for (int block : {0, 1, 41, 79}) {
        // One block takes 732 bytes, so block 1 starts at byte 732 and block 79 at 57828.
        const std::uint8_t* b = upload.data() + block * 122 * 6;
        EXPECT_EQ(hex(b, 6), hex(CommandFrame{0x24, 0x10, 0x00, 0x00, static_cast<std::uint8_t>(block), 0x26}))
            << "header of block " << block;
        for (int r : {0, 1, 119, 120}) {
            // A block has 121 row frames for 120 map rows. Frame 120 keeps its own number in the
            // third byte but takes its cells from row 119.
            const int source = r == 120 ? 119 : r;
            const CommandFrame row{0x24,
                                   0x11,
                                   static_cast<std::uint8_t>(r),
                                   map.at<std::uint8_t>(source, 2 * block + 1),
                                   map.at<std::uint8_t>(source, 2 * block),
                                   0x26};
            // The added 1 steps over the block's header: row 0 lies at byte 6 of the block, row
            // 120 at byte 726, the last six of its 732 bytes.
            EXPECT_EQ(hex(b + 6 * (1 + r), 6), hex(row)) << "block " << block << " row " << r;
        }
    }
}

TEST(ThresholdUpload, MapOfAnotherShapeSendsNothing) {
    Rig rig;
    // Each map misses on one point: a column too many, a row too few, 16-bit cells, and no data at
    // all.
    const cv::Mat maps[] = {
        cv::Mat(120, 161, CV_8UC1, cv::Scalar(0)),
        cv::Mat(119, 160, CV_8UC1, cv::Scalar(0)),
        cv::Mat(120, 160, CV_16UC1, cv::Scalar(0)),
        cv::Mat(),
    };
    for (const cv::Mat& map : maps) {
        // The builder signals a refused map by an empty result, and the link must turn that into
        // false without writing an empty upload.
        EXPECT_TRUE(buildThresholdUpload(map).empty());
        EXPECT_FALSE(rig.link.writePixelThreshold(0, map));
    }
    EXPECT_TRUE(rig.camera(0).frameLog().empty());
}

}  // namespace
