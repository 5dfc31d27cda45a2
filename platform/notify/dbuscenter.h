#pragma once

// The notification center on the D-Bus session bus. A post is a broadcast signal whose member is the
// notification name and whose interface is the object string, on the path made of the object string's
// dot-separated parts (object "com.talvo.vexapointer" gives /com/talvo/vexapointer), with one argument of
// type a{ss} that holds the user-info entries in their order. An observer receives every such signal on the
// bus, whoever sent it (its own process included); a signal of the same name with any other signature is
// ignored. Name and object must be a valid D-Bus member and interface name; others are refused and logged.
//
// The session bus is the user's own, so every process of the user may post and observe, as with the
// desktop's notification centers.
//
// Threading: as Center. addObserver() returns once the bus routes matching signals to the new observer,
// so a post made by any process after it returns reaches it.

#include <atomic>
#include <mutex>

#include <QDBusConnection>

#include "platform/notify/notifycenter.h"
#include "platform/notify/observation.h"

namespace notify {

class DBusCenter final : public Center {
public:
    // Uses the process's own session-bus connection for the link, shared by all its DBusCenter objects.
    // Not QDBusConnection::sessionBus(): Qt holds back that connection's incoming messages until the main
    // thread's event loop first runs, and may then hand them over out of order.
    DBusCenter();
    // Uses the given connection; another connection to the same bus behaves as another process would.
    explicit DBusCenter(const QDBusConnection& bus);
    // Before it goes, waits (bounded) until the bus has taken every signal this center posted, so that a
    // post made just before the program ends is not lost; then ends all observations.
    ~DBusCenter() override;
    DBusCenter(const DBusCenter&) = delete;
    DBusCenter& operator=(const DBusCenter&) = delete;

    // False when the bus could not be reached; posts and observers then do nothing (each is logged).
    bool isConnected() const;

    void addObserver(void* observer, Callback callback, const std::u16string& name,
                     const std::u16string& object) override;
    void removeObserver(void* observer, const std::u16string& name) override;
    void post(const std::u16string& name, const std::u16string& object, const UserInfo& info,
              bool deliverImmediately) override;

private:
    // A round trip to the bus daemon: it handles one connection's messages in order, so everything sent
    // before has been routed once the answer is back.
    bool syncWithBus();
    void disconnectReceiver(const detail::Observation& observation);

    QDBusConnection m_bus;
    detail::ObserverList m_observers;
    std::mutex m_postMutex;
    std::atomic<bool> m_posted{false};
};

}  // namespace notify
