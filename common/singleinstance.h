#pragma once

// The single-instance guard both programs use: a one-byte System V shared-memory segment keyed by a file
// in the user's own runtime folder. One program of a kind runs per user, whatever temporary folder a
// start was given, and another user's program never blocks this one: each user has a runtime folder of
// their own, and the key file carries the user id as well. GUI thread only.

#include <memory>

#include <QSharedMemory>
#include <QString>

#include <sys/types.h>

// The folder that holds this user's key files. $XDG_RUNTIME_DIR when it is set to a folder of this user
// that nobody else may enter (as the session manager makes it). Otherwise (a login without a session
// manager, a cron job, a container) the folder "vexa-instance" in the user's cache folder, made on first
// use and kept readable by the user alone, so that nobody else can remove or replace a key file. Empty,
// and logged, when neither can be had.
QString instanceKeyFolder();

// The key file of the guard `name` of user `uid` in instanceKeyFolder(); empty when there is no folder.
QString instanceKeyFile(const QString& name, uid_t uid);

// One program's guard: the segment of the key file of `name` ("Quillex" for the driver, "Ardel" for the
// whiteboard) for user `uid`, the user running this process unless a test names another.
class InstanceGuard {
public:
    explicit InstanceGuard(const QString& name, uid_t uid);
    explicit InstanceGuard(const QString& name);
    // Releases the segment when this process holds it.
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when this process now holds the segment; false when a running process holds it or the segment
    // cannot be created (logged). A segment left by a process that ended without detaching (killed) has
    // no attachment left: it is removed and taken over rather than counted as a running instance.
    bool lock();
    // Detaches when held; the last detach removes the segment and its key file.
    void release();
    bool isHeld() const { return m_memory != nullptr; }
    // Where the key file lies (empty when the user has no private folder for it).
    const QString& keyFile() const { return m_keyFile; }

private:
    QString m_keyFile;
    std::unique_ptr<QSharedMemory> m_memory;  // the held segment
};
