#include "platform/notify/dbuscenter.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QVariant>

#include "platform/notify/notifylog.h"

namespace notify::detail {

// The signal's argument, a{ss}: written and read entry by entry so that order and count survive, which a
// QMap would not keep.
struct WireInfo {
    UserInfo entries;
};

QDBusArgument& operator<<(QDBusArgument& arg, const WireInfo& info) {
    arg.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    for (const auto& [key, value] : info.entries) {
        arg.beginMapEntry();
        arg << QString::fromStdU16String(key) << QString::fromStdU16String(value);
        arg.endMapEntry();
    }
    arg.endMap();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, WireInfo& info) {
    info.entries.clear();
    arg.beginMap();
    while (!arg.atEnd()) {
        QString key;
        QString value;
        arg.beginMapEntry();
        arg >> key >> value;
        arg.endMapEntry();
        info.entries.emplace_back(key.toStdU16String(), value.toStdU16String());
    }
    arg.endMap();
    return arg;
}

}  // namespace notify::detail

Q_DECLARE_METATYPE(notify::detail::WireInfo)

namespace notify {

namespace {

const QString kSignature = QStringLiteral("a{ss}");
constexpr int kSyncTimeoutMs = 5000;

void registerWireType() {
    // A function-local static: registered once, thread-safely, whichever thread makes the first center.
    static const QMetaType type = qDBusRegisterMetaType<detail::WireInfo>();
    Q_UNUSED(type);
}

bool isNameElement(QStringView element) {
    if (element.isEmpty() || element.front().isDigit())
        return false;
    for (const QChar c : element) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return false;
    }
    return true;
}

// The bus's rules for member and interface names. QtDBus checks only some of them when connecting, and an
// empty member would observe every signal on the path.
bool isMemberName(const std::u16string& name) {
    return name.size() <= 255 && isNameElement(QStringView(name));
}

bool isInterfaceName(const std::u16string& object) {
    if (object.size() > 255)
        return false;
    const QStringView text(object);
    const auto elements = text.split(u'.');
    if (elements.size() < 2)
        return false;
    for (const QStringView element : elements) {
        if (!isNameElement(element))
            return false;
    }
    return true;
}

bool canCarry(const std::u16string& name, const std::u16string& object) {
    if (isMemberName(name) && isInterfaceName(object))
        return true;
    qCWarning(lcNotify) << "the bus cannot carry the notification name" << QString::fromStdU16String(name)
                        << "with the object" << QString::fromStdU16String(object);
    return false;
}

QString busPath(const std::u16string& object) {
    return QLatin1Char('/') + QString::fromStdU16String(object).replace(QLatin1Char('.'), QLatin1Char('/'));
}

// Receives the bus signals of one observation, in the observer's thread: QtDBus queues each matching
// signal to the receiver's thread.
class BusReceiver : public detail::Receiver {
    Q_OBJECT
public:
    using detail::Receiver::Receiver;

public slots:
    void busSignal(const QDBusMessage& message) {
        // Another program may send anything under our name; only the dictionary form is ours.
        if (message.signature() != kSignature || message.arguments().size() != 1) {
            qCDebug(lcNotify) << "ignoring a signal with signature" << message.signature() << "from"
                              << message.service();
            return;
        }
        const QVariant argument = message.arguments().constFirst();
        if (!argument.canConvert<QDBusArgument>())
            return;
        detail::WireInfo info;
        argument.value<QDBusArgument>() >> info;
        detail::runCallback(*observation(), info.entries);
    }
};

}  // namespace

DBusCenter::DBusCenter()
    : DBusCenter(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("vexa.notify"))) {}

DBusCenter::DBusCenter(const QDBusConnection& bus) : m_bus(bus) {
    registerWireType();
    if (!m_bus.isConnected())
        qCWarning(lcNotify) << "no D-Bus session bus:" << m_bus.lastError().message()
                            << "- notifications are neither sent nor received";
}

DBusCenter::~DBusCenter() {
    if (m_posted.load() && m_bus.isConnected() && !syncWithBus())
        qCWarning(lcNotify) << "the bus did not confirm the last posts:" << m_bus.lastError().message();
    for (const auto& o : m_observers.takeAll()) {
        disconnectReceiver(*o);
        detail::retire(o);
    }
}

bool DBusCenter::isConnected() const {
    return m_bus.isConnected();
}

bool DBusCenter::syncWithBus() {
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    // Block, not BlockWithGui: no event may be handled (and no callback run) inside this call.
    const QDBusMessage answer = m_bus.call(ask, QDBus::Block, kSyncTimeoutMs);
    return answer.type() == QDBusMessage::ReplyMessage;
}

void DBusCenter::disconnectReceiver(const detail::Observation& o) {
    m_bus.disconnect(QString(), busPath(o.object), QString::fromStdU16String(o.object),
                     QString::fromStdU16String(o.name), o.receiver, SLOT(busSignal(QDBusMessage)));
}

void DBusCenter::addObserver(void* observer, Callback callback, const std::u16string& name,
                             const std::u16string& object) {
    if (!m_bus.isConnected()) {
        qCWarning(lcNotify) << "observer not added: no D-Bus session bus";
        return;
    }
    if (!canCarry(name, object))
        return;
    auto o = detail::makeObservation(this, observer, callback, name, object);
    auto* receiver = new BusReceiver(o);  // lives in the calling thread; deleted by retire()
    o->receiver = receiver;
    if (!m_bus.connect(QString(), busPath(object), QString::fromStdU16String(object), QString::fromStdU16String(name),
                       receiver, SLOT(busSignal(QDBusMessage)))) {
        qCWarning(lcNotify) << "observer not added for" << QString::fromStdU16String(name)
                            << QString::fromStdU16String(object);
        delete receiver;  // never connected, never used
        return;
    }
    // The match rule goes to the bus without an answer; wait for the bus to have it, so that posts made
    // after we return are not missed.
    if (!syncWithBus())
        qCWarning(lcNotify) << "the bus did not confirm the new observer:" << m_bus.lastError().message();
    m_observers.add(std::move(o));
}

void DBusCenter::removeObserver(void* observer, const std::u16string& name) {
    for (const auto& o : m_observers.take(observer, name)) {
        disconnectReceiver(*o);
        detail::retire(o);
    }
}

void DBusCenter::post(const std::u16string& name, const std::u16string& object, const UserInfo& info,
                      bool /*deliverImmediately*/) {
    if (!m_bus.isConnected()) {
        qCWarning(lcNotify) << "notification not posted: no D-Bus session bus";
        return;
    }
    if (!canCarry(name, object))
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(busPath(object), QString::fromStdU16String(object), QString::fromStdU16String(name));
    signal << QVariant::fromValue(detail::WireInfo{info});
    std::lock_guard lock(m_postMutex);
    if (!m_bus.send(signal)) {
        qCWarning(lcNotify) << "notification not posted:" << m_bus.lastError().message();
        return;
    }
    m_posted.store(true);
}

}  // namespace notify

#include "dbuscenter.moc"
