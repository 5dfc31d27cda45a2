// Pen messages posted by two camera readers at once through one session-bus center: every post reaches
// the poster's own observer and another connection's, whole, each reader's posts in their order.

#include <string>
#include <thread>

#include <QDBusConnection>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/notify/dbuscenter.h"
#include "tests/platform/notify/recorder.h"
#include "tests/platform/notify/worker.h"

using notify::DBusCenter;
using notifytest::kName;
using notifytest::kObject;
using notifytest::Recorder;
using notifytest::Worker;

namespace {

// Two plain threads post through one center at the same time while its own observer listens on the
// test's thread and a second connection's observer on a worker. Each thread uses its own key and
// numbers its posts, so the check afterwards can follow the two sequences separately however they
// were interleaved.
std::u16string penValue(int i, int n) {
    return QStringLiteral("20-%1-%2").arg(i).arg(n - i).toStdU16String();
}

void expectAllInOrder(const Recorder& rec, int perThread, QThread* thread) {
    int next101 = 0, next102 = 0;
    for (const auto& r : rec.received()) {
        ASSERT_EQ(r.info.size(), 1u);
        const auto& [key, value] = r.info.front();
        ASSERT_TRUE(key == u"101" || key == u"102") << QString::fromStdU16String(key).toStdString();
        int& next = key == u"101" ? next101 : next102;
        // With perThread 300, the post numbered 5 reads "20-5-295". The last two numbers add up to
        // 300, so a text mixed from two posts does not match.
        EXPECT_EQ(value, penValue(next, perThread)) << "pen " << QString::fromStdU16String(key).toStdString();
        ++next;
        EXPECT_EQ(r.thread, thread);
    }
    // The loop proves order only; these totals show that no post is missing at the end of either
    // sequence.
    EXPECT_EQ(next101, perThread);
    EXPECT_EQ(next102, perThread);
}

TEST(DBusLinkThreads, PostsFromTwoThreadsAtOnceAllArriveIntact) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "no session bus: these tests run on a private one under dbus-run-session";
    constexpr int kPerThread = 300;
    const QString peerName = QStringLiteral("notify-threads-peer");
    {
        // The inner scope destroys the centers, recorders and worker before the peer name is
        // released below.
        Worker worker;
        Recorder own, other;
        DBusCenter poster;
        DBusCenter receiver(QDBusConnection::connectToBus(QDBusConnection::SessionBus, peerName));
        ASSERT_TRUE(receiver.isConnected());
        poster.addObserver(&own, Recorder::callback, kName, kObject);
        worker.run([&] { receiver.addObserver(&other, Recorder::callback, kName, kObject); });

        auto postAll = [&](std::u16string key) {
            for (int i = 0; i < kPerThread; ++i)
                poster.post(kName, kObject, {{key, penValue(i, kPerThread)}}, true);
        };
        std::thread a(postAll, u"101");
        std::thread b(postAll, u"102");
        // Both threads are joined before any assertion can return, since they use locals by
        // reference.
        a.join();
        b.join();

        ASSERT_TRUE(own.waitFor(2 * kPerThread));
        ASSERT_TRUE(other.waitFor(2 * kPerThread));
        expectAllInOrder(own, kPerThread, QThread::currentThread());
        expectAllInOrder(other, kPerThread, worker.thread());
        worker.run([&] { receiver.removeObserver(&other, kName); });
    }
    QDBusConnection::disconnectFromBus(peerName);
}

}  // namespace
