#include "whiteboard/link/driverlink.h"

#include <algorithm>

#include <QDebug>
#include <QStringList>

#include "common/notifystring.h"
#include "whiteboard/link/linklog.h"
#include "whiteboard/link/pointersink.h"

namespace {

const char16_t kNotificationName[] = u"TalvoVexaPointer";
const char kObjectString[] = "com.talvo.vexapointer";
const char kStatusKey[] = "Status";

// A coordinate of a message part, bounded to what an X screen can address (16-bit signed). The driver
// sends screen pixels; a number beyond them (the text allows any int) would overflow the drawing's
// rectangle arithmetic. A part that is not a number reads as 0.
int screenCoordinate(const QString& part) {
    return std::clamp(part.toInt(), -32768, 32767);
}

constexpr int kPenDown = 10;
constexpr int kPenMove = 20;
constexpr int kPenUp = 30;

// The driver's pens 101 to 103, also accepted as 1 to 3; 0 for every other key.
int pointerOfPen(int pen) {
    switch (pen) {
        case 101:
        case 1:
            return 1;
        case 102:
        case 2:
            return 2;
        case 103:
        case 3:
            return 3;
        default:
            return 0;
    }
}

// The entries reach us as plain UTF-16; read them through the link's own string type, as every reader
// of a message does.
QString readText(const std::u16string& text) {
    const notify::StringRef ref = notify::createString(text.data(), text.size());
    QString result = toQString(ref);
    notify::release(ref);
    return result;
}

}  // namespace

DriverLink::DriverLink(notify::Center& center, PointerSink& sink)
    : m_center(center), m_sink(sink), m_object(QString::fromLatin1(kObjectString)) {}

DriverLink::~DriverLink() {
    if (m_registered)
        m_center.removeObserver(this, kNotificationName);
}

void DriverLink::SetNotification() {
    if (!m_registered) {
        m_center.addObserver(this, notificationCallback, kNotificationName, m_object.toStdU16String());
        m_registered = true;
    }
    SendArdelStatus(QStringLiteral("Daroro"));
}

void DriverLink::SendArdelStatus(const QString& value) {
    const notify::UserInfo info{{QString::fromLatin1(kStatusKey).toStdU16String(), value.toStdU16String()}};
    m_center.post(kNotificationName, m_object.toStdU16String(), info, true);
    qCDebug(lcScrivanLink) << value;
}

void DriverLink::closeNotification() {
    if (!m_registered)
        return;
    SendArdelStatus(QStringLiteral("Close"));
    m_center.removeObserver(this, kNotificationName);
    m_registered = false;
}

void DriverLink::notificationCallback(notify::Center* center, void* observer, notify::StringRef name,
                                      notify::StringRef object, const notify::UserInfo& userInfo) {
    Q_UNUSED(center);
    Q_UNUSED(name);
    Q_UNUSED(object);
    if (userInfo.size() != 1 || observer == nullptr)
        return;
    static_cast<DriverLink*>(observer)->handleMessage(readText(userInfo.front().first),
                                                      readText(userInfo.front().second));
}

void DriverLink::handleMessage(const QString& key, const QString& value) {
    // Status messages, the window's own posts among them, change nothing here.
    if (key == QLatin1String(kStatusKey))
        return;
    // A negative coordinate brings its own "-" and so a fourth part: such a message is dropped whole.
    const QStringList parts = value.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return;
    const int pointer = pointerOfPen(key.toInt());
    if (pointer == 0)
        return;
    // A part that is not a number reads as 0.
    const int code = parts.at(0).toInt();
    const QPoint point(screenCoordinate(parts.at(1)), screenCoordinate(parts.at(2)));
    switch (code) {
        case kPenDown:
            m_sink.MousePressOpt(pointer, point);
            break;
        case kPenMove:
            m_sink.MouseMoveOpt(pointer, point);
            break;
        case kPenUp:
            m_sink.MouseReleaseOpt(pointer, point);
            break;
        default:
            break;  // the driver's double tap (40) and long press (50) mean nothing to the window
    }
}
