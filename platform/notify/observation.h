#pragma once

// The bookkeeping both centers share: one observation per addObserver() call, a receiver object in the
// observer's thread that the callbacks are queued to, and the list a center keeps of its observations.
// Internal to the notification layer.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QThread>

#include "platform/notify/notifycenter.h"

namespace notify::detail {

class Receiver;

struct Observation {
    Center* center = nullptr;
    void* observer = nullptr;
    Callback callback = nullptr;
    std::u16string name;
    std::u16string object;
    // The observer's thread: callbacks run there, from the event loop that serves `receiver`.
    QThread* thread = nullptr;
    // Lives in `thread`; queued deliveries are addressed to it. Deleted when the observation is retired,
    // in its own thread; never touched by the center after that.
    Receiver* receiver = nullptr;
    std::atomic<bool> active{true};
    // Held while the callback runs, so that a removal from another thread can wait for it to end.
    std::mutex running;
    // True while the callback runs; read and written in `thread` only.
    bool inCallback = false;
    // Dictionaries posted and not yet delivered, oldest first, one queued deliverNext() call each.
    std::mutex inboxMutex;
    std::deque<UserInfo> inbox;
};

// The observation's foothold in its thread. The dictionaries cross threads through the observation's
// inbox, behind a mutex; the queued call that wakes the receiver carries nothing.
class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(std::shared_ptr<Observation> observation);
    ~Receiver() override;

    // Any thread: keeps `info` for the observer and asks the receiver's thread to deliver it.
    void enqueue(UserInfo info);

    // Receiver's thread: delivers the oldest dictionary kept.
    Q_INVOKABLE void deliverNext();

protected:
    const std::shared_ptr<Observation>& observation() const { return m_observation; }

private:
    std::shared_ptr<Observation> m_observation;
};

// A new observation of the calling thread; `receiver` is left for the center to create.
std::shared_ptr<Observation> makeObservation(Center* center, void* observer, Callback callback,
                                             const std::u16string& name, const std::u16string& object);

// Runs the callback now, on the observation's thread, unless the observation was retired.
void runCallback(Observation& observation, const UserInfo& info);

// Ends an observation: no callback of it starts after this returns, and a callback running in another
// thread has ended. Deletes the receiver at once when called in its thread outside its callback (so that
// removals after the event loop has ended, at shut-down, leave nothing behind), else schedules its deletion
// in its own thread.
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
