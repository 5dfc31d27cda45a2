#pragma once

// Posts pointer events to an X display through the XTest extension, as if they came from the core
// pointer: the X server moves the cursor and delivers press, motion and release to the window under it.
//
// How the events map:
// - every event first moves the pointer to (x, y) on the display's default screen, taken from desktop
//   (logical) pixels to the display's device pixels through the screen scale and rounded to whole
//   pixels, then presses or releases the button: left is X button 1, right is X button 3;
// - LeftMouseDragged is the motion alone (the left button stays held from its press);
// - X events have no click count: the press and release of a double click's second tap (clickState 2)
//   are posted as a plain press and release at that place, and the toolkit under the cursor derives the
//   double click from the two presses' timing and distance, as it does for a real mouse.
// Each event is flushed to the server at once. A button this poster pressed and has not released is
// released when the poster goes, so that the server never keeps it held for a program that is gone.
//
// Threading: post() may be called from several threads; posts are serialised by a mutex around the one
// display connection, which is opened in the constructor and closed in the destructor.

#include <mutex>

#include <QByteArray>

#include "platform/pointer/pointerevents.h"
#include "platform/pointer/screenscale.h"

struct _XDisplay;

namespace pointer {

class XTestPoster final : public EventPoster {
public:
    // displayName: an X display such as ":0"; empty for $DISPLAY. Failure to open it, or a display
    // without XTest, is logged; post() then returns false.
    explicit XTestPoster(const QByteArray& displayName = QByteArray());
    ~XTestPoster() override;

    XTestPoster(const XTestPoster&) = delete;
    XTestPoster& operator=(const XTestPoster&) = delete;

    bool isOpen() const;
    bool post(const MouseEvent& event) override;
    // The screens' scale for the following posts (identity until set). Any thread.
    void setScreenScale(ScreenScale scale) override;

private:
    mutable std::mutex m_lock;
    _XDisplay* m_display = nullptr;
    int m_screen = 0;
    ScreenScale m_scale;
    bool m_leftHeld = false;  // pressed by this poster, not yet released
    bool m_rightHeld = false;
};

}  // namespace pointer
