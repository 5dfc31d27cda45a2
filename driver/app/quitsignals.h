#pragma once

// The end of a session (SIGTERM at log-out, SIGHUP when the terminal goes) and Ctrl+C (SIGINT) are
// requests to quit like any other: while a QuitSignals object lives, these signals no longer end the
// process at once but arrive as quitRequested() on the thread that made the object, through its event
// loop, so that the driver quits as through its tray's quit item (cameras stopped, buttons released,
// settings written, the single-instance segment detached).
//
// The handler only writes the signal's number into a socket pair (async-signal-safe); a notifier on the
// other end reads it in the event loop. A signal that comes before the event loop runs is delivered once
// it does. A signal that was ignored when the object was made (SIGHUP under nohup) stays ignored. The
// signals' previous dispositions come back when the object goes.
//
// Threading: make and destroy it on the GUI thread; one object at a time.

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // False when the socket pair or a handler could not be set up (logged); the signals then keep (or get
    // back) their previous dispositions.
    bool isArmed() const { return m_armed; }

signals:
    void quitRequested(int signalNumber);

private:
    void readPending();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    bool m_armed = false;
};
