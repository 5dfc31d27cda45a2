/*
 * Keeps posted events in a vector behind one mutex; readers get copies, and each post wakes the
 * threads blocked in waitForCount().
 */
#include "platform/pointer/recordingposter.h"

#include <utility>

namespace pointer {

bool RecordingPoster::post(const MouseEvent& event) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
    }
    // Notified after the lock is dropped, so a woken waiter need not block on it straight away.
    m_changed.notify_all();
    return true;
}

std::vector<MouseEvent> RecordingPoster::events() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
}

std::vector<MouseEvent> RecordingPoster::takeEvents() {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_events, {});
}

std::size_t RecordingPoster::count() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events.size();
}

void RecordingPoster::clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.clear();
}

bool RecordingPoster::waitForCount(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate is tested before sleeping and after each wake-up, so a count already reached
    // returns at once and a spurious wake-up does not end the wait.
    return m_changed.wait_for(lock, timeout, [&] { return m_events.size() >= n; });
}

}  // namespace pointer
