#include "common/singleinstance.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {
Q_LOGGING_CATEGORY(lcInstance, "vexa.instance")

// Whether `st` is a folder of this user with no rights for anybody else.
bool isPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// $XDG_RUNTIME_DIR as the session manager made it, or empty when it is unset or not this user's alone.
QString sessionRuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    struct stat st {};
    if (!runtime.startsWith('/') || ::stat(runtime.constData(), &st) != 0 || !isPrivateFolder(st)) {
        qCWarning(lcInstance) << "XDG_RUNTIME_DIR" << runtime << "is not a private folder of this user; not used";
        return {};
    }
    return QFile::decodeName(runtime);
}

// The stand-in for a missing runtime folder: made readable by the user alone. A folder in its place that
// the user does not own, or a link, is not used: its owner could remove or replace the key files.
QString privateCacheFolder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        qCWarning(lcInstance) << "no cache folder for the single-instance key files (HOME unset)";
        return {};
    }
    const QString folder = cache + QStringLiteral("/vexa-instance");
    const QByteArray path = QFile::encodeName(folder);
    if (!QDir().mkpath(cache) || (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)) {
        qCWarning(lcInstance) << "cannot make the single-instance folder" << folder << std::strerror(errno);
        return {};
    }
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        qCWarning(lcInstance) << "the single-instance folder" << folder << "is not a folder of this user";
        return {};
    }
    if (!isPrivateFolder(st) && ::chmod(path.constData(), 0700) != 0) {
        qCWarning(lcInstance) << "cannot make the single-instance folder" << folder << "private"
                              << std::strerror(errno);
        return {};
    }
    return folder;
}

// The segment keyed by `keyFile`, now held by this process; null when a running process holds it or it
// cannot be created (logged).
std::unique_ptr<QSharedMemory> lockSegment(const QString& keyFile) {
    if (keyFile.isEmpty()) {
        qCWarning(lcInstance) << "single-instance segment not created: no private folder for its key file";
        return nullptr;
    }
    // Two rounds: System V keys come from the key file's inode, so a new key file can land on an inode
    // whose key still names a segment that a killed process left. The first create then finds it
    // "already exists"; the key file now exists, so the second round's attach reaches that segment and
    // its detach removes it. Each round has a segment object of its own: after a failed create, Qt's
    // object keeps an error of its lock that fails every later call on it.
    QString error;
    for (int round = 0; round < 2; ++round) {
        auto memory = std::make_unique<QSharedMemory>();
        memory->setNativeKey(keyFile);
        if (memory->attach(QSharedMemory::ReadOnly)) {
            // The last detach of a segment removes it. A segment that only a killed process held
            // goes away here; one that a running process holds stays and can be attached again.
            memory->detach();
            if (memory->attach(QSharedMemory::ReadOnly)) {
                memory->detach();
                return nullptr;
            }
            qCInfo(lcInstance) << "removed the single-instance segment of an ended process:" << keyFile;
        }
        if (memory->create(1, QSharedMemory::ReadWrite))
            return memory;
        error = memory->errorString();
        if (memory->error() != QSharedMemory::AlreadyExists)
            break;
    }
    qCWarning(lcInstance) << "single-instance segment not created:" << keyFile << error;
    return nullptr;
}

}  // namespace

QString instanceKeyFolder() {
    const QString runtime = sessionRuntimeFolder();
    return runtime.isEmpty() ? privateCacheFolder() : runtime;
}

QString instanceKeyFile(const QString& name, uid_t uid) {
    const QString folder = instanceKeyFolder();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(uid);
}

// The key file is the segment's native key, used as it stands; a plain key would be hashed into a file in
// the temporary folder, which differs between starts with another TMPDIR.
InstanceGuard::InstanceGuard(const QString& name, uid_t uid) : m_keyFile(instanceKeyFile(name, uid)) {}

InstanceGuard::InstanceGuard(const QString& name) : InstanceGuard(name, ::getuid()) {}

InstanceGuard::~InstanceGuard() {
    release();
}

bool InstanceGuard::lock() {
    if (!m_memory)
        m_memory = lockSegment(m_keyFile);
    return m_memory != nullptr;
}

void InstanceGuard::release() {
    if (m_memory && m_memory->isAttached())
        m_memory->detach();
    m_memory.reset();
}
