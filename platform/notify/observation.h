#pragma once

// The bookkeeping both centers share: one observation per addObserver() call, a receiver object in the
// observer's thread that the callbacks are queued to, and the list a center keeps of its observations.
// Internal to the notification layer.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QThread>

#include "platform/notify/notifycenter.h"

namespace notify::detail {

struct Observation {
    Center* center = nullptr;
    void* observer = nullptr;
    Callback callback = nullptr;
    std::u16string name;
    std::u16string object;
    // The observer's thread: callbacks run there, from the event loop that serves `receiver`.
    QThread* thread = nullptr;
    // Lives in `thread`; queued deliveries are addressed to it. Deleted later in its own thread once the
    // observation is retired; never touched by the center after that.
    QObject* receiver = nullptr;
    std::atomic<bool> active{true};
    // Held while the callback runs, so that a removal from another thread can wait for it to end.
    std::mutex running;
};

// A new observation of the calling thread; `receiver` is left for the center to create.
std::shared_ptr<Observation> makeObservation(Center* center, void* observer, Callback callback,
                                             const std::u16string& name, const std::u16string& object);

// Runs the callback now, on the observation's thread, unless the observation was retired.
void runCallback(Observation& observation, const UserInfo& info);

// Ends an observation: no callback of it starts after this returns, and a callback running in another
// thread has ended. Schedules the receiver's deletion in its own thread.
void retire(const std::shared_ptr<Observation>& observation);

class ObserverList {
public:
    void add(std::shared_ptr<Observation> observation);
    // Takes out every observation of `observer` under `name`; the caller retires them.
    std::vector<std::shared_ptr<Observation>> take(void* observer, const std::u16string& name);
    std::vector<std::shared_ptr<Observation>> takeAll();
    // Queues a callback to every observation of this name and object, under the list's lock so that no
    // receiver is retired while a delivery is being addressed to it.
    void queue(const std::u16string& name, const std::u16string& object, const UserInfo& info);

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Observation>> m_observations;
};

}  // namespace notify::detail
