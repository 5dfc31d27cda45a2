#include "driver/app/singleapplication.h"

#include <QDebug>

SingleApplication::SingleApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_guard(QStringLiteral("Quillex")) {
    // The settings folder is named after the application; pin it so a renamed binary keeps its settings.
    setApplicationName(QStringLiteral("VexaPointer"));
}

SingleApplication::~SingleApplication() {
    qDebug() << "share memory detach";
    m_guard.release();
}

bool SingleApplication::lock() {
    return m_guard.lock();
}
