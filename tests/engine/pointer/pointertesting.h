#pragma once

// Helpers of the pointer-output tests: the recorder's events as short lines, and a listener on the
// in-process notification center that collects the pen messages.

#include <ostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include "platform/notify/localcenter.h"
#include "platform/pointer/recordingposter.h"

namespace pointertest {

inline const std::u16string kName = u"TalvoVexaPointer";
inline const std::u16string kObject = u"com.talvo.vexapointer";

// "down 100 200", "drag ...", "up ...", "rdown ...", "rup ...", "double-down ...", "double-up ...";
// a button that does not belong to the event type shows as "?".
inline std::string describe(const pointer::MouseEvent& e) {
    using pointer::Button;
    using pointer::EventType;
    std::string name;
    Button button = Button::Left;
    switch (e.type) {
        case EventType::LeftMouseDown:
            name = e.clickState == 2 ? "double-down" : "down";
            break;
        case EventType::LeftMouseUp:
            name = e.clickState == 2 ? "double-up" : "up";
            break;
        case EventType::LeftMouseDragged:
            name = "drag";
            break;
        case EventType::RightMouseDown:
            name = "rdown";
            button = Button::Right;
            break;
        case EventType::RightMouseUp:
            name = "rup";
            button = Button::Right;
            break;
    }
    if (e.button != button)
        name += "?";
    return name + " " + std::to_string(static_cast<int>(e.x)) + " " + std::to_string(static_cast<int>(e.y));
}

}  // namespace pointertest

namespace pointer {
inline void PrintTo(const MouseEvent& e, std::ostream* os) {
    *os << pointertest::describe(e) << " (click state " << e.clickState << ")";
}
}  // namespace pointer

namespace pointertest {

inline std::vector<std::string> take(pointer::RecordingPoster& poster) {
    std::vector<std::string> lines;
    for (const pointer::MouseEvent& e : poster.takeEvents())
        lines.push_back(describe(e));
    return lines;
}

// Observes the link's notifications on one center and keeps every entry as "key:value"; a notification
// with several entries keeps them joined by " | ".
class Listener {
public:
    explicit Listener(notify::Center& center) : m_center(center) {
        m_center.addObserver(this, &Listener::received, kName, kObject);
    }
    ~Listener() { m_center.removeObserver(this, kName); }

    // Everything received before this call, in order. A marker posted through `via` (this listener's own
    // center by default) closes the batch: a center delivers one sender's posts in order, so everything that
    // sender posted before has arrived with it.
    std::vector<std::string> drain(notify::Center* via = nullptr) {
        m_marked = false;
        (via ? via : &m_center)->post(kName, kObject, {{u"test-marker", u""}}, true);
        const QDeadlineTimer deadline(10000);
        while (!m_marked && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        std::vector<std::string> out;
        out.swap(m_messages);
        if (!m_marked)
            out.push_back("marker never arrived");
        return out;
    }

private:
    static void received(notify::Center*, void* observer, notify::StringRef, notify::StringRef,
                         const notify::UserInfo& info) {
        auto* self = static_cast<Listener*>(observer);
        if (info.size() == 1 && info.front().first == u"test-marker") {
            self->m_marked = true;
            return;
        }
        std::string line;
        for (const auto& [key, value] : info) {
            if (!line.empty())
                line += " | ";
            line += QString::fromStdU16String(key).toStdString() + ":" + QString::fromStdU16String(value).toStdString();
        }
        self->m_messages.push_back(line);
    }

    notify::Center& m_center;
    std::vector<std::string> m_messages;
    bool m_marked = false;
};

}  // namespace pointertest
