#pragma once

// The driver's language table and the choice of its language file.
//
// The table has 24 rows; the row number is the LanguageIndex (0-23), the setting LanguageID is the
// row number + 1, and the row's code names the file "<code>.lng" in the language folder beside the
// executable. LanguageID 0 lets the system locale choose the row.
//
// Threading: any thread (pure functions and file reads with their own QSettings object).

#include <array>

#include <QLocale>
#include <QString>

namespace languages {

constexpr int kCount = 24;
constexpr int kEnglishIndex = 6;  // "ENU", also every language the table does not list

// The code of a row ("ARA" for row 0); "ENU" for a number outside 0-23.
QString code(int index);

struct Choice {
    int index = kEnglishIndex;  // 0-23
    QString code;               // the row's code
};

// The row for a LanguageID and the system locale: LanguageID 1-24 names its row; any other value
// but 0 gives English; 0 takes the row of the locale's language. Chinese is split by the locale's
// territory: China and Singapore read Simplified ("CHS"), Taiwan and Hong Kong Traditional ("CHT"),
// any other territory English.
Choice choose(int languageId, const QLocale& system);

// The file that is read for `code` in `folder`: "<code>.lng" when it exists, else "ENU.lng" in the
// same folder (which may be missing too).
QString filePath(const QString& folder, const QString& code);

// The 24 language names of the wizard's language list from LangIndex.lng (group "Language", keys
// "L1" to "L24"; name k - 1 belongs to LanguageID k). A missing file or key gives an empty name.
std::array<QString, kCount> readNames(const QString& path);

}  // namespace languages
