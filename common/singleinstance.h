#pragma once

// The single-instance guard both programs use: a one-byte System V shared-memory segment whose key
// carries the user id, so another user's program never blocks this one. GUI thread only.

#include <QSharedMemory>
#include <QString>

#include <sys/types.h>

// Key of the single-instance segment of user `uid` for the key base `base` ("Quillex" for the driver,
// "Ardel" for the whiteboard).
QString instanceKey(const QString& base, uid_t uid);

// Takes the single-instance segment of `memory`'s key: true when this process now holds it, false when
// a running process holds it or the segment cannot be created (logged). A segment left by a process
// that ended without detaching (killed) has no attachment left: it is removed and taken over rather
// than counted as a running instance.
bool lockInstanceSegment(QSharedMemory& memory);
