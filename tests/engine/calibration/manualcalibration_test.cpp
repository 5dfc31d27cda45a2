// The manual calibration's packet parser and spot finder on byte streams, and the target
// bookkeeping and end of run.

#include "driver/engine/calibration/manualcalibration.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"

using namespace manualcal;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Packet for a horizontal run of n lit pixels starting at (x, y). Each number is sent high byte
// first, and the cast keeps the low eight bits: x = 300 becomes 0x01, 0x2C.
Bytes run(int x, int y, int n) {
    return {0x24,
            0x37,
            std::uint8_t(x >> 8),
            std::uint8_t(x),
            std::uint8_t(y >> 8),
            std::uint8_t(y),
            std::uint8_t(n >> 8),
            std::uint8_t(n),
            0x25,
            0x26};
}
// Packet that closes a picture. It has the same ten bytes as a run, with type 0x38 and an unused
// body of zeros.
Bytes end() {
    return {0x24, 0x38, 0, 0, 0, 0, 0, 0, 0x25, 0x26};
}
// A w x h blob with top left (x, y).
Bytes blob(int x, int y, int w, int h) {
    // One run per row, so a blob w wide and h high is h packets and w * h lit pixels.
    Bytes b;
    for (int r = 0; r < h; ++r) {
        const Bytes p = run(x, y + r, w);
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}
// The left operand is taken by value and extended, so the byte strings in the tables can be
// chained without changing their parts.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Feeds bytes; returns every report (one per picture that was not dropped).
std::vector<_MultiCoodinates> feed(SpotParser& parser, const Bytes& bytes) {
    // The parser writes to the slot only when a byte completes a picture that it keeps. Each byte
    // gets a fresh slot preset to -2, a state the parser does not report, so any other value marks
    // a report.
    std::vector<_MultiCoodinates> reports;
    for (std::uint8_t b : bytes) {
        _MultiCoodinates slot;
        slot.state = -2;
        parser.GetCalibrationCoodinates(b, slot);
        if (slot.state != -2)
            reports.push_back(slot);
    }
    return reports;
}

// One picture and the single report expected for it; state 1 means a spot was found, state 0 that
// there was none.
struct SpotCase {
    const char* name;
    Bytes picture;
    int state, x, y;
};

TEST(SpotParser, PicturesTable) {
    // Nine blobs of 4 pixels and one of 25 make exactly ten contours, the highest number that is
    // still evaluated. The large one comes last, so it is found only if all ten are looked at.
    Bytes tenBlobs;
    for (int i = 0; i < 9; ++i)
        tenBlobs = tenBlobs + blob(20 + 30 * i, 100, 2, 2);
    tenBlobs = tenBlobs + blob(500, 300, 5, 5);
    // The expected point is the middle of the blob in integer arithmetic: 6 x 4 pixels at (300,
    // 100) give 300 + 5 / 2 = 302 and 100 + 3 / 2 = 101. The size limits are met exactly: 20 * 15
    // = 300 pixels is too large, 23 * 13 = 299 is not. The run from x 637 is cut after column 639,
    // which leaves three columns and the middle 638.
    const SpotCase cases[] = {
        {"one blob", blob(100, 200, 5, 5) + end(), 1, 102, 202},
        {"largest of two wins", blob(100, 200, 3, 3) + blob(300, 100, 6, 4) + end(), 1, 302, 101},
        {"two pixels is no spot", run(50, 50, 2) + end(), 0, 0, 0},
        {"300 pixels is no candidate", blob(100, 100, 20, 15) + end(), 0, 0, 0},
        {"299 pixels still counts", blob(100, 100, 23, 13) + run(100, 113, 0) + end(), 1, 111, 106},
        {"spot at x 0 counts as none", blob(0, 200, 1, 5) + end(), 0, 0, 0},
        {"oversized blob beside a pen", blob(100, 100, 20, 20) + blob(400, 300, 3, 3) + end(), 1, 401, 301},
        {"ten contours are still read", tenBlobs + end(), 1, 502, 302},
        {"run clipped at the right edge", run(637, 240, 100) + run(637, 241, 100) + end(), 1, 638, 240},
        {"run beyond the picture lights nothing", run(700, 10, 5) + run(10, 600, 5) + run(5, 5, 1) + end(), 0, 0, 0},
    };
    for (const SpotCase& c : cases) {
        SpotParser parser;
        const auto reports = feed(parser, c.picture);
        // A picture without a usable spot still gives one report, with state 0. That is how the
        // target logic learns that the pen was lifted.
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].state, c.state) << c.name;
        EXPECT_EQ(reports[0].x, c.x) << c.name;
        EXPECT_EQ(reports[0].y, c.y) << c.name;
        EXPECT_EQ(cv::countNonZero(parser.litImage()), 0) << c.name << ": the picture is cleared";
    }
}

TEST(SpotParser, ElevenContoursDropThePicture) {
    Bytes pic;
    // Each of the eleven blobs would be a valid spot by itself; it is their number that makes the
    // parser discard the picture without any report.
    for (int i = 0; i < 11; ++i)
        pic = pic + blob(20 + 30 * i, 100, 3, 3);
    SpotParser parser;
    EXPECT_TRUE(feed(parser, pic + end()).empty());
    EXPECT_EQ(cv::countNonZero(parser.litImage()), 0);
    // The next picture starts clean.
    const auto next = feed(parser, blob(100, 200, 5, 5) + end());
    // The same parser is used again, so pixels left over from the dropped picture would add
    // contours here and change the result.
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].x, 102);
}

TEST(SpotParser, BrokenFramingIsDroppedUntilNextStart) {
    struct Case {
        const char* name;
        Bytes noise;  // between a good blob and the end of the picture
    };
    // The junk case is five bytes long, so the parser can find the closing packet only by its
    // start byte and not by counting in tens. The last case has zeros where the tail 0x25, 0x26
    // belongs.
    const Case cases[] = {
        {"junk bytes", {0x00, 0x25, 0x26, 0x37, 0xff}},
        {"unknown type", Bytes{0x24, 0x39, 0, 0, 0, 0, 0, 0, 0x25, 0x26}},
        {"wrong tail", Bytes{0x24, 0x37, 0, 50, 1, 100, 0, 9, 0x25, 0x27}},
        {"tail bytes swapped", Bytes{0x24, 0x37, 0, 50, 1, 100, 0, 9, 0x26, 0x25}},
        {"cut run then padding", Bytes{0x24, 0x37, 0, 50, 1, 100, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SpotParser parser;
        // The noise sits inside the picture. The good blob before it must survive and the closing
        // packet after it must still be recognised, hence exactly one report.
        const auto reports = feed(parser, blob(100, 200, 5, 5) + c.noise + end());
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].state, 1) << c.name;
        EXPECT_EQ(reports[0].x, 102) << c.name << ": a broken packet lit pixels";
        EXPECT_EQ(reports[0].y, 202) << c.name;
    }
}

// Reads a recorded stream from the directory named by VEXA_TEST_FILES. An ASSERT cannot be used in
// a function that returns a value, so a missing file is recorded as a failure and yields no bytes.
Bytes readHexStream(const QString& name) {
    QFile f(qEnvironmentVariable("VEXA_TEST_FILES") + QStringLiteral("/calib/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    Bytes bytes;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Lines starting with # are notes in the recording, not data.
        if (line.startsWith('#'))
            continue;
        // simplified() trims the line and reduces any white space to single blanks. An empty line
        // leaves one empty word, which fails the conversion and is skipped.
        for (const QByteArray& word : line.simplified().split(' ')) {
            bool ok = false;
            const int v = word.toInt(&ok, 16);
            if (ok)
                bytes.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return bytes;
}

TEST(TargetRun, RecordedGarbledTouchGivesOneTarget) {
    SpotParser parser;
    TargetRun targets;
    refpoints::TargetTable table{};
    refpoints::fillTargets(table, 16, refpoints::TargetOrder::ColumnByColumn, 1920, 1080);
    // The lens number given here matches the one in the settings passed to onSlot below.
    targets.begin(table, 2);
    Calibration nine;
    int taken = 0;
    int spots = 0;
    for (std::uint8_t b : readHexStream(QStringLiteral("touch_garbled.hex"))) {
        _MultiCoodinates slot;
        slot.state = -2;
        parser.GetCalibrationCoodinates(b, slot);
        spots += slot.state == 1;
        // onSlot is called after every byte, also when no picture has ended; a slot still at -2
        // has no effect there.
        taken += targets.onSlot(slot, nine, {2, false, false}) == TargetRun::Event::Taken;
    }
    // Exactly the eight spots that one target needs: with a single one lost to the garbled bytes,
    // no target would be taken.
    EXPECT_EQ(spots, 8);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(targets.currentTarget(), 1);
    // The mean of x 200..207 is 203 (integer division), lens TU on the wall: the picture as sent.
    EXPECT_EQ(targets.modelPoints()[0].x, 203.0f);
    EXPECT_EQ(targets.modelPoints()[0].y, 150.0f);
    EXPECT_FALSE(targets.taken()) << "the picture without a spot re-arms the taking";
}

// A finished picture with its spot at (x, y), as the parser would report it.
_MultiCoodinates spot(int x, int y) {
    return _MultiCoodinates{x, y, 1, 0};
}
// A finished picture without a spot, which is what separates one touch from the next.
_MultiCoodinates noSpot() {
    return _MultiCoodinates{0, 0, 0, 0};
}
// The slot as it stands after a byte that ended no picture; -2 is the preset value that the parser
// left alone.
_MultiCoodinates noPicture() {
    return _MultiCoodinates{0, 0, -2, 0};
}

TEST(TargetRun, EightSpotPicturesTakeExactlyOneTarget) {
    Calibration nine;
    TargetRun t;
    t.begin({}, 1);
    // With lens 2 on the wall the points are stored as they were sent, so the means can be
    // compared without mirroring.
    const TargetSettings s{2, false, false};
    // Seven spot pictures and a gap: nothing.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(t.onSlot(spot(100, 50), nine, s), TargetRun::Event::None);
    t.onSlot(noPicture(), nine, s);
    EXPECT_EQ(t.sampleCount(), 7) << "a byte that ends no picture changes nothing";
    // A gap before the eighth picture throws the samples away, so two short touches never add up
    // to one target.
    t.onSlot(noSpot(), nine, s);
    EXPECT_EQ(t.sampleCount(), 0);
    EXPECT_EQ(t.currentTarget(), 0);
    // Eight: the integer mean of exactly those eight; a ninth changes nothing.
    for (int i = 0; i < 7; ++i)
        t.onSlot(spot(100 + i, 50), nine, s);
    EXPECT_EQ(t.onSlot(spot(110, 51), nine, s), TargetRun::Event::Taken);
    EXPECT_EQ(t.currentTarget(), 1);
    EXPECT_EQ(t.modelPoints()[0].x, 103.0f);  // (700 + 21 + 110) / 8 = 103.875
    // (7 * 50 + 51) / 8 = 50.125, cut to 50.
    EXPECT_EQ(t.modelPoints()[0].y, 50.0f);
    // Twenty more pictures would be enough for two further targets. Holding the pen still must not
    // take them.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(t.onSlot(spot(300, 300), nine, s), TargetRun::Event::None);
    EXPECT_EQ(t.currentTarget(), 1);
    // The gap re-arms the run, and the next eight spots count as the second target.
    t.onSlot(noSpot(), nine, s);
    for (int i = 0; i < 8; ++i)
        t.onSlot(spot(300, 300), nine, s);
    EXPECT_EQ(t.currentTarget(), 2);
}

TEST(TargetRun, MountingMirrorOfStoredPoint) {
    struct Case {
        int lens;
        bool ceiling, rear;
        float x, y;
    };
    // A mirrored axis turns x into 639 - x and y into 479 - y, so (100, 50) becomes (539, 429)
    // when both are flipped. Lens 2 flips both on the ceiling and lens 1 flips both on the wall;
    // rear mounting flips x once more.
    const Case cases[] = {{2, true, false, 539, 429}, {2, false, false, 100, 50}, {1, false, false, 539, 429},
                          {1, true, false, 100, 50},  {1, true, true, 539, 50},   {2, false, true, 539, 50}};
    Calibration nine;
    for (const Case& c : cases) {
        TargetRun t;
        t.begin({}, c.lens);
        for (int i = 0; i < 8; ++i)
            t.onSlot(spot(100, 50), nine, {c.lens, c.ceiling, c.rear});
        EXPECT_EQ(t.modelPoints()[0].x, c.x) << "lens " << c.lens << " ceiling " << c.ceiling << " rear " << c.rear;
        EXPECT_EQ(t.modelPoints()[0].y, c.y);
    }
    TargetRun other;
    other.begin({}, 5);
    // Twelve spots are more than the eight that would complete a target with a known lens.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(other.onSlot(spot(100, 50), nine, {5, false, false}), TargetRun::Event::None);
    EXPECT_EQ(other.currentTarget(), 0) << "an unknown lens never takes a target";
}

// Touches every target of a run at the camera points `at` gives.
template <typename F>
TargetRun::Event touchAll(TargetRun& t, const Calibration& nine, const TargetSettings& s, int count, F at) {
    TargetRun::Event last = TargetRun::Event::None;
    for (int k = 0; k < count; ++k) {
        const QPoint p = at(k);
        for (int i = 0; i < 8; ++i)
            last = t.onSlot(spot(p.x(), p.y()), nine, s);
        t.onSlot(noSpot(), nine, s);
    }
    return last == TargetRun::Event::None ? TargetRun::Event::None : last;
}

TEST(FinishRun, SixteenTargetsFitAndStore) {
    refpoints::TargetTable table{};
    refpoints::fillTargets(table, 16, refpoints::TargetOrder::ColumnByColumn, 1920, 1080);
    Calibration nine;
    CalibrationWide wide;
    TargetRun t;
    t.begin(table, 1);
    const TargetSettings s{1, true, false};  // lens TA on the ceiling: points as sent
    // Counts how often the run reports its end, which must happen once, on the eighth spot of the
    // last target.
    int events = 0;
    for (int k = 0; k < 16; ++k) {
        for (int i = 0; i < 8; ++i)
            events += t.onSlot(spot(60 + static_cast<int>(table[k].x) / 4, 40 + static_cast<int>(table[k].y) / 3), nine,
                               s) == TargetRun::Event::RunComplete;
        t.onSlot(noSpot(), nine, s);
    }
    EXPECT_EQ(events, 1);
    // The counter has wrapped back to the first target, so it cannot be used to tell a finished
    // run from one that has not started.
    EXPECT_EQ(t.currentTarget(), 0);
    CameraRecord record;
    // finishRun fits the model from the points collected in the run, and on success it fills the
    // stored record as well.
    const FinishResult r = finishRun(t, record, nine, wide);
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(r.points, 16);
    EXPECT_EQ(record.pointCount, 16);
    EXPECT_EQ(record.cameraPoints[5].x, t.modelPoints()[5].x);
    EXPECT_EQ(wide.screenPoints[5].x, table[5].x);
    // Target 5 is the second in the second column, at (663, 383). Its camera point is (225, 167)
    // after integer division, and the tolerance of 6 covers what that division drops.
    const auto p = wide.CalPosition(60 + 663 / 4, 40 + 383 / 3);
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->x(), 663, 6);
    EXPECT_NEAR(p->y(), 383, 6);
}

TEST(FinishRun, FailedFitKeepsPreviousCalibration) {
    refpoints::TargetTable table{};
    refpoints::fillTargets(table, 16, refpoints::TargetOrder::ColumnByColumn, 1920, 1080);
    Calibration nine;
    CalibrationWide wide;
    CameraRecord record;
    // The previous calibration: a good fit, stored.
    for (int i = 0; i < 16; ++i) {
        // The camera points are an exact affine image of the targets, so this first fit has a
        // clear solution.
        wide.cameraPoints[i] = cv::Point2f(60 + table[i].x / 4, 40 + table[i].y / 3);
        wide.screenPoints[i] = cv::Point2f(table[i].x, table[i].y);
        record.cameraPoints[i] = PointF32{wide.cameraPoints[i].x, wide.cameraPoints[i].y};
    }
    record.pointCount = 16;
    ASSERT_TRUE(wide.CalibrationMain());
    // A sample of the working mapping, compared after the failed run to show that the same mapping
    // is still in use.
    const auto before = wide.CalPosition(200, 200);
    const CameraRecord storedBefore = record;

    // A run whose sixteen touches all land on one camera point: no mapping fits.
    TargetRun t;
    // The run uses the same targets as the stored calibration; only the camera points differ.
    t.begin(table, 1);
    for (int k = 0; k < 16; ++k) {
        for (int i = 0; i < 8; ++i)
            t.onSlot(spot(320, 240), nine, {1, true, false});
        t.onSlot(noSpot(), nine, {1, true, false});
    }
    const FinishResult r = finishRun(t, record, nine, wide);
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(record.pointCount, 16);
    // The count alone would not reveal points that were overwritten before the fit failed, so the
    // coordinates are compared too.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(record.cameraPoints[i].x, storedBefore.cameraPoints[i].x);
    EXPECT_EQ(wide.cameraPoints[3].x, 60 + table[3].x / 4);
    EXPECT_EQ(wide.CalPosition(200, 200), before) << "the previous mapping is not in use any more";
}

TEST(FinishRun, NineTargetsStoreCorrectedPoints) {
    refpoints::TargetTable table{};
    refpoints::fillTargets(table, 9, refpoints::TargetOrder::ColumnByColumn, 1024, 768);
    Calibration nine;
    nine.MakeParameterMat_78();
    CalibrationWide wide;
    TargetRun t;
    t.begin(table, 0);
    // Lens 0 takes nine targets. The last one, (924, 668), is touched at 100 + 308 = 408 and 80 +
    // 222 = 302.
    for (int k = 0; k < 9; ++k) {
        for (int i = 0; i < 8; ++i)
            t.onSlot(spot(100 + static_cast<int>(table[k].x) / 3, 80 + static_cast<int>(table[k].y) / 3), nine,
                     {0, false, false});
        t.onSlot(noSpot(), nine, {0, false, false});
    }
    CameraRecord record;
    const FinishResult r = finishRun(t, record, nine, wide);
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(record.pointCount, 9);
    // The record holds the points after the lens correction, so the expected value is worked out
    // with the same model the run used.
    const QPoint corrected = nine.Undistorted(100 + 924 / 3, 80 + 668 / 3);
    EXPECT_EQ(record.cameraPoints[8].x, corrected.x());
    EXPECT_EQ(record.cameraPoints[8].y, corrected.y());
    // The model keeps the uncorrected point next to it: 408 as sent, where a mirrored one would be
    // 639 - 408 = 231.
    EXPECT_EQ(nine.rawCameraPoints[8].x, 100 + 924 / 3);
    EXPECT_EQ(nine.screenPoints[8].x, 924.0f);
}

TEST(NarrowRoi, OnlyWholePictureIsNarrowed) {
    // A default region covers the whole picture. It is cut to a height of 240 at full width, and
    // the return value says that it changed.
    CameraRoi whole;
    EXPECT_TRUE(narrowRoiAfterManual(whole));
    EXPECT_EQ(whole.height, 240);
    EXPECT_EQ(whole.width, 640);
    // A region smaller than the picture was found by detection and must stay as it is, even though
    // its height is below 240 anyway.
    CameraRoi detected{10, 20, 600, 200};
    EXPECT_FALSE(narrowRoiAfterManual(detected));
    EXPECT_EQ(detected.x, 10);
    EXPECT_EQ(detected.height, 200);
}

}  // namespace
