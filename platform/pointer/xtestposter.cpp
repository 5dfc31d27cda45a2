#include "platform/pointer/xtestposter.h"

#include <cmath>
#include <utility>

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
        // What this poster holds down goes up before the connection closes: the server would keep it
        // held, and every later move of the real mouse would drag.
        if (m_leftHeld)
            XTestFakeButtonEvent(m_display, kLeftButton, False, CurrentTime);
        if (m_rightHeld)
            XTestFakeButtonEvent(m_display, kRightButton, False, CurrentTime);
        if (m_leftHeld || m_rightHeld) {
            qCInfo(lcPointer) << "released the buttons still held by the pointer output";
            XSync(m_display, False);
        }
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

void XTestPoster::setScreenScale(ScreenScale scale) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_scale = std::move(scale);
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
    const QPointF device = m_scale.toDevice(QPointF(event.x, event.y));
    const int x = static_cast<int>(std::lround(device.x()));
    const int y = static_cast<int>(std::lround(device.y()));
    // A button event lands where the pointer is, so the motion always goes first.
    bool ok = XTestFakeMotionEvent(m_display, m_screen, x, y, CurrentTime) != 0;
    switch (event.type) {
        case EventType::LeftMouseDown:
            ok = ok && XTestFakeButtonEvent(m_display, kLeftButton, True, CurrentTime) != 0;
            m_leftHeld = m_leftHeld || ok;
            break;
        case EventType::LeftMouseUp:
            ok = ok && XTestFakeButtonEvent(m_display, kLeftButton, False, CurrentTime) != 0;
            m_leftHeld = m_leftHeld && !ok;
            break;
        case EventType::RightMouseDown:
            ok = ok && XTestFakeButtonEvent(m_display, kRightButton, True, CurrentTime) != 0;
            m_rightHeld = m_rightHeld || ok;
            break;
        case EventType::RightMouseUp:
            ok = ok && XTestFakeButtonEvent(m_display, kRightButton, False, CurrentTime) != 0;
            m_rightHeld = m_rightHeld && !ok;
            break;
        case EventType::LeftMouseDragged:
            break;
    }
    XFlush(m_display);
    if (!ok) {
        qCWarning(lcPointer) << "XTest refused a pointer event at" << x << y;
    }
    return ok;
}

}  // namespace pointer
