#include "whiteboard/settings/languagelists.h"

#include <optional>
#include <vector>

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "common/qttranslation.h"
#include "whiteboard/settings/settingslog.h"

namespace {

// Stands in for an index outside kCodes and for a locale without a row.
constexpr int kEnglishIndex = 1;

struct Language {
    const char* code;      // the file of a language is its code and ".lng"
    const char* qtLocale;  // the locale of Qt's own translation (standard buttons, Qt's dialogs)
};

// Index → code and Qt locale. English needs no translation of Qt's texts; Norwegian is Bokmål, Portuguese
// Brazilian.
constexpr std::array<Language, 24> kLanguages{{
    {"KOR", "ko"},    {"ENU", ""},   {"JPN", "ja"}, {"CHS", "zh_CN"}, {"CHT", "zh_TW"}, {"DEU", "de"},
    {"PTB", "pt_BR"}, {"FRA", "fr"}, {"ITA", "it"}, {"IND", "id"},    {"PLK", "pl"},    {"RUS", "ru"},
    {"ROM", "ro"},    {"DAN", "da"}, {"ESN", "es"}, {"BGR", "bg"},    {"LTH", "lt"},    {"CSY", "cs"},
    {"FIN", "fi"},    {"NON", "nb"}, {"SVE", "sv"}, {"NLD", "nl"},    {"FAR", "fa"},    {"ARA", "ar"},
}};

// `index` is a place in kCodes, so reordering the codes means changing these rows and the English
// and Chinese constants too.
struct LocaleRow {
    QLocale::Language language;
    int index;
};

// Chinese is not here: its index depends on the territory. Norwegian is Bokmål; Nynorsk has no file of its own.
constexpr LocaleRow kLocaleRows[] = {
    {QLocale::Arabic, 23},     {QLocale::Bulgarian, 15},       {QLocale::Czech, 17},   {QLocale::Danish, 13},
    {QLocale::Dutch, 21},      {QLocale::Finnish, 18},         {QLocale::French, 7},   {QLocale::German, 5},
    {QLocale::Indonesian, 9},  {QLocale::Italian, 8},          {QLocale::Japanese, 2}, {QLocale::Korean, 0},
    {QLocale::Lithuanian, 16}, {QLocale::NorwegianBokmal, 19}, {QLocale::Persian, 22}, {QLocale::Polish, 10},
    {QLocale::Portuguese, 6},  {QLocale::Romanian, 12},        {QLocale::Russian, 11}, {QLocale::Spanish, 14},
    {QLocale::Swedish, 20},
};

constexpr int kSimplifiedChinese = 3;
constexpr int kTraditionalChinese = 4;

// Both ends belong to the range: {500, 501} is two keys.
struct KeyRange {
    int first;
    int last;
};

// The order of the ranges sets the positions, not the size of the keys: in Menu, 8061 follows 806
// at position 7 and 807 comes at 10.
struct ListKeys {
    const char* group;
    std::vector<KeyRange> ranges;
};

// The keys of each list in list order; the lists are in the order the file's groups are read.
const std::array<ListKeys, LanguageLists::kListCount> kListKeys{{
    {"Common", {{1, 5}}},
    {"Messages", {{100, 171}}},
    {"Config", {{300, 303}, {312, 369}, {373, 386}}},
    {"Clipart", {{400, 405}}},
    {"Note List", {{500, 501}}},
    {"Print", {{600, 605}}},
    {"Save Note", {{700, 710}}},
    {"Hint", {{900, 976}}},
    {"Menu", {{800, 806}, {8061, 8063}, {807, 807}, {8071, 8075}, {810, 817}}},
}};

// A missing key gives an empty text. Joining sets the spacing after a comma anew: a,b comes back
// as "a, b".
QString readText(const QSettings& file, const QString& key) {
    const QVariant value = file.value(key);
    // An unquoted text with commas reads as a list, which QVariant would turn into an empty text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

const Language& languageAt(int index) {
    if (index < 0 || index >= static_cast<int>(kLanguages.size()))
        index = kEnglishIndex;
    return kLanguages[static_cast<std::size_t>(index)];
}

// The Qt locale name of a language index ("pt_BR" for 6); empty for English.
QString qtLocale(int index) {
    return QString::fromLatin1(languageAt(index).qtLocale);
}

}  // namespace

QString LanguageLists::GetLanguageType(int index) {
    return QString::fromLatin1(languageAt(index).code);
}

// Overwrites `index` whatever it held. A Chinese locale of a territory not named below stays
// English, like a language with no row.
QString LanguageLists::GetLocalLanguageType(int& index) {
    const QLocale locale;
    index = kEnglishIndex;
    if (locale.language() == QLocale::Chinese) {
        // Qt shortens the locale's BCP 47 name to "zh" for mainland China, so the territory decides.
        switch (locale.territory()) {
            case QLocale::China:
            case QLocale::Singapore:
                index = kSimplifiedChinese;
                break;
            case QLocale::Taiwan:
            case QLocale::HongKong:
                index = kTraditionalChinese;
                break;
            default:
                break;
        }
    } else {
        for (const LocaleRow& row : kLocaleRows) {
            if (row.language == locale.language()) {
                index = row.index;
                break;
            }
        }
    }
    return GetLanguageType(index);
}

QString LanguageLists::groupName(TextList list) {
    return QString::fromLatin1(kListKeys[static_cast<std::size_t>(list)].group);
}

QVector<int> LanguageLists::keys(TextList list) {
    QVector<int> result;
    for (const KeyRange& range : kListKeys[static_cast<std::size_t>(list)].ranges) {
        for (int key = range.first; key <= range.last; ++key)
            result.append(key);
    }
    return result;
}

// Config key 312 comes after the four keys 300 to 303, so its position is 4. A key outside the
// list gives -1.
int LanguageLists::position(TextList list, int key) {
    return static_cast<int>(keys(list).indexOf(key));
}

QString LanguageLists::text(TextList which, int key) const {
    const int at = position(which, key);
    const QVector<QString>& texts = list(which);
    return at >= 0 && at < texts.size() ? texts.at(at) : QString();
}

void LanguageLists::clear() {
    for (QVector<QString>& texts : m_lists)
        texts.clear();
}

bool LanguageLists::LoadLanguage(int& language, const QString& languageFolder) {
    m_rightToLeft = false;
    int index = language;
    QString code;
    if (index < 0) {
        code = GetLocalLanguageType(index);
        language = index;
    } else {
        code = GetLanguageType(index);
    }
    if (index > 22)
        m_rightToLeft = true;

    m_languageFile = languageFolder + code + QStringLiteral(".lng");
    if (!QFileInfo(m_languageFile).isFile())
        m_languageFile = languageFolder + QStringLiteral("ENU.lng");
    const bool found = QFileInfo(m_languageFile).isFile();
    if (found)
        qCDebug(lcSettings) << "language texts from" << m_languageFile;
    else
        qCWarning(lcSettings) << "no language file for" << code << "nor ENU.lng in" << languageFolder;

    // Filled anew, so that a second reading cannot shift the positions.
    clear();
    // Qt's buttons speak the language of the texts read, which name them; the old translation goes first,
    // so that a second reading does not leave two behind.
    m_qtTranslation.reset();
    if (found && m_languageFile == languageFolder + code + QStringLiteral(".lng"))
        m_qtTranslation = installQtTranslation(qtLocale(index));
    std::optional<QSettings> file;
    if (found)
        file.emplace(m_languageFile, QSettings::IniFormat);
    for (int i = 0; i < kListCount; ++i) {
        const auto which = static_cast<TextList>(i);
        QVector<QString>& texts = list(which);
        const QVector<int> listKeys = keys(which);
        texts.reserve(listKeys.size());
        if (file)
            file->beginGroup(groupName(which));
        for (int key : listKeys)
            texts.append(file ? readText(*file, QString::number(key)) : QString());
        if (file)
            file->endGroup();
    }
    return found;
}
