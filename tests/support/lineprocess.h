#pragma once

// A helper program run by a test that speaks in lines: the test reads what it prints and writes
// lines to it; closing its input asks it to end. Used for processes that hold a single-instance
// segment, as a running program does.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class LineProcess {
public:
    static constexpr int kWaitMs = 30000;

    // Runs with `environment`, this process's own unless one is given.
    LineProcess(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.start();
    }
    // One still running ends normally, so no test leaves a segment behind.
    ~LineProcess() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kWaitMs)) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    // The next line it prints (empty when it said nothing in time or ended).
    QString nextLine() {
        QDeadlineTimer deadline(kWaitMs);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    void writeLine(const QString& line) { m_process.write((line + QLatin1Char('\n')).toUtf8()); }
    bool running() const { return m_process.state() == QProcess::Running; }

    // Ends it the way the program ends: it detaches on its way out.
    int endNormally() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(kWaitMs);
        return m_process.exitCode();
    }
    // Ends it the way a crash does: nothing of it runs any more.
    void kill() {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

private:
    QProcess m_process;
};
