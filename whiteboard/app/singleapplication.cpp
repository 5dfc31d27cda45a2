/*
 * Ties a per-user shared-memory guard to the application's lifetime and turns file-open events
 * into a signal.
 */
#include "whiteboard/app/singleapplication.h"

#include <unistd.h>

#include <QEvent>
#include <QFileOpenEvent>

SingleApplication::SingleApplication(int& argc, char** argv, const QString& keyBase)
    : QApplication(argc, argv), m_memory(new QSharedMemory(instanceKey(keyBase, ::getuid()), this)) {}

SingleApplication::~SingleApplication() {
    // A process that was refused the lock may not be attached, so this is checked first.
    if (m_memory->isAttached())
        m_memory->detach();
}

bool SingleApplication::lock() {
    return lockInstanceSegment(*m_memory);
}

void SingleApplication::LoadFile(const QString& path) {
    emit OpenWBDFile(path);
}

bool SingleApplication::event(QEvent* event) {
    if (event->type() == QEvent::FileOpen) {
        LoadFile(static_cast<QFileOpenEvent*>(event)->file());
        return true;
    }
    return QApplication::event(event);
}
