// The simulated bus's hot-plug watcher: plugging and pulling on any thread is reported on the
// watcher's thread, only for camera bridges, never after stop() or once the watcher is gone.

#include "camsim/simwatcher.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "camsim/simbus.h"

namespace {

struct Report {
    bool arrived = false;
    usbwatch::Device device;
    QThread* thread = nullptr;
};

struct Recorder {
    explicit Recorder(usbwatch::Watcher& watcher) {
        QObject::connect(&watcher, &usbwatch::Watcher::bridgeArrived, [this](const usbwatch::Device& d) {
            reports.push_back({true, d, QThread::currentThread()});
        });
        QObject::connect(&watcher, &usbwatch::Watcher::bridgeRemoved, [this](const usbwatch::Device& d) {
            reports.push_back({false, d, QThread::currentThread()});
        });
    }
    std::vector<Report> reports;
};

// Runs the event loop until `done` holds or ten seconds have passed.
template <class Pred>
bool waitFor(Pred done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

camsim::BridgeConfig camera(const char* serial, bool plugged = false) {
    camsim::BridgeConfig config;
    config.serialNumber = serial;
    config.plugged = plugged;
    return config;
}

TEST(SimWatcher, ReportsCameraBridgesOnItsOwnThreadInOrder) {
    camsim::SimBus bus;
    const int first = bus.addBridge(camera("VX1"));
    camsim::BridgeConfig foreign = camera("FR1");
    foreign.productId = 0x6001;  // an FT232R, not the camera's bridge
    const int other = bus.addBridge(foreign);
    camsim::BridgeConfig hub = camera("HB1");
    hub.vendorId = 0x05e3;
    const int third = bus.addBridge(hub);

    camsim::SimWatcher watcher(bus);
    Recorder recorder(watcher);
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(watcher.isRunning());

    std::thread plugger([&] {
        bus.plug(other);
        bus.plug(third);
        bus.plug(first);
        bus.pull(other);
        bus.pull(first);
    });
    plugger.join();
    EXPECT_TRUE(recorder.reports.empty()) << "a report came before the event loop ran";
    ASSERT_TRUE(waitFor([&] { return recorder.reports.size() >= 2; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.reports.size(), 2u) << "a foreign bridge was reported";
    EXPECT_TRUE(recorder.reports[0].arrived);
    EXPECT_FALSE(recorder.reports[1].arrived);
    for (const Report& r : recorder.reports) {
        EXPECT_EQ(r.thread, watcher.thread());
        EXPECT_EQ(r.device.vendorId, 0x0403);
        EXPECT_EQ(r.device.productId, 0x6014);
        EXPECT_EQ(r.device.serialNumber, QStringLiteral("VX1"));
        EXPECT_EQ(r.device.name, QStringLiteral("Infrared Camera"));
        EXPECT_NE(r.device.locationId, 0u);
    }
}

TEST(SimWatcher, NothingAfterStopAndAgainAfterRestart) {
    camsim::SimBus bus;
    const int id = bus.addBridge(camera("VX1"));
    camsim::SimWatcher watcher(bus);
    Recorder recorder(watcher);

    bus.plug(id);  // before start: not reported
    ASSERT_TRUE(watcher.start());
    bus.pull(id);
    // Queued, not yet delivered, when the watcher stops: dropped.
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
    bus.plug(id);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.reports.empty());

    ASSERT_TRUE(watcher.start());
    bus.pull(id);
    ASSERT_TRUE(waitFor([&] { return recorder.reports.size() == 1; }));
    EXPECT_FALSE(recorder.reports[0].arrived);
}

// Threads plug and pull while watchers come and go on the GUI thread: no report reaches a watcher that
// is gone (ThreadSanitizer and AddressSanitizer runs check the hand-over).
TEST(SimWatcher, WatchersComeAndGoWhileOtherThreadsPlug) {
    camsim::SimBus bus;
    const int a = bus.addBridge(camera("VX1"));
    const int b = bus.addBridge(camera("VX2"));
    std::atomic<bool> stop{false};
    auto churn = [&](int id) {
        while (!stop.load()) {
            bus.plug(id);
            bus.pull(id);
        }
    };
    std::thread t1(churn, a);
    std::thread t2(churn, b);
    int afterStop = 0;
    int offThread = 0;
    for (int round = 0; round < 50; ++round) {
        auto watcher = std::make_unique<camsim::SimWatcher>(bus);
        auto stopped = std::make_shared<bool>(false);
        auto count = [&, stopped] {
            afterStop += *stopped ? 1 : 0;
            offThread += QThread::currentThread() != QCoreApplication::instance()->thread() ? 1 : 0;
        };
        QObject::connect(watcher.get(), &usbwatch::Watcher::bridgeArrived, count);
        QObject::connect(watcher.get(), &usbwatch::Watcher::bridgeRemoved, count);
        ASSERT_TRUE(watcher->start()) << "round " << round;
        QCoreApplication::processEvents();
        if (round % 2 == 0) {
            watcher->stop();
            *stopped = true;
            EXPECT_FALSE(watcher->isRunning()) << "round " << round;
            QCoreApplication::processEvents();
        }
        watcher.reset();
        QCoreApplication::processEvents();
    }
    stop = true;
    t1.join();
    t2.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(afterStop, 0) << "a stopped watcher reported";
    EXPECT_EQ(offThread, 0) << "a report came on a plugging thread";

    // After the churn the bus still reports to a new watcher, exactly what happens.
    camsim::SimWatcher watcher(bus);
    Recorder recorder(watcher);
    bus.pull(a);  // the churn may have left it plugged
    bus.pull(b);
    ASSERT_TRUE(watcher.start());
    bus.plug(b);
    ASSERT_TRUE(waitFor([&] { return recorder.reports.size() == 1; }));
    EXPECT_TRUE(recorder.reports[0].arrived);
    EXPECT_EQ(recorder.reports[0].device.serialNumber, QStringLiteral("VX2"));
}

}  // namespace
