// The session-bus center against a real (private) bus: the signal on the wire, delivery to other
// connections and to the poster itself, malformed signals, removal, the observer's thread, and the probe
// program as a second process.

#include "platform/notify/dbuscenter.h"

#include <string>
#include <thread>
#include <vector>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

#include "tests/platform/notify/recorder.h"
#include "tests/platform/notify/worker.h"

using notify::DBusCenter;
using notify::UserInfo;
using notifytest::kName;
using notifytest::kObject;
using notifytest::Recorder;
using notifytest::Worker;

namespace {

// The tests run DBusCenter over the session bus, with the default connection on one side and a
// second, named connection made by the fixture, or a separate process, on the other. Observers are
// registered before the posts they should see, because the bus does not keep a signal for later
// subscribers. Where nothing may arrive, a test sends an acceptable post afterwards and checks
// that this one comes through and the unwanted ones do not. Waiting happens on the test's own
// thread, whose event loop has to run for callbacks and slots to be called.
const QString kPath = QStringLiteral("/com/talvo/vexapointer");
const QString kInterface = QStringLiteral("com.talvo.vexapointer");
const QString kMember = QStringLiteral("TalvoVexaPointer");
const QString kPeerName = QStringLiteral("notify-test-peer");

// Everything this connection sent before has been routed by the bus once the answer is back.
void syncBus(const QDBusConnection& bus) {
    // GetId is answered by the bus itself. It handles one connection's messages in order, so a
    // match rule requested earlier on this connection is in force when the reply comes.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    // A fatal assertion needs a void function and leaves only this helper, not the test that
    // called it.
    ASSERT_EQ(bus.call(ask, QDBus::Block).type(), QDBusMessage::ReplyMessage);
}

// Walks the dictionary in wire order and appends each pair, so order and repeated keys survive,
// which a QMap would lose. The argument must hold a map of string to string.
UserInfo readEntries(const QVariant& argument) {
    UserInfo info;
    const QDBusArgument arg = argument.value<QDBusArgument>();
    arg.beginMap();
    while (!arg.atEnd()) {
        QString key, value;
        arg.beginMapEntry();
        // Each extraction moves the read position, so the key has to be taken before the value,
        // and both inside the entry.
        arg >> key >> value;
        arg.endMapEntry();
        info.emplace_back(key.toStdU16String(), value.toStdU16String());
    }
    arg.endMap();
    return info;
}

// Two connections to the private bus: the default one and a peer, which stands for another process.
class DBusLink : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but gtest still calls TearDown, which therefore
    // has to cope with a peer that never connected.
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus: these tests run on a private one under dbus-run-session";
        // A connection opened under its own name gets its own unique name on the bus instead of
        // sharing the default connection, so traffic between the two really passes through the
        // bus.
        peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kPeerName);
        ASSERT_TRUE(peer.isConnected()) << peer.lastError().message().toStdString();
    }
    void TearDown() override {
        // The handle goes first because a QDBusConnection keeps its link alive; then the name is
        // released. A name left registered would hand the next test this old connection instead of
        // a new one.
        peer = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(kPeerName);
    }

    // QDBusConnection has no default constructor, so the member needs some handle to start with;
    // SetUp replaces it.
    QDBusConnection peer{QString()};
};

}  // namespace

// Sees the link's signals as a foreign program would, without the center's decoding.
class RawListener : public QObject {
    Q_OBJECT
public slots:
    // A slot that takes the whole QDBusMessage is called whatever the argument types are, so a
    // wrong signature shows up in the checks instead of as a missing signal.
    void onSignal(const QDBusMessage& message) { messages.push_back(message); }

public:
    std::vector<QDBusMessage> messages;
};

namespace {

TEST_F(DBusLink, PostIsTheSignalOtherProgramsExpect) {
    RawListener raw;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.connect(QString(), kPath, kInterface, kMember, &raw, SLOT(onSignal(QDBusMessage))));
    // Without this round trip the post below, made on another connection, could reach the bus
    // before the subscription and never be routed here.
    syncBus(bus);

    DBusCenter center(peer);
    center.post(kName, kObject, {{u"101", u"10-5-7"}}, true);
    // qWaitFor keeps processing events while it polls, which the slot needs in order to run; a
    // plain sleep would see nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !raw.messages.empty(); }, 20000));

    const QDBusMessage& m = raw.messages.front();
    EXPECT_EQ(m.type(), QDBusMessage::SignalMessage);
    EXPECT_EQ(m.path(), kPath);
    EXPECT_EQ(m.interface(), kInterface);
    EXPECT_EQ(m.member(), kMember);
    EXPECT_EQ(m.signature(), QStringLiteral("a{ss}"));
    // The sender of a received signal is a unique bus name, so this shows that the post left
    // through the connection given to the constructor and not through the default one.
    EXPECT_EQ(m.service(), peer.baseService());
    ASSERT_EQ(m.arguments().size(), 1);
    EXPECT_EQ(readEntries(m.arguments().constFirst()), (UserInfo{{u"101", u"10-5-7"}}));
    // The session connection is shared by the whole process and outlives raw, so the subscription
    // is taken off again.
    bus.disconnect(QString(), kPath, kInterface, kMember, &raw, SLOT(onSignal(QDBusMessage)));
}

TEST_F(DBusLink, PosterAndOtherConnectionReceiveEveryDictionaryAsPosted) {
    // The rows also cover no entries at all and characters outside the basic plane: U+1D11E is two
    // UTF-16 units (D834 DD1E) but one four-byte UTF-8 sequence on the wire, and must come back as
    // the same two units.
    const std::vector<UserInfo> dictionaries = {
        {{u"Status", u"Daroro"}},
        {{u"101", u"10-5-7"}},
        {{u"b", u"2"}, {u"a", u"1"}},  // two entries arrive as two, in posting order (not sorted by key)
        {},
        {{u"", u""}},
        {{u"\u0645\u0641\u062a\u0627\u062d", u"\U0001D11E\U0001F600 \u0642\u064a\u0645\u0629"}},
    };
    Recorder own, other;
    // Declared after the recorders, so the centers are destroyed first and no registration
    // outlives the recorder it points to.
    DBusCenter poster;
    DBusCenter receiver(peer);
    poster.addObserver(&own, Recorder::callback, kName, kObject);
    receiver.addObserver(&other, Recorder::callback, kName, kObject);

    for (const auto& info : dictionaries)
        poster.post(kName, kObject, info, true);
    ASSERT_TRUE(own.waitFor(dictionaries.size()));
    ASSERT_TRUE(other.waitFor(dictionaries.size()));

    for (const auto* rec : {&own, &other}) {
        SCOPED_TRACE(rec == &own ? "the poster's own observer" : "the other connection's observer");
        const auto got = rec->received();
        // The exact size matters as well as the wait: a duplicate that has arrived by now fails
        // here, and the indexing below stays in range.
        ASSERT_EQ(got.size(), dictionaries.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].info, dictionaries[i]);
            EXPECT_EQ(got[i].observer, rec);
            EXPECT_EQ(got[i].name, kName);
            EXPECT_EQ(got[i].object, kObject);
            EXPECT_EQ(got[i].thread, QThread::currentThread());
        }
    }
    // Each callback is handed the center its observer was added to, even when another center made
    // the post.
    EXPECT_EQ(own.received().front().center, &poster);
    EXPECT_EQ(other.received().front().center, &receiver);
}

// Qt holds back the incoming messages of its default session connection until the main event loop first
// runs, then may deliver newer ones before those held back. The link's own connection must keep the order
// of posts that arrive just as this thread's event loop starts (each case runs in a fresh process), from
// this process and from another.
TEST_F(DBusLink, PostsArrivingAsTheEventLoopStartsKeepTheirOrder) {
    constexpr int kCount = 100;
    // For example, value(7) is "20-7-0", so each text carries its place in the sequence.
    auto value = [](int i) { return QStringLiteral("20-%1-0").arg(i).toStdU16String(); };
    Recorder rec;
    DBusCenter center;
    DBusCenter other(peer);
    center.addObserver(&rec, Recorder::callback, kName, kObject);
    // These posts are made before this test waits for anything, so they are already on their way
    // when the second batch starts from the other thread.
    for (int i = 0; i < kCount; ++i)
        center.post(kName, kObject, {{u"101", value(i)}}, true);
    std::thread burst([&] {
        for (int i = 0; i < kCount; ++i)
            other.post(kName, kObject, {{u"102", value(i)}}, true);
    });
    // The result is kept and the thread joined before the assertion: a failing ASSERT returns at
    // once, and destroying a thread that is still joinable ends the process.
    const bool all = rec.waitFor(2 * kCount);
    burst.join();
    ASSERT_TRUE(all);
    // The order between the two senders is open, so each key has its own counter. Arrivals 101:0,
    // 102:0, 101:1 pass, while 101:1 as the first one fails because "20-0-0" is expected.
    int next101 = 0, next102 = 0;
    for (const auto& r : rec.received()) {
        ASSERT_EQ(r.info.size(), 1u);
        int& next = r.info.front().first == u"101" ? next101 : next102;
        ASSERT_EQ(r.info.front().second, value(next))
            << "pen " << QString::fromStdU16String(r.info.front().first).toStdString();
        ++next;
    }
}

// D-Bus strings are UTF-8, which cannot hold a lone surrogate: the post must still go, with the rest of
// the text intact and the lone unit replaced, rather than be refused by the bus library.
TEST_F(DBusLink, LoneSurrogateIsReplacedAndThePostStillGoes) {
    Recorder rec;
    DBusCenter poster(peer);
    DBusCenter receiver;
    receiver.addObserver(&rec, Recorder::callback, kName, kObject);
    const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
    poster.post(kName, kObject, {{u"Status", lone}}, true);
    ASSERT_TRUE(rec.waitFor(1));
    const UserInfo got = rec.received().front().info;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, u"Status");
    const std::u16string& value = got[0].second;
    // One unit in, one unit out: three units must stay three, with only the middle one changed.
    // The exact replacement is left open.
    ASSERT_EQ(value.size(), 3u);
    EXPECT_EQ(value[0], u'a');
    EXPECT_EQ(value[2], u'b');
    EXPECT_FALSE(value[1] >= 0xD800 && value[1] <= 0xDFFF) << "a lone surrogate came back";
}

TEST_F(DBusLink, SignalFromAnotherProgramIsReceived) {
    Recorder rec;
    DBusCenter center;
    center.addObserver(&rec, Recorder::callback, kName, kObject);

    QProcess send;
    // dbus-send reads the list after the two types as alternating keys and values, so the four
    // items become two entries. With no destination given, the signal is broadcast.
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--type=signal"), kPath, kInterface + '.' + kMember,
                QStringLiteral("dict:string:string:Status,Daroro,101,20-512-384")});
    ASSERT_TRUE(send.waitForFinished(20000));
    ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(rec.received().front().info, (UserInfo{{u"Status", u"Daroro"}, {u"101", u"20-512-384"}}));
}

TEST_F(DBusLink, SignalsOfAnotherFormOrPlaceAreIgnored) {
    // Qt can only marshal these map types once they are registered; they then go out as a{ss} and
    // a{is}.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QMap<int, QString>>();
    const QVariant goodDict = QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("Status"), "Window"}});
    // Each row departs from an acceptable signal in one respect, its arguments, path, interface or
    // member, so no other mismatch can hide a missing check.
    struct Bad {
        const char* what;
        QString path, interface, member;
        QVariantList arguments;
    };
    const std::vector<Bad> bad = {
        {"no argument", kPath, kInterface, kMember, {}},
        {"a string", kPath, kInterface, kMember, {QStringLiteral("Status")}},
        {"a string list", kPath, kInterface, kMember, {QStringList{QStringLiteral("Status")}}},
        {"a{sv}", kPath, kInterface, kMember, {QVariantMap{{QStringLiteral("Status"), QStringLiteral("Window")}}}},
        {"a{is}",
         kPath,
         kInterface,
         kMember,
         {QVariant::fromValue(QMap<int, QString>{{101, QStringLiteral("10-5-7")}})}},
        {"a{ss} and a string", kPath, kInterface, kMember, {goodDict, QStringLiteral("extra")}},
        {"two dictionaries", kPath, kInterface, kMember, {goodDict, goodDict}},
        {"other path", QStringLiteral("/com/talvo/other"), kInterface, kMember, {goodDict}},
        {"other interface", kPath, QStringLiteral("com.talvo.other"), kMember, {goodDict}},
        {"other member", kPath, kInterface, QStringLiteral("TalvoVexaPointer2"), {goodDict}},
    };

    Recorder rec;
    DBusCenter center;
    center.addObserver(&rec, Recorder::callback, kName, kObject);
    for (const auto& b : bad) {
        QDBusMessage m = QDBusMessage::createSignal(b.path, b.interface, b.member);
        m.setArguments(b.arguments);
        // A true result only means that the message was queued for sending, not that anyone
        // received it.
        ASSERT_TRUE(peer.send(m)) << b.what;
    }
    // Sent last on the same connection, so it arrives after all of the above.
    DBusCenter poster(peer);
    // The value differs from the "Window" in goodDict on purpose. A leaked signal could be the
    // only one recorded when the wait ends, and then the contents give it away, not the count.
    poster.post(kName, kObject, {{u"Status", u"Daroro"}}, true);
    ASSERT_TRUE(rec.waitFor(1));
    const auto got = rec.received();
    ASSERT_EQ(got.size(), 1u) << "a malformed or foreign signal got through";
    EXPECT_EQ(got.front().info, (UserInfo{{u"Status", u"Daroro"}}));
}

// Names the bus cannot carry are refused (and logged) without disturbing the link.
TEST_F(DBusLink, NamesTheBusCannotCarryAreRefused) {
    // The first three rows spoil the name and the last three the object. A hyphen or a leading
    // digit is not allowed in a member name, and "vexapointer" has no dot although an interface
    // name needs at least two parts.
    const std::vector<std::pair<std::u16string, std::u16string>> bad = {
        {u"Talvo-Vexa", kObject}, {u"", kObject},         {u"1Talvo", kObject},
        {kName, u"vexapointer"},  {kName, u"com..talvo"}, {kName, u"com.talvo-vexa"},
    };
    Recorder refused, sentinel;
    DBusCenter center;
    for (const auto& [name, object] : bad) {
        // Observed and posted under the same pair, so a pair accepted by both calls would show up
        // as a nonzero count.
        center.addObserver(&refused, Recorder::callback, name, object);
        center.post(name, object, {{u"Status", u"Daroro"}}, true);
    }
    center.addObserver(&sentinel, Recorder::callback, kName, kObject);
    center.post(kName, kObject, {{u"Status", u"Window"}}, true);
    ASSERT_TRUE(sentinel.waitFor(1));
    EXPECT_EQ(refused.count(), 0u);
    EXPECT_EQ(sentinel.count(), 1u) << "a refused post went out under the link's own name";
    EXPECT_TRUE(center.isConnected());
    // Removing an observer whose registration was refused has to be harmless too.
    for (const auto& [name, object] : bad)
        center.removeObserver(&refused, name);
}

TEST_F(DBusLink, RemovedObserverGetsNothingEvenWhatWasAlreadyOnItsWay) {
    // The kept observer gets both posts, so its count of two shows that both signals came in, and
    // that the other count is zero because of the removal.
    Recorder removed, kept;
    DBusCenter center;
    DBusCenter poster(peer);
    center.addObserver(&removed, Recorder::callback, kName, kObject);
    center.addObserver(&kept, Recorder::callback, kName, kObject);

    poster.post(kName, kObject, {{u"Status", u"Daroro"}}, true);
    center.removeObserver(&removed, kName);  // the signal above may already be queued to this thread
    poster.post(kName, kObject, {{u"Status", u"Window"}}, true);
    ASSERT_TRUE(kept.waitFor(2));
    EXPECT_EQ(removed.count(), 0u);
}

TEST_F(DBusLink, CallbackRunsOnTheThreadThatAddedTheObserver) {
    // Declared first and so destroyed last: the thread is still there while the center and the
    // recorder go away.
    Worker worker;
    Recorder rec;
    DBusCenter center;
    // The observer is added from inside the worker, so its callbacks belong to that thread
    // although the center was created on this one.
    worker.run([&] { center.addObserver(&rec, Recorder::callback, kName, kObject); });
    DBusCenter poster(peer);
    poster.post(kName, kObject, {{u"Status", u"Daroro"}}, true);
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(rec.received().front().thread, worker.thread());
    worker.run([&] { center.removeObserver(&rec, kName); });
}

// The probe program is the second process of the system tests; check it both ways here.
class Probe : public DBusLink {
protected:
    // A failed assertion can leave a test with the listener still running. kill() does not wait,
    // so the process is waited for before the base class drops the peer connection.
    void TearDown() override {
        if (listener.state() != QProcess::NotRunning) {
            listener.kill();
            listener.waitForFinished(20000);
        }
        DBusLink::TearDown();
    }
    QProcess listener;
};

TEST_F(Probe, ListenPrintsEachDictionaryAsOneEscapedLine) {
    listener.start(QStringLiteral(NOTIFY_PROBE), {QStringLiteral("--listen")});
    ASSERT_TRUE(listener.waitForStarted(20000));
    QByteArray errors;
    // The line on standard error is the starting signal: posts made before the probe listens would
    // be lost. Output may come in pieces and each read empties the buffer, so the text is
    // collected before it is searched.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            errors += listener.readAllStandardError();
            return errors.contains("notify-probe: listening\n");
        },
        20000))
        << errors.toStdString();

    DBusCenter center;
    center.post(kName, kObject, {{u"Status", u"Window"}}, true);
    center.post(kName, kObject, {{u"a", u"x y=z%"}, {u"101", u"10-5-7\n"}}, true);
    center.post(kName, kObject, {}, true);
    center.post(kName, kObject, {{u"\u0645", u"\U0001F600"}}, true);

    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += listener.readAllStandardOutput();
            // Line ends are counted, not text, because the empty dictionary prints an empty line.
            return out.count('\n') >= 4;
        },
        20000))
        << out.toStdString();
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "Status=Window");
    // Space separates entries, = separates key from value and a newline ends the line, so inside
    // the text they become %20, %3D and %0A, and the percent sign itself %25. "x y=z%" thus prints
    // as "x%20y%3Dz%25".
    EXPECT_EQ(lines[1], "a=x%20y%3Dz%25 101=10-5-7%0A");
    EXPECT_EQ(lines[2], "");
    // Characters outside ASCII are printed as plain UTF-8, not escaped.
    EXPECT_EQ(lines[3], QStringLiteral("\u0645=\U0001F600").toUtf8());
}

TEST_F(Probe, PostSendsOneNotificationOfTheGivenEntries) {
    struct Case {
        QStringList arguments;
        UserInfo expected;
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("Status"), QStringLiteral("Daroro")}, {{u"Status", u"Daroro"}}},
        {{QStringLiteral("101"), QStringLiteral("10-5-7"), QStringLiteral("Status"), QStringLiteral("Close")},
         {{u"101", u"10-5-7"}, {u"Status", u"Close"}}},
    };
    Recorder rec;
    DBusCenter center;
    center.addObserver(&rec, Recorder::callback, kName, kObject);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        QProcess post;
        post.start(QStringLiteral(NOTIFY_PROBE), QStringList{QStringLiteral("--post")} + cases[i].arguments);
        ASSERT_TRUE(post.waitForFinished(20000));
        EXPECT_EQ(post.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(post.exitCode(), 0) << post.readAllStandardError().toStdString();
        // The recorder is shared by all cases, so the counts add up: case 1 waits for two and
        // reads index 1. An extra notification from case 0 would take that place and fail the
        // comparison.
        ASSERT_TRUE(rec.waitFor(i + 1));
        EXPECT_EQ(rec.received().at(i).info, cases[i].expected);
    }
}

TEST_F(Probe, BadCommandLinesAreRefused) {
    // In turn: no option, no entries, a key without a value, an odd number of items, a surplus
    // argument and an unknown option.
    const std::vector<QStringList> bad = {
        {},
        {QStringLiteral("--post")},
        {QStringLiteral("--post"), QStringLiteral("Status")},
        {QStringLiteral("--post"), QStringLiteral("Status"), QStringLiteral("Daroro"), QStringLiteral("101")},
        {QStringLiteral("--listen"), QStringLiteral("extra")},
        {QStringLiteral("--send"), QStringLiteral("Status"), QStringLiteral("Daroro")},
    };
    Recorder rec;
    DBusCenter center;
    center.addObserver(&rec, Recorder::callback, kName, kObject);
    for (const auto& args : bad) {
        QProcess p;
        p.start(QStringLiteral(NOTIFY_PROBE), args);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
    // Nothing was posted by the refused runs: a post made now is the first to arrive.
    DBusCenter poster(peer);
    // "Window" is used by none of the refused command lines, so a "Daroro" sent by one of them
    // would be recognised.
    poster.post(kName, kObject, {{u"Status", u"Window"}}, true);
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(rec.received().front().info, (UserInfo{{u"Status", u"Window"}}));
}

}  // namespace

#include "dbuscenter_test.moc"
