#pragma once

// The driver's application object and single-instance guard. One driver runs per user: the guard is the
// shared one-byte segment keyed in the user's runtime folder (common/singleinstance.h), so another user's
// driver never blocks this one. GUI thread only.

#include <QApplication>

#include "common/singleinstance.h"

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
    InstanceGuard m_guard;
};
