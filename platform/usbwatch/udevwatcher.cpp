#include "platform/usbwatch/udevwatcher.h"

#include <cerrno>
#include <cstring>
#include <libudev.h>

#include <QSocketNotifier>

#include "platform/usbwatch/udevevent.h"
#include "platform/usbwatch/usbwatchlog.h"

namespace usbwatch {

UdevWatcher::UdevWatcher(QObject* parent) : Watcher(parent) {}

UdevWatcher::~UdevWatcher() {
    stop();
}

bool UdevWatcher::fail(const QString& why) {
    const int error = errno;
    setErrorString(error != 0 ? why + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)) : why);
    qCWarning(lcUsbWatch).noquote() << "USB hot-plug is not followed:" << errorString();
    stop();
    return false;
}

bool UdevWatcher::start() {
    if (isRunning())
        return true;
    setErrorString({});
    errno = 0;
    m_udev = udev_new();
    if (m_udev == nullptr)
        return fail(QStringLiteral("udev context not available"));
    errno = 0;
    udev_monitor* monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (monitor == nullptr)
        return fail(QStringLiteral("udev monitor cannot be made (no netlink access?)"));
    // Filtered in the kernel socket already; the translation checks the device type again.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0) {
        udev_monitor_unref(monitor);
        return fail(QStringLiteral("udev monitor filter refused"));
    }
    errno = 0;
    if (udev_monitor_enable_receiving(monitor) < 0) {
        udev_monitor_unref(monitor);
        return fail(QStringLiteral("udev monitor cannot be bound"));
    }
    const int fd = udev_monitor_get_fd(monitor);
    if (fd < 0) {
        udev_monitor_unref(monitor);
        return fail(QStringLiteral("udev monitor has no socket"));
    }
    m_monitor = monitor;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UdevWatcher::readEvent);
    qCDebug(lcUsbWatch) << "udev monitor started";
    return true;
}

void UdevWatcher::stop() {
    // The notifier goes before the socket it watches.
    m_notifier.reset();
    if (m_monitor != nullptr) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
    if (m_udev != nullptr) {
        udev_unref(m_udev);
        m_udev = nullptr;
    }
}

void UdevWatcher::readEvent() {
    if (m_monitor == nullptr)
        return;
    // One device per wake-up: the notifier fires again while more are queued, so a burst of events
    // never holds the event loop for long. The socket does not block.
    udev_device* device = udev_monitor_receive_device(m_monitor);
    if (device == nullptr)
        return;
    UdevProperties properties;
    for (udev_list_entry* entry = udev_device_get_properties_list_entry(device); entry != nullptr;
         entry = udev_list_entry_get_next(entry)) {
        const char* name = udev_list_entry_get_name(entry);
        const char* value = udev_list_entry_get_value(entry);
        if (name != nullptr)
            properties[name] = value != nullptr ? value : "";
    }
    // The action and the device type are fields of the event as well as properties.
    if (const char* action = udev_device_get_action(device))
        properties["ACTION"] = action;
    if (const char* devtype = udev_device_get_devtype(device))
        properties["DEVTYPE"] = devtype;
    udev_device_unref(device);

    const std::optional<BridgeChange> change = translateUdevEvent(properties);
    if (!change)
        return;
    if (change->change == Change::Arrival)
        emit bridgeArrived(change->device);
    else
        emit bridgeRemoved(change->device);
}

}  // namespace usbwatch
