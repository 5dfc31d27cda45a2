// Which poster drives the cursor: the decision over given probe results, the desktop's device-pixel
// rectangle from Qt's screens, and the real probes against a missing uinput device, a file that is no
// uinput device, and a private Xvfb.

#include "platform/pointer/posterchoice.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFileInfo>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include "platform/pointer/pointerevents.h"
#include "platform/pointer/screenscale.h"
#include "tests/support/xserver.h"

namespace {

using pointer::PosterKind;
using pointer::ProbeResult;

TEST(PosterChoice, UinputFirstThenXTestThenNone) {
    struct Case {
        const char* what;
        ProbeResult uinput;
        ProbeResult x;
        PosterKind kind;
        const char* reason;
        bool xAsked;
    } const cases[] = {
        {"uinput writable in an X11 session",
         {true, "/dev/uinput"},
         {true, ":0"},
         PosterKind::Uinput,
         "a virtual pointer on /dev/uinput, which reaches X11 and Wayland windows",
         false},
        {"uinput writable without any X display (a Wayland session without XWayland)",
         {true, "/dev/uinput"},
         {false, "DISPLAY is not set"},
         PosterKind::Uinput,
         "a virtual pointer on /dev/uinput, which reaches X11 and Wayland windows",
         false},
        {"X11 session where the user may not write to uinput",
         {false, "cannot open /dev/uinput for writing: Permission denied"},
         {true, ":0"},
         PosterKind::XTest,
         "XTest on the X display :0 (under Wayland it reaches XWayland windows only); no uinput pointer: cannot "
         "open /dev/uinput for writing: Permission denied",
         true},
        {"uinput opened but the device could not be made",
         {false, "/dev/uinput refused UI_DEV_CREATE: Invalid argument"},
         {true, ":1"},
         PosterKind::XTest,
         "XTest on the X display :1 (under Wayland it reaches XWayland windows only); no uinput pointer: "
         "/dev/uinput refused UI_DEV_CREATE: Invalid argument",
         true},
        {"a console session: neither",
         {false, "cannot open /dev/uinput for writing: No such file or directory"},
         {false, "DISPLAY is not set"},
         PosterKind::None,
         "the system cursor is not driven: no uinput pointer: cannot open /dev/uinput for writing: No such file "
         "or directory; no XTest: DISPLAY is not set",
         true},
    };
    for (const Case& c : cases) {
        int xProbes = 0;
        const pointer::PosterChoice choice = pointer::choosePoster(c.uinput, [&] {
            ++xProbes;
            return c.x;
        });
        EXPECT_EQ(choice.kind, c.kind) << c.what;
        EXPECT_EQ(choice.reason, QString::fromUtf8(c.reason)) << c.what;
        EXPECT_EQ(xProbes, c.xAsked ? 1 : 0) << c.what << ": the X display is opened only when it is the fallback";
    }
}

TEST(ScreenScale, DesktopInDevicePixelsSpansEveryScreen) {
    struct Case {
        const char* what;
        std::vector<pointer::ScreenScale::Screen> screens;
        QRect desktop;
    } const cases[] = {
        {"no screen", {}, QRect()},
        {"one unscaled screen", {{QRect(0, 0, 1920, 1080), 1.0}}, QRect(0, 0, 1920, 1080)},
        {"one screen at scale 2", {{QRect(0, 0, 960, 540), 2.0}}, QRect(0, 0, 1920, 1080)},
        {"one screen at scale 1.5", {{QRect(0, 0, 1280, 720), 1.5}}, QRect(0, 0, 1920, 1080)},
        {"two unscaled screens side by side",
         {{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 1280, 1024), 1.0}},
         QRect(0, 0, 3200, 1080)},
        // Under X11, Qt reports a scaled screen's top-left in device pixels and only its size in logical
        // ones: the right-hand screen of two 1920 x 1080 screens at scale 2 is (1920, 0) 960 x 540.
        {"two screens side by side at scale 2",
         {{QRect(0, 0, 960, 540), 2.0}, {QRect(1920, 0, 960, 540), 2.0}},
         QRect(0, 0, 3840, 1080)},
        {"a screen above and left of the primary",
         {{QRect(0, 0, 1920, 1080), 1.0}, {QRect(-1280, -200, 1280, 1024), 1.0}},
         QRect(-1280, -200, 3200, 1280)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointer::ScreenScale(c.screens).deviceBounds(), c.desktop) << c.what;
}

// The environment's DISPLAY, restored when the test ends.
class DisplayUnset {
public:
    DisplayUnset() : m_saved(qgetenv("DISPLAY")), m_wasSet(qEnvironmentVariableIsSet("DISPLAY")) {
        qunsetenv("DISPLAY");
    }
    ~DisplayUnset() {
        if (m_wasSet)
            qputenv("DISPLAY", m_saved);
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

TEST(SystemPoster, WithoutUinputOrDisplayNothingIsDriven) {
    DisplayUnset noDisplay;
    pointer::SystemPoster chosen =
        pointer::makeSystemPoster(QRect(0, 0, 1024, 768), QStringLiteral("/nonexistent/vexa-uinput"));
    EXPECT_EQ(chosen.choice.kind, PosterKind::None);
    const QString expected = QStringLiteral(
                                 "the system cursor is not driven: no uinput pointer: cannot open "
                                 "/nonexistent/vexa-uinput for writing: %1; no XTest: DISPLAY is not set")
                                 .arg(QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_EQ(chosen.choice.reason, expected);
    ASSERT_NE(chosen.poster, nullptr);
    EXPECT_FALSE(chosen.poster->post(pointer::MouseEvent{}));
}

// /dev/null opens for writing but is no uinput device: the first ioctl fails, and XTest on a real
// display takes over.
TEST(SystemPoster, AFileThatIsNoUinputDeviceFallsBackToXTest) {
    vexatest::XServer server;
    std::string why;
    ASSERT_TRUE(server.start(640, 480, &why)) << why;
    pointer::SystemPoster chosen =
        pointer::makeSystemPoster(QRect(0, 0, 640, 480), QStringLiteral("/dev/null"), server.display());
    EXPECT_EQ(chosen.choice.kind, PosterKind::XTest) << chosen.choice.reason.toStdString();
    const QString expected =
        QStringLiteral(
            "XTest on the X display %1 (under Wayland it reaches XWayland windows only); no uinput pointer: "
            "/dev/null refused UI_SET_EVBIT EV_KEY: %2")
            .arg(QString::fromLocal8Bit(server.display()), QString::fromLocal8Bit(std::strerror(ENOTTY)));
    EXPECT_EQ(chosen.choice.reason, expected);
    ASSERT_NE(chosen.poster, nullptr);
    pointer::MouseEvent move;
    move.type = pointer::EventType::LeftMouseDragged;
    move.x = 10;
    move.y = 20;
    EXPECT_TRUE(chosen.poster->post(move)) << "the XTest poster on the private display refused a move";
}

TEST(SystemPoster, AnUnreachableDisplayIsNamedInTheReason) {
    // A display number no server listens on: the socket of :4093 is absent unless someone runs it.
    if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X4093")))
        GTEST_SKIP() << "display :4093 exists here";
    pointer::SystemPoster chosen = pointer::makeSystemPoster(
        QRect(0, 0, 1024, 768), QStringLiteral("/nonexistent/vexa-uinput"), QByteArray(":4093"));
    EXPECT_EQ(chosen.choice.kind, PosterKind::None);
    EXPECT_TRUE(
        chosen.choice.reason.endsWith(QStringLiteral("no XTest: the X display :4093 cannot be opened with XTest")))
        << chosen.choice.reason.toStdString();
}

}  // namespace
