/*
 * Starts Xvfb as a child process, waits for the line that reports its display, and keeps it as the
 * display name. start() comes first: display() stays empty until it has succeeded. The destructor
 * ends the child, also one left running by a start() that gave up waiting.
 */
#pragma once

// A private X server (Xvfb) for one test program, for tests that need a real display: -displayfd lets it
// pick a free display number, which display() then names (":N").

#include <string>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace vexatest {

class XServer {
public:
    bool start(int width, int height, std::string* why) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            *why = "Xvfb not found on PATH";
            return false;
        }
        m_process.setProgram(xvfb);
        m_process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // Descriptor 1 above puts the display number on standard output; separate channels keep
        // the server's messages out of it and leave them readable for the failure text.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            *why = "Xvfb did not start";
            return false;
        }
        QByteArray out;
        const QDeadlineTimer deadline(30000);
        // The number may arrive in pieces, so only the newline marks it complete: "9" and then
        // "9\n" give ":99".
        while (!out.contains('\n') && !deadline.hasExpired()) {
            // Also false when the server exits, which ends the wait before the deadline.
            if (!m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                break;
            out += m_process.readAllStandardOutput();
        }
        if (!out.contains('\n')) {
            *why = "Xvfb did not report its display: " + m_process.readAllStandardError().toStdString();
            return false;
        }
        m_display = ":" + out.trimmed();
        return true;
    }

    ~XServer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(10000);
            }
        }
    }

    const QByteArray& display() const { return m_display; }

private:
    QProcess m_process;
    QByteArray m_display;
};

}  // namespace vexatest
