// The uinput poster on the kernel's own /dev/uinput, read back through the created /dev/input/event*
// node with libevdev. Runs where the test may write /dev/uinput and read the event nodes; elsewhere it
// skips and says why. The device is grabbed as soon as it is found, so the events it carries reach this
// test only and never click on the desktop of whoever runs it.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QDeadlineTimer>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include "platform/pointer/pointerevents.h"
#include "platform/pointer/posterchoice.h"
#include "platform/pointer/uinputposter.h"
#include "platform/pointer/uinputwriter.h"
#include <libevdev/libevdev.h>

namespace {

using pointer::EventType;
using pointer::InputEvent;

constexpr const char* kUinput = "/dev/uinput";
// An uncommon desktop size tells this test's device from any other one of the same name, such as one
// that a driver or another test run has made at the same time.
const QRect kDesktop(0, 0, 1366, 771);

// One opened /dev/input/event* node, closed with the object.
class EventNode {
public:
    EventNode() = default;
    EventNode(int fd, libevdev* dev) : m_fd(fd), m_dev(dev) {}
    EventNode(EventNode&& other) noexcept : m_fd(other.m_fd), m_dev(other.m_dev) {
        other.m_fd = -1;
        other.m_dev = nullptr;
    }
    EventNode& operator=(EventNode&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        std::swap(m_dev, other.m_dev);
        return *this;
    }
    ~EventNode() {
        if (m_dev != nullptr)
            libevdev_free(m_dev);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int fd() const { return m_fd; }
    libevdev* dev() const { return m_dev; }
    explicit operator bool() const { return m_dev != nullptr; }

private:
    int m_fd = -1;
    libevdev* m_dev = nullptr;
};

std::vector<std::string> eventNodes() {
    std::vector<std::string> nodes;
    if (DIR* dir = ::opendir("/dev/input")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, "event", 5) == 0)
                nodes.push_back(std::string("/dev/input/") + entry->d_name);
        }
        ::closedir(dir);
    }
    return nodes;
}

// The node of a device named `name` whose axes span the test desktop, not among `before`. *why says
// what stood in the way when none is found.
EventNode findDevice(const char* name, const std::set<std::string>& before, std::string* why) {
    for (const std::string& node : eventNodes()) {
        if (before.count(node) != 0)
            continue;
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            *why = "cannot read " + node + ": " + std::strerror(errno);
            continue;
        }
        libevdev* dev = nullptr;
        if (libevdev_new_from_fd(fd, &dev) != 0) {
            ::close(fd);
            continue;
        }
        EventNode opened(fd, dev);
        const input_absinfo* x = libevdev_get_abs_info(dev, ABS_X);
        const input_absinfo* y = libevdev_get_abs_info(dev, ABS_Y);
        if (std::strcmp(libevdev_get_name(dev), name) == 0 && x != nullptr && y != nullptr &&
            x->maximum == kDesktop.width() - 1 && y->maximum == kDesktop.height() - 1)
            return opened;
    }
    return {};
}

// Reads events until `count` have arrived, the device is gone, or 10 s have passed. *gone tells whether
// the device went away.
std::vector<InputEvent> readEvents(const EventNode& node, std::size_t count, bool* gone) {
    std::vector<InputEvent> seen;
    *gone = false;
    const QDeadlineTimer deadline(10000);
    while (seen.size() < count && !deadline.hasExpired()) {
        input_event ev{};
        const int rc = libevdev_next_event(node.dev(), LIBEVDEV_READ_FLAG_NORMAL, &ev);
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
            seen.push_back({ev.type, ev.code, ev.value});
        } else if (rc == -EAGAIN) {
            pollfd fd{node.fd(), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(deadline.remainingTime()));
        } else {
            *gone = rc == -ENODEV;
            break;
        }
    }
    return seen;
}

std::string describe(const std::vector<InputEvent>& events) {
    std::string out;
    for (const InputEvent& e : events)
        out += " " + std::to_string(e.type) + ":" + std::to_string(e.code) + ":" + std::to_string(e.value);
    return out;
}

// The kernel's writer, with a look at the device just before it goes: once a device is gone its node
// reports only that, not the events still queued on it.
class ReadBeforeDestroy final : public pointer::UinputWriter {
public:
    std::function<void()> beforeDestroy;

    bool create(const pointer::DeviceSetup& setup, QString* error) override { return m_kernel.create(setup, error); }
    bool write(std::span<const InputEvent> events, QString* error) override { return m_kernel.write(events, error); }
    void destroy() override {
        if (beforeDestroy)
            beforeDestroy();
        m_kernel.destroy();
    }

private:
    pointer::KernelUinputWriter m_kernel{QString::fromLatin1(kUinput)};
};

class UinputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kUinput, W_OK) != 0)
            GTEST_SKIP() << kUinput << " cannot be written here (" << std::strerror(errno)
                         << "): the kernel's uinput device is not tested on this machine";
        for (const std::string& node : eventNodes())
            m_before.insert(node);
    }

    std::set<std::string> m_before;
};

TEST_F(UinputDeviceTest, TheKernelDeviceCarriesWhatThePosterPosts) {
    auto writer = std::make_unique<ReadBeforeDestroy>();
    ReadBeforeDestroy* kernel = writer.get();
    pointer::UinputPoster poster(kDesktop, std::move(writer));
    ASSERT_TRUE(poster.isOpen()) << poster.error().toStdString();

    // devtmpfs makes the node as the device is created; udev may still be setting its permissions.
    EventNode node;
    std::string why = "no new device named VexaPointer virtual pointer under /dev/input";
    const QDeadlineTimer deadline(10000);
    while (!(node = findDevice(pointer::UinputPoster::kDeviceName, m_before, &why)) && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!node && why.rfind("cannot read", 0) == 0)
        GTEST_SKIP() << why << " (reading the device back needs read access to /dev/input/event*)";
    ASSERT_TRUE(node) << why;
    if (libevdev_grab(node.dev(), LIBEVDEV_GRAB) != 0)
        GTEST_SKIP() << "the test device could not be grabbed, so its clicks would reach the desktop";

    libevdev* dev = node.dev();
    EXPECT_EQ(libevdev_get_id_bustype(dev), BUS_VIRTUAL);
    EXPECT_TRUE(libevdev_has_event_code(dev, EV_KEY, BTN_LEFT));
    EXPECT_TRUE(libevdev_has_event_code(dev, EV_KEY, BTN_RIGHT));
    EXPECT_FALSE(libevdev_has_event_code(dev, EV_KEY, BTN_MIDDLE));
    EXPECT_FALSE(libevdev_has_event_code(dev, EV_KEY, BTN_TOUCH)) << "a pointer, not a touch screen";
    EXPECT_FALSE(libevdev_has_event_type(dev, EV_REL));
    EXPECT_FALSE(libevdev_has_property(dev, INPUT_PROP_DIRECT)) << "a pointer, not a touch screen";
    EXPECT_EQ(libevdev_get_abs_minimum(dev, ABS_X), 0);
    EXPECT_EQ(libevdev_get_abs_maximum(dev, ABS_X), 1365);
    EXPECT_EQ(libevdev_get_abs_minimum(dev, ABS_Y), 0);
    EXPECT_EQ(libevdev_get_abs_maximum(dev, ABS_Y), 770);

    auto event = [](EventType type, double x, double y) {
        pointer::MouseEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        return e;
    };
    ASSERT_TRUE(poster.post(event(EventType::LeftMouseDragged, 100, 200)));
    ASSERT_TRUE(poster.post(event(EventType::LeftMouseDown, 100, 200)));
    ASSERT_TRUE(poster.post(event(EventType::LeftMouseDragged, 150, 200)));
    ASSERT_TRUE(poster.post(event(EventType::LeftMouseUp, 150, 220)));
    ASSERT_TRUE(poster.post(event(EventType::RightMouseDown, 300, 400)));
    // The kernel passes on only what changed: a coordinate written again at its current value, and a
    // frame left empty by that, do not arrive.
    const std::vector<InputEvent> expected{
        {EV_ABS, ABS_X, 100},   {EV_ABS, ABS_Y, 200},    {EV_SYN, SYN_REPORT, 0},  //
        {EV_KEY, BTN_LEFT, 1},  {EV_SYN, SYN_REPORT, 0},                           //
        {EV_ABS, ABS_X, 150},   {EV_SYN, SYN_REPORT, 0},                           //
        {EV_ABS, ABS_Y, 220},   {EV_SYN, SYN_REPORT, 0}, {EV_KEY, BTN_LEFT, 0},   {EV_SYN, SYN_REPORT, 0},
        {EV_ABS, ABS_X, 300},   {EV_ABS, ABS_Y, 400},    {EV_SYN, SYN_REPORT, 0},  //
        {EV_KEY, BTN_RIGHT, 1}, {EV_SYN, SYN_REPORT, 0},
    };
    bool gone = false;
    const std::vector<InputEvent> seen = readEvents(node, expected.size(), &gone);
    EXPECT_EQ(seen, expected) << "read back:" << describe(seen);
    EXPECT_FALSE(gone);

    // The right button is still down: stopping lifts it before the device goes.
    std::vector<InputEvent> atStop;
    kernel->beforeDestroy = [&] { atStop = readEvents(node, 2, &gone); };
    poster.stop();
    const std::vector<InputEvent> release{{EV_KEY, BTN_RIGHT, 0}, {EV_SYN, SYN_REPORT, 0}};
    EXPECT_EQ(atStop, release) << "read back at stop:" << describe(atStop);
    input_event ev{};
    EXPECT_EQ(libevdev_next_event(node.dev(), LIBEVDEV_READ_FLAG_NORMAL, &ev), -ENODEV)
        << "the device is still there after stop";
}

// Where the user may write to uinput, the driver's choice is the uinput pointer.
TEST_F(UinputDeviceTest, AWritableUinputIsChosenOverXTest) {
    pointer::SystemPoster chosen = pointer::makeSystemPoster(kDesktop, QString::fromLatin1(kUinput));
    EXPECT_EQ(chosen.choice.kind, pointer::PosterKind::Uinput) << chosen.choice.reason.toStdString();
    EXPECT_EQ(chosen.choice.reason,
              QStringLiteral("a virtual pointer on /dev/uinput, which reaches X11 and Wayland windows"));
}

}  // namespace
