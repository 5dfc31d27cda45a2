#include "common/singleinstance.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcInstance, "vexa.instance")
}

QString instanceKey(const QString& base, uid_t uid) {
    return base + QLatin1Char('-') + QString::number(uid);
}

bool lockInstanceSegment(QSharedMemory& memory) {
    // Two rounds: System V keys come from the key file's inode, so a new key file can land on an
    // inode whose key still names a segment that a killed process left. The first create then finds
    // it "already exists"; the key file now exists, so the second round's attach reaches that
    // segment and its detach removes it.
    for (int round = 0; round < 2; ++round) {
        if (memory.attach(QSharedMemory::ReadOnly)) {
            // The last detach of a segment removes it. A segment that only a killed process held
            // goes away here; one that a running process holds stays and can be attached again.
            memory.detach();
            if (memory.attach(QSharedMemory::ReadOnly)) {
                memory.detach();
                return false;
            }
            qCInfo(lcInstance) << "removed the single-instance segment of an ended process:" << memory.key();
        }
        if (memory.create(1, QSharedMemory::ReadWrite))
            return true;
        if (memory.error() != QSharedMemory::AlreadyExists)
            break;
    }
    qCWarning(lcInstance) << "single-instance segment not created:" << memory.key() << memory.errorString();
    return false;
}
