#pragma once

// An event poster that keeps what it is given, in posting order, for tests and the demo. Nothing reaches
// the system cursor.
//
// Threading: every member may be called from any thread; posts from several threads are kept in the
// order the recorder's lock admitted them. waitForCount() lets a test wait for a reader thread's events
// without sleeping.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/pointer/pointerevents.h"

namespace pointer {

class RecordingPoster final : public EventPoster {
public:
    bool post(const MouseEvent& event) override;  // always true

    std::vector<MouseEvent> events() const;
    std::vector<MouseEvent> takeEvents();  // the events so far, leaving the recorder empty
    std::size_t count() const;
    void clear();

    // True once at least n events have been recorded; false when timeout passed first.
    bool waitForCount(std::size_t n, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<MouseEvent> m_events;
};

}  // namespace pointer
