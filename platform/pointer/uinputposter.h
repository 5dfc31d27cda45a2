#pragma once

// Posts pointer events through one virtual absolute pointer on the kernel's uinput device. The device
// reaches the session's input stack like a real mouse, so the cursor moves and clicks under X11 and
// under Wayland alike, in native and XWayland windows.
//
// The device: a pointer with ABS_X and ABS_Y spanning the whole desktop in device pixels (0 to width-1
// and 0 to height-1 of the desktop rectangle given at construction) and the buttons BTN_LEFT and
// BTN_RIGHT. The X server and Wayland compositors map such an absolute range onto the whole desktop, so a
// value of the axis is a device pixel.
//
// How the events map, as the XTest poster maps them:
// - every event first moves the pointer to (x, y) (rounded to whole pixels, kept inside the desktop) in
//   a frame of its own: EV_ABS ABS_X, EV_ABS ABS_Y, EV_SYN SYN_REPORT; a button then changes in a second
//   frame, EV_KEY BTN_LEFT or BTN_RIGHT with 1 (press) or 0 (release) and EV_SYN SYN_REPORT, so the
//   button lands where the pointer already is;
// - LeftMouseDragged is the motion frame alone (the left button stays held from its press);
// - evdev has no click count: the press and release of a double click's second tap (clickState 2) are a
//   plain press and release at that place, and the toolkit under the cursor makes the double click out
//   of the two presses' timing and distance, as it does for a real mouse.
// Event coordinates are desktop (logical) pixels, taken to device pixels through the screen scale.
//
// Life: the device is created by the constructor and destroyed by stop() or the destructor, which first
// release every button this poster holds pressed, so no press outlives the driver. When a screen scale
// whose desktop differs from the device's comes (a screen plugged in, taken away or rescaled), the
// device is made again over that desktop, its held buttons released first.
//
// Threading: post() and stop() may be called from several threads; they are serialised by a mutex.

#include <memory>
#include <mutex>

#include <QRect>
#include <QString>

#include "platform/pointer/pointerevents.h"
#include "platform/pointer/uinputwriter.h"

namespace pointer {

class UinputPoster final : public EventPoster {
public:
    static constexpr const char* kDeviceName = "VexaPointer virtual pointer";

    // desktop: the whole desktop in device pixels. Creates the device through `writer`; a failure (or an
    // empty desktop) is kept in error() for the caller to report, and every post() then returns false.
    UinputPoster(const QRect& desktop, std::unique_ptr<UinputWriter> writer);
    ~UinputPoster() override;

    UinputPoster(const UinputPoster&) = delete;
    UinputPoster& operator=(const UinputPoster&) = delete;

    bool isOpen() const;
    QString error() const;  // why the device could not be created; empty when it was

    bool post(const MouseEvent& event) override;
    // Also makes the device again when the scale's desktop (deviceBounds) is another one; a scale
    // without screens keeps the device as it is.
    void setScreenScale(ScreenScale scale) override;

    // Releases the buttons still held and destroys the device; later posts return false. A second call
    // does nothing.
    void stop();

private:
    bool writeLocked(std::span<const InputEvent> events);
    // The device over m_desktop; false, with m_error saying why, when it cannot be made.
    bool createLocked();
    void releaseHeldLocked();

    mutable std::mutex m_lock;
    QRect m_desktop;
    std::unique_ptr<UinputWriter> m_writer;
    QString m_error;
    ScreenScale m_scale;
    bool m_open = false;
    bool m_leftHeld = false;
    bool m_rightHeld = false;
};

}  // namespace pointer
