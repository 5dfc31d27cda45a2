// notify-probe: the far end of the notification link for system tests, as a process of its own.
//
//   notify-probe --listen
//       Observes the link's notification on the session bus and prints each dictionary received as one line
//       of space-separated "key=value" entries, in their order, flushed at once (an empty dictionary gives an
//       empty line). In keys and values '%', '=', space and control characters are written as %XX (UTF-8
//       bytes), so a line always splits back into its entries. Once the bus routes the notification to the
//       probe, "notify-probe: listening" goes to standard error. Runs until it is ended.
//   notify-probe --post KEY VALUE [KEY VALUE ...]
//       Posts one notification whose dictionary holds these entries, in this order, and ends once the bus has
//       taken it.
//
// Exit codes: 0 done, 1 no session bus, 2 bad command line.

#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

#include "platform/notify/dbuscenter.h"

namespace {

const std::u16string kName = u"TalvoVexaPointer";
const std::u16string kObject = u"com.talvo.vexapointer";

QByteArray escaped(const std::u16string& text) {
    const QByteArray utf8 = QString::fromStdU16String(text).toUtf8();
    QByteArray out;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%' || byte == '=' || byte == ' ' || byte < 0x20 || byte == 0x7f) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", byte);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

void printInfo(notify::Center*, void*, notify::StringRef, notify::StringRef, const notify::UserInfo& info) {
    QByteArray line;
    for (const auto& [key, value] : info) {
        if (!line.isEmpty())
            line += ' ';
        line += escaped(key) + '=' + escaped(value);
    }
    line += '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs("usage: notify-probe --listen\n       notify-probe --post KEY VALUE [KEY VALUE ...]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);

    if (args == QStringList{QStringLiteral("--listen")}) {
        notify::DBusCenter center;
        if (!center.isConnected())
            return 1;
        center.addObserver(&center, printInfo, kName, kObject);
        std::fputs("notify-probe: listening\n", stderr);
        std::fflush(stderr);
        return app.exec();
    }

    if (args.size() >= 3 && args.first() == QStringLiteral("--post") && args.size() % 2 == 1) {
        notify::UserInfo info;
        for (qsizetype i = 1; i < args.size(); i += 2)
            info.emplace_back(args.at(i).toStdU16String(), args.at(i + 1).toStdU16String());
        notify::DBusCenter center;  // its destructor waits until the bus has the post
        if (!center.isConnected())
            return 1;
        center.post(kName, kObject, info, true);
        return 0;
    }
    return usage();
}
