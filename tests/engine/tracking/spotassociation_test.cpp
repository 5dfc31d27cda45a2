// The association of one camera's spots with its ten slots, picture by picture: the 80-pixel rule,
// lost and new spots, spots outside the area, empty pictures, and the laser counters.

#include "driver/engine/tracking/spotassociation.h"

#include <string>
#include <vector>

#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include "tests/engine/tracking/trackingtesting.h"

namespace {

using tracktest::coords;

const QRect kArea = coords(0, 0, 1920, 1080);

// Slots 0..3 as "x,y,state" for compact comparison.
std::vector<std::string> slotLines(const SpotAssociation& a, int n = 4) {
    std::vector<std::string> out;
    for (int s = 0; s < n; ++s) {
        const _MultiCoodinates c = a.slot(s);
        out.push_back(std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.state));
    }
    return out;
}

// One picture: association, roll-over; the laser resets it asked for.
int picture(SpotAssociation& a, const std::vector<QPoint>& spots, bool laser = false, const QRect& area = kArea) {
    a.markNoPicture();
    const int resets = a.associate(spots.data(), static_cast<int>(spots.size()), area, laser);
    a.finishPicture();
    return resets;
}

TEST(CalcDistance, TruncatesTowardZero) {
    const struct {
        QPoint p;
        int x, y;
        int d;
    } cases[] = {
        {{0, 0}, 3, 4, 5},
        {{100, 100}, 179, 100, 79},
        {{100, 100}, 180, 100, 80},
        {{100, 100}, 156, 157, 79},  // 79.9
        {{10, 10}, 10, 10, 0},
        {{-5, 0}, 5, 0, 10},
        {{2000000000, 0}, -2000000000, 0, 2147483647},  // far beyond int: capped, never negative
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpotAssociation::CalcDistance(c.p, c.x, c.y), c.d) << c.p.x() << "," << c.p.y() << " " << c.x;
    }
    EXPECT_EQ(SpotAssociation::Square(-7), 49);
}

TEST(SpotAssociation, ByteWithoutPictureMarksEverySlotMinusTwo) {
    SpotAssociation a(0);
    picture(a, {{500, 500}});
    a.markNoPicture();
    for (int s = 0; s < SpotAssociation::kSlots; ++s)
        EXPECT_EQ(a.slot(s).state, -2) << "slot " << s;
    EXPECT_EQ(a.slot(0).x, 500);  // the position stays
}

// Moves between two pictures of one spot: below 80 pixels it keeps its slot; from 80 on it is lost and
// new: the slot reports a release for one picture and the spot is back in the next, in the first free
// slot.
TEST(SpotAssociation, EightyPixelRule) {
    const struct {
        const char* name;
        QPoint second;
        std::vector<std::string> afterSecond;
        std::vector<std::string> afterThird;  // the spot stays where it is for a third picture
    } cases[] = {
        {"79 right", {579, 500}, {"579,500,1", "0,0,0", "0,0,0", "0,0,0"}, {"579,500,1", "0,0,0", "0,0,0", "0,0,0"}},
        {"80 right", {580, 500}, {"0,0,0", "0,0,0", "0,0,0", "0,0,0"}, {"580,500,1", "0,0,0", "0,0,0", "0,0,0"}},
        {"79.9 diagonal",
         {556, 557},
         {"556,557,1", "0,0,0", "0,0,0", "0,0,0"},
         {"556,557,1", "0,0,0", "0,0,0", "0,0,0"}},
        {"200 down", {500, 700}, {"0,0,0", "0,0,0", "0,0,0", "0,0,0"}, {"500,700,1", "0,0,0", "0,0,0", "0,0,0"}},
    };
    for (const auto& c : cases) {
        SpotAssociation a(0);
        picture(a, {{500, 500}});
        ASSERT_EQ(slotLines(a)[0], "500,500,1");
        picture(a, {c.second});
        EXPECT_EQ(slotLines(a), c.afterSecond) << c.name;
        picture(a, {c.second});
        EXPECT_EQ(slotLines(a), c.afterThird) << c.name;
    }
}

TEST(SpotAssociation, LaterSpotNearTheSamePointTakesTheSlot) {
    SpotAssociation a(0);
    picture(a, {{500, 500}});
    picture(a, {{510, 500}, {490, 505}});
    EXPECT_EQ(slotLines(a), (std::vector<std::string>{"490,505,1", "0,0,0", "0,0,0", "0,0,0"}));
}

TEST(SpotAssociation, NewSpotsFillTheFreeSlotsInOrder) {
    SpotAssociation a(0);
    picture(a, {{100, 100}, {800, 100}, {100, 900}});
    EXPECT_EQ(slotLines(a), (std::vector<std::string>{"100,100,1", "800,100,1", "100,900,1", "0,0,0"}));
    // The middle one goes; a new one arrives and takes the free slot 1 only in the picture after the
    // release.
    picture(a, {{102, 101}, {1500, 500}, {101, 902}});
    EXPECT_EQ(slotLines(a), (std::vector<std::string>{"102,101,1", "0,0,0", "101,902,1", "0,0,0"}));
    picture(a, {{103, 101}, {1501, 500}, {101, 903}});
    EXPECT_EQ(slotLines(a), (std::vector<std::string>{"103,101,1", "1501,500,1", "101,903,1", "0,0,0"}));
}

// An empty slot takes no part in the distance test. A pen in slot 1 near the screen's top-left corner
// would otherwise jump to slot 0 (the system cursor) as soon as slot 0 is released.
TEST(SpotAssociation, EmptySlotsDoNotAttractSpotsNearTheCorner) {
    SpotAssociation a(0);
    picture(a, {{500, 500}, {40, 40}});
    ASSERT_EQ(slotLines(a, 2), (std::vector<std::string>{"500,500,1", "40,40,1"}));
    picture(a, {{42, 42}});  // slot 0's spot is gone
    ASSERT_EQ(slotLines(a, 2), (std::vector<std::string>{"0,0,0", "42,42,1"}));
    picture(a, {{44, 44}});
    EXPECT_EQ(slotLines(a, 2), (std::vector<std::string>{"0,0,0", "44,44,1"}));

    // A spot near the corner on an otherwise empty camera still lands in slot 0, as a new spot.
    SpotAssociation b(0);
    picture(b, {{30, 30}});
    EXPECT_EQ(slotLines(b, 1), (std::vector<std::string>{"30,30,1"}));
}

// Only spots with x1 < x <= x2 and y1 < y <= y2 count; the left and top edges belong to no area.
TEST(SpotAssociation, OnlySpotsInsideTheAreaCount) {
    const QRect area = coords(960, 0, 1920, 1080);
    const struct {
        QPoint spot;
        bool admitted;
    } cases[] = {
        {{960, 500}, false}, {{961, 500}, true},   {{1920, 500}, true},   {{1921, 500}, false}, {{1000, 0}, false},
        {{1000, 1}, true},   {{1000, 1080}, true}, {{1000, 1081}, false}, {{0, 500}, false},    {{1000, -5}, false},
    };
    for (const auto& c : cases) {
        SpotAssociation a(1);
        a.associate(&c.spot, 1, area, false);
        EXPECT_EQ(a.spotsInArea(), c.admitted ? 1 : 0) << c.spot.x() << "," << c.spot.y();
        EXPECT_EQ(a.slot(0).state, c.admitted ? 1 : 0) << c.spot.x() << "," << c.spot.y();
        if (c.admitted) {
            EXPECT_EQ(a.slot(0).area, 1);
        }
        a.finishPicture();
        EXPECT_EQ(a.spotsInArea(), 0);
    }
}

TEST(SpotAssociation, SpotsAtTheCornerOrOnAnAxisAreIgnored) {
    SpotAssociation a(0);
    const std::vector<QPoint> spots = {{0, 0}, {0, 300}, {300, 0}};
    a.associate(spots.data(), 3, kArea, false);
    EXPECT_EQ(a.spotsInArea(), 0);
    EXPECT_EQ(slotLines(a, 1), (std::vector<std::string>{"0,0,0"}));
}

TEST(SpotAssociation, EmptyPictureReleasesEverything) {
    SpotAssociation a(0);
    picture(a, {{100, 100}, {800, 100}});
    a.markNoPicture();
    a.emptyPicture(false);
    EXPECT_EQ(slotLines(a), (std::vector<std::string>{"0,0,0", "0,0,0", "0,0,0", "0,0,0"}));
    EXPECT_TRUE(a.previousPoint(0).isNull());
    // The next spot is a new contact even where the old one was.
    picture(a, {{800, 100}});
    EXPECT_EQ(slotLines(a, 2), (std::vector<std::string>{"800,100,1", "0,0,0"}));
}

// Laser mode: 301 pictures in a row without a spot in the area (spots outside it, or no lit pixel at all)
// ask for one camera reset, and the count starts again.
TEST(SpotAssociation, LaserNoSpotCounter) {
    for (const bool emptyPictures : {false, true}) {
        SpotAssociation a(0);
        int resets = 0;
        for (int i = 1; i <= 300; ++i) {
            resets += emptyPictures ? a.emptyPicture(true) : picture(a, {{3000, 100}}, true);
        }
        EXPECT_EQ(resets, 0);
        EXPECT_EQ(a.noSpotCount(), 300);
        resets = emptyPictures ? a.emptyPicture(true) : picture(a, {{3000, 100}}, true);
        EXPECT_EQ(resets, 1) << (emptyPictures ? "empty pictures" : "spots outside");
        EXPECT_EQ(a.noSpotCount(), 0);
        // A spot in the area restarts the count as well.
        picture(a, {{3000, 100}}, true);
        picture(a, {{300, 100}}, true);
        EXPECT_EQ(a.noSpotCount(), 0);
        // Pen mode leaves the counter alone.
        picture(a, {{3000, 100}}, false);
        EXPECT_EQ(a.noSpotCount(), 0);
    }
}

// Laser mode: a spot that stays within 39 pixels of where its contact began asks for a camera reset on its
// 122nd picture, and the count starts again; one 40 pixels away does not count.
TEST(SpotAssociation, LaserStillnessCounter) {
    SpotAssociation a(0);
    int resetAt = 0;
    for (int n = 1; n <= 300 && resetAt == 0; ++n) {
        const QPoint p(n % 2 == 0 ? 539 : 500, 500);  // alternating 39 pixels from the first position
        if (picture(a, {p}, true) > 0)
            resetAt = n;
    }
    EXPECT_EQ(resetAt, 122);
    EXPECT_EQ(a.stillCount(0), 0);
    picture(a, {{500, 500}}, true);
    EXPECT_EQ(a.stillCount(0), 1);

    SpotAssociation far(0);
    picture(far, {{500, 500}}, true);
    for (int n = 0; n < 200; ++n)
        EXPECT_EQ(picture(far, {{540, 500}}, true), 0);
    EXPECT_EQ(far.stillCount(0), 0);
}

TEST(SpotAssociation, LaserPictureWithoutSpotsClearsStillness) {
    SpotAssociation a(0);
    for (int n = 0; n < 50; ++n)
        picture(a, {{500, 500}}, true);
    EXPECT_EQ(a.stillCount(0), 49);
    picture(a, {}, true);
    EXPECT_EQ(a.stillCount(0), 0);
    // An empty picture keeps it.
    for (int n = 0; n < 10; ++n)
        picture(a, {{500, 500}}, true);
    a.emptyPicture(true);
    EXPECT_EQ(a.stillCount(0), 9);
}

}  // namespace
