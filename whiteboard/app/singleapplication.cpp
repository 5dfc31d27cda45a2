/*
 * Turns the desktop's file-open events into the OpenWBDFile signal and passes lock() on to the
 * instance guard.
 */
#include "whiteboard/app/singleapplication.h"

#include <QEvent>
#include <QFileOpenEvent>

SingleApplication::SingleApplication(int& argc, char** argv, const QString& keyBase)
    : QApplication(argc, argv), m_guard(keyBase) {}

SingleApplication::~SingleApplication() = default;

bool SingleApplication::lock() {
    return m_guard.lock();
}

void SingleApplication::LoadFile(const QString& path) {
    emit OpenWBDFile(path);
}

bool SingleApplication::event(QEvent* event) {
    if (event->type() == QEvent::FileOpen) {
        // The type check above is what makes this downcast valid.
        LoadFile(static_cast<QFileOpenEvent*>(event)->file());
        return true;
    }
    return QApplication::event(event);
}
