#pragma once

// The whiteboard's application object: the single-instance guard and the hook for project files that the
// desktop asks it to open. One whiteboard runs per user: the guard is the shared one-byte segment keyed in
// the user's runtime folder (common/singleinstance.h), so another user's whiteboard never blocks this one.
// GUI thread only.

#include <QApplication>
#include <QString>

#include "common/singleinstance.h"

class QEvent;

class SingleApplication : public QApplication {
    Q_OBJECT

public:
    // `keyBase` names the guard; the program uses the default, tests their own names.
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
    InstanceGuard m_guard;
};
