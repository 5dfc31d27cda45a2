#include "platform/notify/observation.h"

#include <algorithm>

#include <QMetaObject>

namespace notify::detail {

namespace {

// The callback gets its own copies of the name and object, as it would from the original API.
class CallbackStrings {
public:
    explicit CallbackStrings(const Observation& o)
        : m_name(createString(o.name.data(), o.name.size())),
          m_object(createString(o.object.data(), o.object.size())) {}
    ~CallbackStrings() {
        release(m_name);
        release(m_object);
    }
    CallbackStrings(const CallbackStrings&) = delete;
    CallbackStrings& operator=(const CallbackStrings&) = delete;

    StringRef name() const { return m_name; }
    StringRef object() const { return m_object; }

private:
    StringRef m_name;
    StringRef m_object;
};

}  // namespace

std::shared_ptr<Observation> makeObservation(Center* center, void* observer, Callback callback,
                                             const std::u16string& name, const std::u16string& object) {
    auto o = std::make_shared<Observation>();
    o->center = center;
    o->observer = observer;
    o->callback = callback;
    o->name = name;
    o->object = object;
    o->thread = QThread::currentThread();
    return o;
}

void runCallback(Observation& observation, const UserInfo& info) {
    std::lock_guard lock(observation.running);
    if (!observation.active.load() || observation.callback == nullptr)
        return;
    const CallbackStrings strings(observation);
    observation.inCallback = true;
    observation.callback(observation.center, observation.observer, strings.name(), strings.object(), info);
    observation.inCallback = false;
}

Receiver::Receiver(std::shared_ptr<Observation> observation) : m_observation(std::move(observation)) {}

Receiver::~Receiver() {
    // Pairs with the lock in retire(): a receiver deleted later in its own thread was last used by posters
    // in other threads, and Qt's event queue, which carries the deletion, is invisible to the thread
    // sanitizer. The inbox mutex makes that order visible.
    std::lock_guard handOver(m_observation->inboxMutex);
}

void Receiver::enqueue(UserInfo info) {
    {
        std::lock_guard lock(m_observation->inboxMutex);
        m_observation->inbox.push_back(std::move(info));
    }
    // Invoked by name, so that the event carries no object built in this thread.
    QMetaObject::invokeMethod(this, "deliverNext", Qt::QueuedConnection);
}

void Receiver::deliverNext() {
    UserInfo info;
    {
        std::lock_guard lock(m_observation->inboxMutex);
        if (m_observation->inbox.empty())
            return;
        info = std::move(m_observation->inbox.front());
        m_observation->inbox.pop_front();
    }
    runCallback(*m_observation, info);
}

void retire(const std::shared_ptr<Observation>& observation) {
    observation->active.store(false);
    // In the observer's own thread no callback of it can be running, except the one that may be calling
    // us right now, which must not wait for itself.
    const bool ownThread = QThread::currentThread() == observation->thread;
    if (!ownThread) {
        std::lock_guard wait(observation->running);
    }
    if (observation->receiver == nullptr)
        return;
    if (ownThread && !observation->inCallback) {
        delete observation->receiver;  // its queued deliveries go with it
    } else {
        { std::lock_guard handOver(observation->inboxMutex); }  // see ~Receiver()
        observation->receiver->deleteLater();
    }
    observation->receiver = nullptr;
}

void ObserverList::add(std::shared_ptr<Observation> observation) {
    std::lock_guard lock(m_mutex);
    m_observations.push_back(std::move(observation));
}

std::vector<std::shared_ptr<Observation>> ObserverList::take(void* observer, const std::u16string& name) {
    std::vector<std::shared_ptr<Observation>> taken;
    std::lock_guard lock(m_mutex);
    auto kept = std::stable_partition(m_observations.begin(), m_observations.end(),
                                      [&](const auto& o) { return !(o->observer == observer && o->name == name); });
    std::move(kept, m_observations.end(), std::back_inserter(taken));
    m_observations.erase(kept, m_observations.end());
    return taken;
}

std::vector<std::shared_ptr<Observation>> ObserverList::takeAll() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_observations, {});
}

void ObserverList::queue(const std::u16string& name, const std::u16string& object, const UserInfo& info) {
    std::lock_guard lock(m_mutex);
    for (const auto& o : m_observations) {
        if (o->name != name || o->object != object)
            continue;
        o->receiver->enqueue(info);
    }
}

}  // namespace notify::detail
