#pragma once

// A notification center inside one process, for tests: the same delivery rules as the session-bus
// center (every observer of the name and object, the poster included; callbacks queued to the thread
// that added the observer), without a bus. Separate LocalCenter objects do not see each other's posts.
//
// Threading: as Center. Destroying the center ends all its observations first, as removeObserver() does;
// callbacks still queued for them are dropped.

#include "platform/notify/notifycenter.h"
#include "platform/notify/observation.h"

namespace notify {

class LocalCenter final : public Center {
public:
    LocalCenter() = default;
    ~LocalCenter() override;
    LocalCenter(const LocalCenter&) = delete;
    LocalCenter& operator=(const LocalCenter&) = delete;

    void addObserver(void* observer, Callback callback, const std::u16string& name,
                     const std::u16string& object) override;
    void removeObserver(void* observer, const std::u16string& name) override;
    void post(const std::u16string& name, const std::u16string& object, const UserInfo& info,
              bool deliverImmediately) override;

private:
    detail::ObserverList m_observers;
};

}  // namespace notify
