#pragma once

// The kernel's uinput device as the uinput poster uses it: create one virtual input device, write evdev
// events to it, destroy it. KernelUinputWriter is the real one on /dev/uinput; tests put a recorder in
// its place, so what the poster writes can be read back event by event.
//
// Threading: a writer is not thread-safe; its owner serialises the calls.

#include <cstdint>
#include <span>
#include <vector>

#include <QByteArray>
#include <QString>

namespace pointer {

// One evdev event as the device receives it: the type, code and value of a struct input_event. The time
// is left to the kernel, which stamps every event it takes from uinput.
struct InputEvent {
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::int32_t value = 0;

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// One absolute axis: its evdev code (ABS_X...) and the range of its values.
struct AbsAxis {
    std::uint16_t code = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;

    friend bool operator==(const AbsAxis&, const AbsAxis&) = default;
};

// What the virtual device is: its name (at most 79 bytes, which is what uinput keeps), the keys and
// buttons it has (BTN_LEFT...) and its absolute axes.
struct DeviceSetup {
    QByteArray name;
    std::vector<std::uint16_t> keys;
    std::vector<AbsAxis> axes;

    friend bool operator==(const DeviceSetup&, const DeviceSetup&) = default;
};

class UinputWriter {
public:
    virtual ~UinputWriter() = default;
    // Makes the device; false, with *error saying why, when it cannot be made.
    virtual bool create(const DeviceSetup& setup, QString* error) = 0;
    // Hands the events to the device in order, in one batch; false, with *error saying why, when the
    // device did not take them all.
    virtual bool write(std::span<const InputEvent> events, QString* error) = 0;
    // Removes the device; does nothing when there is none.
    virtual void destroy() = 0;
};

// The kernel's uinput character device. create() opens it for writing, declares the keys and axes
// (UI_SET_EVBIT, UI_SET_KEYBIT, UI_SET_ABSBIT, UI_ABS_SETUP), names the device (UI_DEV_SETUP, bus
// BUS_VIRTUAL) and creates it (UI_DEV_CREATE); the kernel then shows it as /dev/input/eventN. The
// device disappears when destroyed, at the latest with this object.
class KernelUinputWriter final : public UinputWriter {
public:
    explicit KernelUinputWriter(QString path = QStringLiteral("/dev/uinput"));
    ~KernelUinputWriter() override;

    KernelUinputWriter(const KernelUinputWriter&) = delete;
    KernelUinputWriter& operator=(const KernelUinputWriter&) = delete;

    bool create(const DeviceSetup& setup, QString* error) override;
    bool write(std::span<const InputEvent> events, QString* error) override;
    void destroy() override;

private:
    QString m_path;
    int m_fd = -1;
};

}  // namespace pointer
