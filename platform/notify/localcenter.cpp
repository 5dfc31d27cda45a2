/*
 * Delivers notifications inside one process through a shared observer list: posts are queued to
 * it, and removal or destruction takes observations out of it before retiring them.
 */
#include "platform/notify/localcenter.h"

namespace notify {

LocalCenter::~LocalCenter() {
    for (const auto& o : m_observers.takeAll())
        detail::retire(o);
}

void LocalCenter::addObserver(void* observer, Callback callback, const std::u16string& name,
                              const std::u16string& object) {
    auto o = detail::makeObservation(this, observer, callback, name, object);
    // The receiver is set before the observation joins the list, because a post from another
    // thread may find it there at once.
    o->receiver = new detail::Receiver(o);  // lives in the calling thread; deleted by retire()
    m_observers.add(std::move(o));
}

void LocalCenter::removeObserver(void* observer, const std::u16string& name) {
    for (const auto& o : m_observers.take(observer, name))
        detail::retire(o);
}

void LocalCenter::post(const std::u16string& name, const std::u16string& object, const UserInfo& info,
                       bool /*deliverImmediately*/) {
    m_observers.queue(name, object, info);
}

}  // namespace notify
