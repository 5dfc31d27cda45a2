/*
 * Loads and stores user areas as hex text in one JSON file. Both directions start by parsing the
 * whole document, so storing changes one entry in memory and writes everything back. No content is
 * cached between calls, so each call sees the file as it is then.
 */
#include "camsim/statefile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace camsim {

namespace {

// Reads the document; an absent file is an empty document, a broken one an error.
bool readDocument(const QString& path, QJsonObject* root, QString* error) {
    QFile file(path);
    // A first run has no file yet, so absence must count as success; otherwise the first store
    // could never create it.
    if (!file.exists()) {
        *root = {};
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = QStringLiteral("%1 is not a camsim state file: %2").arg(path, parseError.errorString());
        return false;
    }
    *root = document.object();
    return true;
}

}  // namespace

std::optional<QByteArray> loadStoredUserArea(const QString& path, const QString& key, QString* error) {
    QJsonObject root;
    if (!readDocument(path, &root, error))
        return std::nullopt;
    const QJsonValue value = root.value(QStringLiteral("userAreas")).toObject().value(key);
    if (!value.isString())
        return std::nullopt;
    const QByteArray text = value.toString().toLatin1();
    // fromHex skips characters that are not hex digits, so the lengths are compared: "12zz" gives
    // one byte, and 2 differs from 4.
    auto decoded = QByteArray::fromHex(text);
    if (decoded.size() * 2 != text.size()) {
        if (error)
            *error = QStringLiteral("%1: the user area of %2 is not hex text").arg(path, key);
        return std::nullopt;
    }
    return decoded;
}

bool storeUserArea(const QString& path, const QString& key, const QByteArray& area, QString* error) {
    QJsonObject root;
    // A document that cannot be parsed stops the store here, so its contents are not overwritten.
    if (!readDocument(path, &root, error))
        return false;
    QJsonObject areas = root.value(QStringLiteral("userAreas")).toObject();
    areas.insert(key, QString::fromLatin1(area.toHex()));
    root.insert(QStringLiteral("format"), 1);
    // areas is a detached copy; without this insert the new entry would not reach root.
    root.insert(QStringLiteral("userAreas"), areas);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // QSaveFile replaces the target only in commit(), so an earlier failure leaves the old file
    // intact.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace camsim
