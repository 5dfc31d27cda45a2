// The whole-screen capture on a desktop of two screens of different sizes, side by side (the offscreen
// platform as twoscreens.json sets it up): with the dual setting off the grab covers the whole virtual
// desktop, both screens included; with it on, the window's area from the origin.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "tests/whiteboard/window/capturefixture.h"

namespace {

class TwoScreenCapture : public StartedWindow {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "run on the two-screen offscreen platform";
        StartedWindow::SetUp();
    }

    // The grab the last whole-screen capture wrote.
    QImage lastGrab() {
        const QString temp = CaptureProbe::tempPath(*window);
        const QStringList grabs = QDir(temp).entryList({QStringLiteral("screen_*.png")}, QDir::Files, QDir::Name);
        return grabs.isEmpty() ? QImage() : QImage(temp + grabs.last());
    }
};

TEST_F(TwoScreenCapture, TheWholeDesktopIsGrabbedUnlessDualIsOn) {
    QScreen* right = QGuiApplication::screens().at(1);
    ASSERT_NE(right->geometry().topLeft(), QPoint(0, 0));
    // Something to see on the second screen only.
    QWidget marker;
    marker.setWindowFlags(Qt::FramelessWindowHint);
    marker.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::blue);
    marker.setPalette(palette);
    marker.setGeometry(right->geometry());
    marker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&marker));

    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    ASSERT_EQ(desktop.size(), QSize(960, 480));
    for (const bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual on" : "dual off");
        CaptureProbe::setDualMonitor(*window, dual);
        window->OptWinBtn();
        window->OptAllCapture();
        const QImage grab = lastGrab();
        ASSERT_FALSE(grab.isNull());
        if (dual) {
            EXPECT_EQ(grab.size(), CaptureProbe::windowSize(*window));
        } else {
            EXPECT_EQ(grab.size(), desktop.size());
            const QPoint onRight = right->geometry().center() - desktop.topLeft();
            EXPECT_EQ(grab.pixelColor(onRight), QColor(Qt::blue)) << "the second screen is not in the grab";
        }
    }
}

}  // namespace
