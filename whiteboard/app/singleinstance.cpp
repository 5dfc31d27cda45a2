/*
 * Runs the program only once the lock is taken; a refused start is logged, shown to the user and
 * turned into an exit code.
 */
#include "whiteboard/app/singleinstance.h"

#include <QMessageBox>
#include <QString>

#include "whiteboard/app/applog.h"

int runSingleInstance(const std::function<bool()>& lock, const std::function<int()>& run) {
    if (!lock()) {
        qCWarning(lcScrivanApp) << "another whiteboard of this user is running; this one ends";
        QMessageBox::critical(nullptr, QStringLiteral("Scrivan"), QStringLiteral("Scrivan already running"),
                              QMessageBox::Ok);
        return kAlreadyRunningExitCode;
    }
    return run();
}
