// The XTest poster against a real X server: a private Xvfb started by the fixture, and a plain Xlib
// window covering its screen that receives what the poster sends. The pointer position is read back
// with XQueryPointer once the window has seen each event.

#include "platform/pointer/xtestposter.h"

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include "platform/pointer/pointerevents.h"
#include "platform/pointer/screenscale.h"
#include "tests/support/xserver.h"

// X11 last: its macros would break the headers above.
#include <poll.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using vexatest::XServer;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// What the window saw of one X event.
struct Seen {
    int type = 0;  // ButtonPress, ButtonRelease, MotionNotify
    unsigned int button = 0;
    int x = 0;
    int y = 0;
    unsigned int state = 0;  // button masks held at the event
};

class XTestPosterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new XServer;
        if (!s_server->start(kScreenWidth, kScreenHeight, &s_why)) {
            delete s_server;
            s_server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(s_server, nullptr) << s_why;
        m_display = XOpenDisplay(s_server->display().constData());
        ASSERT_NE(m_display, nullptr) << "cannot open " << s_server->display().constData();
        const Window root = DefaultRootWindow(m_display);
        m_window = XCreateSimpleWindow(m_display, root, 0, 0, kScreenWidth, kScreenHeight, 0, 0, 0);
        XSelectInput(m_display, m_window,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XFlush(m_display);
        Seen mapped;
        ASSERT_TRUE(next(MapNotify, &mapped)) << "the test window was never mapped";
        m_poster = std::make_unique<pointer::XTestPoster>(s_server->display());
        ASSERT_TRUE(m_poster->isOpen());
    }

    void TearDown() override {
        m_poster.reset();
        if (m_display != nullptr) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }

    // Waits for the next event of `type` on the window, skipping others; false after 10 s.
    bool next(int type, Seen* seen) {
        const QDeadlineTimer deadline(10000);
        for (;;) {
            while (XPending(m_display) > 0) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type != type)
                    continue;
                seen->type = e.type;
                if (e.type == ButtonPress || e.type == ButtonRelease) {
                    seen->button = e.xbutton.button;
                    seen->x = e.xbutton.x_root;
                    seen->y = e.xbutton.y_root;
                    seen->state = e.xbutton.state;
                } else if (e.type == MotionNotify) {
                    seen->x = e.xmotion.x_root;
                    seen->y = e.xmotion.y_root;
                    seen->state = e.xmotion.state;
                }
                return true;
            }
            if (deadline.hasExpired())
                return false;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(deadline.remainingTime()));
        }
    }

    // Where the server has the pointer now, and which buttons it holds down.
    void queryPointer(int* x, int* y, unsigned int* mask) {
        Window root = 0;
        Window child = 0;
        int wx = 0;
        int wy = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, x, y, &wx, &wy, mask);
    }

    static pointer::MouseEvent event(pointer::EventType type, double x, double y, int clickState = 1) {
        pointer::MouseEvent e;
        e.type = type;
        e.button = (type == pointer::EventType::RightMouseDown || type == pointer::EventType::RightMouseUp)
                       ? pointer::Button::Right
                       : pointer::Button::Left;
        e.x = x;
        e.y = y;
        e.clickState = clickState;
        return e;
    }

    static inline XServer* s_server = nullptr;
    static inline std::string s_why;
    Display* m_display = nullptr;
    Window m_window = 0;
    std::unique_ptr<pointer::XTestPoster> m_poster;
};

struct Expected {
    pointer::MouseEvent posted;
    int xType;  // the X event the window must see
    unsigned int button;
    unsigned int heldAfter;  // button masks the server holds once the event is through
};

TEST_F(XTestPosterTest, PressDragReleaseAndRightClickReachTheWindow) {
    using pointer::EventType;
    const Expected steps[] = {
        {event(EventType::LeftMouseDown, 100, 200), ButtonPress, Button1, Button1Mask},
        {event(EventType::LeftMouseDragged, 150, 220), MotionNotify, 0, Button1Mask},
        {event(EventType::LeftMouseDragged, 151.4, 219.6), MotionNotify, 0, Button1Mask},
        {event(EventType::LeftMouseUp, 160, 230), ButtonRelease, Button1, 0},
        {event(EventType::RightMouseDown, 300, 400), ButtonPress, Button3, Button3Mask},
        {event(EventType::RightMouseUp, 301, 401), ButtonRelease, Button3, 0},
    };
    for (const Expected& s : steps) {
        const int x = static_cast<int>(s.posted.x + 0.5);
        const int y = static_cast<int>(s.posted.y + 0.5);
        ASSERT_TRUE(m_poster->post(s.posted)) << "event type " << static_cast<int>(s.posted.type);
        Seen seen;
        ASSERT_TRUE(next(s.xType, &seen))
            << "no X event " << s.xType << " for type " << static_cast<int>(s.posted.type);
        EXPECT_EQ(seen.button, s.button);
        EXPECT_EQ(seen.x, x);
        EXPECT_EQ(seen.y, y);
        if (s.xType == MotionNotify) {
            EXPECT_TRUE(seen.state & Button1Mask) << "a drag is motion with the left button held";
        }
        int px = -1;
        int py = -1;
        unsigned int mask = 0;
        queryPointer(&px, &py, &mask);
        EXPECT_EQ(px, x);
        EXPECT_EQ(py, y);
        EXPECT_EQ(mask & (Button1Mask | Button3Mask), s.heldAfter) << "event type " << static_cast<int>(s.posted.type);
    }
}

// The double click's second tap arrives as a press and release at one place; the first tap was the
// plain press and release before it.
TEST_F(XTestPosterTest, DoubleClickIsTwoPressReleasePairsAtOnePlace) {
    using pointer::EventType;
    const pointer::MouseEvent sequence[] = {
        event(EventType::LeftMouseDown, 500, 500), event(EventType::LeftMouseUp, 500, 500),
        event(EventType::LeftMouseDown, 503, 501, 2), event(EventType::LeftMouseUp, 503, 501, 2)};
    for (const pointer::MouseEvent& e : sequence)
        ASSERT_TRUE(m_poster->post(e));
    const int types[] = {ButtonPress, ButtonRelease, ButtonPress, ButtonRelease};
    const int xs[] = {500, 500, 503, 503};
    for (int i = 0; i < 4; ++i) {
        Seen seen;
        ASSERT_TRUE(next(types[i], &seen)) << "event " << i;
        EXPECT_EQ(seen.button, static_cast<unsigned int>(Button1)) << "event " << i;
        EXPECT_EQ(seen.x, xs[i]) << "event " << i;
    }
}

// Desktop pixels are logical ones: on a scaled screen the poster lands on the device pixel that the
// logical one covers, each screen keeping its device top-left.
TEST_F(XTestPosterTest, ScaledScreensTakeLogicalPixelsToDevicePixels) {
    // Screen A: device 0..511 x 0..767 at ratio 2 (256 x 384 logical); screen B: device 512..1023 at
    // ratio 1.
    m_poster->setScreenScale(pointer::ScreenScale({{QRect(0, 0, 256, 384), 2.0}, {QRect(512, 0, 512, 768), 1.0}}));
    const struct {
        double x, y;
        int deviceX, deviceY;
    } cases[] = {
        {100, 50, 200, 100},     // on A: doubled
        {255.5, 383, 511, 766},  // A's last logical pixel, rounded after the scale
        {600, 300, 600, 300},    // on B: as given
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(m_poster->post(event(pointer::EventType::LeftMouseDragged, c.x, c.y)));
        Seen seen;
        ASSERT_TRUE(next(MotionNotify, &seen)) << c.x << "," << c.y;
        int px = -1;
        int py = -1;
        unsigned int mask = 0;
        queryPointer(&px, &py, &mask);
        EXPECT_EQ(px, c.deviceX) << c.x << "," << c.y;
        EXPECT_EQ(py, c.deviceY) << c.x << "," << c.y;
    }
}

// A button the poster pressed goes up when the poster goes; one it released stays released.
TEST_F(XTestPosterTest, ButtonsStillHeldAreReleasedWhenThePosterGoes) {
    using pointer::EventType;
    const struct {
        const char* name;
        std::vector<pointer::MouseEvent> posts;
        unsigned int heldBefore;
    } cases[] = {
        {"left held", {event(EventType::LeftMouseDown, 40, 40)}, Button1Mask},
        {"right held", {event(EventType::RightMouseDown, 50, 50)}, Button3Mask},
        {"left pressed and released",
         {event(EventType::LeftMouseDown, 60, 60), event(EventType::LeftMouseUp, 60, 60)},
         0u},
    };
    for (const auto& c : cases) {
        auto poster = std::make_unique<pointer::XTestPoster>(s_server->display());
        for (const pointer::MouseEvent& e : c.posts) {
            ASSERT_TRUE(poster->post(e)) << c.name;
            const bool press = e.type == EventType::LeftMouseDown || e.type == EventType::RightMouseDown;
            Seen seen;
            ASSERT_TRUE(next(press ? ButtonPress : ButtonRelease, &seen)) << c.name;
        }
        int px = -1;
        int py = -1;
        unsigned int mask = 0;
        queryPointer(&px, &py, &mask);
        ASSERT_EQ(mask & (Button1Mask | Button3Mask), c.heldBefore) << c.name;

        poster.reset();

        if (c.heldBefore != 0) {
            Seen seen;
            ASSERT_TRUE(next(ButtonRelease, &seen)) << c.name << ": no release reached the window";
        }
        queryPointer(&px, &py, &mask);
        EXPECT_EQ(mask & (Button1Mask | Button3Mask), 0u) << c.name << ": the server still holds a button";
    }
}

TEST(XTestPosterNoDisplay, UnreachableDisplayFailsEveryPost) {
    // A display number no server listens on: the socket of :4093 is absent unless someone runs it.
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X4093")))
        GTEST_SKIP() << "display :4093 exists here";
    pointer::XTestPoster poster(":4093");
    EXPECT_FALSE(poster.isOpen());
    pointer::MouseEvent e;
    EXPECT_FALSE(poster.post(e));
}

}  // namespace
