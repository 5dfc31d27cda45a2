// Contact scripts: where each contact is, and whether it is there, at a given time.

#include "camsim/contacts.h"

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace camsim {
namespace {

// Checks where a ContactScript puts each contact at a given time, and whether it is there at all.
// A test builds a script from presses, releases, taps, lines or paths, then hands a table of times
// to expectProbes, which asks this helper for one contact and compares presence and position. The
// helper searches the list that at() returns and gives none when the id is not in it. Loops,
// keyframes at equal times and the order, kinds and looks of contacts have tests of their own.
std::optional<Point2d> positionOf(const ContactScript& script, int id, double time) {
    for (const ActiveContact& contact : script.at(time)) {
        if (contact.id == id)
            return contact.at;
    }
    return std::nullopt;
}

struct Probe {
    double time;
    std::optional<Point2d> at;  // none: not there
};

// Presence is asserted before the position is read, so probe.at is dereferenced only when both
// sides hold a point. A failed assertion ends this helper, not the calling test.
void expectProbes(const ContactScript& script, int id, const std::vector<Probe>& probes) {
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.time);
        const auto at = positionOf(script, id, probe.time);
        ASSERT_EQ(at.has_value(), probe.at.has_value());
        if (at) {
            EXPECT_NEAR(at->x, probe.at->x, 1e-9);
            EXPECT_NEAR(at->y, probe.at->y, 1e-9);
        }
    }
}

TEST(ContactScript, KeyframesPressMoveAndRelease) {
    ContactScript script;
    script.press(1.0, 4, {100, 100}).press(2.0, 4, {200, 300}).release(3.0, 4).press(4.0, 4, {50, 50});
    expectProbes(script, 4,
                 {
                     {0.0, std::nullopt},       // before its first keyframe
                     {0.999, std::nullopt},     //
                     {1.0, Point2d{100, 100}},  // pressed
                     {1.5, Point2d{150, 200}},  // on its way to the next pressed keyframe
                     {2.0, Point2d{200, 300}},  //
                     {2.5, Point2d{200, 300}},  // the next keyframe is a release: it stays
                     {3.0, std::nullopt},       // released
                     {3.9, std::nullopt},       //
                     {4.0, Point2d{50, 50}},    // pressed again
                     {100.0, Point2d{50, 50}},  // held to the end
                     {-1.0, std::nullopt},      // negative times are empty
                     {std::nan(""), std::nullopt},
                 });
}

TEST(ContactScript, StrokesAndTheirTimes) {
    ContactScript script;
    // There from 0.5 up to but not including 0.5 + 0.25 = 0.75. These numbers are exact in binary,
    // so the probe at 0.75 hits the edge itself.
    script.tap(1, {10, 20}, 0.5, 0.25);
    // Start 1.0 and duration 2.0 end the line at 3.0; at 2.999 it has covered 0.9995 of the way,
    // which is (99.95, 49.975).
    script.line(2, {0, 0}, {100, 50}, 1.0, 2.0);
    // Two legs of length 30 and 10: three quarters of the time for the first.
    script.path(3, {{0, 0}, {30, 0}, {30, 10}}, 0.0, 4.0);
    script.path(5, {{7, 7}}, 1.0, 1.0);  // a single point: a hold
    expectProbes(script, 1,
                 {{0.49, std::nullopt}, {0.5, Point2d{10, 20}}, {0.74, Point2d{10, 20}}, {0.75, std::nullopt}});
    expectProbes(script, 2,
                 {{0.9, std::nullopt},
                  {1.0, Point2d{0, 0}},
                  {2.0, Point2d{50, 25}},
                  {2.999, Point2d{99.95, 49.975}},
                  {3.0, std::nullopt}});
    // The first leg ends at 3.0, so 3.5 is halfway through the second one, at y 5.
    expectProbes(script, 3,
                 {{0.0, Point2d{0, 0}},
                  {1.5, Point2d{15, 0}},
                  {3.0, Point2d{30, 0}},
                  {3.5, Point2d{30, 5}},
                  {4.0, std::nullopt}});
    expectProbes(script, 5, {{1.0, Point2d{7, 7}}, {1.99, Point2d{7, 7}}, {2.0, std::nullopt}});
}

TEST(ContactScript, ALoopRepeatsTheScript) {
    ContactScript script(ContactScript::TimeUnit::Pictures);
    script.tap(1, {5, 5}, 2, 3);
    // Time 1004 folds back to 4, inside the tap's span from 2 up to 5; 1005 folds to 5, where the
    // tap has ended.
    script.setLoop(10);
    expectProbes(script, 1,
                 {{1, std::nullopt},
                  {2, Point2d{5, 5}},
                  {4, Point2d{5, 5}},
                  {5, std::nullopt},
                  {12, Point2d{5, 5}},
                  {1004, Point2d{5, 5}},
                  {1005, std::nullopt}});
    script.setLoop(-3);
    EXPECT_EQ(script.loop(), 0) << "a period that is not above 0 plays once";
    EXPECT_FALSE(positionOf(script, 1, 12).has_value());
}

TEST(ContactScript, AtTheSameTimeTheKeyframeAddedLastWins) {
    ContactScript script;
    // Only the order of the calls separates contact 1, released last, from contact 2, pressed
    // last.
    script.press(1.0, 1, {1, 1}).release(1.0, 1);
    script.release(1.0, 2).press(1.0, 2, {2, 2});
    EXPECT_FALSE(positionOf(script, 1, 1.0).has_value());
    EXPECT_TRUE(positionOf(script, 2, 1.0).has_value());
    // Keyframes added out of time order are taken in time order.
    ContactScript late;
    late.press(2.0, 3, {20, 0}).press(0.0, 3, {0, 0});
    expectProbes(late, 3, {{1.0, Point2d{10, 0}}});
}

TEST(ContactScript, SeveralContactsComeInIdOrderWithTheirKinds) {
    ContactScript script;
    // Contact 5 is pressed and released at the same time, so it is missing from the list and two
    // contacts remain.
    script.press(0, 9, {9, 9}).press(0, 2, {2, 2}).press(0, 5, {5, 5}).release(0, 5);
    script.setKind(9, ContactKind::Laser);
    const auto active = script.at(0.5);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].id, 2);
    EXPECT_EQ(active[0].kind, ContactKind::Pen);
    EXPECT_EQ(active[1].id, 9);
    EXPECT_EQ(active[1].kind, ContactKind::Laser);
    EXPECT_EQ(script.look(ContactKind::Laser), ContactScript::kLaserLook);
    script.setLook(ContactKind::Pen, {3.0, 100.0});
    EXPECT_EQ(script.look(ContactKind::Pen), (SpotLook{3.0, 100.0}));
    EXPECT_EQ(script.look(ContactKind::Laser), ContactScript::kLaserLook);
}

}  // namespace
}  // namespace camsim
