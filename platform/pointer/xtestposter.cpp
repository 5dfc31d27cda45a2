/*
 * Turns each MouseEvent into XTest requests on one Xlib connection. The constructor leaves
 * m_display either open with XTest confirmed or null, and the other methods go by that pointer:
 * isOpen() reports it and post() gives up when it is null. The mutex keeps a post's motion and
 * button requests together, so another thread's motion cannot slip in between and move the click.
 */
#include "platform/pointer/xtestposter.h"

#include <cmath>

#include "platform/pointer/pointerlog.h"

// X11 headers last: their macros (None, Bool, Status...) would break Qt headers included after them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace pointer {

namespace {

// One flag for the whole process, so further posters do not initialise Xlib's threading again.
std::once_flag g_threadsInit;

constexpr unsigned int kLeftButton = 1;
constexpr unsigned int kRightButton = 3;

}  // namespace

XTestPoster::XTestPoster(const QByteArray& displayName) {
    // The display is shared by the reader threads; Xlib must know before the first connection.
    std::call_once(g_threadsInit, [] { XInitThreads(); });
    m_display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (m_display == nullptr) {
        qCWarning(lcPointer) << "cannot open X display" << (displayName.isEmpty() ? qgetenv("DISPLAY") : displayName);
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // A display can open and still lack XTest. Closing it and clearing the pointer makes this case
    // look the same to post() as a display that never opened.
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor)) {
        qCWarning(lcPointer) << "the X display has no XTest extension:" << XDisplayString(m_display);
        XCloseDisplay(m_display);
        m_display = nullptr;
        return;
    }
    m_screen = DefaultScreen(m_display);
}

XTestPoster::~XTestPoster() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_display != nullptr) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

bool XTestPoster::isOpen() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_display != nullptr;
}

bool XTestPoster::post(const MouseEvent& event) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_display == nullptr) {
        return false;
    }
    // Halves round away from zero: 10.5 becomes 11 and -10.5 becomes -11.
    const int x = static_cast<int>(std::lround(event.x));
    const int y = static_cast<int>(std::lround(event.y));
    // A button event lands where the pointer is, so the motion always goes first.
    bool ok = XTestFakeMotionEvent(m_display, m_screen, x, y, CurrentTime) != 0;
    switch (event.type) {
        case EventType::LeftMouseDown:
            ok = ok && XTestFakeButtonEvent(m_display, kLeftButton, True, CurrentTime) != 0;
            break;
        case EventType::LeftMouseUp:
            ok = ok && XTestFakeButtonEvent(m_display, kLeftButton, False, CurrentTime) != 0;
            break;
        case EventType::RightMouseDown:
            ok = ok && XTestFakeButtonEvent(m_display, kRightButton, True, CurrentTime) != 0;
            break;
        case EventType::RightMouseUp:
            ok = ok && XTestFakeButtonEvent(m_display, kRightButton, False, CurrentTime) != 0;
            break;
        case EventType::LeftMouseDragged:
            // The motion above is the whole drag, so ok already holds its result.
            break;
    }
    // Xlib buffers requests; without the flush they could sit in this process until some later
    // call sends them.
    XFlush(m_display);
    if (!ok) {
        qCWarning(lcPointer) << "XTest refused a pointer event at" << x << y;
    }
    return ok;
}

}  // namespace pointer
