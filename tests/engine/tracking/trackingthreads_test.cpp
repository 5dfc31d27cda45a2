// Two reader threads feeding their cameras' streams into the one pipeline at the same time, as with two
// cameras: the arbitration state, the other camera's slot 0 and the pointer output are shared. Whatever
// the interleaving, every picture with a spot must reach the pointer output as exactly one position
// tested against its own camera's area (none dropped as outside the other camera's area), and each
// camera's positions must stay in its own half.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/engine/tracking/spotassociation.h"
#include "tests/engine/tracking/trackingtesting.h"

namespace {

using tracktest::Box;
using tracktest::Bytes;
using tracktest::coords;
using tracktest::monitorArea;
using tracktest::Rig;
using tracktest::operator+=;

constexpr int kContacts = 40;
constexpr int kPicturesPerContact = 12;

// Contacts of kPicturesPerContact moving pictures, each followed by two empty pictures. Positions in
// camera pixels, 6 pixels apart from picture to picture (never held still).
Bytes stream(int seed, int* spotPictures) {
    Bytes out;
    *spotPictures = 0;
    for (int c = 0; c < kContacts; ++c) {
        const int x0 = 40 + (c * 37 + seed * 11) % 400;
        const int y0 = 40 + (c * 23 + seed * 7) % 300;
        for (int p = 0; p < kPicturesPerContact; ++p) {
            out += tracktest::picture({Box{x0 + p * 6, y0 + p * 2, 4, 4}});
            ++*spotPictures;
        }
        out += tracktest::endPacket();
        out += tracktest::endPacket();
    }
    return out;
}

int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines)
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

TEST(TrackingThreads, TwoCamerasShareThePointerOutput) {
    tracktest::QuietDebug quiet;
    Rig rig(2, {monitorArea(0, coords(0, 0, 960, 1080)), monitorArea(1, coords(960, 0, 1920, 1080))});
    tracktest::PenListener pens(rig.center);

    int spots[2] = {};
    const Bytes streams[2] = {stream(0, &spots[0]), stream(1, &spots[1])};
    std::thread readers[2];
    for (int k = 0; k < 2; ++k)
        readers[k] = std::thread([&rig, &streams, k] { rig.feed(k, streams[k]); });
    for (std::thread& t : readers)
        t.join();

    // Slot 0 of each camera goes to the cursor or to pen 102, one move per picture with a spot.
    const std::vector<std::string> events = rig.events();
    const std::vector<std::string> messages = pens.drain();
    const int moves = countPrefix(events, "drag ") + countPrefix(messages, "102:20-");
    EXPECT_EQ(moves, spots[0] + spots[1]) << "positions were dropped or doubled";
    EXPECT_EQ(countPrefix(messages, "101:") + countPrefix(messages, "103:"), 0) << "slot 1 never has a spot";

    // Camera 1's positions lie right of 960, camera 0's left of it; every press is followed by a release.
    int downs = 0, ups = 0;
    for (const std::string& e : events) {
        const bool press = e.rfind("down ", 0) == 0;
        downs += press ? 1 : 0;
        ups += e.rfind("up ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(downs, ups);
    EXPECT_EQ(countPrefix(messages, "102:10-"), countPrefix(messages, "102:30-"));
    EXPECT_FALSE(rig.pointer.pressed(0));
    EXPECT_FALSE(rig.pointer.pressed(2));
    EXPECT_EQ(rig.pipeline.slot(0, 0).state, 0);
    EXPECT_EQ(rig.pipeline.slot(1, 0).state, 0);
}

}  // namespace
