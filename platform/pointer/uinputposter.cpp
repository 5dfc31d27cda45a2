/*
 * Turns mouse events into evdev frames and hands them to a UinputWriter, which holds the device.
 * post() scales the point, clamps it to the axes and sends one batch through writeLocked();
 * setScreenScale() and stop() release held buttons before the writer destroys the device. Apart
 * from the constructor, the public methods take m_lock, which is not recursive, so the Locked
 * helpers rely on the caller's lock and must not call back into those methods. m_open carries the
 * result of createLocked() and gates every post.
 */
#include "platform/pointer/uinputposter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/pointer/pointerlog.h"
#include <linux/input-event-codes.h>

namespace pointer {

namespace {

// Rounds first, then counts from the desktop's edge and clamps. With origin 1920 and extent 1280,
// 2000.6 gives 2001 - 1920 = 81, and 3300 gives 1380, held at 1279. The extent must be at least 1,
// since std::clamp needs its upper bound not below the lower.
std::int32_t toAxis(double value, int origin, int extent) {
    const long pixel = std::lround(value) - origin;
    return static_cast<std::int32_t>(std::clamp<long>(pixel, 0, extent - 1));
}

}  // namespace

UinputPoster::UinputPoster(const QRect& desktop, std::unique_ptr<UinputWriter> writer)
    : m_desktop(desktop), m_writer(std::move(writer)) {
    if (m_desktop.isEmpty()) {
        m_error = QStringLiteral("the desktop has no size to span");
        return;
    }
    // Runs without the lock: no other thread can reach the object during construction.
    m_open = createLocked();
}

UinputPoster::~UinputPoster() {
    stop();
}

bool UinputPoster::isOpen() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_open;
}

QString UinputPoster::error() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_error;
}

void UinputPoster::setScreenScale(ScreenScale scale) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Read first, because the next line moves from scale.
    const QRect desktop = scale.deviceBounds();
    m_scale = std::move(scale);
    // The session maps the axes' range onto the whole desktop: after a screen came or went, a device
    // still spanning the old desktop would put every position off by the ratio of the two. The axes of
    // a made device cannot change, so the device is made again.
    if (!m_open || desktop.isEmpty() || desktop == m_desktop)
        return;
    releaseHeldLocked();
    m_writer->destroy();
    // Must be set before createLocked(), which takes the axis ranges from it.
    m_desktop = desktop;
    m_open = createLocked();
    if (m_open)
        qCInfo(lcPointer) << "the uinput pointer now spans the desktop" << m_desktop;
    else
        qCWarning(lcPointer).noquote() << "the uinput pointer could not be made again:" << m_error;
}

bool UinputPoster::post(const MouseEvent& event) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_open)
        return false;
    const QPointF device = m_scale.toDevice(QPointF(event.x, event.y));
    const std::int32_t x = toAxis(device.x(), m_desktop.left(), m_desktop.width());
    const std::int32_t y = toAxis(device.y(), m_desktop.top(), m_desktop.height());
    std::uint16_t button = 0;
    std::int32_t down = 0;
    bool* held = nullptr;
    switch (event.type) {
        case EventType::LeftMouseDown:
        case EventType::LeftMouseUp:
            button = BTN_LEFT;
            down = event.type == EventType::LeftMouseDown ? 1 : 0;
            held = &m_leftHeld;
            break;
        case EventType::RightMouseDown:
        case EventType::RightMouseUp:
            button = BTN_RIGHT;
            down = event.type == EventType::RightMouseDown ? 1 : 0;
            held = &m_rightHeld;
            break;
        case EventType::LeftMouseDragged:
            break;
    }
    const std::array<InputEvent, 5> frames{{
        {EV_ABS, ABS_X, x},
        {EV_ABS, ABS_Y, y},
        {EV_SYN, SYN_REPORT, 0},
        {EV_KEY, button, down},
        {EV_SYN, SYN_REPORT, 0},
    }};
    // A drag leaves held null and sends only the first three entries, so the key entry with code 0
    // stays out of the batch.
    const std::size_t count = held != nullptr ? 5 : 3;
    if (!writeLocked(std::span<const InputEvent>(frames.data(), count)))
        return false;
    // Recorded only after the write succeeded, so a refused release still counts as held and is
    // tried again on teardown.
    if (held != nullptr)
        *held = down != 0;
    return true;
}

void UinputPoster::stop() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_open)
        return;
    releaseHeldLocked();
    m_writer->destroy();
    m_open = false;
}

bool UinputPoster::createLocked() {
    DeviceSetup setup;
    setup.name = kDeviceName;
    setup.keys = {BTN_LEFT, BTN_RIGHT};
    setup.axes = {{ABS_X, 0, m_desktop.width() - 1}, {ABS_Y, 0, m_desktop.height() - 1}};
    m_error.clear();
    return m_writer->create(setup, &m_error);
}

// Must run before the writer's destroy(), as the releases travel through the device. The flags are
// cleared even when the write fails, because both callers destroy the device next.
void UinputPoster::releaseHeldLocked() {
    // A button left down on a device that goes would stay down in the session.
    std::vector<InputEvent> release;
    if (m_leftHeld)
        release.push_back({EV_KEY, BTN_LEFT, 0});
    if (m_rightHeld)
        release.push_back({EV_KEY, BTN_RIGHT, 0});
    if (!release.empty()) {
        release.push_back({EV_SYN, SYN_REPORT, 0});
        writeLocked(release);
    }
    m_leftHeld = false;
    m_rightHeld = false;
}

bool UinputPoster::writeLocked(std::span<const InputEvent> events) {
    // Kept apart from m_error, which holds only the reason for a missing device.
    QString error;
    if (m_writer->write(events, &error))
        return true;
    qCWarning(lcPointer).noquote() << "the uinput pointer refused an event:" << error;
    return false;
}

}  // namespace pointer
