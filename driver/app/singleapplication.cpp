#include "driver/app/singleapplication.h"

#include <unistd.h>

#include <QDebug>

SingleApplication::SingleApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_memory(new QSharedMemory(instanceKey(QStringLiteral("Quillex"), ::getuid()), this)) {
    // The settings folder is named after the application; pin it so a renamed binary keeps its settings.
    setApplicationName(QStringLiteral("VexaPointer"));
}

SingleApplication::~SingleApplication() {
    qDebug() << "share memory detach";
    if (m_memory->isAttached())
        m_memory->detach();
}

bool SingleApplication::lock() {
    return lockInstanceSegment(*m_memory);
}
