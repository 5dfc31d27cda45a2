#pragma once

// The watcher on Linux: a libudev monitor of udev's own events (after udev has finished with a device,
// so the node and the properties are there), filtered to USB devices, read from the event loop of
// the watcher's thread through a socket notifier.
//
// Without a running udev daemon (a container, a build machine) the monitor starts and simply
// receives nothing; start() fails only when the monitor cannot be made or bound (no netlink access).
//
// Threading: as Watcher.

#include <memory>

#include "platform/usbwatch/watcher.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace usbwatch {

class UdevWatcher final : public Watcher {
    Q_OBJECT

public:
    explicit UdevWatcher(QObject* parent = nullptr);
    ~UdevWatcher() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return m_monitor != nullptr; }

private:
    bool fail(const QString& why);
    void readEvent();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace usbwatch
