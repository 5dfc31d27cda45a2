// The uinput poster's encoding, read off a recording device writer: which device it asks for, which
// evdev events each pointer event becomes, and what it writes when it stops. The kernel's own device is
// exercised in uinputdevice_test.cpp.

#include "platform/pointer/uinputposter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include "platform/pointer/pointerevents.h"
#include "platform/pointer/screenscale.h"
#include "platform/pointer/uinputwriter.h"
#include <linux/input-event-codes.h>

namespace {

using pointer::EventType;
using pointer::InputEvent;
using pointer::MouseEvent;

// Every call the poster makes on its device, in order.
struct Journal {
    // Held by create, write and destroy while they touch the containers and counters. The tests
    // read the fields without it, so they do so on the thread that drives the poster or after the
    // posting threads have been joined.
    std::mutex lock;
    // One entry for each call of create, including a call that is told to fail, so an empty list
    // means the poster never asked for a device.
    std::vector<pointer::DeviceSetup> created;
    // One inner vector for each accepted write call, holding that call's events. Keeping the calls
    // apart lets a test see a post that was split or merged, which a flat list of events would
    // hide. A refused write leaves no entry.
    std::vector<std::vector<InputEvent>> writes;
    int destroyed = 0;
    bool destroyedAfterLastWrite = false;
    // Number of threads currently in write, counting those still waiting for the lock. It is
    // atomic because it is raised before the lock is taken.
    std::atomic<int> inside{0};
    // Once set it stays set, so a single overlap among thousands of writes is still visible at the
    // end of the test.
    std::atomic<bool> overlapped{false};
};

// A writer that touches no device: it answers as told by its constructor arguments and notes each
// call in the journal. The journal is shared with the test because the poster owns the writer and
// destroys it with itself, while the tests still read the journal after that.
class RecordingWriter final : public pointer::UinputWriter {
public:
    // failingWrite is the zero-based index of the one write call to refuse. The default of -1
    // matches no call, since the count starts at 0 and goes up.
    RecordingWriter(std::shared_ptr<Journal> journal, bool createFails = false, int failingWrite = -1)
        : m_journal(std::move(journal)), m_createFails(createFails), m_failingWrite(failingWrite) {}

    bool create(const pointer::DeviceSetup& setup, QString* error) override {
        std::lock_guard<std::mutex> guard(m_journal->lock);
        // Recorded before the failure check, so a refused attempt is counted too.
        m_journal->created.push_back(setup);
        if (m_createFails) {
            *error = QStringLiteral("no device here");
            return false;
        }
        return true;
    }
    bool write(std::span<const InputEvent> events, QString* error) override {
        // The poster must never be inside its writer twice at once.
        if (m_journal->inside.fetch_add(1) != 0)
            m_journal->overlapped = true;
        // The entry count above has to be raised before this lock. Taken the other way round, the
        // lock itself would keep a second thread out and an overlap could never be noticed.
        std::lock_guard<std::mutex> guard(m_journal->lock);
        // The count advances on refused calls as well, so exactly one call fails: with
        // failingWrite 0 the first call compares 0 with 0 and is refused, the second compares 1
        // with 0 and is recorded.
        const bool fail = m_writeCount++ == m_failingWrite;
        if (!fail)
            m_journal->writes.emplace_back(events.begin(), events.end());
        // Reached on success and on refusal alike. A return before this point would leave the
        // count raised, and the next write would be reported as an overlap.
        m_journal->inside.fetch_sub(1);
        if (fail)
            *error = QStringLiteral("device gone");
        return !fail;
    }
    void destroy() override {
        std::lock_guard<std::mutex> guard(m_journal->lock);
        // A count and not a flag, so that a device destroyed twice shows up as 2.
        ++m_journal->destroyed;
    }
    // Every later create fails.
    void failCreates() { m_createFails = true; }

private:
    std::shared_ptr<Journal> m_journal;
    // Not const: failCreates changes it after the poster's constructor has already made its first
    // device, which is how a failure to remake the device is brought about.
    bool m_createFails;
    int m_failingWrite;
    int m_writeCount = 0;
};

// Builds a pointer event whose button follows from its type: a right press or release gets the
// right button, everything else, drags included, gets the left. A click state of 1 is a plain
// click; 2 marks the second tap of a double click.
MouseEvent event(EventType type, double x, double y, int clickState = 1) {
    MouseEvent e;
    e.type = type;
    e.button = (type == EventType::RightMouseDown || type == EventType::RightMouseUp) ? pointer::Button::Right
                                                                                      : pointer::Button::Left;
    e.x = x;
    e.y = y;
    e.clickState = clickState;
    return e;
}

// Prints each write as one bracketed line of type:code:value numbers for failure messages. A left
// press with its report reads [ 1:272:1 0:0:0 ], as EV_KEY is 1 and BTN_LEFT is 272.
std::string describe(const std::vector<std::vector<InputEvent>>& writes) {
    std::string out;
    for (const auto& write : writes) {
        out += "[";
        for (const InputEvent& e : write)
            out += " " + std::to_string(e.type) + ":" + std::to_string(e.code) + ":" + std::to_string(e.value);
        out += " ]\n";
    }
    return out;
}

// The axis range is inclusive and starts at 0 wherever the desktop lies, so its maximum is the
// size less one: a desktop 3200 wide that starts at x = -1280 gives 0 to 3199. Nothing is posted
// here, because the device is already made in the poster's constructor.
TEST(UinputPoster, TheDeviceIsOneAbsolutePointerOverTheWholeDesktop) {
    struct Case {
        const char* what;
        QRect desktop;  // device pixels
        std::int32_t maxX;
        std::int32_t maxY;
    } const cases[] = {
        {"one full-HD screen", QRect(0, 0, 1920, 1080), 1919, 1079},
        {"a full-HD screen beside a 1280 x 1024 one", QRect(0, 0, 3200, 1080), 3199, 1079},
        {"a desktop whose left screen lies left of the origin", QRect(-1280, -24, 3200, 1104), 3199, 1103},
    };
    for (const Case& c : cases) {
        auto journal = std::make_shared<Journal>();
        pointer::UinputPoster poster(c.desktop, std::make_unique<RecordingWriter>(journal));
        EXPECT_TRUE(poster.isOpen()) << c.what;
        // Fatal for the test, because front() on an empty vector below would be undefined.
        ASSERT_EQ(journal->created.size(), 1u) << c.what;
        const pointer::DeviceSetup& setup = journal->created.front();
        EXPECT_EQ(setup.name, QByteArray("VexaPointer virtual pointer")) << c.what;
        EXPECT_EQ(setup.keys, (std::vector<std::uint16_t>{BTN_LEFT, BTN_RIGHT})) << c.what;
        EXPECT_EQ(setup.axes, (std::vector<pointer::AbsAxis>{{ABS_X, 0, c.maxX}, {ABS_Y, 0, c.maxY}})) << c.what;
    }
}

// Each pointer event becomes a motion frame, and a press or release a button frame after it.
TEST(UinputPoster, EventsAreWrittenAsMotionAndButtonFrames) {
    struct Case {
        const char* what;
        QRect desktop;
        std::vector<MouseEvent> posted;
        std::vector<std::vector<InputEvent>> written;            // one entry per post
        std::vector<pointer::ScreenScale::Screen> screens = {};  // none: posts are in device pixels
    };
    // A position is rounded and kept within the axes: 0.5 becomes 1 and 1079.49 becomes 1079,
    // while 1080 on a desktop 1080 high becomes 1079 and -0.6 becomes 0. The desktop's corner is
    // subtracted, so x = 0 on a desktop starting at -1280 is written as 1280. The click state
    // changes nothing in the frames: both taps of the double click are encoded alike.
    const Case cases[] = {
        {"move (the drag of a held left button)",
         QRect(0, 0, 1920, 1080),
         {event(EventType::LeftMouseDragged, 150, 220)},
         {{{EV_ABS, ABS_X, 150}, {EV_ABS, ABS_Y, 220}, {EV_SYN, SYN_REPORT, 0}}}},
        {"left press and release",
         QRect(0, 0, 1920, 1080),
         {event(EventType::LeftMouseDown, 100, 200), event(EventType::LeftMouseUp, 160, 230)},
         {{{EV_ABS, ABS_X, 100},
           {EV_ABS, ABS_Y, 200},
           {EV_SYN, SYN_REPORT, 0},
           {EV_KEY, BTN_LEFT, 1},
           {EV_SYN, SYN_REPORT, 0}},
          {{EV_ABS, ABS_X, 160},
           {EV_ABS, ABS_Y, 230},
           {EV_SYN, SYN_REPORT, 0},
           {EV_KEY, BTN_LEFT, 0},
           {EV_SYN, SYN_REPORT, 0}}}},
        {"right press and release",
         QRect(0, 0, 1920, 1080),
         {event(EventType::RightMouseDown, 300, 400), event(EventType::RightMouseUp, 301, 401)},
         {{{EV_ABS, ABS_X, 300},
           {EV_ABS, ABS_Y, 400},
           {EV_SYN, SYN_REPORT, 0},
           {EV_KEY, BTN_RIGHT, 1},
           {EV_SYN, SYN_REPORT, 0}},
          {{EV_ABS, ABS_X, 301},
           {EV_ABS, ABS_Y, 401},
           {EV_SYN, SYN_REPORT, 0},
           {EV_KEY, BTN_RIGHT, 0},
           {EV_SYN, SYN_REPORT, 0}}}},
        // The first tap is a plain click; the second tap's press and release carry click state 2 and are
        // posted back to back, which the session counts as the double click.
        {"double click",
         QRect(0, 0, 1920, 1080),
         {event(EventType::LeftMouseDown, 500, 500), event(EventType::LeftMouseUp, 500, 500),
          event(EventType::LeftMouseDown, 503, 501, 2), event(EventType::LeftMouseUp, 503, 501, 2)},
         {{{EV_ABS, ABS_X, 500},
           {EV_ABS, ABS_Y, 500},
           {EV_SYN, SYN_REPORT, 0},
           {EV_KEY, BTN_LEFT, 1},
           {EV_SYN, SYN_REPORT, 0}},
          {{EV_ABS, ABS_X, 500},
           {EV_ABS, ABS_Y, 500},
           {EV_SYN, SYN_REPORT, 0},
           {EV_KEY, BTN_LEFT, 0},
           {EV_SYN, SYN_REPORT, 0}},
          {{EV_ABS, ABS_X, 503},
           {EV_ABS, ABS_Y, 501},
           {EV_SYN, SYN_REPORT, 0},
           {EV_KEY, BTN_LEFT, 1},
           {EV_SYN, SYN_REPORT, 0}},
          {{EV_ABS, ABS_X, 503},
           {EV_ABS, ABS_Y, 501},
           {EV_SYN, SYN_REPORT, 0},
           {EV_KEY, BTN_LEFT, 0},
           {EV_SYN, SYN_REPORT, 0}}}},
        {"fractions round to the nearest pixel",
         QRect(0, 0, 1920, 1080),
         {event(EventType::LeftMouseDragged, 151.4, 219.6), event(EventType::LeftMouseDragged, 0.5, 1079.49)},
         {{{EV_ABS, ABS_X, 151}, {EV_ABS, ABS_Y, 220}, {EV_SYN, SYN_REPORT, 0}},
          {{EV_ABS, ABS_X, 1}, {EV_ABS, ABS_Y, 1079}, {EV_SYN, SYN_REPORT, 0}}}},
        {"positions off the desktop stay on its edge",
         QRect(0, 0, 1920, 1080),
         {event(EventType::LeftMouseDragged, -3, 1080), event(EventType::LeftMouseDragged, 1920, -0.6)},
         {{{EV_ABS, ABS_X, 0}, {EV_ABS, ABS_Y, 1079}, {EV_SYN, SYN_REPORT, 0}},
          {{EV_ABS, ABS_X, 1919}, {EV_ABS, ABS_Y, 0}, {EV_SYN, SYN_REPORT, 0}}}},
        {"the axes count from the desktop's top-left corner",
         QRect(-1280, -24, 3200, 1104),
         {event(EventType::LeftMouseDragged, -1280, -24), event(EventType::LeftMouseDragged, 0, 0)},
         {{{EV_ABS, ABS_X, 0}, {EV_ABS, ABS_Y, 0}, {EV_SYN, SYN_REPORT, 0}},
          {{EV_ABS, ABS_X, 1280}, {EV_ABS, ABS_Y, 24}, {EV_SYN, SYN_REPORT, 0}}}},
        // Posts come in logical pixels: on a screen at scale 2 (1920 x 1080 device pixels, 960 x 540
        // logical) and an unscaled one to its right, each lands on the device pixel under it.
        {"a scaled screen beside an unscaled one",
         QRect(0, 0, 3200, 1080),
         {event(EventType::LeftMouseDragged, 100, 200), event(EventType::LeftMouseDragged, 2000, 300)},
         {{{EV_ABS, ABS_X, 200}, {EV_ABS, ABS_Y, 400}, {EV_SYN, SYN_REPORT, 0}},
          {{EV_ABS, ABS_X, 2000}, {EV_ABS, ABS_Y, 300}, {EV_SYN, SYN_REPORT, 0}}},
         {{QRect(0, 0, 960, 540), 2.0}, {QRect(1920, 0, 1280, 1024), 1.0}}},
    };
    for (const Case& c : cases) {
        auto journal = std::make_shared<Journal>();
        pointer::UinputPoster poster(c.desktop, std::make_unique<RecordingWriter>(journal));
        // The screens of the scaled case span the same 3200 x 1080 device pixels as the desktop
        // given to the constructor: 960 x 2 = 1920, plus 1280 to the right. Only the mapping of
        // positions changes, so (100, 200) on the scaled screen becomes (200, 400).
        if (!c.screens.empty())
            poster.setScreenScale(pointer::ScreenScale(c.screens));
        for (const MouseEvent& e : c.posted)
            EXPECT_TRUE(poster.post(e)) << c.what;
        // Compares the whole journal, so each post must have produced exactly one write with its
        // events in this order.
        EXPECT_EQ(journal->writes, c.written) << c.what << ", written:\n" << describe(journal->writes);
    }
}

// A screen plugged in or taken away while the driver runs changes the desktop that the session maps the
// device's axes onto: the device is made again over the new desktop (what it held released first), so
// that a position still lands on the pixel under it.
TEST(UinputPoster, TheAxesFollowTheDesktopWhenTheScreensChange) {
    using Screens = std::vector<pointer::ScreenScale::Screen>;
    struct Case {
        const char* what;
        Screens screens;
        std::vector<pointer::AbsAxis> axes;      // of the device made last
        // Includes the device made by the constructor: 1 means the change of screens kept it, 2
        // means it was replaced once.
        std::size_t created;                     // devices made in all
        std::vector<InputEvent> releasedBefore;  // written to the old device before it goes
        MouseEvent posted;                       // after the change
        std::vector<InputEvent> written;
    };
    // The axes span the union of the screens in device pixels. With the projector that is 1920 +
    // 1280 = 3200 wide and as high as the taller screen, 1080, so the maxima are 3199 and 1079.
    // The scaled panel gives 640 x 2 = 1280 by 400 x 2 = 800, and a post at (600, 390) lands on
    // (1200, 780). An empty list leaves both the axes and unscaled positions as they were.
    const Case cases[] = {
        {"the same single screen again",
         {{QRect(0, 0, 1920, 1080), 1.0}},
         {{ABS_X, 0, 1919}, {ABS_Y, 0, 1079}},
         1,
         {},
         event(EventType::LeftMouseDragged, 1000, 500),
         {{EV_ABS, ABS_X, 1000}, {EV_ABS, ABS_Y, 500}, {EV_SYN, SYN_REPORT, 0}}},
        {"a projector plugged in to the right",
         {{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 1280, 1024), 1.0}},
         {{ABS_X, 0, 3199}, {ABS_Y, 0, 1079}},
         2,
         {{EV_KEY, BTN_LEFT, 0}, {EV_SYN, SYN_REPORT, 0}},
         event(EventType::LeftMouseDragged, 2000, 300),
         {{EV_ABS, ABS_X, 2000}, {EV_ABS, ABS_Y, 300}, {EV_SYN, SYN_REPORT, 0}}},
        {"the screen now scaled by 2 on a smaller panel",
         {{QRect(0, 0, 640, 400), 2.0}},
         {{ABS_X, 0, 1279}, {ABS_Y, 0, 799}},
         2,
         {{EV_KEY, BTN_LEFT, 0}, {EV_SYN, SYN_REPORT, 0}},
         event(EventType::LeftMouseDragged, 600, 390),
         {{EV_ABS, ABS_X, 1200}, {EV_ABS, ABS_Y, 780}, {EV_SYN, SYN_REPORT, 0}}},
        {"no screens: nothing to span, the device stays",
         {},
         {{ABS_X, 0, 1919}, {ABS_Y, 0, 1079}},
         1,
         {},
         event(EventType::LeftMouseDragged, 10, 20),
         {{EV_ABS, ABS_X, 10}, {EV_ABS, ABS_Y, 20}, {EV_SYN, SYN_REPORT, 0}}},
    };
    for (const Case& c : cases) {
        auto journal = std::make_shared<Journal>();
        pointer::UinputPoster poster(QRect(0, 0, 1920, 1080), std::make_unique<RecordingWriter>(journal));
        // Leaves the left button down, so that replacing the device has something to release and
        // keeping it can be seen to release nothing.
        ASSERT_TRUE(poster.post(event(EventType::LeftMouseDown, 100, 100))) << c.what;
        // Taken after the press and before the change of screens, so that the slice compared below
        // starts with the release, if there is one.
        const std::size_t before = journal->writes.size();
        poster.setScreenScale(pointer::ScreenScale(c.screens));
        EXPECT_TRUE(poster.isOpen()) << c.what;
        // Has to stop the test on a mismatch, since back() below needs at least one entry.
        ASSERT_EQ(journal->created.size(), c.created) << c.what;
        EXPECT_EQ(journal->created.back().axes, c.axes) << c.what;
        // Each replacement destroys the one device before it, and the poster's current device is
        // still alive here, so the count is one behind the devices made.
        EXPECT_EQ(journal->destroyed, int(c.created) - 1) << c.what;
        std::vector<std::vector<InputEvent>> expected;
        // Where the device stays, no release is expected at all: an empty write would also fail
        // the comparison.
        if (!c.releasedBefore.empty())
            expected.push_back(c.releasedBefore);
        expected.push_back(c.written);
        ASSERT_TRUE(poster.post(c.posted)) << c.what;
        // Holds what was written by the change of screens followed by the post after it, so the
        // release must come before the first event in the new axes.
        const std::vector<std::vector<InputEvent>> after(journal->writes.begin() + before, journal->writes.end());
        EXPECT_EQ(after, expected) << c.what << ", written:\n" << describe(after);
    }
}

// A device that cannot be made again leaves a poster that refuses its posts and says why.
TEST(UinputPoster, ADeviceThatCannotBeMadeAgainRefusesThePosts) {
    auto journal = std::make_shared<Journal>();
    auto writer = std::make_unique<RecordingWriter>(journal);
    // The poster takes over the writer on the next line, so this plain pointer is valid only as
    // long as the poster keeps it.
    RecordingWriter* recording = writer.get();
    pointer::UinputPoster poster(QRect(0, 0, 800, 600), std::move(writer));
    // Has to come after the poster is constructed: the first device must be made, and only the
    // attempt to replace it may fail.
    recording->failCreates();
    // The size differs from the 800 x 600 of the constructor. The same size would keep the
    // existing device and never reach the failing create.
    poster.setScreenScale(pointer::ScreenScale({{QRect(0, 0, 1024, 768), 1.0}}));
    EXPECT_FALSE(poster.isOpen());
    EXPECT_EQ(poster.error(), QStringLiteral("no device here"));
    EXPECT_FALSE(poster.post(event(EventType::LeftMouseDragged, 5, 5)));
    // No button was down, so there was no release to write either, and the refused post left no
    // trace on the writer.
    EXPECT_TRUE(journal->writes.empty()) << describe(journal->writes);
}

// Whatever is still pressed is released before the device goes, by stop() and by the destructor alike.
TEST(UinputPoster, StoppingReleasesWhatIsHeldThenDestroysTheDevice) {
    struct Case {
        const char* what;
        std::vector<MouseEvent> posted;
        std::vector<InputEvent> atStop;  // empty: nothing to release
    };
    // What is released depends on what is down at the end, not on the order of the presses: with
    // right pressed before left, the left release still comes first, and both share one report. A
    // button already released by its own event is not released again.
    const Case cases[] = {
        {"nothing pressed", {event(EventType::LeftMouseDragged, 10, 10)}, {}},
        {"left held",
         {event(EventType::LeftMouseDown, 10, 10), event(EventType::LeftMouseDragged, 12, 10)},
         {{EV_KEY, BTN_LEFT, 0}, {EV_SYN, SYN_REPORT, 0}}},
        {"left pressed and released",
         {event(EventType::LeftMouseDown, 10, 10), event(EventType::LeftMouseUp, 10, 10)},
         {}},
        {"right held (a hold that became a right press)",
         {event(EventType::LeftMouseDown, 10, 10), event(EventType::LeftMouseUp, 10, 10),
          event(EventType::RightMouseDown, 10, 10)},
         {{EV_KEY, BTN_RIGHT, 0}, {EV_SYN, SYN_REPORT, 0}}},
        {"both held",
         {event(EventType::RightMouseDown, 10, 10), event(EventType::LeftMouseDown, 10, 10)},
         {{EV_KEY, BTN_LEFT, 0}, {EV_KEY, BTN_RIGHT, 0}, {EV_SYN, SYN_REPORT, 0}}},
        {"a double click's second tap is complete",
         {event(EventType::LeftMouseDown, 10, 10, 2), event(EventType::LeftMouseUp, 10, 10, 2)},
         {}},
    };
    // Runs every case through both ways of ending, which must write the same events and destroy
    // the device once.
    for (const bool byDestructor : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (byDestructor ? " (destructor)" : " (stop)");
            auto journal = std::make_shared<Journal>();
            // Held by pointer so that the test can end the poster's life at a chosen moment and
            // read the journal afterwards.
            auto poster = std::make_unique<pointer::UinputPoster>(QRect(0, 0, 800, 600),
                                                                  std::make_unique<RecordingWriter>(journal));
            for (const MouseEvent& e : c.posted)
                ASSERT_TRUE(poster->post(e)) << what;
            const std::size_t before = journal->writes.size();
            if (byDestructor) {
                poster.reset();
            } else {
                poster->stop();
                EXPECT_FALSE(poster->isOpen()) << what;
                // A refused post must not reach the writer; if it did, its frames would appear in
                // the slice compared below.
                EXPECT_FALSE(poster->post(event(EventType::LeftMouseDown, 20, 20))) << what << ": posted after stop";
                // Stopping twice must be harmless: a second release would show in the slice below,
                // a second destroy in the count.
                poster->stop();
            }
            std::vector<std::vector<InputEvent>> expected;
            if (!c.atStop.empty())
                expected.push_back(c.atStop);
            const std::vector<std::vector<InputEvent>> atStop(journal->writes.begin() + before, journal->writes.end());
            EXPECT_EQ(atStop, expected) << what << ", written at stop:\n" << describe(atStop);
            EXPECT_EQ(journal->destroyed, 1) << what;
            // After stop() this runs the destructor on a poster that has already given up its
            // device. In the destructor round the pointer is already empty and the call does
            // nothing.
            poster.reset();
            EXPECT_EQ(journal->destroyed, 1) << what << ": destroyed again by the destructor";
        }
    }
}

// Covers two ways to end up without a device: the writer refuses to make one, or the desktop is
// empty and the writer is not even asked. Both leave a poster that can be used but is not open,
// with the reason in error().
TEST(UinputPoster, WithoutADeviceEveryPostIsRefused) {
    {
        auto journal = std::make_shared<Journal>();
        pointer::UinputPoster poster(QRect(0, 0, 800, 600), std::make_unique<RecordingWriter>(journal, true));
        EXPECT_FALSE(poster.isOpen());
        EXPECT_EQ(poster.error(), QStringLiteral("no device here"));
        EXPECT_FALSE(poster.post(event(EventType::LeftMouseDown, 1, 1)));
        EXPECT_TRUE(journal->writes.empty());
        poster.stop();
        EXPECT_EQ(journal->destroyed, 0) << "a device that was never made is not destroyed";
    }
    {
        // Without screens there is no range to give the axes.
        auto journal = std::make_shared<Journal>();
        // A default QRect has zero width and height, so an axis maximum of size less one would be
        // -1, below the minimum of 0.
        pointer::UinputPoster poster(QRect(), std::make_unique<RecordingWriter>(journal));
        EXPECT_FALSE(poster.isOpen());
        EXPECT_FALSE(poster.error().isEmpty());
        // Shows that the empty desktop is caught before the writer is called.
        EXPECT_TRUE(journal->created.empty());
        EXPECT_FALSE(poster.post(event(EventType::LeftMouseDragged, 1, 1)));
    }
}

// A press the device refused is not down, so stopping has nothing of it to release.
TEST(UinputPoster, ARefusedPressIsNotReleasedAtStop) {
    auto journal = std::make_shared<Journal>();
    // The last argument refuses write call 0, which is the press posted next.
    pointer::UinputPoster poster(QRect(0, 0, 800, 600), std::make_unique<RecordingWriter>(journal, false, 0));
    EXPECT_FALSE(poster.post(event(EventType::LeftMouseDown, 5, 5)));
    poster.stop();
    // The writer refuses only that first call, so a release written by stop() would have been
    // accepted and recorded here.
    EXPECT_TRUE(journal->writes.empty()) << describe(journal->writes);
    // The refused write does not count as a lost device: it was made, so it still has to be
    // destroyed.
    EXPECT_EQ(journal->destroyed, 1);
}

// Two camera readers post at once: each post reaches the device whole, never inside another.
TEST(UinputPoster, PostsFromTwoThreadsAreWrittenOneAtATime) {
    auto journal = std::make_shared<Journal>();
    pointer::UinputPoster poster(QRect(0, 0, 800, 600), std::make_unique<RecordingWriter>(journal));
    constexpr int kPosts = 2000;
    // Alternates press and release so that each post carries both a motion and a button frame. The
    // x values of 100 and 700 and a y below 600 stay inside the 800 x 600 desktop. Both threads
    // work the same left button, so a press may arrive while it is already down, and it must still
    // be written in full.
    auto run = [&poster](int x) {
        for (int i = 0; i < kPosts; ++i)
            poster.post(event(i % 2 == 0 ? EventType::LeftMouseDown : EventType::LeftMouseUp, x, i % 600));
    };
    std::thread a(run, 100);
    std::thread b(run, 700);
    // Both joins come before the journal is read, because the checks below look at it without
    // taking its lock.
    a.join();
    b.join();
    EXPECT_FALSE(journal->overlapped.load()) << "the writer was entered by two posts at once";
    // Two threads with 2000 posts each make 4000 writes. The threads ignore what post returns, so
    // this is also where a refused post would show.
    EXPECT_EQ(journal->writes.size(), 2u * kPosts);
    // A press or release is five events: x, y, a report, the button, and a second report. The
    // first wrong size ends the test, which avoids thousands of repeated failures.
    for (const auto& write : journal->writes)
        ASSERT_EQ(write.size(), 5u) << "a post split across writes";
}

}  // namespace
