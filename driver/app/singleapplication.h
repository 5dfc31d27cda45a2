#pragma once

// The driver's application object and single-instance guard. One driver runs per user: the guard is a
// one-byte shared-memory segment whose key carries the user id, so another user's driver never
// blocks this one. GUI thread only.

#include <QApplication>
#include <QSharedMemory>
#include <QString>

#include "common/singleinstance.h"
#include <sys/types.h>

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
