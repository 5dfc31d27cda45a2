#pragma once

// The driver's application object and single-instance guard. One driver runs per user: the guard is a
// one-byte shared-memory segment whose key carries the user id, so another user's driver never
// blocks this one. GUI thread only.

#include <QApplication>
#include <QSharedMemory>
#include <QString>

#include <sys/types.h>

// Key of the single-instance segment of user `uid`, for the key base `base` ("Quillex" for the driver).
QString instanceKey(const QString& base, uid_t uid);

// Takes the single-instance segment of `memory`'s key: true when this process now holds it, false when
// a running process holds it or the segment cannot be created (logged). A segment left by a process
// that ended without detaching (a crash) has no attachment left; it is removed and taken over.
bool lockInstanceSegment(QSharedMemory& memory);

class SingleApplication : public QApplication {
    Q_OBJECT

public:
    SingleApplication(int& argc, char** argv);
    ~SingleApplication() override;

    // True when this process is the user's only driver and now holds the segment.
    bool lock();

signals:
    // Asks the running driver to close; nothing emits it.
    void closeData();

private:
    QSharedMemory* m_memory;  // child of the application
};
