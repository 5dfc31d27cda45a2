// The recorder that stands in for the system cursor: it keeps every post from several threads, each
// thread's posts in order, and lets a test wait for them.

#include "platform/pointer/recordingposter.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The thread number travels in x and the running index in y, so each recorded event tells who
// posted it and in which place.
pointer::MouseEvent at(int thread, int i) {
    pointer::MouseEvent e;
    e.type = pointer::EventType::LeftMouseDragged;
    e.x = thread;
    e.y = i;
    return e;
}

TEST(RecordingPoster, KeepsEveryPostOfTwoThreadsInEachThreadsOrder) {
    pointer::RecordingPoster recorder;
    constexpr int kPerThread = 5000;
    auto poster = [&](int thread) {
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_TRUE(recorder.post(at(thread, i)));
    };
    std::thread a(poster, 1);
    std::thread b(poster, 2);
    ASSERT_TRUE(recorder.waitForCount(2 * kPerThread, std::chrono::seconds(30)));
    a.join();
    b.join();
    const std::vector<pointer::MouseEvent> events = recorder.takeEvents();
    ASSERT_EQ(events.size(), 2u * kPerThread);
    // The slot for each thread holds the index expected next; slot 0 stays unused because the
    // threads are numbered 1 and 2.
    int next[3] = {0, 0, 0};
    for (const pointer::MouseEvent& e : events) {
        const int thread = static_cast<int>(e.x);
        // Checked before the value is used as an index into next.
        ASSERT_TRUE(thread == 1 || thread == 2);
        EXPECT_EQ(static_cast<int>(e.y), next[thread]) << "thread " << thread;
        // Continues from the index seen, so one lost post gives one failure: if 7 is missing, 8
        // fails against 7, then 9 matches again.
        next[thread] = static_cast<int>(e.y) + 1;
    }
    EXPECT_EQ(recorder.count(), 0u) << "takeEvents() leaves the recorder empty";
}

TEST(RecordingPoster, WaitForCountReportsATimeout) {
    pointer::RecordingPoster recorder;
    recorder.post(at(0, 0));
    EXPECT_TRUE(recorder.waitForCount(1, std::chrono::milliseconds(0)));
    // Only one event was posted, so a count of 2 can't be reached and the wait has to end by its
    // time-out.
    EXPECT_FALSE(recorder.waitForCount(2, std::chrono::milliseconds(10)));
    recorder.clear();
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_TRUE(recorder.events().empty());
}

}  // namespace
