// A libudev of our own (soname libudev.so.1) for a program run against the emulated USB bus: its
// monitors report the emulated bridges' plug and pull as udev would (ACTION add or remove,
// SUBSYSTEM usb, DEVTYPE usb_device, the ids, the kernel's PRODUCT, DEVPATH, BUSNUM, DEVNUM). Only
// the calls of a monitor are there; a program that needs more of libudev does not load with it.
// Events are queued per monitor and signalled through a pipe, so the monitor's descriptor becomes
// readable as a netlink socket would.

#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/usbemu/usbemu.h"

struct udev {
    int references = 1;
};

struct udev_list_entry {
    std::string name;
    std::string value;
    udev_list_entry* next = nullptr;
};

struct udev_device {
    int references = 1;
    std::string action;
    std::string devtype;
    std::vector<udev_list_entry> entries;
};

struct udev_monitor {
    int references = 1;
    int pipe[2] = {-1, -1};
    int listener = 0;
    bool receiving = false;
    std::mutex mutex;
    std::deque<std::map<std::string, std::string>> events;
};

namespace {

char hex4(unsigned value, char* out) {
    std::snprintf(out, 5, "%04x", value & 0xFFFF);
    return out[0];
}

std::map<std::string, std::string> properties(const usbemu::Change& change) {
    char vendor[5];
    char product[5];
    hex4(change.vendorId, vendor);
    hex4(change.productId, product);
    std::map<std::string, std::string> p;
    const std::string name = "1-" + std::to_string(change.bridge + 1);
    p["ACTION"] = change.added ? "add" : "remove";
    p["SUBSYSTEM"] = "usb";
    p["DEVTYPE"] = "usb_device";
    p["DEVPATH"] = "/devices/usbemu/usb1/" + name;
    p["BUSNUM"] = "001";
    char devnum[4];
    std::snprintf(devnum, sizeof devnum, "%03d", change.address);
    p["DEVNUM"] = devnum;
    p["DEVNAME"] = std::string("/dev/bus/usb/001/") + devnum;
    char kernelProduct[32];
    std::snprintf(kernelProduct, sizeof kernelProduct, "%x/%x/%x", change.vendorId, change.productId, change.release);
    p["PRODUCT"] = kernelProduct;
    p["ID_VENDOR_ID"] = vendor;
    p["ID_MODEL_ID"] = product;
    p["ID_MODEL"] = change.product;
    p["ID_SERIAL_SHORT"] = change.serial;
    return p;
}

}  // namespace

extern "C" {

struct udev* udev_new(void) {
    usbemu::Emulator::instance().setUpFromEnvironment();
    return new udev();
}

struct udev* udev_ref(struct udev* u) {
    if (u != nullptr)
        ++u->references;
    return u;
}

struct udev* udev_unref(struct udev* u) {
    if (u != nullptr && --u->references == 0)
        delete u;
    return nullptr;
}

struct udev_monitor* udev_monitor_new_from_netlink(struct udev*, const char* name) {
    if (name == nullptr || std::strcmp(name, "udev") != 0)
        return nullptr;
    auto* monitor = new udev_monitor();
    if (::pipe2(monitor->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        delete monitor;
        return nullptr;
    }
    return monitor;
}

int udev_monitor_filter_add_match_subsystem_devtype(struct udev_monitor*, const char*, const char*) {
    // Every event of the emulated bus is a USB device.
    return 0;
}

int udev_monitor_enable_receiving(struct udev_monitor* monitor) {
    if (monitor->receiving)
        return 0;
    monitor->receiving = true;
    monitor->listener = usbemu::Emulator::instance().addChangeListener([monitor](const usbemu::Change& change) {
        {
            std::lock_guard lock(monitor->mutex);
            monitor->events.push_back(properties(change));
        }
        const char wake = 1;
        if (::write(monitor->pipe[1], &wake, 1) != 1)
            std::fprintf(stderr, "usbemu-udev: a monitor's wake-up is lost\n");
    });
    return 0;
}

int udev_monitor_get_fd(struct udev_monitor* monitor) {
    return monitor->pipe[0];
}

struct udev_device* udev_monitor_receive_device(struct udev_monitor* monitor) {
    char wake = 0;
    if (::read(monitor->pipe[0], &wake, 1) != 1)
        return nullptr;
    std::map<std::string, std::string> event;
    {
        std::lock_guard lock(monitor->mutex);
        if (monitor->events.empty())
            return nullptr;
        event = std::move(monitor->events.front());
        monitor->events.pop_front();
    }
    auto* device = new udev_device();
    device->action = event["ACTION"];
    device->devtype = event["DEVTYPE"];
    device->entries.reserve(event.size());
    for (const auto& [name, value] : event)
        device->entries.push_back({name, value, nullptr});
    for (std::size_t i = 0; i + 1 < device->entries.size(); ++i)
        device->entries[i].next = &device->entries[i + 1];
    return device;
}

struct udev_monitor* udev_monitor_ref(struct udev_monitor* monitor) {
    if (monitor != nullptr)
        ++monitor->references;
    return monitor;
}

struct udev_monitor* udev_monitor_unref(struct udev_monitor* monitor) {
    if (monitor == nullptr || --monitor->references > 0)
        return nullptr;
    if (monitor->receiving)
        usbemu::Emulator::instance().removeChangeListener(monitor->listener);
    ::close(monitor->pipe[0]);
    ::close(monitor->pipe[1]);
    delete monitor;
    return nullptr;
}

struct udev_list_entry* udev_device_get_properties_list_entry(struct udev_device* device) {
    return device->entries.empty() ? nullptr : &device->entries.front();
}

struct udev_list_entry* udev_list_entry_get_next(struct udev_list_entry* entry) {
    return entry != nullptr ? entry->next : nullptr;
}

const char* udev_list_entry_get_name(struct udev_list_entry* entry) {
    return entry != nullptr ? entry->name.c_str() : nullptr;
}

const char* udev_list_entry_get_value(struct udev_list_entry* entry) {
    return entry != nullptr ? entry->value.c_str() : nullptr;
}

const char* udev_device_get_action(struct udev_device* device) {
    return device->action.empty() ? nullptr : device->action.c_str();
}

const char* udev_device_get_devtype(struct udev_device* device) {
    return device->devtype.empty() ? nullptr : device->devtype.c_str();
}

struct udev_device* udev_device_ref(struct udev_device* device) {
    if (device != nullptr)
        ++device->references;
    return device;
}

struct udev_device* udev_device_unref(struct udev_device* device) {
    if (device != nullptr && --device->references == 0)
        delete device;
    return nullptr;
}

}  // extern "C"
