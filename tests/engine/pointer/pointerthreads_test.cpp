// Two reader threads driving the one pointer output, as with two cameras: each gives its own camera's
// area with every on-operation, so an operation tested against the other thread's area would drop the
// position. Each thread's output must equal the same script run alone, while the GUI thread switches
// drawing mode under them.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <QLoggingCategory>
#include <QRect>

#include <gtest/gtest.h>

#include "driver/engine/pointer/mouseinteration.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/recordingposter.h"
#include "tests/engine/pointer/pointertesting.h"

namespace {

using Lines = std::vector<std::string>;

// Thousands of diagnostic lines would only slow the readers down here; set before the threads start.
class QuietDebug {
public:
    QuietDebug() : m_wasOn(QLoggingCategory::defaultCategory()->isDebugEnabled()) {
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    }
    ~QuietDebug() { QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, m_wasOn); }

private:
    bool m_wasOn;
};

struct Step {
    bool present;
    int x, y;
};

QRect coords(int x1, int y1, int x2, int y2) {
    QRect r;
    r.setCoords(x1, y1, x2, y2);
    return r;
}

const QRect kLeft = coords(0, 0, 960, 1080);
const QRect kRight = coords(960, 0, 1920, 1080);

// Taps of five moving pictures and one release, each starting 40 pixels from the last (never a double
// tap, so drawing mode cannot change the output), every position inside `area`.
std::vector<Step> script(const QRect& area, int taps) {
    std::vector<Step> steps;
    for (int tap = 0; tap < taps; ++tap) {
        const int x = area.left() + 20 + (tap * 40) % (area.width() - 100);
        const int y = 100 + (tap * 7) % 800;
        for (int picture = 0; picture < 5; ++picture)
            steps.push_back({true, x + picture * 3, y + picture});
        steps.push_back({false, 0, 0});
    }
    return steps;
}

void drive(MouseInteration& mouse, const QRect& area, int pointer, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        mouse.setCurvefittingData(1, 0.8, true);  // the engine sets it with every byte, from both readers
        if (s.present) {
            mouse.MouseOnEventIn(area, pointer, s.x, s.y);
        } else {
            mouse.MouseOffEventOf(pointer);
        }
    }
}

struct Output {
    Lines cursor;
    Lines pens;
};

Output runAlone(const std::vector<Step>& cursorSteps, const std::vector<Step>& penSteps) {
    pointer::RecordingPoster poster;
    notify::LocalCenter center;
    MouseInteration mouse(poster, center);
    pointertest::Listener listener(center);
    drive(mouse, kLeft, 0, cursorSteps);
    drive(mouse, kRight, 2, penSteps);
    return {pointertest::take(poster), listener.drain()};
}

TEST(PointerOutputThreads, TwoReadersNeverUseEachOthersArea) {
    const QuietDebug quiet;
    const std::vector<Step> cursorSteps = script(kLeft, 400);
    const std::vector<Step> penSteps = script(kRight, 400);
    const Output alone = runAlone(cursorSteps, penSteps);
    ASSERT_GT(alone.cursor.size(), 2000u);
    ASSERT_GT(alone.pens.size(), 2000u);

    pointer::RecordingPoster poster;
    notify::LocalCenter center;
    MouseInteration mouse(poster, center);
    pointertest::Listener listener(center);
    std::atomic<int> finished{0};
    std::thread camera0([&] {
        drive(mouse, kLeft, 0, cursorSteps);
        ++finished;
    });
    std::thread camera1([&] {
        drive(mouse, kRight, 2, penSteps);
        ++finished;
    });
    // The whiteboard switching its mode meanwhile, as the status callback does on the GUI thread.
    for (int i = 0; finished.load() < 2; ++i)
        mouse.RecvNotifiStatus(i % 2 ? "Daroro" : "Window");
    camera0.join();
    camera1.join();

    EXPECT_EQ(pointertest::take(poster), alone.cursor);
    EXPECT_EQ(listener.drain(), alone.pens);
}

// A pointer handed from one camera to the other (the arbitration moves the cursor between them) is
// driven under the same lock from both threads: its state stays whole.
TEST(PointerOutputThreads, OnePointerDrivenFromBothReadersStaysConsistent) {
    const QuietDebug quiet;
    pointer::RecordingPoster poster;
    notify::LocalCenter center;
    MouseInteration mouse(poster, center);
    const int perThread = 3000;
    auto reader = [&](const QRect& area, int x) {
        for (int i = 0; i < perThread; ++i) {
            mouse.setCurvefittingData(2, 0.8, true);
            if (i % 4 == 3) {
                mouse.MouseOffEventOf(0);
            } else {
                mouse.MouseOnEventIn(area, 0, x, 500);
            }
        }
    };
    std::thread camera0(reader, kLeft, 100);
    std::thread camera1(reader, kRight, 1500);
    camera0.join();
    camera1.join();
    // Every press is followed by its release or a double click before the next press.
    int down = 0;
    for (const pointer::MouseEvent& e : poster.events()) {
        if (e.type == pointer::EventType::LeftMouseDown && e.clickState == 1) {
            EXPECT_EQ(down, 0) << "a press while the left button is already down";
            down = 1;
        } else if (e.type == pointer::EventType::LeftMouseUp || e.clickState == 2) {
            down = 0;
        }
    }
    mouse.MouseOffEventOf(0);
    EXPECT_FALSE(mouse.pressed(0));
}

TEST(PointerOutputThreads, LockedFormsRejectPointersWithoutAMachine) {
    pointer::RecordingPoster poster;
    notify::LocalCenter center;
    MouseInteration mouse(poster, center);
    for (int pointer : {-1, 4, 9}) {
        EXPECT_FALSE(mouse.MouseOnEventIn(kLeft, pointer, 100, 100)) << pointer;
        EXPECT_FALSE(mouse.MouseOffEventOf(pointer)) << pointer;
    }
    EXPECT_EQ(poster.count(), 0u);
    EXPECT_TRUE(mouse.MouseOnEventIn(kLeft, 0, 100, 100));
    EXPECT_EQ(mouse.area(), kLeft);
}

}  // namespace
