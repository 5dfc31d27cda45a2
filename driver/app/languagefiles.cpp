#include "driver/app/languagefiles.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

#include "common/qttranslation.h"
#include "driver/app/settingsio.h"
#include "driver/app/vexapointer.h"

namespace languages {

namespace {

struct Row {
    const char* code;
    QLocale::Language language;  // the system language that selects the row when LanguageID is 0
    const char* qtLocale;        // the locale of Qt's own translation (standard buttons, Qt's dialogs)
};

// Rows 2 and 3 both belong to Chinese and are told apart by territory; row 6 (English) is also the
// row of every language not listed, and needs no translation of Qt's texts. Norwegian is Bokmål;
// Nynorsk is not listed. Portuguese texts are Brazilian, and so are Qt's.
constexpr std::array<Row, kCount> kRows{{
    {"ARA", QLocale::Arabic, "ar"},        {"BUL", QLocale::Bulgarian, "bg"},       {"CHS", QLocale::Chinese, "zh_CN"},
    {"CHT", QLocale::Chinese, "zh_TW"},    {"CES", QLocale::Czech, "cs"},           {"DAN", QLocale::Danish, "da"},
    {"ENU", QLocale::English, ""},         {"FAR", QLocale::Persian, "fa"},         {"FIN", QLocale::Finnish, "fi"},
    {"FRA", QLocale::French, "fr"},        {"DEU", QLocale::German, "de"},          {"IND", QLocale::Indonesian, "id"},
    {"ITA", QLocale::Italian, "it"},       {"JPN", QLocale::Japanese, "ja"},        {"KOR", QLocale::Korean, "ko"},
    {"LTU", QLocale::Lithuanian, "lt"},    {"NOR", QLocale::NorwegianBokmal, "nb"}, {"PLK", QLocale::Polish, "pl"},
    {"PTB", QLocale::Portuguese, "pt_BR"}, {"ROM", QLocale::Romanian, "ro"},        {"RUS", QLocale::Russian, "ru"},
    {"ESN", QLocale::Spanish, "es"},       {"SWE", QLocale::Swedish, "sv"},         {"NLD", QLocale::Dutch, "nl"},
}};

// A number outside the table is English.
const Row& row(int index) {
    if (index < 0 || index >= kCount)
        index = kEnglishIndex;
    return kRows[static_cast<std::size_t>(index)];
}

// The Qt locale name of a row's language ("pt_BR" for "PTB"); empty for English.
QString qtLocale(int index) {
    return QString::fromLatin1(row(index).qtLocale);
}

constexpr int kSimplifiedChineseIndex = 2;
constexpr int kTraditionalChineseIndex = 3;

int indexForLocale(const QLocale& system) {
    if (system.language() == QLocale::Chinese) {
        // The locale's name is no guide here: Qt gives mainland Chinese as plain "zh".
        switch (system.territory()) {
            case QLocale::China:
            case QLocale::Singapore:
                return kSimplifiedChineseIndex;
            case QLocale::Taiwan:
            case QLocale::HongKong:
                return kTraditionalChineseIndex;
            default:
                return kEnglishIndex;
        }
    }
    for (int i = 0; i < kCount; ++i) {
        if (kRows[static_cast<std::size_t>(i)].language == system.language())
            return i;
    }
    return kEnglishIndex;
}

}  // namespace

QString code(int index) {
    return QString::fromLatin1(row(index).code);
}

Choice choose(int languageId, const QLocale& system) {
    int index = kEnglishIndex;
    if (languageId >= 1 && languageId <= kCount)
        index = languageId - 1;
    else if (languageId == 0)
        index = indexForLocale(system);
    return Choice{index, code(index)};
}

QString filePath(const QString& folder, const QString& code) {
    const QString chosen = folder + QLatin1Char('/') + code + QStringLiteral(".lng");
    if (QFileInfo::exists(chosen))
        return chosen;
    return folder + QStringLiteral("/ENU.lng");
}

std::array<QString, kCount> readNames(const QString& path) {
    std::array<QString, kCount> names;
    if (!QFileInfo(path).isFile())
        return names;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Language"));
    for (int k = 1; k <= kCount; ++k)
        names[static_cast<std::size_t>(k - 1)] = settingsio::readText(file, QStringLiteral("L%1").arg(k));
    file.endGroup();
    return names;
}

}  // namespace languages

void VexaPointer::loadLanguage() {
    loadLanguageFrom(m_executableFolder + QStringLiteral("/language"));
}

void VexaPointer::loadLanguageFrom(const QString& languageFolder) {
    loadLanguageInfo();
    const languages::Choice choice = languages::choose(LanguageID, QLocale());
    LanguageIndex = choice.index;
    qDebug() << choice.code;
    m_languageFileName = choice.code + QStringLiteral(".lng");
    // A row without its own file reads the English one and keeps its index (the wizard and the
    // calibration window still follow the chosen row).
    m_languagePath = languages::filePath(languageFolder, choice.code);
    readLanguageFile(m_languagePath, m_texts);
    // Qt's buttons speak the language of the texts actually read, which name them; the old translation
    // goes first, so that a second loading does not leave two behind.
    m_qtTranslation.reset();
    if (QFileInfo(m_languagePath).fileName() == m_languageFileName)
        m_qtTranslation = installQtTranslation(languages::qtLocale(choice.index));
}
