// The whiteboard's language files: the choice of the file by setting and locale, the reading of the text
// lists by group and position, and the English files the build puts beside the executables.

#include "whiteboard/settings/languagelists.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/standardbuttons.h"
#include "tests/whiteboard/settings/settingsfixture.h"

namespace {

using L = LanguageLists;

// The trailing "/" matters: the expected file path is this folder with the name appended directly.
QString fixtureLanguageFolder() {
    return fixturePath(QStringLiteral("Language/"));
}

// Checks the mapping from a text's key to its index in the list. Sizes catch a key added or lost
// anywhere; the chosen keys sit at the gaps and ends, where a shift would show.
TEST(LanguageLists, KeysAndPositions) {
    const struct {
        L::TextList list;
        int size;
    } sizes[] = {{L::Common, 5}, {L::Messages, 72}, {L::Config, 76}, {L::Clipart, 6}, {L::NoteList, 2},
                 {L::Print, 6},  {L::SaveNote, 11}, {L::Hint, 77},   {L::Menu, 24}};
    for (const auto& s : sizes)
        EXPECT_EQ(L::keys(s.list).size(), s.size) << L::groupName(s.list).toStdString();

    // Positions are not key minus a base. In Config, 303 is at 3 and 312 at 4, then 369 at 61 (57
    // further in both) and 373 at 62. In Menu, the four-digit keys follow their three-digit
    // parent: 806 at 6, 8061 at 7, 8063 at 9, then 807 at 10, so numeric sorting would break the
    // order. A key outside the list gives -1.
    const struct {
        L::TextList list;
        int key;
        int position;
    } cases[] = {
        {L::Hint, 951, 51},
        {L::Menu, 8071, 11},
        {L::Config, 312, 4},
        {L::Config, 303, 3},
        {L::Config, 369, 61},
        {L::Config, 373, 62},
        {L::Config, 386, 75},
        {L::Menu, 806, 6},
        {L::Menu, 8061, 7},
        {L::Menu, 8063, 9},
        {L::Menu, 807, 10},
        {L::Menu, 8075, 15},
        {L::Menu, 810, 16},
        {L::Menu, 817, 23},
        {L::Common, 1, 0},
        {L::Messages, 171, 71},
        {L::NoteList, 501, 1},
        {L::SaveNote, 710, 10},
        // Keys a list does not hold.
        {L::Config, 304, -1},
        {L::Config, 370, -1},
        {L::Menu, 808, -1},
        {L::Hint, 977, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::position(c.list, c.key), c.position) << L::groupName(c.list).toStdString() << " " << c.key;
    EXPECT_EQ(L::groupName(L::NoteList), QStringLiteral("Note List"));
    EXPECT_EQ(L::groupName(L::SaveNote), QStringLiteral("Save Note"));
}

// The order of this table is the meaning of the stored language setting, so inserting or moving a
// code would change the language of existing settings.
TEST(LanguageLists, CodesOfTheIndexes) {
    const char* const codes[] = {"KOR", "ENU", "JPN", "CHS", "CHT", "DEU", "PTB", "FRA", "ITA", "IND", "PLK", "RUS",
                                 "ROM", "DAN", "ESN", "BGR", "LTH", "CSY", "FIN", "NON", "SVE", "NLD", "FAR", "ARA"};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(L::GetLanguageType(i), QString::fromLatin1(codes[i])) << i;
    // Indexes just below, just above and well beyond the 24 entries all fall back to English.
    for (int i : {-1, 24, 30})
        EXPECT_EQ(L::GetLanguageType(i), QStringLiteral("ENU")) << i;
}

// Maps the default locale to a code and its index in the table above. The territory is decisive
// only for Chinese among these cases: China and Singapore give CHS, Taiwan and Hong Kong CHT,
// while Macao falls to English. For the others an unusual territory, such as French in Canada,
// still gives the language's code. Languages without an entry, such as Hebrew, give ENU and 1.
TEST(LanguageLists, LocalLanguage) {
    const struct {
        QLocale locale;
        const char* code;
        int index;
    } cases[] = {
        {QLocale(QLocale::Arabic, QLocale::Egypt), "ARA", 23},
        {QLocale(QLocale::Bulgarian), "BGR", 15},
        {QLocale(QLocale::Chinese, QLocale::China), "CHS", 3},
        {QLocale(QLocale::Chinese, QLocale::Singapore), "CHS", 3},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), "CHT", 4},
        {QLocale(QLocale::Chinese, QLocale::HongKong), "CHT", 4},
        {QLocale(QLocale::Chinese, QLocale::Macao), "ENU", 1},
        {QLocale(QLocale::Czech), "CSY", 17},
        {QLocale(QLocale::Danish), "DAN", 13},
        {QLocale(QLocale::Dutch), "NLD", 21},
        {QLocale(QLocale::Finnish), "FIN", 18},
        {QLocale(QLocale::French, QLocale::Canada), "FRA", 7},
        {QLocale(QLocale::German, QLocale::Austria), "DEU", 5},
        {QLocale(QLocale::Indonesian), "IND", 9},
        {QLocale(QLocale::Italian), "ITA", 8},
        {QLocale(QLocale::Japanese), "JPN", 2},
        {QLocale(QLocale::Korean), "KOR", 0},
        {QLocale(QLocale::Lithuanian), "LTH", 16},
        {QLocale(QLocale::NorwegianBokmal), "NON", 19},
        {QLocale(QLocale::Persian), "FAR", 22},
        {QLocale(QLocale::Polish), "PLK", 10},
        {QLocale(QLocale::Portuguese, QLocale::Portugal), "PTB", 6},
        {QLocale(QLocale::Romanian), "ROM", 12},
        {QLocale(QLocale::Russian), "RUS", 11},
        {QLocale(QLocale::Spanish, QLocale::Mexico), "ESN", 14},
        {QLocale(QLocale::Swedish), "SVE", 20},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "ENU", 1},
        {QLocale(QLocale::Hebrew), "ENU", 1},
    };
    for (const auto& c : cases) {
        // Must be a named object: it keeps the locale in force until the end of this iteration,
        // then restores the previous one before the next case.
        const DefaultLocale locale(c.locale);
        // A value no case expects, so the check on the index fails if the call leaves it
        // unwritten.
        int index = -99;
        EXPECT_EQ(L::GetLocalLanguageType(index), QString::fromLatin1(c.code)) << c.locale.name().toStdString();
        EXPECT_EQ(index, c.index) << c.locale.name().toStdString();
    }
}

// Which file is read for a setting, the setting afterwards and the right-to-left flag. The fixture folder
// holds ENU, DEU, ARA and FAR; each file's Common text 1 names it.
TEST(LanguageLists, ChoosesTheFile) {
    // The file read, the setting kept and the direction are separate results. Setting 2 reads
    // ENU.lng yet stays 2, so the choice survives a missing file. Setting 30 also reads ENU.lng
    // but is right to left, because the flag follows the index and not the file. The system locale
    // differs from the expected language in the rows with a setting of 0 or more, which shows that
    // it is ignored there.
    const struct {
        int setting;
        QLocale system;
        const char* file;
        int settingAfter;
        bool rightToLeft;
    } cases[] = {
        {1, QLocale(QLocale::German), "ENU", 1, false},
        {5, QLocale(QLocale::English), "DEU", 5, false},
        {23, QLocale(QLocale::English), "ARA", 23, true},
        {22, QLocale(QLocale::English), "FAR", 22, false},
        // Beyond the table: English, and right to left as every index above 22.
        {30, QLocale(QLocale::English), "ENU", 30, true},
        // Japanese has no file here: the English one is read.
        {2, QLocale(QLocale::English), "ENU", 2, false},
        // Following the system: the locale's index replaces the setting.
        {-1, QLocale(QLocale::German, QLocale::Germany), "DEU", 5, false},
        {-1, QLocale(QLocale::Arabic, QLocale::SaudiArabia), "ARA", 23, true},
        {-1, QLocale(QLocale::Chinese, QLocale::Macao), "ENU", 1, false},
        {-3, QLocale(QLocale::Persian), "FAR", 22, false},
    };
    for (const auto& c : cases) {
        const DefaultLocale locale(c.system);
        // A new object for each case, so no text or flag of the previous language can satisfy a
        // check.
        LanguageLists texts;
        // LoadLanguage takes the setting by reference and may replace it, hence a local copy: -1
        // under a German locale comes back as 5.
        int setting = c.setting;
        ASSERT_TRUE(texts.LoadLanguage(setting, fixtureLanguageFolder())) << c.setting;
        const QString name = QString::fromLatin1(c.file);
        EXPECT_EQ(texts.text(L::Common, 1), name) << c.setting;
        EXPECT_EQ(texts.languageFile(), fixtureLanguageFolder() + name + QStringLiteral(".lng")) << c.setting;
        EXPECT_EQ(setting, c.settingAfter) << c.setting;
        EXPECT_EQ(texts.rightToLeft(), c.rightToLeft) << c.setting;
    }
}

// Qt's standard buttons speak the language of the texts read, whose questions name them; English where Qt
// ships no translation for it and where the English file is read. The rows run one after the other in one
// process: each reading's translation must leave with its lists.
TEST(LanguageLists, StandardButtonsSpeakTheLanguageRead) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    for (const char* code : {"ENU", "DEU", "ARA", "FAR", "CHS", "CHT", "PTB", "NON", "LTH", "CSY"})
        ASSERT_TRUE(
            writeFile(folder + QLatin1String(code) + QStringLiteral(".lng"), QByteArray("[Common]\n1=") + code + "\n"));
    const StandardButtonTexts english = buttonTexts("&Yes", "&No", "Cancel", "OK");
    const struct {
        int setting;
        QLocale system;
        const char* file;
        StandardButtonTexts buttons;
    } cases[] = {
        {5, QLocale(QLocale::English), "DEU", buttonTexts("&Ja", "&Nein", "Abbrechen", "OK")},
        {19, QLocale(QLocale::English), "NON", english},  // no Norwegian from Qt
        {17, QLocale(QLocale::English), "CSY", buttonTexts("&Ano", "&Ne", "Zrušit", "OK")},
        {16, QLocale(QLocale::English), "LTH", english},  // nor Lithuanian
        // Qt's Arabic and Persian turn the whole application right to left; the direction must stay the
        // program's, which turns only the dialogs its flag names.
        {23, QLocale(QLocale::English), "ARA", buttonTexts("&نعم", "&لا", "ألغِ", "حسنًا")},
        {22, QLocale(QLocale::English), "FAR", buttonTexts("&بله", "&نه", "انصراف", "تأیید")},
        {3, QLocale(QLocale::English), "CHS", buttonTexts("是(&Y)", "否(&N)", "取消", "确定")},
        {4, QLocale(QLocale::English), "CHT", buttonTexts("是(&Y)", "否(&N)", "取消", "確定")},
        {1, QLocale(QLocale::German), "ENU", english},
        {6, QLocale(QLocale::English), "PTB", buttonTexts("&Sim", "&Não", "Cancelar", "OK")},
        // Japanese has no file here: the English texts are read, and English buttons go with them.
        {2, QLocale(QLocale::English), "ENU", english},
        {-1, QLocale(QLocale::German, QLocale::Austria), "DEU", buttonTexts("&Ja", "&Nein", "Abbrechen", "OK")},
        {30, QLocale(QLocale::German), "ENU", english},
    };
    for (const auto& c : cases) {
        const DefaultLocale locale(c.system);
        LanguageLists texts;
        int setting = c.setting;
        ASSERT_TRUE(texts.LoadLanguage(setting, folder)) << c.setting;
        ASSERT_EQ(texts.text(L::Common, 1), QLatin1String(c.file)) << c.setting;
        EXPECT_EQ(messageBoxButtonTexts(), c.buttons) << c.setting;
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight) << c.setting;
    }
    EXPECT_EQ(messageBoxButtonTexts(), english) << "after the last lists";

    // Read again, in a language without a file here: the German translation goes with the German texts.
    LanguageLists texts;
    int german = 5;
    int swedish = 20;
    ASSERT_TRUE(texts.LoadLanguage(german, folder));
    ASSERT_TRUE(texts.LoadLanguage(swedish, folder));
    EXPECT_EQ(messageBoxButtonTexts(), english);
}

// Texts are taken by group and position; keys and groups the file lacks are empty texts that keep every
// other text at its position.
TEST(LanguageLists, TextsByGroupAndPosition) {
    LanguageLists texts;
    int setting = 1;
    ASSERT_TRUE(texts.LoadLanguage(setting, fixtureLanguageFolder()));
    // The empty rows guard the alignment: key 100 is missing from Messages, yet "second message"
    // is still at 1 and not moved up to 0. The last Hint guards the parsing: QSettings reads an
    // unquoted comma in an INI value as a list separator, and a list of two strings converts to an
    // empty string unless its parts are joined again.
    const struct {
        L::TextList list;
        int position;
        const char* expected;
    } cases[] = {
        {L::Common, 0, "ENU"},
        {L::Common, 4, "last common"},
        {L::Messages, 0, ""},  // key 100 is missing
        {L::Messages, 1, "second message"},
        {L::Messages, 71, "last message"},
        {L::Config, 3, "fourth config"},
        {L::Config, 4, "config 312"},
        {L::Config, 61, "config 369"},
        {L::Config, 62, "config 373"},
        {L::Config, 75, "last config"},
        {L::Clipart, 5, "last clip art"},
        {L::NoteList, 0, "Note List title"},
        {L::NoteList, 1, "Delete"},
        {L::Print, 0, ""},  // no Print group
        {L::SaveNote, 10, "last save note"},
        {L::Hint, 0, "first hint"},
        {L::Hint, 51, "Window mode, tray"},
        {L::Hint, 76, "last, hint"},  // unquoted, with a comma
        {L::Menu, 6, "menu 806"},
        {L::Menu, 7, "menu 8061"},
        {L::Menu, 9, "menu 8063"},
        {L::Menu, 10, "menu 807"},
        {L::Menu, 11, "Left"},
        {L::Menu, 15, "menu 8075"},
        {L::Menu, 16, "menu 810"},
        {L::Menu, 23, "Language"},
    };
    for (const auto& c : cases) {
        const QVector<QString>& list = texts.list(c.list);
        // The size is asserted first because at() requires a valid index; on a mismatch the test
        // ends here.
        ASSERT_EQ(list.size(), L::keys(c.list).size()) << L::groupName(c.list).toStdString();
        EXPECT_EQ(list.at(c.position), QString::fromUtf8(c.expected))
            << L::groupName(c.list).toStdString() << " position " << c.position;
    }
    // Lookup by key must agree with lookup by position: 951 is position 51 and 8071 is position
    // 11, both checked above.
    EXPECT_EQ(texts.text(L::Hint, 951), QStringLiteral("Window mode, tray"));
    EXPECT_EQ(texts.text(L::Menu, 8071), QStringLiteral("Left"));

    // Read again: filled anew, not appended.
    ASSERT_TRUE(texts.LoadLanguage(setting, fixtureLanguageFolder()));
    // Appending would give 154 entries here and leave the old texts in front.
    EXPECT_EQ(texts.list(L::Hint).size(), 77);
    EXPECT_EQ(texts.text(L::Menu, 8071), QStringLiteral("Left"));
}

// Setting 2 finds neither its own file nor the English fallback in an empty folder. Loading
// reports failure, but the lists still have their full size, so callers can index them without
// checking the result.
TEST(LanguageLists, NoFileAtAllGivesEmptyTextsAtEveryPosition) {
    QTemporaryDir dir;
    // QTemporaryDir::path() has no trailing separator, and the folder passed to LoadLanguage needs
    // one.
    const QString folder = dir.path() + QLatin1Char('/');
    LanguageLists texts;
    int setting = 2;
    EXPECT_FALSE(texts.LoadLanguage(setting, folder));
    // The path names the last file tried, the English one, even though it does not exist.
    EXPECT_EQ(texts.languageFile(), folder + QStringLiteral("ENU.lng"));
    // The list values run from 0 to kListCount - 1, which is what makes the cast valid.
    for (int i = 0; i < L::kListCount; ++i) {
        const auto which = static_cast<L::TextList>(i);
        EXPECT_EQ(texts.list(which).size(), L::keys(which).size()) << i;
        for (const QString& text : texts.list(which))
            EXPECT_TRUE(text.isEmpty()) << i;
    }
}

// The files the build copies into Language/ beside the executables.
TEST(LanguageLists, ShippedFiles) {
    // applicationDirPath() needs a QCoreApplication, so the test program must create one before
    // running the tests.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Language/");
    // Checked before QSettings opens it, because QSettings treats a missing file as an empty one
    // and reports no error.
    ASSERT_TRUE(QFileInfo(folder + QStringLiteral("ENU.lng")).isFile()) << folder.toStdString();

    // Every key of the English file belongs to its group's list: a mistyped key would never be shown.
    QSettings file(folder + QStringLiteral("ENU.lng"), QSettings::IniFormat);
    ASSERT_EQ(file.status(), QSettings::NoError);
    int count = 0;
    for (const QString& group : file.childGroups()) {
        // Finds the list from the group name by searching, since groupName only goes the other
        // way; -1 remains when no list has that name.
        int list = -1;
        for (int i = 0; i < L::kListCount; ++i) {
            if (L::groupName(static_cast<L::TextList>(i)) == group)
                list = i;
        }
        ASSERT_GE(list, 0) << "unknown group " << group.toStdString();
        // Makes childKeys() and value() relative to this group. It needs the matching endGroup()
        // below, or the next group would be looked up inside this one.
        file.beginGroup(group);
        for (const QString& key : file.childKeys()) {
            EXPECT_GE(L::position(static_cast<L::TextList>(list), key.toInt()), 0)
                << group.toStdString() << " " << key.toStdString();
            // Also catches a value with an unquoted comma, which QSettings returns as a list and
            // toString() turns into an empty string.
            EXPECT_FALSE(file.value(key).toString().isEmpty()) << group.toStdString() << " " << key.toStdString();
            ++count;
        }
        file.endGroup();
    }
    // Without a minimum, a file with no groups would pass, as the loops above would have nothing
    // to check.
    EXPECT_GT(count, 100);

    LanguageLists texts;
    int setting = 1;
    ASSERT_TRUE(texts.LoadLanguage(setting, folder));
    const struct {
        L::TextList list;
        int key;
        const char* expected;
    } given[] = {
        {L::Common, 1, "Ok"},
        {L::Common, 2, "Cancel"},
        {L::SaveNote, 700, "Note Save"},
        {L::SaveNote, 701, "Folder"},
        {L::SaveNote, 702, "File name"},
        {L::SaveNote, 703, " Save type "},
        {L::SaveNote, 704, "BMP"},
        {L::SaveNote, 705, "PNG"},
        {L::SaveNote, 706, "JPG"},
        {L::SaveNote, 707, " Note Select "},
        {L::SaveNote, 708, "Current Note"},
        {L::SaveNote, 709, "All Note"},
    };
    // The comparison is exact, including the spaces around " Save type " and " Note Select ",
    // which an INI value keeps only when it is quoted.
    for (const auto& g : given)
        EXPECT_EQ(texts.text(g.list, g.key), QString::fromUtf8(g.expected)) << g.key;
    // The settings dialog builds its web link from this text: an address without a trailing "/".
    EXPECT_TRUE(texts.text(L::Config, 381).startsWith(QStringLiteral("https://")));
    EXPECT_FALSE(texts.text(L::Config, 381).endsWith(QLatin1Char('/')));

    // The settings dialog's 21 language names: key n for index n - 1.
    QSettings names(folder + QStringLiteral("LangIndex.lng"), QSettings::IniFormat);
    names.beginGroup(QStringLiteral("Language"));
    for (int key = 1; key <= 21; ++key)
        EXPECT_FALSE(names.value(QString::number(key)).toString().isEmpty()) << key;
    // Two samples fix the offset of one: key 2 is index 1 (ENU) and key 6 is index 5 (DEU).
    EXPECT_EQ(names.value(QStringLiteral("2")).toString(), QStringLiteral("English"));
    EXPECT_EQ(names.value(QStringLiteral("6")).toString(), QStringLiteral("Deutsch"));
}

}  // namespace
