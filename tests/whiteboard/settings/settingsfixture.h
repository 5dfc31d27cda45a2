#pragma once

// Helpers of the whiteboard settings tests: folders of a run in a temporary folder, fixture files, and a
// default locale that is put back afterwards.

#include <atomic>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>

#include "whiteboard/settings/folderlayout.h"

// The roots of one run, all inside `dir`.
inline FolderLayout::Roots rootsIn(const QTemporaryDir& dir) {
    return FolderLayout::Roots{dir.filePath(QStringLiteral("bin")), dir.filePath(QStringLiteral("config/Scrivan")),
                               dir.filePath(QStringLiteral("Documents")),
                               dir.filePath(QStringLiteral("cache/Scrivan"))};
}

inline QString fixturePath(const QString& name) {
    return qEnvironmentVariable("VEXA_TEST_FILES") + QStringLiteral("/whiteboard/") + name;
}

// Writes `content` to `path`, making its folder. QSettings reads a file again only when its size or
// modification time changed, so each file gets a modification time of its own.
inline bool writeFile(const QString& path, const QByteArray& content) {
    static std::atomic<qint64> stamp{1'600'000'000};
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size() ||
        !file.flush())
        return false;
    return file.setFileTime(QDateTime::fromSecsSinceEpoch(++stamp), QFileDevice::FileModificationTime);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the default locale for one test and puts the previous one back.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale m_previous;
};
