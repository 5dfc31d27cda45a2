/*
 * Starts a program through Qt as a detached process and returns whether it started, logging a
 * warning on each failure.
 */
#include "platform/launch/processlauncher.h"

#include <QProcess>

#include "platform/launch/launchlog.h"

namespace launch {

bool ProcessLauncher::startDetached(const QString& program, const QStringList& arguments) {
    if (program.isEmpty()) {
        qCWarning(lcLaunch) << "no program to start";
        return false;
    }
    // Filled in by Qt on success and used only for the debug message.
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid)) {
        qCWarning(lcLaunch) << "could not start" << program << arguments;
        return false;
    }
    qCDebug(lcLaunch) << "started" << program << "as process" << pid;
    return true;
}

}  // namespace launch
