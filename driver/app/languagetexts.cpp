/*
 * Fills the texts group by group from one INI file; an array's size sets how many numbered keys
 * are read into it.
 */
#include "driver/app/languagetexts.h"

#include <QFileInfo>
#include <QSettings>

#include "driver/app/applog.h"
#include "driver/app/settingsio.h"

namespace {

template <std::size_t N>
void readGroup(QSettings& file, const char* group, const char* prefix, std::array<QString, N>& texts) {
    file.beginGroup(QString::fromLatin1(group));
    for (std::size_t i = 0; i < N; ++i) {
        // Keys count from 1: with prefix "CW" and N = 3, CW1 to CW3 land in texts[0] to texts[2].
        texts[i] = settingsio::readText(file, QString::fromLatin1(prefix) + QString::number(i + 1));
    }
    // Left open, the next group would be looked up inside this one.
    file.endGroup();
}

}  // namespace

bool readLanguageFile(const QString& path, LanguageTexts& texts) {
    texts = LanguageTexts{};
    const QFileInfo info(path);
    // QSettings takes a missing file for an empty one without an error, so it is caught here.
    if (!info.isFile() || !info.isReadable()) {
        qCWarning(lcApp) << "language file missing or unreadable:" << path;
        return false;
    }
    QSettings file(path, QSettings::IniFormat);
    readGroup(file, "TRAY ICON MENU", "T", texts.T);
    readGroup(file, "CONFIGURATION", "C", texts.C);
    readGroup(file, "CALIBRATION WINDOW", "CW", texts.CW);
    readGroup(file, "MESSAGEBOX", "M", texts.M);
    file.beginGroup(QStringLiteral("AutoUpdate"));
    texts.text2107 = settingsio::readText(file, QStringLiteral("2107"));
    file.endGroup();
    if (file.status() != QSettings::NoError) {
        qCWarning(lcApp) << "language file could not be parsed:" << path;
        return false;
    }
    qCDebug(lcApp) << "language texts from" << path;
    return true;
}
