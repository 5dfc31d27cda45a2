#pragma once

// Helpers of the tracking tests: tracking packets as the camera sends them, pictures of rectangular
// spots, a capture of the diagnostic lines, and a rig that runs the tracking pipeline into the real
// pointer output (event recorder, in-process notification center).

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QRect>
#include <QString>

#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/pointer/mouseinteration.h"
#include "driver/engine/tracking/spotassociation.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/recordingposter.h"

namespace tracktest {

using Bytes = std::vector<std::uint8_t>;

inline void append16(Bytes& b, int v) {
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

inline Bytes packet(std::uint8_t type, int a, int b, int c) {
    Bytes p{0x24, type};
    append16(p, a);
    append16(p, b);
    append16(p, c);
    p.push_back(0x25);
    p.push_back(0x26);
    return p;
}

inline Bytes runPacket(int column, int row, int length) {
    return packet(0x37, column, row, length);
}
inline Bytes endPacket(int value = 0) {
    return packet(0x38, 0, 0, value);
}

inline Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A rectangle of lit pixels in camera pixels (picture as sent).
struct Box {
    int x, y, w, h;
};

inline Bytes runsOf(const Box& b) {
    Bytes out;
    for (int r = 0; r < b.h; ++r)
        out += runPacket(b.x, b.y + r, b.w);
    return out;
}

inline Bytes picture(const std::vector<Box>& spots, int value = 0) {
    Bytes out;
    for (const Box& b : spots)
        out += runsOf(b);
    out += endPacket(value);
    return out;
}

inline QRect coords(int x1, int y1, int x2, int y2) {
    QRect r;
    r.setCoords(x1, y1, x2, y2);
    return r;
}

inline MonitorArea monitorArea(int index, QRect rect) {
    MonitorArea a;
    a.index = index;
    a.area = rect;
    return a;
}

// Collects the diagnostic lines of the default category while it lives.
class DebugCapture {
public:
    DebugCapture() {
        instance() = this;
        m_previous = qInstallMessageHandler(&DebugCapture::handler);
    }
    ~DebugCapture() {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    bool contains(const std::string& line) {
        for (const std::string& l : lines()) {
            if (l == line)
                return true;
        }
        return false;
    }

private:
    static DebugCapture*& instance() {
        static DebugCapture* current = nullptr;
        return current;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (DebugCapture* self = instance()) {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_lines.push_back(message.toStdString());
        }
    }
    QtMessageHandler m_previous = nullptr;
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Turns the default category's debug lines off while it lives: thousands of pictures would only flood
// the output. Create it before any reader thread starts.
class QuietDebug {
public:
    QuietDebug() : m_wasOn(QLoggingCategory::defaultCategory()->isDebugEnabled()) {
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    }
    ~QuietDebug() { QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, m_wasOn); }

private:
    bool m_wasOn;
};

// The recorder's events as "down x y", "drag x y", "up x y", "rdown x y", "rup x y", "double x y".
inline std::vector<std::string> describe(const std::vector<pointer::MouseEvent>& events) {
    std::vector<std::string> out;
    for (const pointer::MouseEvent& e : events) {
        std::string name;
        switch (e.type) {
            case pointer::EventType::LeftMouseDown:
                name = e.clickState == 2 ? "double" : "down";
                break;
            case pointer::EventType::LeftMouseUp:
                name = e.clickState == 2 ? "double-up" : "up";
                break;
            case pointer::EventType::LeftMouseDragged:
                name = "drag";
                break;
            case pointer::EventType::RightMouseDown:
                name = "rdown";
                break;
            case pointer::EventType::RightMouseUp:
                name = "rup";
                break;
        }
        out.push_back(name + " " + std::to_string(static_cast<int>(e.x)) + " " + std::to_string(static_cast<int>(e.y)));
    }
    return out;
}

// Pen messages on a center as "101:10-x-y"; drain() waits for a marker posted behind them.
class PenListener {
public:
    explicit PenListener(notify::Center& center) : m_center(center) {
        m_center.addObserver(this, &PenListener::received, u"TalvoVexaPointer", u"com.talvo.vexapointer");
    }
    ~PenListener() { m_center.removeObserver(this, u"TalvoVexaPointer"); }

    std::vector<std::string> drain() {
        m_marked = false;
        m_center.post(u"TalvoVexaPointer", u"com.talvo.vexapointer", {{u"marker", u""}}, true);
        const QDeadlineTimer deadline(10000);
        while (!m_marked && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::vector<std::string> out;
        out.swap(m_messages);
        if (!m_marked)
            out.push_back("marker never arrived");
        return out;
    }

private:
    static void received(notify::Center*, void* observer, notify::StringRef, notify::StringRef,
                         const notify::UserInfo& info) {
        auto* self = static_cast<PenListener*>(observer);
        if (info.size() != 1)
            return;
        const std::string key = QString::fromStdU16String(info.front().first).toStdString();
        if (key == "marker") {
            self->m_marked = true;
            return;
        }
        if (key == "Status")
            return;
        self->m_messages.push_back(key + ":" + QString::fromStdU16String(info.front().second).toStdString());
    }
    notify::Center& m_center;
    std::vector<std::string> m_messages;
    bool m_marked = false;
};

// The tracking pipeline of one or two cameras driving the real pointer output. Both cameras map
// through an identity sixteen-point model (TA lens, ceiling mounting: camera pixel = screen pixel, plus
// the area's left edge for camera 1). The pointer output is in drawing mode, so positions pass
// unsmoothed. Camera commands and pauses are recorded as "13 on 0", "pause 10".
struct Rig {
    explicit Rig(int cameras, std::vector<MonitorArea> areas = {monitorArea(0, coords(0, 0, 1920, 1080))})
        : pipeline(pointer) {
        for (int k = 0; k < 2; ++k) {
            settings[k].lensSelect = 1;
            settings[k].checkCeiling = true;
            settings[k].pointCount = 16;
            TrackingContext ctx;
            ctx.roi = CameraRoi{0, 0, 640, 480};
            ctx.calibrationWide = &models[k];
            ctx.settings = [this, k] {
                std::lock_guard<std::mutex> guard(lock);
                return settings[k];
            };
            ctx.sendCommand13 = [this, k] { record("13 on " + std::to_string(k)); };
            pipeline.configure(k, ctx);
        }
        pipeline.setLayout(cameras, areas);
        pipeline.setPause([this](unsigned ms) { record("pause " + std::to_string(ms)); });
        pointer.RecvNotifiStatus(QStringLiteral("Daroro"));
    }

    void feed(int camera, const Bytes& bytes) {
        for (std::uint8_t b : bytes) {
            if (camera == 0) {
                pipeline.MultiCallback1(b);
            } else {
                pipeline.MultiCallback2(b);
            }
        }
    }
    void setSettings(int camera, const std::function<void(TrackingSettings&)>& change) {
        std::lock_guard<std::mutex> guard(lock);
        change(settings[camera]);
    }
    std::vector<std::string> events() { return describe(poster.takeEvents()); }
    std::vector<std::string> takeCommands() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        out.swap(commands);
        return out;
    }
    void record(const std::string& what) {
        std::lock_guard<std::mutex> guard(lock);
        commands.push_back(what);
    }

    pointer::RecordingPoster poster;
    notify::LocalCenter center;
    MouseInteration pointer{poster, center};
    CalibrationWide models[2];
    TrackingPipeline pipeline;
    std::mutex lock;
    TrackingSettings settings[2];
    std::vector<std::string> commands;
};

}  // namespace tracktest
