// Test helper: a whiteboard's application object in a process of its own. Takes the single-instance lock
// of the key base given as its argument and prints "locked" or "refused" on a line of its own. Then each
// line read from standard input is a file path, handed to the application as the desktop's file-open
// event; the helper prints "OpenWBDFile <path>" from the signal and then "consumed" or "passed on" from the
// event's result. It ends when its standard input closes, with 0 when it held the lock, else 1. Killing it
// with SIGKILL leaves the segment behind as a crashed whiteboard would.

#include <cstdio>
#include <string>

#include <QFileOpenEvent>

#include "whiteboard/app/singleapplication.h"

namespace {

void printLine(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s KEYBASE\n", argv[0]);
        return 2;
    }
    const QString keyBase = QString::fromLocal8Bit(argv[1]);
    SingleApplication app(argc, argv, keyBase);
    QObject::connect(&app, &SingleApplication::OpenWBDFile,
                     [](const QString& filename) { printLine(QStringLiteral("OpenWBDFile ") + filename); });
    const bool locked = app.lock();
    printLine(locked ? QStringLiteral("locked") : QStringLiteral("refused"));

    std::string line;
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        QFileOpenEvent event(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        const bool consumed = QCoreApplication::sendEvent(&app, &event);
        printLine(consumed ? QStringLiteral("consumed") : QStringLiteral("passed on"));
        line.clear();
    }
    return locked ? 0 : 1;
}
