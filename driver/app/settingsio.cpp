#include "driver/app/settingsio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVariant>

#include "driver/app/applog.h"

namespace settingsio {

int readInt(const QSettings& file, const QString& key) {
    bool ok = false;
    const int value = file.value(key).toString().toInt(&ok, 10);
    return ok ? value : 0;
}

int readIntInRange(const QSettings& file, const QString& key, int low, int high) {
    const int value = readInt(file, key);
    return value >= low && value <= high ? value : 0;
}

QString readText(const QSettings& file, const QString& key) {
    const QVariant value = file.value(key);
    // QVariant gives an empty text for a list of two or more parts: a text such as
    // Click Next, then Finish would vanish.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

bool prepareFolder(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder)) {
        qCWarning(lcApp) << "settings folder not created:" << folder;
        return false;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool commit(QSettings& file, const char* what) {
    file.sync();
    const QString path = file.fileName();
    if (file.status() != QSettings::NoError) {
        qCWarning(lcApp) << what << "not written to" << path << "status" << file.status();
        return false;
    }
    // The settings change what the driver does: nobody but their user may write them, also when an
    // earlier file was left writable by others (a rewrite keeps the old file's permissions).
    const QFileDevice::Permissions perms = QFile::permissions(path);
    const QFileDevice::Permissions foreignWrite = QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if ((perms & foreignWrite) && !QFile::setPermissions(path, perms & ~foreignWrite))
        qCWarning(lcApp) << "could not make" << path << "private to its user";
    return true;
}

}  // namespace settingsio
