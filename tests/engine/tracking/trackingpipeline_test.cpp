// The tracking pipeline from camera bytes to the real pointer output: the hand-off with the first picture
// held back, dropped and empty pictures, the laser rules that reset the camera, the two-camera
// arbitration of the system cursor, and streams of garbage.

#include <random>
#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "driver/engine/tracking/spotassociation.h"
#include "tests/engine/tracking/trackingtesting.h"

namespace {

using tracktest::Box;
using tracktest::Bytes;
using tracktest::coords;
using tracktest::endPacket;
using tracktest::monitorArea;
using tracktest::picture;
using tracktest::Rig;
using tracktest::operator+=;
using Lines = std::vector<std::string>;

// A 3 x 3 spot whose average is (x, y) in camera pixels.
Box spotAt(int x, int y) {
    return {x - 1, y - 1, 3, 3};
}

const std::vector<MonitorArea> kHalves = {monitorArea(0, coords(0, 0, 960, 1080)),
                                          monitorArea(1, coords(960, 0, 1920, 1080))};

TEST(TrackingPipeline, FirstPictureOfAContactIsDeliveredWithTheSecond) {
    Rig rig(1);
    rig.feed(0, picture({spotAt(100, 100)}));
    EXPECT_EQ(rig.events(), Lines{});
    EXPECT_EQ(rig.pipeline.slot(0, 0).state, 1);
    rig.feed(0, picture({spotAt(104, 102)}));
    EXPECT_EQ(rig.events(), (Lines{"down 100 100", "drag 100 100", "drag 104 102"}));
    rig.feed(0, picture({spotAt(108, 104)}));
    EXPECT_EQ(rig.events(), (Lines{"drag 108 104"}));
    rig.feed(0, endPacket());  // no lit pixel: an empty picture
    EXPECT_EQ(rig.events(), (Lines{"up 108 104"}));
    EXPECT_EQ(rig.pipeline.slot(0, 0).state, 0);

    // The next contact is held back again.
    rig.feed(0, picture({spotAt(300, 300)}));
    EXPECT_EQ(rig.events(), Lines{});
    rig.feed(0, picture({spotAt(301, 300)}));
    EXPECT_EQ(rig.events(), (Lines{"down 300 300", "drag 300 300", "drag 301 300"}));
}

TEST(TrackingPipeline, AContactOfOnePictureProducesNoInput) {
    Rig rig(1);
    rig.feed(0, picture({spotAt(100, 100)}));
    rig.feed(0, endPacket());
    rig.feed(0, endPacket());
    EXPECT_EQ(rig.events(), Lines{});
    EXPECT_FALSE(rig.pointer.pressed(0));
}

TEST(TrackingPipeline, WithOneCameraSlotsOneToThreeArePens) {
    Rig rig(1);
    tracktest::PenListener pens(rig.center);
    const std::vector<Box> first = {spotAt(600, 400), spotAt(100, 100)};  // contour order: (100,100) is slot 1
    rig.feed(0, picture(first));
    EXPECT_EQ(rig.pipeline.slot(0, 0).x, 600);
    EXPECT_EQ(rig.pipeline.slot(0, 1).x, 100);
    rig.feed(0, picture({spotAt(602, 400), spotAt(103, 100)}));
    rig.feed(0, picture({spotAt(602, 400)}));
    EXPECT_EQ(pens.drain(), (Lines{"101:10-100-100", "101:20-100-100", "101:20-103-100", "101:30-103-100"}));
    EXPECT_EQ(rig.events(), (Lines{"down 600 400", "drag 600 400", "drag 602 400", "drag 602 400"}));
}

// Every byte passes the smoothing choice to the pointer output: raw positions while the whiteboard
// annotates, smoothed otherwise.
TEST(TrackingPipeline, EveryByteSetsTheSmoothingMode) {
    Rig rig(1);
    const Bytes run = tracktest::runPacket(10, 10, 3);
    rig.feed(0, Bytes{run[0]});
    EXPECT_EQ(rig.pointer.smoothingMode(), 2);
    rig.pointer.RecvNotifiStatus(QStringLiteral("Window"));
    rig.feed(0, Bytes{run[1]});
    EXPECT_EQ(rig.pointer.smoothingMode(), 1);
    for (int s = 0; s < SpotAssociation::kSlots; ++s)
        EXPECT_EQ(rig.pipeline.slot(0, s).state, -2);
}

// A picture with too many contours is dropped: the pointer sees neither a move nor a release.
TEST(TrackingPipeline, DroppedPictureLeavesThePointerAsItWas) {
    Rig rig(1);
    rig.feed(0, picture({spotAt(100, 100)}));
    rig.feed(0, picture({spotAt(100, 100)}));
    rig.events();
    std::vector<Box> crowd;
    for (int i = 0; i < 101; ++i)
        crowd.push_back({20 + (i % 40) * 8, 200 + (i / 40) * 8, 2, 2});
    rig.feed(0, picture(crowd));
    EXPECT_EQ(rig.events(), Lines{});
    EXPECT_EQ(rig.pipeline.slot(0, 0).state, -2);
    EXPECT_EQ(cv::countNonZero(rig.pipeline.roiImage(0)), 0) << "a dropped picture is cleared";
    EXPECT_TRUE(rig.pointer.pressed(0));
    rig.feed(0, picture({spotAt(101, 100)}));
    EXPECT_EQ(rig.events(), (Lines{"drag 101 100"}));
}

TEST(TrackingPipeline, RoiWithoutWidthSeesOnlyEmptyPictures) {
    Rig rig(1);
    TrackingContext ctx;
    ctx.roi = CameraRoi{0, 0, 0, 480};
    rig.pipeline.configure(0, ctx);
    rig.feed(0, picture({spotAt(100, 100)}));
    EXPECT_EQ(rig.pipeline.slot(0, 0).state, 0);
    EXPECT_TRUE(rig.pipeline.arbitration().empty[0]);
}

TEST(TrackingPipeline, WritesTheSpotCountLine) {
    Rig rig(1);
    tracktest::DebugCapture capture;
    rig.feed(0, picture({spotAt(100, 100), spotAt(300, 300), {400, 400, 60, 5}}));
    EXPECT_TRUE(capture.contains("real Count :  2"));
}

// Laser mode: an end-of-picture value 50 or more above the reference, or 40 or more below, resets the
// camera (command 13, then 10 ms) and skips the picture without clearing its lit pixels; the value becomes
// the reference.
TEST(TrackingPipeline, LaserPictureValueResetsTheCamera) {
    Rig rig(1);
    rig.setSettings(0, [](TrackingSettings& s) { s.penTouchMode = 1; });
    const struct {
        int value;
        bool reset;
        int referenceAfter;
    } steps[] = {
        {0, false, 0},  {49, false, 0},  {50, true, 50},  {60, false, 50}, {11, false, 50},
        {10, true, 10}, {-0, false, 10}, {59, false, 10}, {60, true, 60},
    };
    int picturesSeen = 0;
    for (const auto& step : steps) {
        rig.feed(0, picture({spotAt(200, 200)}, step.value));
        const Lines commands = rig.takeCommands();
        if (step.reset) {
            EXPECT_EQ(commands, (Lines{"13 on 0", "pause 10"})) << "value " << step.value;
            EXPECT_EQ(rig.pipeline.slot(0, 0).state, -2) << "value " << step.value;
            EXPECT_GT(cv::countNonZero(rig.pipeline.roiImage(0)), 0) << "value " << step.value;
        } else {
            EXPECT_EQ(commands, Lines{}) << "value " << step.value;
            EXPECT_EQ(rig.pipeline.slot(0, 0).state, 1) << "value " << step.value;
            EXPECT_EQ(cv::countNonZero(rig.pipeline.roiImage(0)), 0) << "value " << step.value;
            ++picturesSeen;
        }
        EXPECT_EQ(rig.pipeline.laserReference(0), step.referenceAfter) << "value " << step.value;
    }
    EXPECT_EQ(picturesSeen, 6);
}

TEST(TrackingPipeline, LaserPictureWithTooManySpotsResetsTheCamera) {
    Rig rig(1);
    rig.setSettings(0, [](TrackingSettings& s) { s.penTouchMode = 1; });
    std::vector<Box> spots;
    for (int i = 0; i < 11; ++i)
        spots.push_back(spotAt(30 + i * 40, 100));
    rig.feed(0, picture(spots));
    EXPECT_EQ(rig.takeCommands(), (Lines{"13 on 0", "pause 10"}));
    EXPECT_EQ(rig.pipeline.slot(0, 0).state, -2);
    EXPECT_EQ(cv::countNonZero(rig.pipeline.roiImage(0)), 0);
    spots.pop_back();
    rig.feed(0, picture(spots));
    EXPECT_EQ(rig.takeCommands(), Lines{});
    EXPECT_EQ(rig.pipeline.slot(0, 9).state, 1);
}

TEST(TrackingPipeline, LaserNoSpotCounterRestartsWithTracking) {
    Rig rig(1);
    rig.setSettings(0, [](TrackingSettings& s) { s.penTouchMode = 1; });
    for (int i = 0; i < 300; ++i)
        rig.feed(0, endPacket());
    EXPECT_EQ(rig.takeCommands(), Lines{});
    rig.pipeline.resetNoSpotCounters();
    for (int i = 0; i < 300; ++i)
        rig.feed(0, endPacket());
    EXPECT_EQ(rig.takeCommands(), Lines{});
    rig.feed(0, endPacket());
    EXPECT_EQ(rig.takeCommands(), (Lines{"13 on 0", "pause 10"}));
}

// Camera 0 is the primary camera from the start: its slots 0 and 1 drive the cursor and pen 101, camera
// 1's the pens 102 and 103, until the arbitration decides otherwise.
TEST(TrackingPipeline, CameraZeroStartsAsPrimary) {
    Rig rig(2, kHalves);
    const TrackingPipeline::Arbitration a = rig.pipeline.arbitration();
    EXPECT_TRUE(a.primary[0]);
    EXPECT_FALSE(a.primary[1]);
    EXPECT_EQ(a.owner, 0);
    EXPECT_FALSE(a.latch);
    EXPECT_TRUE(a.empty[0] && a.empty[1]);
}

// With two cameras nothing is held back, and a pen seen only by camera 1 makes camera 1 owner and
// primary: its slot 0 drives the system cursor, camera 0's slots go to the pens 102 and 103.
TEST(TrackingPipeline, PenSeenOnlyByCameraOneTakesTheCursor) {
    Rig rig(2, kHalves);
    tracktest::PenListener pens(rig.center);
    tracktest::DebugCapture capture;

    rig.feed(1, picture({spotAt(100, 100)}));  // screen (1060, 100)
    EXPECT_EQ(rig.events(), (Lines{"down 1060 100", "drag 1060 100"}));
    TrackingPipeline::Arbitration a = rig.pipeline.arbitration();
    EXPECT_EQ(a.owner, 2);
    EXPECT_TRUE(a.primary[1]);
    EXPECT_FALSE(a.primary[0]);

    rig.feed(0, picture({spotAt(200, 300)}));
    EXPECT_EQ(rig.events(), Lines{});
    EXPECT_EQ(pens.drain(), (Lines{"102:10-200-300", "102:20-200-300"}));
    EXPECT_TRUE(capture.contains("No1. Thread is checked both device. 2 1 0"));
    a = rig.pipeline.arbitration();
    EXPECT_TRUE(a.latch) << "slot-0 positions more than 50 pixels apart";

    // Both release; the latch is cleared once both are empty.
    rig.feed(1, endPacket());
    EXPECT_EQ(rig.events(), (Lines{"up 1060 100"}));
    rig.feed(0, endPacket());
    EXPECT_EQ(pens.drain(), (Lines{"102:30-200-300"}));
    EXPECT_FALSE(rig.pipeline.arbitration().latch);

    // Now camera 0 alone: it takes the cursor back.
    rig.feed(0, picture({spotAt(200, 300)}));
    EXPECT_EQ(rig.events(), (Lines{"down 200 300", "drag 200 300"}));
    a = rig.pipeline.arbitration();
    EXPECT_EQ(a.owner, 1);
    EXPECT_TRUE(a.primary[0]);
}

// While the latch is set the primary camera stays, though ownership changes.
TEST(TrackingPipeline, LatchKeepsThePrimaryCamera) {
    Rig rig(2, kHalves);
    rig.feed(0, picture({spotAt(100, 100)}));  // camera 0 owner and primary
    rig.feed(1, picture({spotAt(300, 100)}));  // both see spots far apart: latch
    ASSERT_TRUE(rig.pipeline.arbitration().latch);
    rig.feed(0, endPacket());                  // camera 0 empty, camera 1 not: the latch stays
    rig.feed(1, picture({spotAt(302, 100)}));  // camera 1 alone: owner, but not primary
    const TrackingPipeline::Arbitration a = rig.pipeline.arbitration();
    EXPECT_EQ(a.owner, 2);
    EXPECT_TRUE(a.latch);
    EXPECT_TRUE(a.primary[0]);
    EXPECT_FALSE(a.primary[1]);
}

TEST(TrackingPipeline, OtherCameraCountsPassNothing) {
    for (int cameras : {0, 3}) {
        Rig rig(cameras, kHalves);
        rig.feed(0, picture({spotAt(100, 100)}));
        rig.feed(0, picture({spotAt(100, 100)}));
        rig.feed(0, endPacket());
        EXPECT_EQ(rig.events(), Lines{}) << cameras << " cameras";
        EXPECT_EQ(rig.pipeline.slot(0, 0).state, 0);
    }
}

// With one camera only camera 0's reader runs; camera 1's handler, were it called, passes its slots to
// the pointers without holding back (and its spots lie in no area of a one-camera table).
TEST(TrackingPipeline, CameraOneHandlerWithOneCameraDoesNotHoldBack) {
    Rig rig(1, {monitorArea(0, coords(0, 0, 1920, 1080)), monitorArea(1, coords(0, 0, 1920, 1080))});
    rig.feed(1, picture({spotAt(100, 100)}));
    EXPECT_EQ(rig.events(), (Lines{"down 100 100", "drag 100 100"}));

    Rig single(1);
    single.feed(1, picture({spotAt(100, 100)}));
    EXPECT_EQ(single.events(), Lines{});
    EXPECT_EQ(single.pipeline.slot(1, 0).state, 0);
}

// Outside input: garbage, floods of runs and broken packets, on both cameras, never stop the stream:
// the next clean pictures track as usual.
TEST(TrackingPipeline, GarbageNeverStopsTheStream) {
    tracktest::QuietDebug quiet;
    Rig rig(2, kHalves);
    std::mt19937 random(99);
    for (int camera : {0, 1}) {
        Bytes noise;
        for (int i = 0; i < 200000; ++i) {
            switch (random() % 4) {
                case 0:
                    noise.push_back(static_cast<std::uint8_t>(random()));
                    break;
                case 1:
                    noise += tracktest::runPacket(static_cast<int>(random() % 65536), static_cast<int>(random() % 700),
                                                  static_cast<int>(random() % 70));
                    break;
                case 2:
                    noise += endPacket(static_cast<int>(random() % 65536));
                    break;
                default:
                    noise.push_back(0x24);
                    break;
            }
        }
        rig.feed(camera, noise);
        // At most one packet's worth to fall back in step, then one picture of garbage, then an empty one.
        rig.feed(camera, endPacket());
        rig.feed(camera, endPacket());
        rig.feed(camera, endPacket());
    }
    rig.events();
    rig.feed(0, picture({spotAt(100, 100)}));
    EXPECT_EQ(rig.pipeline.slot(0, 0).x, 100);
    EXPECT_EQ(rig.pipeline.slot(0, 0).state, 1);
    rig.feed(1, picture({spotAt(100, 100)}));
    EXPECT_EQ(rig.pipeline.slot(1, 0).x, 1060);
    EXPECT_EQ(rig.pipeline.slot(1, 0).state, 1);
}

}  // namespace
