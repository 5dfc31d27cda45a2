// The tracking stream as the host reads it: packets, where contacts appear, the threshold cut,
// the picture value, pacing, read cutting and the stream's faults.

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include <QByteArray>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "tests/camsim/camsimtesting.h"

namespace camsim {
namespace {

using namespace camsim::testing;

// A background without gradient, rim, hot spots or noise: every pixel the same radiance.
BridgeConfig quietCamera(double level = 60) {
    // With noise at zero and no hot spots, a run in a picture from this camera can only come from
    // a contact or from the background as a whole. That is what lets tests ask for exact run lists
    // or for none at all.
    BridgeConfig config;
    config.camera.background.level = level;
    config.camera.background.gradientX = 0;
    config.camera.background.gradientY = 0;
    config.camera.background.vignette = 0;
    config.camera.background.hotSpots.clear();
    config.camera.background.noise = 0;
    return config;
}

// The camera sees a 1920 x 1080 area with its corners at these upright pixels: x = 100 + 440 X / 1920,
// y = 80 + 320 Y / 1080 for a desktop point (X, Y) of an area at the desktop's origin.
GroundTruthParams boxTruth(Mounting mounting, int areaLeft = 0) {
    GroundTruthParams truth;
    truth.screenWidth = 1920;
    truth.screenHeight = 1080;
    // The four corners are the upright pixels of the area's corners, in the order top left, top
    // right, bottom right, bottom left. Desktop (480, 270) gives 100 + 440 * 480 / 1920 = 210 and
    // 80 + 320 * 270 / 1080 = 160, which is the pixel most of the cases below are built on.
    truth.view = *presets::viewFromCorners(1920, 1080, {{{100, 80}, {540, 80}, {540, 400}, {100, 400}}});
    truth.mounting = mounting;
    // The area's left edge on the desktop. With areaLeft 1920, desktop x 1920 + 480 lands on the
    // same pixel as x 480 does with areaLeft 0.
    truth.areaLeft = areaLeft;
    return truth;
}

// Mean position of a picture's lit pixels. When pixels is 0 the position stays (0, 0), which is
// also a real pixel, so callers check pixels before they rely on x and y.
struct Centroid {
    double x = 0, y = 0;
    std::size_t pixels = 0;
};

// Each lit pixel weighs the same, because the runs carry only position and length and no grey
// level. The result can therefore miss the true spot centre by a fraction of a pixel, which is why
// tests compare it with a tolerance of 0.75.
Centroid centroid(const TrackingPicture& picture) {
    Centroid c;
    for (const auto& [x, y] : litPixels(picture)) {
        c.x += x;
        c.y += y;
        ++c.pixels;
    }
    // Without this guard an empty picture would divide 0 by 0 and return NaN.
    if (c.pixels > 0) {
        c.x /= double(c.pixels);
        c.y /= double(c.pixels);
    }
    return c;
}

// Steps `count` pictures and reads them back; fails the test when the stream is not well formed.
std::vector<TrackingPicture> stepPictures(CameraBench& bench, int count) {
    // EXPECT is used here because the ASSERT macros need a function returning void. A failure
    // therefore does not stop the caller, and callers check the size of the result before indexing
    // into it.
    EXPECT_EQ(bench.camera->step(count), count);
    const TrackingStream stream = parseTracking(readQueued(bench));
    EXPECT_EQ(stream.problem, "");
    // The count has to match exactly, so pictures left unread from an earlier step would fail here
    // too. Read everything that is queued before calling this helper.
    EXPECT_EQ(stream.pictures.size(), static_cast<std::size_t>(count));
    return stream.pictures;
}

// One threshold per cell, 160 cells by 120 rows. A cell covers 4 x 4 pixels of the 640 x 480
// picture, and cell (column, row) sits at index row * 160 + column.
std::vector<std::uint8_t> uniformMap(std::uint8_t value) {
    return std::vector<std::uint8_t>(160 * 120, value);
}

TEST(TrackingStream, PacketsAreWellFormedAndRunsLieInsideThePictureInOrder) {
    CameraBench bench;  // the default background: gradient, rim, hot spots and noise
    startSteppedTracking(bench);
    ContactScript script(ContactScript::TimeUnit::Pictures);
    // The line spans pictures 0 to 8 and lifts at 8, so that pen is down in all eight pictures
    // stepped below. The two presses are not followed by a release; the one at (1910, 5) stands
    // close to the area's corner, where a spot comes nearest to the limits checked below.
    script.line(1, {100, 100}, {1800, 1000}, 0, 8).press(0, 2, {960, 540}).press(0, 3, {1910, 5});
    bench.camera->setContacts(script);
    const auto pictures = stepPictures(bench, 8);
    for (const TrackingPicture& picture : pictures) {
        ASSERT_FALSE(picture.runs.empty()) << "the pens are in view";
        for (std::size_t i = 0; i < picture.runs.size(); ++i) {
            const LitRun& run = picture.runs[i];
            EXPECT_GE(run.length, 1) << run;
            EXPECT_LE(run.x + run.length, 640) << run;
            EXPECT_LT(run.y, 480) << run;
            // The comparison of x is strict: after a run at x 40 of length 4, the next run in that
            // row may start at 45 at the earliest. A start at 44 would mean one lit segment was
            // sent as two runs.
            if (i > 0) {
                const LitRun& before = picture.runs[i - 1];
                // Row by row, left to right, and two runs of one row never touch: one run per segment.
                EXPECT_TRUE(before.y < run.y || (before.y == run.y && before.x + before.length < run.x))
                    << before << " then " << run;
            }
        }
    }
    EXPECT_EQ(bench.camera->picturesSent(), 8u);
}

// Independent expectations: the box view and the mounting's pixel flips (639 - x, 479 - y).
TEST(TrackingStream, AContactArrivesWhereTheGroundTruthPutsIt) {
    // The mounting is applied after the box view. Desktop (480, 270) is upright pixel (210, 160);
    // upside down it becomes (639 - 210, 479 - 160) = (429, 319), mirrored only x changes to 429,
    // and flipped only y changes to 319. The expected pixels are written out by hand so that the
    // test does not repeat the simulator's own arithmetic.
    const struct {
        const char* name;
        Mounting mounting;
        int areaLeft;
        Point2d desktop;
        Point2d camera;
    } cases[] = {
        {"TA ceiling, centre", {1, true, false}, 0, {960, 540}, {320, 240}},
        {"TA ceiling", {1, true, false}, 0, {480, 270}, {210, 160}},
        {"TA table: upside down", {1, false, false}, 0, {480, 270}, {429, 319}},
        {"TA ceiling, rear: mirrored", {1, true, true}, 0, {480, 270}, {429, 160}},
        {"TA table, rear: flipped", {1, false, true}, 0, {480, 270}, {210, 319}},
        {"TU ceiling: upside down", {2, true, false}, 0, {480, 270}, {429, 319}},
        {"TU table", {2, false, false}, 0, {480, 270}, {210, 160}},
        {"TB ceiling", {0, true, false}, 0, {1440, 810}, {430, 320}},
        {"area on a second screen", {1, true, false}, 1920, {1920 + 480, 270}, {210, 160}},
        {"the area's corner", {1, true, false}, 0, {0, 0}, {100, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench;
        bench.camera->setGroundTruth(boxTruth(c.mounting, c.areaLeft));
        startSteppedTracking(bench);
        bench.camera->setContacts(ContactScript(ContactScript::TimeUnit::Pictures).press(0, 7, c.desktop));
        const auto pictures = stepPictures(bench, 1);
        ASSERT_EQ(pictures.size(), 1u);
        const Centroid spot = centroid(pictures[0]);
        ASSERT_GT(spot.pixels, 0u);
        // The spot is measured from whole lit pixels, so it can only be near the expected point.
        // The drawn contact checked further down holds the position before it is turned into
        // pixels and has to agree to 1e-9.
        EXPECT_NEAR(spot.x, c.camera.x, 0.75);
        EXPECT_NEAR(spot.y, c.camera.y, 0.75);
        // A correct mean can hide stray pixels on opposite sides of the spot. This check on each
        // lit pixel also fails if the default background, with its hot spots and noise, shows
        // through the pen settings.
        for (const auto& [x, y] : litPixels(pictures[0]))
            EXPECT_LE(std::hypot(x - c.camera.x, y - c.camera.y), 4.0) << "(" << x << ", " << y << ")";
        const auto drawn = bench.camera->lastDrawnContacts();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].id, 7);
        ASSERT_TRUE(drawn[0].camera.has_value());
        EXPECT_NEAR(drawn[0].camera->x, c.camera.x, 1e-9);
        EXPECT_NEAR(drawn[0].camera->y, c.camera.y, 1e-9);
    }
}

// With a lens the spot follows the whole chain of the ground truth, not the view alone.
TEST(TrackingStream, TheLensMovesTheSpotAsTheGroundTruthSays) {
    const GroundTruthParams params = presets::scene(1920, 1080, presets::barrel(), Mounting{1, false, false});
    const GroundTruth truth(params);
    CameraBench bench;
    bench.camera->setGroundTruth(params);
    startSteppedTracking(bench);
    ContactScript script(ContactScript::TimeUnit::Pictures);
    // A point near the area's corner, because barrel distortion grows with the distance from the
    // optical centre and would hardly show in the middle.
    const Point2d corner{150, 120};
    script.press(0, 1, corner);
    bench.camera->setContacts(script);
    const auto pictures = stepPictures(bench, 1);
    ASSERT_EQ(pictures.size(), 1u);
    const auto expected = truth.desktopToCamera(corner);
    ASSERT_TRUE(expected.has_value());
    // Where the spot would be if the lens were left out: the view, then the mounting's turn. The
    // guard on the next line asks for more than 5 pixels between this point and the expected one,
    // so a camera that ignored the lens could not pass with the 0.75 tolerance.
    const auto straight = params.mounting.turn(*params.view.apply(corner));
    ASSERT_GT(std::hypot(expected->x - straight.x, expected->y - straight.y), 5.0) << "the lens must matter here";
    const Centroid spot = centroid(pictures[0]);
    ASSERT_GT(spot.pixels, 0u);
    EXPECT_NEAR(spot.x, expected->x, 0.75);
    EXPECT_NEAR(spot.y, expected->y, 0.75);
}

TEST(TrackingStream, ContactsOutsideTheViewOrReleasedSendNoRuns) {
    // Through the box view, desktop x -2000 becomes about -358 and desktop y 5000 becomes about
    // 1561, both outside 640 x 480. The last case becomes a value around 2.3e11, for which a plain
    // conversion from double to a 32-bit int would be undefined behaviour.
    const struct {
        const char* name;
        Point2d desktop;
        bool pressed;
    } cases[] = {
        {"released", {960, 540}, false},
        {"far left of the area", {-2000, 540}, true},
        {"far below", {960, 5000}, true},
        {"beyond any pixel count", {1e12, -1e12}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench(quietCamera());
        bench.camera->setGroundTruth(boxTruth({1, true, false}));
        startSteppedTracking(bench);
        ContactScript script(ContactScript::TimeUnit::Pictures);
        // A raw keyframe of time, contact id, pressed flag and position. It is added directly
        // because the flag varies from case to case, which press() has no argument for.
        script.add({0, 1, c.pressed, c.desktop});
        bench.camera->setContacts(script);
        const auto pictures = stepPictures(bench, 1);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_TRUE(pictures[0].runs.empty());
    }
}

// A spot half over the picture's edge is cut at the edge, never reported beyond it.
TEST(TrackingStream, ASpotOverThePicturesEdgeIsCutAtTheEdge) {
    CameraBench bench(quietCamera());
    GroundTruthParams truth;  // identity view: desktop pixel = picture pixel
    truth.screenWidth = 640;
    truth.screenHeight = 480;
    bench.camera->setGroundTruth(truth);
    startSteppedTracking(bench);
    ContactScript script(ContactScript::TimeUnit::Pictures);
    // Two opposite corners of the picture. The point (639.4, 0.2) is nearest to pixel (639, 0), so
    // part of its spot falls off the right and top edges, while the second spot hangs over the
    // left and bottom edges.
    script.press(0, 1, {639.4, 0.2}).press(0, 2, {0, 479});
    bench.camera->setContacts(script);
    const auto pictures = stepPictures(bench, 1);
    ASSERT_EQ(pictures.size(), 1u);
    std::set<std::pair<int, int>> lit;
    for (const auto& p : litPixels(pictures[0]))
        lit.insert(p);
    EXPECT_TRUE(lit.count({639, 0})) << "the spot's centre pixel";
    EXPECT_TRUE(lit.count({0, 479}));
    // litPixels expands the runs into pixels, so a run that continued past the last column would
    // show up here as x of 640 or more.
    for (const auto& [x, y] : lit) {
        EXPECT_TRUE(x >= 0 && x < 640 && y >= 0 && y < 480);
    }
}

TEST(TrackingStream, ALaserSpotIsLargerThanAPenTipAndBothStayUnderTheRunLimit) {
    // Returns the widest run and the number of lit pixels for one contact at the screen's centre.
    // The two arguments are separate so that a laser spot can also be looked at under the pen
    // settings.
    const auto litWidth = [](bool laserSettings, ContactKind kind) {
        CameraBench bench(quietCamera());
        startSteppedTracking(bench, laserSettings);
        ContactScript script(ContactScript::TimeUnit::Pictures);
        script.setKind(1, kind);
        script.press(0, 1, {960, 540});
        bench.camera->setContacts(script);
        const auto pictures = stepPictures(bench, 1);
        int width = 0;
        // at(0) throws when the picture is missing. The lambda returns a value, so it cannot use
        // ASSERT to stop the test instead.
        for (const LitRun& run : pictures.at(0).runs)
            width = std::max(width, run.length);
        return std::pair<int, std::size_t>(width, litPixels(pictures.at(0)).size());
    };
    const auto pen = litWidth(false, ContactKind::Pen);
    EXPECT_GE(pen.first, 3) << "a pen tip is a few pixels wide";
    EXPECT_LE(pen.first, 8);
    const auto laser = litWidth(true, ContactKind::Laser);
    EXPECT_GT(laser.second, pen.second) << "the laser spot lights more pixels";
    EXPECT_LT(laser.first, 50);
    const auto laserUnderPenSettings = litWidth(false, ContactKind::Laser);
    EXPECT_GT(laserUnderPenSettings.first, 0) << "the pen settings see a laser spot as well";
}

// A lit blob wider than the driver's 50-pixel limit: each row's segment is one run, not split.
TEST(TrackingStream, LongSegmentsAreSentAsOneRun) {
    CameraBench bench(quietCamera());
    startSteppedTracking(bench);
    ContactScript script(ContactScript::TimeUnit::Pictures);
    // A look far broader than the 1.5 used in the threshold tests, with a peak high enough to
    // light a wide disc.
    script.setLook(ContactKind::Pen, SpotLook{14.0, 60000.0});
    script.press(0, 1, {960, 540});
    bench.camera->setContacts(script);
    const auto pictures = stepPictures(bench, 1);
    ASSERT_EQ(pictures.size(), 1u);
    std::map<int, int> runsPerRow;
    int longest = 0;
    for (const LitRun& run : pictures[0].runs) {
        ++runsPerRow[run.y];
        longest = std::max(longest, run.length);
    }
    // This has to hold for the row check to mean anything: with no segment over 50 pixels, a
    // sender that splits at 50 would pass as well.
    EXPECT_GT(longest, 50);
    for (const auto& [row, count] : runsPerRow)
        EXPECT_EQ(count, 1) << "row " << row;
}

TEST(ThresholdCut, PixelsAtOrBelowTheirCellsThresholdAreNotReported) {
    CameraBench bench(quietCamera());
    startSteppedTracking(bench);
    // The pen settings would leave this background black; power-up settings show it.
    ASSERT_EQ(bench.write(frame(0x03, 0x00, 0x9C, 0x40) + frame(0x03, 0x00, 0x00, 0x20) +
                          frame(0x03, 0x00, 0x10, 0xFF) + frame(0x03, 0x00, 0x08, 0xFF)),
              ftdi::Status::Ok);
    // QByteArray hands out char, which may be signed. The cast keeps levels above 127 positive
    // before they are widened to int.
    const int level = static_cast<std::uint8_t>(bench.camera->renderPicture(0).at(0));
    ASSERT_EQ(level, 52) << "60 units less the black level 8";

    // A level is at most 255 and a pixel must lie above its threshold to be reported, so 255
    // switches a cell off. Starting from a map full of 255 leaves only the cells set below able to
    // send runs.
    std::vector<std::uint8_t> map = uniformMap(255);
    // Index 10 * 160 + 10 is column 10 of row 10. The background is 52 everywhere, so a threshold
    // of 51 lights the cell, and the neighbour set to 52 stays dark because the cut is strict.
    map[10 * 160 + 10] = level - 1;  // lit: pixels 40..43 of rows 40..43
    map[10 * 160 + 11] = level;      // at the threshold: dark
    map[10 * 160 + 20] = level - 1;  // two cells side by side: one run across their border
    // Cells 20 and 21 cover pixels 80 to 83 and 84 to 87. Their thresholds differ but both are
    // passed, so each row must give a single run {80, y, 8}.
    map[10 * 160 + 21] = 0;
    map[0 * 160 + 159] = 254;  // above the level: dark
    ASSERT_EQ(bench.write(encodeUpload(map)), ftdi::Status::Ok);
    // A count of exactly one also shows that startSteppedTracking sends no map of its own.
    ASSERT_EQ(bench.camera->thresholdUploads(), 1);
    // thresholdAt takes pixels, not cells: x 43 / 4 is cell 10 and x 44 / 4 is cell 11, both in
    // cell row 41 / 4 = 10. The pair checks both sides of a cell border.
    EXPECT_EQ(bench.camera->thresholdAt(43, 41), level - 1);
    EXPECT_EQ(bench.camera->thresholdAt(44, 41), level);

    const auto pictures = stepPictures(bench, 1);
    ASSERT_EQ(pictures.size(), 1u);
    std::vector<LitRun> expected;
    // The comparison below covers order as well as content, so the expected runs are built row by
    // row and left to right: four rows with two runs each, eight in all.
    for (int y = 40; y < 44; ++y) {
        expected.push_back({40, y, 4});
        expected.push_back({80, y, 8});
    }
    EXPECT_EQ(pictures[0].runs, expected);
}

TEST(ThresholdCut, ExcludedCellsNeverReportAndHighThresholdsHideADimSpot) {
    // The first two cases differ by one step: a saturated pixel of 255 passes 254 but not 255. The
    // dim spot's brightest pixel must lie above 90 and not above 200, so these cases depend on the
    // pen settings and on the peak of 2000.
    const struct {
        const char* name;
        std::uint8_t threshold;
        double peak;  // of the spot, radiance
        bool reported;
    } cases[] = {
        {"bright spot, excluded cells", 255, 60000, false}, {"bright spot, highest threshold", 254, 60000, true},
        {"dim spot, low threshold", 90, 2000, true},        {"dim spot, high threshold", 200, 2000, false},
        {"bright spot, threshold 0", 0, 60000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraBench bench(quietCamera());
        startSteppedTracking(bench);
        ASSERT_EQ(bench.write(encodeUpload(uniformMap(c.threshold))), ftdi::Status::Ok);
        ContactScript script(ContactScript::TimeUnit::Pictures);
        script.setLook(ContactKind::Pen, SpotLook{1.5, c.peak});
        script.press(0, 1, {960, 540});
        bench.camera->setContacts(script);
        const auto pictures = stepPictures(bench, 1);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(!pictures[0].runs.empty(), c.reported);
        // A run alone would not prove much at threshold 0, since a background of level 1 would
        // already light all 307200 pixels. The bound of 200 shows that only the spot is reported.
        if (c.threshold == 0) {
            // The pen settings turn this background black (level 0), which is not above 0.
            const Centroid spot = centroid(pictures[0]);
            EXPECT_LT(spot.pixels, 200u);
        }
    }
}

// Under power-up settings a background of radiance r shows as r - 8: 136 sits on the default
// threshold, 137 passes it on every pixel.
TEST(ThresholdCut, BeforeAnyUploadEveryCellHasTheDefaultThreshold) {
    EXPECT_EQ(SimCamera::kDefaultThreshold, 128);
    // 136 - 8 = 128 equals the threshold and sends nothing. 137 - 8 = 129 passes it everywhere and
    // gives 480 runs, one for each row.
    const struct {
        double radiance;
        std::size_t runs;
    } cases[] = {{136, 0}, {137, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radiance);
        CameraBench bench(quietCamera(c.radiance));
        bench.camera->setStepped(true);
        // Tracking is started with bare frames and not with startSteppedTracking, whose pen
        // settings would turn this background black.
        ASSERT_EQ(bench.write(frame(0x06, 0, 0, 4) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);
        EXPECT_EQ(bench.camera->thresholdAt(320, 240), 128);
        // The map stays empty until an upload, yet thresholdAt above already answers with the
        // default. Code that needs the threshold in force should ask thresholdAt.
        EXPECT_FALSE(bench.camera->thresholdMap().has_value());
        const auto pictures = stepPictures(bench, 1);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].runs.size(), c.runs);
        if (c.runs > 0) {
            EXPECT_EQ(pictures[0].runs.front(), (LitRun{0, 0, 640})) << "a whole row is one run";
        }
    }
}

// A power cycle forgets the map: the default threshold applies again until the next upload.
TEST(ThresholdCut, APowerCycleForgetsTheMap) {
    CameraBench bench(quietCamera(137));  // level 129 at power-up settings: above the default
    // Repeats the whole start, so it serves both for a running camera and for one that was just
    // plugged in again. It returns the number of runs in one picture; a missing picture also gives
    // 0, but stepPictures has then already failed the test.
    const auto trackingPicture = [&] {
        bench.camera->setStepped(true);
        EXPECT_EQ(bench.write(frame(0x06, 0, 0, 4) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);
        const auto pictures = stepPictures(bench, 1);
        return pictures.empty() ? std::size_t(0) : pictures[0].runs.size();
    };
    ASSERT_EQ(bench.write(encodeUpload(uniformMap(200))), ftdi::Status::Ok);
    EXPECT_EQ(trackingPicture(), 0u) << "the map hides the background";
    // Pulling and plugging is the power cycle. The old handle belongs to the connection before it,
    // so it is closed and a new one opened, and the timeouts are set again on the new handle.
    ASSERT_TRUE(bench.bus.pull(bench.id));
    ASSERT_TRUE(bench.bus.plug(bench.id));
    ASSERT_EQ(bench.bus.close(bench.handle), ftdi::Status::Ok);
    ASSERT_EQ(bench.bus.open(0, &bench.handle), ftdi::Status::Ok);
    ASSERT_EQ(bench.bus.setTimeouts(bench.handle, 20, 1000), ftdi::Status::Ok);
    EXPECT_EQ(trackingPicture(), 480u) << "every row lit under the default threshold";
    ASSERT_EQ(bench.write(encodeUpload(uniformMap(200))), ftdi::Status::Ok);
    EXPECT_EQ(trackingPicture(), 0u) << "and the next upload applies";
}

TEST(PictureValue, IsTheRoundedMeanGreyLevelBeforeTheCut) {
    // With gain 0x20 = 32, radiance 60 gives 60 * 32 / 32 - 8 = 52; with gain 0x40 it gives 112.
    // Radiance 400 would give 392 and is held at 255, and radiance 4 would give -4 and is held at
    // 0. Level 52 lies under the default threshold of 128, so the value must be taken before the
    // cut: after it there would be nothing left to average.
    const struct {
        double radiance;
        int gain;  // register 0x0000
        int value;
    } cases[] = {
        // level = radiance * gain / 32 - 8 at otherwise power-up settings
        {60, 0x20, 52}, {60, 0x40, 112}, {20, 0x10, 2}, {400, 0x20, 255}, {4, 0x20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radiance);
        CameraBench bench(quietCamera(c.radiance));
        bench.camera->setStepped(true);
        ASSERT_EQ(bench.write(frame(0x03, 0x00, 0x00, c.gain) + frame(0x06, 0, 0, 0) + frame(0x01, 0, 0, 1)),
                  ftdi::Status::Ok);
        const auto pictures = stepPictures(bench, 1);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].value, c.value);
    }

    // A gradient whose mean lies 0.7 above a whole level: rounded, not cut.
    {
        BridgeConfig config = quietCamera(120.7);
        // Without a gradient every pixel would round to the same whole level, and the mean would
        // have no fraction to round. The gradient spreads the levels so that the mean stays near
        // 120.7 - 8 = 112.7.
        config.camera.background.gradientX = 10;
        CameraBench bench(config);
        bench.camera->setStepped(true);
        ASSERT_EQ(bench.write(frame(0x06, 0, 0, 4) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);
        const QByteArray rendered = bench.camera->renderPicture(0);
        // Levels have to be read as unsigned bytes; through a signed char a level of 200 would
        // enter the sum as -56.
        const auto* data = reinterpret_cast<const std::uint8_t*>(rendered.constData());
        // The start value 0.0 makes the sum a double. With a plain 0 the sum and the division
        // would be done in integers, and the fraction this case depends on would be lost.
        const double mean = std::accumulate(data, data + rendered.size(), 0.0) / rendered.size();
        // Makes sure that rounding and cutting give different answers here: a mean of 112.7 rounds
        // to 113 but is cut to 112.
        ASSERT_GT(mean - std::floor(mean), 0.6);
        const auto pictures = stepPictures(bench, 1);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].value, int(std::floor(mean)) + 1);
    }

    // A scene with gradient, rim, hot spots and noise: the mean of what the sensor renders.
    CameraBench bench;
    bench.camera->setStepped(true);
    ASSERT_EQ(bench.write(frame(0x06, 0, 0, 4) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);
    const auto pictures = stepPictures(bench, 3);
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        // The index must be that of the picture compared, because the noise may differ from one
        // picture to the next.
        const QByteArray rendered = bench.camera->renderPicture(k);
        const auto* data = reinterpret_cast<const std::uint8_t*>(rendered.constData());
        const double mean = std::accumulate(data, data + rendered.size(), 0.0) / rendered.size();
        // renderPicture raises a level here and there to break false markers; the mean barely moves.
        EXPECT_NEAR(pictures[k].value, mean, 1.0) << "picture " << k;
    }
}

TEST(Pacing, SteppedContactsFollowThePictureIndex) {
    CameraBench bench(quietCamera());
    bench.camera->setGroundTruth(boxTruth({1, true, false}));
    startSteppedTracking(bench);
    // The script's pictures count from the moment it is set, not from the camera's first picture.
    ASSERT_EQ(stepPictures(bench, 3).size(), 3u);
    // From desktop (0, 540) to (1920, 540) over pictures 0 to 10: camera x from 100 to 540.
    bench.camera->setContacts(ContactScript(ContactScript::TimeUnit::Pictures).line(1, {0, 540}, {1920, 540}, 0, 10));
    // At picture k the pen is at desktop x 192 * k and camera x 100 + 44 * k, so picture 3 has 576
    // and 232. Each pass steps exactly one picture, which keeps k equal to the script's time.
    for (int k = 0; k <= 10; ++k) {
        SCOPED_TRACE(k);
        const auto pictures = stepPictures(bench, 1);
        ASSERT_EQ(pictures.size(), 1u);
        const auto drawn = bench.camera->lastDrawnContacts();
        // The end of a line is exclusive: the contact is lifted at its last time, so picture 10
        // shows no pen at desktop x 1920.
        if (k == 10) {
            EXPECT_TRUE(drawn.empty()) << "released at picture 10";
            EXPECT_TRUE(pictures[0].runs.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_DOUBLE_EQ(drawn[0].desktop.x, 192.0 * k);
        const Centroid spot = centroid(pictures[0]);
        EXPECT_NEAR(spot.x, 100 + 44.0 * k, 0.75);
        EXPECT_NEAR(spot.y, 240, 0.75);
    }
}

TEST(Pacing, SecondsInSteppedPacingCountPicturesAtThePictureRate) {
    CameraBench bench(quietCamera());
    ASSERT_TRUE(bench.camera->setPictureRate(50));
    startSteppedTracking(bench);
    // Pressed from 0.1 s to 0.2 s: pictures 5 to 9 at 50 pictures per second.
    bench.camera->setContacts(ContactScript().tap(1, {960, 540}, 0.1, 0.1));
    std::vector<int> seen;
    // Twelve pictures reach past the release, so a tap held too long would show up in the list as
    // 10 or 11.
    for (int k = 0; k < 12; ++k) {
        const auto pictures = stepPictures(bench, 1);
        if (!pictures.empty() && !pictures[0].runs.empty())
            seen.push_back(k);
    }
    EXPECT_EQ(seen, (std::vector<int>{5, 6, 7, 8, 9}));
}

// Real time: the pen follows the clock, so successive pictures see it further along its line.
TEST(Pacing, RealTimeContactsFollowThePictureClock) {
    CameraBench bench(quietCamera());
    bench.camera->setGroundTruth(boxTruth({1, true, false}));
    // At 400 pictures per second a picture lasts 2.5 ms. The pen covers 440 pixels in 10 s, or
    // about 0.11 pixel per picture, so the 20 pictures see it move only about 2 pixels. This is
    // why the checks below allow standing still and ask for very few moves.
    ASSERT_TRUE(bench.camera->setPictureRate(400));
    bench.camera->setContacts(ContactScript().line(1, {0, 540}, {1920, 540}, 0, 10));
    ASSERT_EQ(bench.write(penTrackingSequence()), ftdi::Status::Ok);
    QByteArray stream;
    // The limit on reads ends the loop when the camera stays silent; the size check after it then
    // reports the failure.
    for (int reads = 0; reads < 5000 && parseTracking(stream).pictures.size() < 20; ++reads) {
        stream += bench.readOnce(65536);
        // Cut at a packet boundary for the strict reader.
        const qsizetype whole = stream.size() - stream.size() % 10;
        // A packet is 10 bytes long. If 23 bytes have arrived, the last packet lacks 7, and these
        // are read now instead of dropping the 3 that are already there, which would put the next
        // read out of step.
        if (whole != stream.size())
            stream += bench.readAll(10 - stream.size() % 10, 10);
    }
    const TrackingStream parsed = parseTracking(stream);
    ASSERT_EQ(parsed.problem, "");
    ASSERT_GE(parsed.pictures.size(), 20u);
    // Starting at -1 lets the first picture, near x 100, pass the check and count as a move. The
    // final check therefore asks for more than 1, so at least one real move between two pictures
    // is needed.
    double previous = -1;
    int moved = 0;
    for (const TrackingPicture& picture : parsed.pictures) {
        const Centroid spot = centroid(picture);
        ASSERT_GT(spot.pixels, 0u);
        EXPECT_NEAR(spot.y, 240, 0.75) << "on the line";
        // The centroid comes from whole pixels and can slip back a little while the pen moves on,
        // hence the slack.
        EXPECT_GE(spot.x, previous - 0.75) << "never back along the line";
        moved += spot.x > previous + 0.01 ? 1 : 0;
        previous = spot.x;
    }
    EXPECT_GT(moved, 1) << "the pen moves between pictures";
}

TEST(Pacing, UnpacedTrackingQueuesTheNextPictureWhenTheLastIsRead) {
    CameraBench bench(quietCamera());
    bench.camera->setUnpaced();
    // In pictures: down at 2 for two pictures, so pictures 2 and 3 are lit and picture 4 is empty
    // again. The script is set before tracking starts, so its picture 0 is the stream's first.
    bench.camera->setContacts(ContactScript(ContactScript::TimeUnit::Pictures).tap(1, {960, 540}, 2, 2));
    ASSERT_EQ(bench.write(penTrackingSequence()), ftdi::Status::Ok);
    QByteArray stream;
    for (int reads = 0; reads < 200 && parseTracking(stream).pictures.size() < 6; ++reads)
        stream += bench.readOnce(1 << 20);
    const TrackingStream parsed = parseTracking(stream);
    ASSERT_EQ(parsed.problem, "");
    ASSERT_GE(parsed.pictures.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_EQ(parsed.pictures[k].runs.empty(), k < 2 || k >= 4) << "picture " << k;
    // Without a clock, reading is what drives the camera. At most one picture more than those
    // parsed may have been produced, otherwise an unread queue could grow without limit.
    EXPECT_LE(bench.camera->picturesSent(), parsed.pictures.size() + 1) << "never more than one ahead";
}

TEST(Pacing, StopDropsTrackingPicturesNotYetBegun) {
    CameraBench bench(quietCamera());
    startSteppedTracking(bench);
    bench.camera->setContacts(ContactScript(ContactScript::TimeUnit::Pictures).press(0, 1, {960, 540}));
    ASSERT_EQ(bench.camera->step(3), 3);
    // 15 bytes are one and a half packets, so the first picture is begun and left in the middle of
    // its second packet. The other two pictures are still untouched in the queue, which is the
    // difference this test is about.
    const QByteArray head = bench.readOnce(15);
    ASSERT_EQ(head.size(), 15);
    ASSERT_EQ(bench.write(frame(0x01, 0, 0, 0)), ftdi::Status::Ok);
    EXPECT_EQ(bench.camera->step(1), 0) << "a stopped camera sends nothing";
    // The head and what is left in the queue must join without a gap. If stop emptied the whole
    // queue, the stream would end inside a packet and the reader would report a problem.
    const TrackingStream parsed = parseTracking(head + readQueued(bench));
    EXPECT_EQ(parsed.problem, "") << "the picture begun arrives whole";
    EXPECT_EQ(parsed.pictures.size(), 1u);
}

TEST(ReadCutting, TheTrackingStreamIsCutByThePolicyAndScriptedReadsComeFirst) {
    // Each call builds a fresh camera with the same scene, reads everything and returns the bytes
    // with the sizes of the first four reads. Comparing the bytes of two calls relies on the
    // default background's noise being the same in every bench.
    const auto run = [](ReadChunking chunking, std::uint32_t request) {
        CameraBench bench;
        EXPECT_TRUE(bench.camera->setReadChunking(chunking));
        startSteppedTracking(bench);
        bench.camera->setContacts(
            ContactScript(ContactScript::TimeUnit::Pictures).line(1, {10, 10}, {1900, 1000}, 0, 4));
        EXPECT_EQ(bench.camera->step(4), 4);
        std::vector<int> sizes;
        QByteArray stream;
        // One empty read does not end the loop; only two in a row do. Any data sets the count back
        // to 0.
        for (int idle = 0; idle < 2;) {
            const QByteArray part = bench.readOnce(request);
            idle = part.isEmpty() ? idle + 1 : 0;
            // Only the first four sizes are kept, because the read that reaches the end of the
            // stream may be shorter than the policy's size.
            if (sizes.size() < 4)
                sizes.push_back(static_cast<int>(part.size()));
            stream += part;
        }
        return std::pair(stream, sizes);
    };
    const auto whole = run(ReadChunking::unlimited(), 1 << 20);
    ASSERT_EQ(parseTracking(whole.first).problem, "");
    ASSERT_EQ(parseTracking(whole.first).pictures.size(), 4u);
    // A read returns no more than both the request and the policy allow: an unlimited policy with
    // a request of 1 gives single bytes, and fixed(7) with a request of 64 gives 7. None of these
    // sizes is a multiple of the 10-byte packet, so packets are split across reads.
    const struct {
        const char* name;
        ReadChunking chunking;
        std::uint32_t request;
        std::vector<int> sizes;
    } cases[] = {
        {"the driver's one-byte reads", ReadChunking::unlimited(), 1, {1, 1, 1, 1}},
        {"fixed", ReadChunking::fixed(7), 64, {7, 7, 7, 7}},
        {"cycled", ReadChunking::cycle({3, 13}), 64, {3, 13, 3, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cut = run(c.chunking, c.request);
        EXPECT_EQ(cut.second, c.sizes);
        EXPECT_EQ(cut.first, whole.first) << "the same bytes in the same order";
    }

    CameraBench bench;
    startSteppedTracking(bench);
    ASSERT_EQ(bench.camera->step(1), 1);
    // The picture is already queued when the script is set, so this shows that scripted reads go
    // ahead of waiting data. The empty entry counts as a read of its own and returns nothing,
    // although the stream has bytes ready.
    bench.camera->scriptReads({bytes({0x24, 0x37}), QByteArray()});
    EXPECT_EQ(bench.readOnce(64), bytes({0x24, 0x37}));
    EXPECT_EQ(bench.readOnce(64), QByteArray());
    EXPECT_EQ(bench.readOnce(10).at(0), 0x24) << "then the stream where it was";
}

TEST(TrackingFaultsTest, GarbageOutsideRunsAndFloodsComeAsConfigured) {
    CameraBench bench(quietCamera());
    startSteppedTracking(bench);
    bench.camera->setContacts(ContactScript(ContactScript::TimeUnit::Pictures).press(0, 1, {960, 540}));
    const auto clean = stepPictures(bench, 1);
    ASSERT_EQ(clean.size(), 1u);
    // The contact stands still and the background has no noise, so each later picture repeats
    // these runs. That makes the clean count the offset at which the added runs begin.
    const std::size_t realRuns = clean[0].runs.size();
    ASSERT_GT(realRuns, 0u);

    BridgeFaults faults;
    faults.outsideRunsPerPicture = 5;
    faults.floodRunsPerPicture = 300;
    bench.bus.setFaults(bench.id, faults);
    // The faults are set on the bus for one bridge, and the camera must take over the two run
    // counts from them.
    EXPECT_EQ(bench.camera->trackingFaults(), (TrackingFaults{5, 300}));
    const auto faulty = stepPictures(bench, 2);
    ASSERT_EQ(faulty.size(), 2u);
    for (const TrackingPicture& picture : faulty) {
        ASSERT_EQ(picture.runs.size(), realRuns + 5 + 300);
        // Within a picture the order is the real runs, then the 5 outside runs, then the 300 of
        // the flood. The slices here and below depend on that order.
        const std::vector<LitRun> outside(picture.runs.begin() + realRuns, picture.runs.begin() + realRuns + 5);
        // Four patterns taken in turn, so the fifth run repeats the first. They start right of the
        // last column, reach past it (630 + 20 = 650), lie below the last row, and hold the
        // largest 16-bit values.
        EXPECT_EQ(outside, (std::vector<LitRun>{
                               {640, 10, 1}, {630, 100, 20}, {0, 480, 10}, {65535, 65535, 65535}, {640, 10, 1}}));
        // Flood runs lie inside the picture and have plausible lengths, so a reader cannot drop
        // them by their position and has to cope with their number.
        for (auto it = picture.runs.begin() + realRuns + 5; it != picture.runs.end(); ++it) {
            EXPECT_TRUE(it->length >= 1 && it->length <= 8 && it->x + it->length <= 640 && it->y < 480) << *it;
        }
    }
    EXPECT_NE(faulty[0].runs.back(), faulty[1].runs.back()) << "the flood differs between pictures";

    // Junk before every picture: the packets follow it intact.
    faults = {};
    faults.garbageBytesPerPicture = 17;
    bench.bus.setFaults(bench.id, faults);
    ASSERT_EQ(bench.camera->step(2), 2);
    const QByteArray stream = readQueued(bench);
    // A picture takes one packet more than it has runs, at 10 bytes each. The stream is thus 17
    // bytes of junk, a picture, 17 bytes of junk and a second picture, and the offsets below cut
    // out each picture for the strict reader, which expects no junk.
    const qsizetype pictureBytes = qsizetype(realRuns + 1) * 10;
    ASSERT_EQ(stream.size(), 2 * (17 + pictureBytes));
    const TrackingStream first = parseTracking(stream.mid(17, pictureBytes));
    EXPECT_EQ(first.problem, "");
    EXPECT_EQ(first.pictures.at(0).runs, clean[0].runs);
    EXPECT_EQ(parseTracking(stream.mid(17 + pictureBytes + 17)).problem, "");
}

// Two cameras split one screen: each sees a pen only on its own half.
TEST(TwoCameras, EachCameraSeesThePenThroughItsOwnGroundTruth) {
    SimBus bus;
    BridgeConfig left = quietCamera();
    left.serialNumber = "LEFT";
    left.camera.groundTruth = presets::scene(960, 1080, presets::distortionFree());
    // Copied from the left bridge so that only the serial number and the area's left edge differ:
    // the left camera covers desktop x 0 to 960, the right one 960 to 1920.
    BridgeConfig right = left;
    right.serialNumber = "RIGHT";
    right.camera.groundTruth.areaLeft = 960;
    // A braced list is evaluated from left to right, so the left bridge is added first. The loops
    // below use the same k for the bus index, the handle and the id, and depend on this order.
    const int ids[2] = {bus.addBridge(left), bus.addBridge(right)};
    ftdi::Handle handles[2] = {};
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(bus.open(k, &handles[k]), ftdi::Status::Ok);
        ASSERT_EQ(bus.setTimeouts(handles[k], 20, 1000), ftdi::Status::Ok);
        // Stepped pacing is set before the tracking sequence is written, so that no pictures are
        // sent by the clock before the first step.
        bus.camera(ids[k])->setStepped(true);
        const QByteArray sequence = penTrackingSequence();
        std::uint32_t written = 0;
        ASSERT_EQ(bus.write(handles[k], sequence.constData(), std::uint32_t(sequence.size()), &written),
                  ftdi::Status::Ok);
    }
    const struct {
        Point2d desktop;
        bool seenBy[2];
    } cases[] = {{{200, 500}, {true, false}}, {{1700, 500}, {false, true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop.x);
        // Set once on the bus and seen by both cameras. Each pass replaces the script, so the pen
        // of the first case is gone in the second.
        bus.setContacts(ContactScript(ContactScript::TimeUnit::Pictures).press(0, 1, c.desktop));
        for (int k = 0; k < 2; ++k) {
            SimCamera* camera = bus.camera(ids[k]);
            ASSERT_EQ(camera->step(1), 1);
            QByteArray stream;
            QByteArray buffer(4096, '\0');
            // Starts at 1 only to enter the loop; a read that returns no bytes ends it. Only the
            // first n bytes of the buffer belong to the current read, the rest may be left from an
            // earlier one.
            for (std::uint32_t n = 1; n > 0;) {
                ASSERT_EQ(bus.read(handles[k], buffer.data(), 4096, &n), ftdi::Status::Ok);
                stream += buffer.left(n);
            }
            const TrackingStream parsed = parseTracking(stream);
            ASSERT_EQ(parsed.problem, "");
            ASSERT_EQ(parsed.pictures.size(), 1u);
            EXPECT_EQ(!parsed.pictures[0].runs.empty(), c.seenBy[k]) << "camera " << k;
            if (c.seenBy[k]) {
                // The expected point comes from this camera's own ground truth. Desktop x 1700
                // lies 740 into the right camera's area, and the left camera's truth would put it
                // elsewhere.
                const auto expected = GroundTruth(camera->groundTruth()).desktopToCamera(c.desktop);
                const Centroid spot = centroid(parsed.pictures[0]);
                EXPECT_NEAR(spot.x, expected->x, 0.75);
                EXPECT_NEAR(spot.y, expected->y, 0.75);
            }
        }
    }
    // One press is one keyframe. Two would mean that the second setContacts had added to the first
    // script instead of replacing it.
    EXPECT_EQ(bus.contacts().keyframes().size(), 1u);
}

// A camera added after the bus got its contacts sees them too.
TEST(TwoCameras, ACameraAddedLaterGetsTheScenesContacts) {
    SimBus bus;
    // The order is the point here: the contacts are set while the bus has no bridge, so addBridge
    // itself has to hand them to the new camera.
    bus.setContacts(ContactScript().tap(3, {10, 20}, 0, 1));
    const int id = bus.addBridge(quietCamera());
    EXPECT_EQ(bus.camera(id)->contacts(), bus.contacts());
}

}  // namespace
}  // namespace camsim
