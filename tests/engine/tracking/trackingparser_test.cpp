// The packet parser from bytes: which runs reach the ROI image, which packets are discarded, where the
// parser picks up again after a broken packet, and that no packet writes outside the image.

#include "driver/engine/tracking/trackingparser.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include "tests/engine/tracking/trackingtesting.h"

namespace {

using tracktest::Bytes;
using tracktest::endPacket;
using tracktest::runPacket;
using tracktest::operator+=;

struct Fed {
    int endsOfPicture = 0;
    int lastValue = -1;
};

Fed feed(TrackingParser& parser, const Bytes& bytes) {
    Fed fed;
    for (std::uint8_t b : bytes) {
        if (parser.feed(b)) {
            ++fed.endsOfPicture;
            fed.lastValue = parser.pictureValue();
        }
    }
    return fed;
}

// Lit pixels of the image as a list of (column, row) in image coordinates.
std::vector<cv::Point> litPixels(const cv::Mat& image) {
    std::vector<cv::Point> out;
    if (cv::countNonZero(image) > 0)
        cv::findNonZero(image, out);
    return out;
}

struct RunCase {
    const char* name;
    CameraRoi roi;
    int column, row, length;
    // Expected lit pixels: one run in image coordinates, or none (count 0).
    int litColumn, litRow, litCount;
};

class RunDrawing : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunDrawing, DrawsOnlyThePixelsInsideTheRoi) {
    const RunCase& c = GetParam();
    TrackingParser parser;
    parser.reset(c.roi);
    feed(parser, runPacket(c.column, c.row, c.length));

    const std::vector<cv::Point> lit = litPixels(parser.image());
    ASSERT_EQ(static_cast<int>(lit.size()), c.litCount) << c.name;
    for (int i = 0; i < c.litCount; ++i) {
        EXPECT_EQ(lit[i], cv::Point(c.litColumn + i, c.litRow)) << c.name << " pixel " << i;
    }
    EXPECT_EQ(parser.hasLitPixels(), c.litCount > 0) << c.name;
    if (c.litCount > 0) {
        EXPECT_EQ(parser.litBounds(), cv::Rect(c.litColumn, c.litRow, c.litCount, 1)) << c.name;
    }
    EXPECT_EQ(parser.index(), 0) << c.name;
}

const CameraRoi kFull{0, 0, 640, 480};
const CameraRoi kInner{100, 50, 200, 100};  // columns 100..299, rows 50..149

INSTANTIATE_TEST_SUITE_P(
    Table, RunDrawing,
    ::testing::Values(RunCase{"length 50 draws 50", kFull, 10, 20, 50, 10, 20, 50},
                      RunCase{"length 51 draws nothing", kFull, 10, 20, 51, 0, 0, 0},
                      RunCase{"length 0 draws nothing", kFull, 10, 20, 0, 0, 0, 0},
                      RunCase{"length 1 at the last pixel", kFull, 639, 479, 1, 639, 479, 1},
                      RunCase{"run past the right edge of the picture is cut", kFull, 620, 5, 50, 620, 5, 20},
                      RunCase{"row 480 lies outside the picture", kFull, 10, 480, 5, 0, 0, 0},
                      RunCase{"far outside the picture", kFull, 65535, 65535, 50, 0, 0, 0},
                      RunCase{"inside an inner ROI, shifted", kInner, 120, 60, 10, 20, 10, 10},
                      RunCase{"starts left of the ROI", kInner, 90, 60, 20, 0, 10, 10},
                      RunCase{"ends right of the ROI", kInner, 295, 60, 20, 195, 10, 5},
                      RunCase{"row above the ROI", kInner, 120, 49, 10, 0, 0, 0},
                      RunCase{"row below the ROI", kInner, 120, 150, 10, 0, 0, 0},
                      RunCase{"last row of the ROI", kInner, 120, 149, 10, 20, 99, 10},
                      RunCase{"ROI wider than the picture: the picture ends at 640", CameraRoi{600, 0, 5000, 480}, 630,
                              0, 30, 30, 0, 10},
                      RunCase{"ROI below the picture", CameraRoi{0, 470, 640, 100}, 10, 485, 5, 0, 0, 0},
                      RunCase{"negative ROI origin", CameraRoi{-20, -10, 100, 100}, 0, 0, 5, 20, 10, 5},
                      RunCase{"ROI of width 0", CameraRoi{0, 0, 0, 480}, 10, 10, 5, 0, 0, 0},
                      RunCase{"negative ROI size", CameraRoi{0, 0, -5, -5}, 0, 0, 5, 0, 0, 0}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::to_string(info.index); });

TEST(TrackingParser, ImageHasTheRoiSizeWithinThePicture) {
    const struct {
        CameraRoi roi;
        int cols, rows;
    } cases[] = {{{0, 0, 640, 480}, 640, 480},
                 {{320, 240, 320, 240}, 320, 240},
                 {{0, 0, 100000, 100000}, 640, 480},
                 {{0, 0, -1, 20}, 0, 20}};
    for (const auto& c : cases) {
        TrackingParser parser;
        parser.reset(c.roi);
        EXPECT_EQ(parser.image().cols, c.cols);
        EXPECT_EQ(parser.image().rows, c.rows);
        EXPECT_EQ(parser.image().type(), CV_8UC1);
        EXPECT_EQ(cv::countNonZero(parser.image()), 0);
    }
}

TEST(TrackingParser, EndOfPictureCarriesItsValue) {
    TrackingParser parser;
    const Fed fed = feed(parser, endPacket(0x1234));
    EXPECT_EQ(fed.endsOfPicture, 1);
    EXPECT_EQ(fed.lastValue, 0x1234);
}

// What the parser keeps of a stream: the number of end-of-picture packets it reports and the runs it
// draws, for streams with broken packets in front of good ones.
struct StreamCase {
    const char* name;
    Bytes stream;
    int endsOfPicture;
    int litPixels;
};

Bytes brokenEnd(std::uint8_t last) {
    Bytes p = endPacket(7);
    p.back() = last;
    return p;
}

std::vector<StreamCase> streamCases() {
    std::vector<StreamCase> cases;
    {
        // The 0x24 that ends a broken end-of-picture packet is not a start: the 9 bytes after it would
        // otherwise form a packet with a start byte in front of them.
        Bytes s = brokenEnd(0x24);
        s += Bytes{0x37, 0, 10, 0, 10, 0, 5, 0x25, 0x26};  // a run packet's body without its start
        s += endPacket();
        cases.push_back({"broken end mark 0x24 does not start the next packet", s, 1, 0});
    }
    {
        Bytes s = brokenEnd(0x24);
        s += runPacket(10, 10, 5);  // the next 0x24 does start a packet
        s += endPacket();
        cases.push_back({"the next 0x24 after a broken packet starts one", s, 1, 5});
    }
    {
        Bytes s = runPacket(10, 10, 5);
        s[8] = 0x00;  // first end mark wrong
        s += endPacket();
        cases.push_back({"run with a broken first end mark is discarded", s, 1, 0});
    }
    {
        Bytes s = endPacket();
        s[1] = 0x39;  // unknown type: dropped at once, the rest is noise until the next 0x24
        s += runPacket(1, 1, 3);
        s += endPacket();
        cases.push_back({"unknown type byte", s, 1, 3});
    }
    {
        Bytes s{0x00, 0x11, 0x25, 0x26, 0xFF};
        s += runPacket(1, 1, 3);
        s += endPacket();
        cases.push_back({"noise before a packet is dropped byte by byte", s, 1, 3});
    }
    {
        Bytes s{0x24, 0x24};  // the second start byte is a bad type byte and is dropped
        s += Bytes{0x37, 0, 1, 0, 1, 0, 3, 0x25, 0x26};
        s += endPacket();
        cases.push_back({"a doubled start byte loses the packet", s, 1, 0});
    }
    {
        Bytes s = endPacket();
        s += endPacket();
        s += endPacket();
        cases.push_back({"three pictures", s, 3, 0});
    }
    return cases;
}

TEST(TrackingParser, ResynchronisesAfterBrokenPackets) {
    for (const StreamCase& c : streamCases()) {
        TrackingParser parser;
        const Fed fed = feed(parser, c.stream);
        EXPECT_EQ(fed.endsOfPicture, c.endsOfPicture) << c.name;
        EXPECT_EQ(cv::countNonZero(parser.image()), c.litPixels) << c.name;
    }
}

TEST(TrackingParser, ClearingThePacketBufferKeepsTheIndex) {
    TrackingParser parser;
    const Bytes run = runPacket(10, 10, 5);
    for (int i = 0; i < 4; ++i)
        parser.feed(run[i]);
    ASSERT_EQ(parser.index(), 4);
    parser.clearPacketBuffer();
    EXPECT_EQ(parser.index(), 4);
    for (std::uint8_t b : parser.packet())
        EXPECT_EQ(b, 0);
}

TEST(TrackingParser, ClearImageDarkensEverythingAndTheLitBoxEmpties) {
    TrackingParser parser;
    Bytes s = runPacket(0, 0, 50);
    s += runPacket(600, 479, 40);
    s += runPacket(300, 200, 1);
    feed(parser, s);
    EXPECT_EQ(parser.litBounds(), cv::Rect(0, 0, 640, 480));
    EXPECT_EQ(cv::countNonZero(parser.image()), 91);
    parser.clearImage();
    EXPECT_EQ(cv::countNonZero(parser.image()), 0);
    EXPECT_FALSE(parser.hasLitPixels());
}

// Outside input: random bytes, and random packets with well-formed framing and any values, never light a
// pixel outside the ROI's image nor escape the lit box, and the parser keeps finding packets after them.
TEST(TrackingParser, RandomInputStaysInsideTheImage) {
    std::mt19937 random(12345);
    const CameraRoi rois[] = {{0, 0, 640, 480}, {100, 100, 50, 40}, {630, 470, 100, 100}, {-5, -5, 20, 20}};
    for (const CameraRoi& roi : rois) {
        TrackingParser parser;
        parser.reset(roi);
        Bytes s;
        for (int i = 0; i < 4000; ++i) {
            if (random() % 3 == 0) {
                s.push_back(static_cast<std::uint8_t>(random()));
            } else {
                s += runPacket(static_cast<int>(random() % 800), static_cast<int>(random() % 600),
                               static_cast<int>(random() % 60));
            }
        }
        feed(parser, s);
        if (parser.hasLitPixels()) {
            const cv::Rect box = parser.litBounds();
            EXPECT_EQ(box & cv::Rect(0, 0, parser.image().cols, parser.image().rows), box);
            cv::Mat outside = parser.image().clone();
            outside(box).setTo(0);
            EXPECT_EQ(cv::countNonZero(outside), 0) << "lit pixel outside the lit box";
        }
        // Still in step: one clean picture is reported.
        Bytes tail{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        tail += endPacket(99);
        const Fed fed = feed(parser, tail);
        EXPECT_EQ(fed.endsOfPicture, 1);
        EXPECT_EQ(fed.lastValue, 99);
    }
}

}  // namespace
