// The in-process center: which observers a post reaches, on which thread, and what removal guarantees.

#include "platform/notify/localcenter.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/platform/notify/recorder.h"
#include "tests/platform/notify/worker.h"

using notify::LocalCenter;
using notify::UserInfo;
using notifytest::kName;
using notifytest::kObject;
using notifytest::Recorder;
using notifytest::Worker;

namespace {

// These tests post through LocalCenter and look at what a Recorder collected, with observers on
// the test's own thread or on a Worker. Delivery is deferred: a post only queues it, and the
// callback runs later from the event loop of the observer's thread. The tests build on this by
// removing observers or destroying the center between the post and its delivery. To show that
// something did not arrive, they wait for a sentinel queued later on the same thread and then
// check the count.
TEST(LocalCenter, ReachesEveryObserverOfTheNameAndObjectOnly) {
    Recorder first, second, otherName, otherObject, caseOfName;
    LocalCenter center;
    center.addObserver(&first, Recorder::callback, kName, kObject);
    center.addObserver(&otherName, Recorder::callback, u"OtherName", kObject);
    center.addObserver(&otherObject, Recorder::callback, kName, u"com.talvo.other");
    center.addObserver(&caseOfName, Recorder::callback, u"talvovexapointer", kObject);
    center.addObserver(&second, Recorder::callback, kName, kObject);

    center.post(kName, kObject, {{u"Status", u"Daroro"}}, true);
    ASSERT_TRUE(first.waitFor(1));
    ASSERT_TRUE(second.waitFor(1));
    // All observers live on this thread, so anything queued for the others ran before the two above.
    EXPECT_EQ(otherName.count(), 0u);
    EXPECT_EQ(otherObject.count(), 0u);
    EXPECT_EQ(caseOfName.count(), 0u);
    EXPECT_EQ(first.count(), 1u);
}

TEST(LocalCenter, CallbackRunsFromTheEventLoopNeverInsidePost) {
    Recorder rec;
    LocalCenter center;
    center.addObserver(&rec, Recorder::callback, kName, kObject);
    center.post(kName, kObject, {{u"Status", u"Window"}}, true);
    // Nothing has run the event loop since the post, so a nonzero count can only come from a
    // direct call.
    EXPECT_EQ(rec.count(), 0u) << "the callback ran inside post()";
    ASSERT_TRUE(rec.waitFor(1));
}

TEST(LocalCenter, CallbackGetsCenterObserverNameObjectAndEntries) {
    const std::vector<UserInfo> dictionaries = {
        {{u"101", u"10-5-7"}},
        {{u"b", u"2"}, {u"a", u"1"}},  // two entries arrive as two, in posting order
        {},
        {{u"", u""}},
        {{u"\u0645\u0641\u062a\u0627\u062d", u"\U0001D11E\U0001F600 \u0642\u064a\u0645\u0629"}},
    };
    Recorder rec;
    LocalCenter center;
    center.addObserver(&rec, Recorder::callback, kName, kObject);
    for (const auto& info : dictionaries)
        center.post(kName, kObject, info, true);
    ASSERT_TRUE(rec.waitFor(dictionaries.size()));

    const auto got = rec.received();
    ASSERT_EQ(got.size(), dictionaries.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].center, &center);
        EXPECT_EQ(got[i].observer, &rec);
        EXPECT_EQ(got[i].name, kName);
        EXPECT_EQ(got[i].object, kObject);
        EXPECT_EQ(got[i].info, dictionaries[i]);
        EXPECT_EQ(got[i].thread, QThread::currentThread());
    }
}

TEST(LocalCenter, CallbackRunsOnTheThreadThatAddedTheObserver) {
    Worker worker;
    Recorder onWorker, onMain;
    LocalCenter center;
    // Both observers use the same name and object and differ only in the thread that adds them.
    worker.run([&] { center.addObserver(&onWorker, Recorder::callback, kName, kObject); });
    center.addObserver(&onMain, Recorder::callback, kName, kObject);

    center.post(kName, kObject, {{u"from", u"main"}}, true);
    // A plain std::thread has no Qt event loop, so this also shows that posting does not need one.
    std::thread poster([&] { center.post(kName, kObject, {{u"from", u"plain thread"}}, true); });
    poster.join();

    ASSERT_TRUE(onWorker.waitFor(2));
    ASSERT_TRUE(onMain.waitFor(2));
    for (const auto& r : onWorker.received())
        EXPECT_EQ(r.thread, worker.thread());
    for (const auto& r : onMain.received())
        EXPECT_EQ(r.thread, QThread::currentThread());
    // Taken off while the worker still runs, before the locals are destroyed.
    center.removeObserver(&onWorker, kName);
}

TEST(LocalCenter, RemovalEndsOnlyThatObserverUnderThatNameAndDropsWhatWasQueued) {
    Recorder removed, sameObserverOtherName, otherObserver;
    LocalCenter center;
    center.addObserver(&removed, Recorder::callback, kName, kObject);
    // Removal takes a name but no object, so the single call below has to end both of this
    // observer's registrations.
    center.addObserver(&removed, Recorder::callback, kName, u"com.talvo.second");  // same name, other object
    center.addObserver(&sameObserverOtherName, Recorder::callback, u"Other", kObject);
    center.addObserver(&otherObserver, Recorder::callback, kName, kObject);

    // Queued before the removal, run after it: must not reach the removed observer.
    center.post(kName, kObject, {{u"Status", u"Daroro"}}, true);
    center.post(kName, u"com.talvo.second", {{u"Status", u"Daroro"}}, true);
    center.removeObserver(&removed, kName);
    center.removeObserver(&sameObserverOtherName, kName);  // not observed under this name: no effect
    center.post(u"Other", kObject, {{u"Status", u"Window"}}, true);
    center.post(kName, kObject, {{u"Status", u"Window"}}, true);

    ASSERT_TRUE(sameObserverOtherName.waitFor(1));
    // Two and not three: the post to the second object is not meant for this observer. The first
    // of the two was queued before the removal and must survive it.
    ASSERT_TRUE(otherObserver.waitFor(2));
    EXPECT_EQ(removed.count(), 0u);
}

// Removal from another thread than the observer's, while deliveries for it wait in that thread's queue:
// none of them may run afterwards.
TEST(LocalCenter, RemovalFromAnotherThreadDropsDeliveriesWaitingInTheObserversThread) {
    Worker worker;
    Recorder removed, sentinel;
    LocalCenter center;
    worker.run([&] { center.addObserver(&removed, Recorder::callback, kName, kObject); });

    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by the mutex. The waits test them as predicates, so a notification
    // sent before the wait begins, or a spurious wakeup, does no harm.
    bool busy = false, release = false;
    worker.post([&] {  // holds the worker's event loop until released
        std::unique_lock lock(mutex);
        busy = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(mutex);
        // Once busy is set the worker is inside the blocking task and handles no events, so the
        // three deliveries posted next are certain to be still waiting when the observer is
        // removed.
        changed.wait(lock, [&] { return busy; });
    }
    for (int i = 0; i < 3; ++i)
        center.post(kName, kObject, {{u"Status", u"Daroro"}}, true);
    // This has to return while the worker is blocked. A removal that waited for the observer's
    // thread would hang here, because release is only set afterwards.
    center.removeObserver(&removed, kName);
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }

    // Runs on the worker after everything queued there before it.
    worker.run([&] { center.addObserver(&sentinel, Recorder::callback, kName, kObject); });
    center.post(kName, kObject, {{u"Status", u"Window"}}, true);
    ASSERT_TRUE(sentinel.waitFor(1));
    EXPECT_EQ(removed.count(), 0u);
    worker.run([&] { center.removeObserver(&sentinel, kName); });
}

// A callback that removes its own observer: the removal must neither wait for the running callback
// (a deadlock) nor let a later post through.
void removeSelf(notify::Center* center, void* observer, notify::StringRef name, notify::StringRef object,
                const UserInfo& info) {
    // Recorded before the removal, so the count shows how often the callback really ran.
    Recorder::callback(center, observer, name, object, info);
    center->removeObserver(observer, kName);
}

TEST(LocalCenter, CallbackMayRemoveItsOwnObserver) {
    Recorder selfRemoving, sentinel;
    LocalCenter center;
    center.addObserver(&selfRemoving, removeSelf, kName, kObject);
    // No event loop runs until the wait, so all three posts are queued first. The delivery of 1
    // records and removes the observer, and 2 and 3 must then be dropped, which leaves a count of
    // one.
    center.post(kName, kObject, {{u"n", u"1"}}, true);
    center.post(kName, kObject, {{u"n", u"2"}}, true);
    center.addObserver(&sentinel, Recorder::callback, kName, kObject);
    center.post(kName, kObject, {{u"n", u"3"}}, true);
    ASSERT_TRUE(sentinel.waitFor(1));
    EXPECT_EQ(selfRemoving.count(), 1u);
}

TEST(LocalCenter, DestroyedCenterDeliversNothingThatWasQueued) {
    Recorder rec, sentinel;
    {
        // The scope ends with the delivery still queued, since no event loop has run since the
        // post.
        LocalCenter center;
        center.addObserver(&rec, Recorder::callback, kName, kObject);
        center.post(kName, kObject, {{u"Status", u"Close"}}, true);
    }
    LocalCenter later;
    later.addObserver(&sentinel, Recorder::callback, kName, kObject);
    later.post(kName, kObject, {{u"Status", u"Daroro"}}, true);
    ASSERT_TRUE(sentinel.waitFor(1));  // the earlier delivery was queued first, on this same thread
    EXPECT_EQ(rec.count(), 0u);
}

TEST(LocalCenter, SeparateCentersDoNotSeeEachOther) {
    Recorder onA, onB;
    LocalCenter a, b;
    a.addObserver(&onA, Recorder::callback, kName, kObject);
    b.addObserver(&onB, Recorder::callback, kName, kObject);
    a.post(kName, kObject, {{u"Status", u"Daroro"}}, true);
    b.post(kName, kObject, {{u"Status", u"Window"}}, true);
    ASSERT_TRUE(onA.waitFor(1));
    ASSERT_TRUE(onB.waitFor(1));
    EXPECT_EQ(onA.received().at(0).info, (UserInfo{{u"Status", u"Daroro"}}));
    // The post on b came second, so a stray copy of a's post would have been queued ahead of it
    // and would show up in this count or in the contents below.
    ASSERT_EQ(onB.count(), 1u);
    EXPECT_EQ(onB.received().at(0).info, (UserInfo{{u"Status", u"Window"}}));
}

// Pen messages from two camera readers at once: every post arrives whole, each reader's in its order.
TEST(LocalCenter, PostsFromTwoThreadsAtOnceAllArriveIntact) {
    constexpr int kPerThread = 500;
    Worker worker;
    Recorder rec;
    LocalCenter center;
    worker.run([&] { center.addObserver(&rec, Recorder::callback, kName, kObject); });

    auto postAll = [&](std::u16string key) {
        for (int i = 0; i < kPerThread; ++i) {
            // Runs from "20-0-500" to "20-499-1". The last two numbers always add up to 500, so a
            // text mixed from two posts would not match.
            const std::u16string value = QStringLiteral("20-%1-%2").arg(i).arg(kPerThread - i).toStdU16String();
            center.post(kName, kObject, {{key, value}}, true);
        }
    };
    std::thread a(postAll, u"101");
    std::thread b(postAll, u"102");
    // Joined before the first assertion: a failing ASSERT would otherwise leave the test with
    // joinable threads, which ends the process.
    a.join();
    b.join();

    ASSERT_TRUE(rec.waitFor(2 * kPerThread));
    int next101 = 0, next102 = 0;
    for (const auto& r : rec.received()) {
        ASSERT_EQ(r.info.size(), 1u);
        const auto& [key, value] = r.info.front();
        ASSERT_TRUE(key == u"101" || key == u"102") << QString::fromStdU16String(key).toStdString();
        // One counter for each key, because only the order within one thread's posts is fixed, not
        // how the two threads interleave.
        int& next = key == u"101" ? next101 : next102;
        EXPECT_EQ(value, QStringLiteral("20-%1-%2").arg(next).arg(kPerThread - next).toStdU16String());
        ++next;
        EXPECT_EQ(r.thread, worker.thread());
    }
    // The wait only fixes the sum at 1000; these checks rule out a split such as 501 and 499.
    EXPECT_EQ(next101, kPerThread);
    EXPECT_EQ(next102, kPerThread);
}

}  // namespace
