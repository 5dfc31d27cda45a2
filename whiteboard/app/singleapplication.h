#pragma once

// The whiteboard's application object: the single-instance guard and the hook for project files that the
// desktop asks it to open. One whiteboard runs per user: the guard is a one-byte shared-memory segment
// whose key is the key base ("Ardel") followed by "-" and the user id, so another user's whiteboard never
// blocks this one. GUI thread only.

#include <QApplication>
#include <QSharedMemory>
#include <QString>

#include "common/singleinstance.h"
#include <sys/types.h>

class QEvent;

class SingleApplication : public QApplication {
    Q_OBJECT

public:
    // `keyBase` names the segment; the program uses the default, tests their own keys.
    SingleApplication(int& argc, char** argv, const QString& keyBase = QStringLiteral("Ardel"));
    // Detaches the segment when this process holds it, which removes it.
    ~SingleApplication() override;

    // True when this process now holds the single-instance segment; false when a running whiteboard holds
    // it or the segment cannot be created (logged).
    bool lock();

    // Asks for the project file at `path` to be opened: emits OpenWBDFile(path).
    void LoadFile(const QString& path);

signals:
    void OpenWBDFile(QString filename);

protected:
    // The desktop's file-open event goes to LoadFile() and is consumed; every other event goes to
    // QApplication.
    bool event(QEvent* event) override;

private:
    QSharedMemory* m_memory;  // child of the application
};
