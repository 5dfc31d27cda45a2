// The udev monitor started for real: it runs in the event loop and stops cleanly. A sandbox may give
// no netlink access (start fails and says why) or no udev daemon (it runs and sees nothing); either is
// accepted, but never a half-started watcher.

#include "platform/usbwatch/udevwatcher.h"

#include <iostream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

void spinEventLoop(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(UdevWatcher, StartsRunsInTheEventLoopAndStops) {
    usbwatch::UdevWatcher watcher;
    QSignalSpy arrived(&watcher, &usbwatch::Watcher::bridgeArrived);
    QSignalSpy removed(&watcher, &usbwatch::Watcher::bridgeRemoved);
    EXPECT_FALSE(watcher.isRunning());

    const bool started = watcher.start();
    if (!started) {
        std::cout << "udev monitor not available here: " << watcher.errorString().toStdString() << '\n';
        EXPECT_FALSE(watcher.errorString().isEmpty()) << "a failed start must say why";
        EXPECT_FALSE(watcher.isRunning());
        watcher.stop();
        EXPECT_FALSE(watcher.isRunning());
        return;
    }
    EXPECT_TRUE(watcher.isRunning());
    EXPECT_TRUE(watcher.errorString().isEmpty());
    EXPECT_TRUE(watcher.start()) << "a second start keeps the running monitor";

    // Whatever the machine reports meanwhile goes through the translation; only camera bridges come out.
    spinEventLoop(200);
    for (const QList<QVariant>& report : arrived)
        EXPECT_EQ(report.at(0).value<usbwatch::Device>().productId, usbwatch::kBridgeProductId);

    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
    const qsizetype before = arrived.size() + removed.size();
    spinEventLoop(50);
    EXPECT_EQ(arrived.size() + removed.size(), before) << "a report after stop()";

    // Restartable after a stop.
    EXPECT_TRUE(watcher.start());
    EXPECT_TRUE(watcher.isRunning());
    watcher.stop();
}

TEST(UdevWatcher, DestroyedWhileRunning) {
    auto watcher = std::make_unique<usbwatch::UdevWatcher>();
    const bool started = watcher->start();
    // Either state is allowed here (see the top), but it must be a whole one.
    EXPECT_EQ(watcher->isRunning(), started);
    EXPECT_EQ(watcher->errorString().isEmpty(), started) << watcher->errorString().toStdString();
    spinEventLoop(20);
    watcher.reset();  // the notifier and the monitor go with it (the sanitizer runs check the release)
    spinEventLoop(20);

    // What the destroyed watcher held is free again: a new monitor starts as the first one did.
    usbwatch::UdevWatcher next;
    EXPECT_EQ(next.start(), started);
    next.stop();
    EXPECT_FALSE(next.isRunning());
}

}  // namespace
