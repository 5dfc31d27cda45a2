#pragma once

// Synthesized pointer input at the system cursor: the events the pointer output posts, in desktop pixels:
// Qt's logical pixels, the space of QScreen::geometry(), of window geometry and of the engine's screen
// areas. A poster takes them to the pixels its output speaks (ScreenScale: device pixels on a scaled
// display).
// On Linux the events go to a uinput virtual pointer (UinputPoster) or to the X display through XTest
// (XTestPoster), whichever choosePoster() settles on; tests use a recorder (RecordingPoster).
//
// Threading: post() is called from the camera reader threads, possibly two at once; implementations
// serialise their posts.

#include "platform/pointer/screenscale.h"

namespace pointer {

enum class EventType {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    LeftMouseDragged = 6,
};

enum class Button { Left = 0, Right = 1 };

struct MouseEvent {
    EventType type = EventType::LeftMouseDown;
    Button button = Button::Left;
    double x = 0.0;  // desktop pixels
    double y = 0.0;
    int clickState = 1;  // 2 for the press and release of a double click's second tap

    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

class EventPoster {
public:
    virtual ~EventPoster() = default;
    // Hands one event to the system. False when it could not be posted (no display, say); the failure
    // is logged by the implementation.
    virtual bool post(const MouseEvent& event) = 0;
    // The screens' scale for the following posts, for outputs that speak device pixels (identity until
    // set). Any thread.
    virtual void setScreenScale(ScreenScale scale) { static_cast<void>(scale); }
};

}  // namespace pointer
