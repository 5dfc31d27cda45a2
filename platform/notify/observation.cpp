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
    observation.callback(observation.center, observation.observer, strings.name(), strings.object(), info);
}

void retire(const std::shared_ptr<Observation>& observation) {
    observation->active.store(false);
    // In the observer's own thread no callback of it can be running, except the one that may be calling
    // us right now, which must not wait for itself.
    if (QThread::currentThread() != observation->thread) {
        std::lock_guard wait(observation->running);
    }
    if (observation->receiver != nullptr)
        observation->receiver->deleteLater();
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
        QMetaObject::invokeMethod(
            o->receiver, [o, info] { runCallback(*o, info); }, Qt::QueuedConnection);
    }
}

}  // namespace notify::detail
