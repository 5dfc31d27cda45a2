#pragma once

// Writing settings files for a test. QSettings keeps what it read of a file and reads it again only
// when the file's size or modification time has changed; two files written within the same
// millisecond with the same size would read as the first. Each file written here gets a
// modification time of its own.

#include <atomic>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Writes `content` to `path` (making its folder); false when the file cannot be written.
inline bool writeTestFile(const QString& path, const QByteArray& content) {
    static std::atomic<qint64> stamp{1'500'000'000};
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    // Written out first: a flush after the time is set would set it to now again.
    if (!file.flush())
        return false;
    return file.setFileTime(QDateTime::fromSecsSinceEpoch(++stamp), QFileDevice::FileModificationTime);
}
