// The driver's language texts: the reader on real files in a temporary folder, the choice of the
// language file by the setting and the system locale, and the English file and language names the
// build puts beside the executables.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "driver/app/emptybus.h"
#include "driver/app/languagefiles.h"
#include "driver/app/languagetexts.h"
#include "driver/app/vexapointer.h"
#include "tests/app/messagelog.h"
#include "tests/app/testfiles.h"
#include "tests/support/standardbuttons.h"
#include "tests/support/testservices.h"

namespace {

// Writes the bytes exactly as given, so a test decides the file's encoding itself. The path comes
// back even when the file could not be opened; the failure then shows in the caller's check on
// readLanguageFile. The fixed file name cannot clash, as each caller passes a temporary folder of
// its own.
QString writeLanguageFile(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("XXX.lng"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

TEST(LanguageFile, ReadsEachGroupByKeyNumber) {
    QTemporaryDir dir;
    // The keys sit at the edges where number parsing could slip: T1 beside T10 and T11, which
    // share its first digit, and the highest T and M keys, 11 and 20. CW2 is left out between CW1
    // and CW3, so a reader that fills by position instead of by number would put "third" in the
    // wrong place. The 2107 key is a bare number without a letter.
    const QString path = writeLanguageFile(dir,
                                           "[TRAY ICON MENU]\nT1=Wizard\nT10=\"Quit, now\"\nT11=eleven\n"
                                           "[CONFIGURATION]\nC1=first\nC27=last\n"
                                           "[CALIBRATION WINDOW]\nCW1=Touch\nCW3=third\n"
                                           "[MESSAGEBOX]\nM2=\"Already running; see the tray.\"\nM20=twenty\n"
                                           "[AutoUpdate]\n2107=info\n");
    LanguageTexts texts;
    ASSERT_TRUE(readLanguageFile(path, texts));
    // The texts are copied into the table as it is built, so it has to stand after the read.
    const struct {
        QString actual;
        const char* expected;
    } cases[] = {
        {texts.t(1), "Wizard"},
        {texts.t(10), "Quit, now"},
        {texts.t(11), "eleven"},
        {texts.c(1), "first"},
        {texts.c(27), "last"},
        {texts.cw(1), "Touch"},
        {texts.cw(3), "third"},
        {texts.m(2), "Already running; see the tray."},
        {texts.m(20), "twenty"},
        {texts.text2107, "info"},
        // Keys the file lacks are empty texts.
        {texts.t(2), ""},
        {texts.cw(2), ""},
        {texts.m(1), ""},
    };
    // QString compares a null and an empty string as equal, so a missing key passes against "" in
    // either form.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

TEST(LanguageFile, MissingGroupLeavesOnlyItsTextsEmpty) {
    QTemporaryDir dir;
    const QString path = writeLanguageFile(dir, "[TRAY ICON MENU]\nT1=Wizard\n[CALIBRATION WINDOW]\nCW1=Touch\n");
    LanguageTexts texts;
    // A value planted before the read shows that the reader clears a group the file lacks instead
    // of leaving the old texts in place. The arrays count from 0 and the keys from 1, so this is
    // the text of M15.
    texts.M[14] = QStringLiteral("left over");
    ASSERT_TRUE(readLanguageFile(path, texts));
    for (int key = 1; key <= 20; ++key)
        EXPECT_TRUE(texts.m(key).isEmpty()) << "M" << key;
    EXPECT_EQ(texts.t(1), QStringLiteral("Wizard"));
    EXPECT_EQ(texts.cw(1), QStringLiteral("Touch"));
}

TEST(LanguageFile, MissingFileGivesEmptyTextsAndFails) {
    QTemporaryDir dir;
    LanguageTexts texts;
    texts.T[0] = QStringLiteral("left over");
    // A failed read has two duties here: it returns false, and it still wipes the planted T1, so
    // texts of an earlier language cannot live on.
    EXPECT_FALSE(readLanguageFile(dir.filePath(QStringLiteral("none.lng")), texts));
    EXPECT_TRUE(texts.t(1).isEmpty());
}

TEST(LanguageFile, UnicodeTextsArriveWhole) {
    QTemporaryDir dir;
    // The umlaut, the dash and the Japanese characters each take two or three bytes in UTF-8.
    // Decoding byte by byte would give a longer, garbled text and fail the comparison below.
    const QString path = writeLanguageFile(dir, "[MESSAGEBOX]\nM2=\"Läuft schon – 既に実行中\"\n");
    LanguageTexts texts;
    ASSERT_TRUE(readLanguageFile(path, texts));
    EXPECT_EQ(texts.m(2), QString::fromUtf8("Läuft schon – 既に実行中"));
}

TEST(LanguageFile, KeyNumbersOutsideAGroupAreEmpty) {
    LanguageTexts texts;
    // With every slot filled, an empty result can only come from the range check, not from a slot
    // that happened to be empty.
    texts.T.fill(QStringLiteral("x"));
    texts.M.fill(QStringLiteral("x"));
    // T keys run from 1 to 11, so 0 and -1 lie below the range and 12 is the first key past it.
    for (int key : {0, -1, 12})
        EXPECT_TRUE(texts.t(key).isEmpty()) << key;
    // M keys end at 20, so 21 is one past the last.
    EXPECT_TRUE(texts.m(21).isEmpty());
}

// The default locale for one test; the one before comes back when it ends.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    // A default-constructed QLocale is a copy of the current default. Members are built before the
    // constructor body runs, so this holds the old locale by the time setDefault replaces it.
    QLocale m_previous;
};

// The shipped English file: every text the tray, the wizard, the message boxes and the calibration
// window show must be there.
TEST(ShippedEnglishFile, HoldsEveryTextTheDriverShows) {
    // Clearing the configuration folder removes any stored LanguageID, so the locale set on the
    // next line decides the language.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
    DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    EmptyBus bus;
    vexatest::TestServices services{bus};
    VexaPointer controller(services);
    controller.loadLanguage();
    const LanguageTexts& texts = controller.texts();
    for (int key = 1; key <= 10; ++key)
        EXPECT_FALSE(texts.t(key).isEmpty()) << "T" << key;
    // The list has gaps: C6, C7, C9 and C10 are not demanded of the file. A text the driver newly
    // shows needs its key added here, or its absence goes unnoticed.
    for (int key : {1, 2, 3, 4, 5, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})
        EXPECT_FALSE(texts.c(key).isEmpty()) << "C" << key;
    for (int key : {2, 5, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        EXPECT_FALSE(texts.m(key).isEmpty()) << "M" << key;
    EXPECT_FALSE(texts.text2107.isEmpty()) << "2107";
    // The question on a changed set-up names the two buttons it is shown with.
    EXPECT_TRUE(texts.m(5).contains(texts.c(14)) && texts.m(5).contains(texts.c(13))) << texts.m(5).toStdString();
    EXPECT_TRUE(controller.languagePath().endsWith(QStringLiteral("/language/ENU.lng")));
    // The calibration texts count from 0 while the CW keys count from 1. The checks for non-empty
    // texts are needed beside the equalities below, since two missing texts would also compare
    // equal.
    EXPECT_FALSE(controller.calibrationText(0).isEmpty());
    EXPECT_FALSE(controller.calibrationText(1).isEmpty());
    EXPECT_EQ(controller.calibrationText(0), texts.cw(1));
    EXPECT_EQ(controller.calibrationText(1), texts.cw(2));
    EXPECT_EQ(controller.languageIndex(), 6) << "English is row 6 of the language table";
}

// The language list's names, shipped beside the English file: one per row of the language table.
TEST(ShippedLanguageNames, NameEveryRowOfTheTable) {
    const auto names =
        languages::readNames(QCoreApplication::applicationDirPath() + QStringLiteral("/language/LangIndex.lng"));
    QSet<QString> distinct;
    // The loop runs over the file's keys, L1 upwards, and each name sits one place lower in the
    // result.
    for (int k = 1; k <= languages::kCount; ++k) {
        EXPECT_FALSE(names[k - 1].isEmpty()) << "L" << k;
        distinct.insert(names[k - 1]);
    }
    EXPECT_EQ(distinct.size(), languages::kCount) << "two rows share a name";
    // Distinct names alone would not reveal a shuffled list, so three rows are pinned to their
    // places: English, Korean at L15 and Arabic at L1.
    EXPECT_EQ(names[languages::kEnglishIndex], QStringLiteral("English"));
    EXPECT_EQ(names[14], QString::fromUtf8("한국어"));
    EXPECT_EQ(names[0], QString::fromUtf8("العربية"));
}

TEST(LanguageNames, AShortFileStillGivesTwentyFourNames) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LangIndex.lng"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One file covers several cases: a quoted and an unquoted name, a gap between L2 and L10, L25
    // beyond the 24 rows, and an L3 in a foreign group that must not count.
    file.write("[Language]\nL1=\"العربية\"\nL2=Български\nL10=Français\nL25=extra\n[Other]\nL3=ignored\n");
    // Closing flushes the buffered bytes; without it the reader could find an empty file.
    file.close();
    const auto names = languages::readNames(path);
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names[0], QString::fromUtf8("العربية"));
    EXPECT_EQ(names[1], QString::fromUtf8("Български"));
    EXPECT_EQ(names[9], QString::fromUtf8("Français"));
    // Index 2 is L3, which stands only in the other group; 10 is L11, just after a name that is
    // present; 23 is the last row.
    for (int i : {2, 10, 23})
        EXPECT_TRUE(names[i].isEmpty()) << "name " << i;

    for (const QString& name : languages::readNames(dir.filePath(QStringLiteral("none.lng"))))
        EXPECT_TRUE(name.isEmpty());
}

// Translators write texts as they come: a comma in an unquoted text would make the INI reader split
// it into a list and the text vanish; quoted texts keep commas and semicolons; Arabic and Korean
// arrive whole.
TEST(LanguageFile, TextsArriveWholeWithCommasQuotedOrNot) {
    // VEXA_TEST_FILES has to name the folder of test files. When it is unset the path starts at
    // "/app", the read fails, and the message shows that path.
    const QString path = qEnvironmentVariable("VEXA_TEST_FILES") + QStringLiteral("/app/texts-unicode.lng");
    LanguageTexts texts;
    ASSERT_TRUE(readLanguageFile(path, texts)) << path.toStdString();
    // T3 and T4 expect the same text, one written with quotes and one without, so quoting must
    // make no difference to the result. The key column only labels a failure.
    const struct {
        const char* key;
        QString actual;
        const char* expected;
    } cases[] = {
        {"T1 quoted Arabic", texts.t(1), "معالج الإعداد..."},
        {"T2 unquoted Arabic", texts.t(2), "عرض الكاميرا"},
        {"T3 quoted comma", texts.t(3), "Calibrate, then track"},
        {"T4 unquoted comma", texts.t(4), "Calibrate, then track"},
        {"T5 unquoted Korean with commas", texts.t(5), "마우스, 펜, 레이저"},
        {"C1 quoted Korean with comma", texts.c(1), "설정 마법사, 1단계"},
        {"C2 unquoted Korean", texts.c(2), "카메라 보기"},
        {"M2 quoted semicolon", texts.m(2), "VexaPointer läuft bereits; siehe Infobereich."},
        {"M15 Arabic comma", texts.m(15), "مرحبا، العالم"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected)) << c.key;
}

// The language chosen at start: config.ini's LanguageID, else the system locale, and the file of
// the chosen row, else ENU.lng. The language folder holds files for some rows only.
class LanguageChoice : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
        ASSERT_TRUE(folder.isValid());
        for (const char* code : {"ENU", "DEU", "CHS", "CHT", "KOR", "NOR", "ARA", "JPN", "PTB", "FAR", "SWE"}) {
            QFile file(folder.filePath(QLatin1String(code) + QStringLiteral(".lng")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[TRAY ICON MENU]\nT1=") + code + "\n");
        }
    }
    void TearDown() override {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
    }

    // Passing nullptr leaves no config.ini at all, which is a different case from a file with
    // LanguageID=0. The old file goes first, so nothing carries over from the case before.
    void writeConfig(const char* text) {
        const QString path =
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/config.ini");
        QFile::remove(path);
        if (text != nullptr) {
            ASSERT_TRUE(writeTestFile(path, text));
        }
    }

    QTemporaryDir folder;
    // The services are initialised from the bus, and members are built in the order they are
    // declared, so the bus has to come first.
    EmptyBus bus;
    vexatest::TestServices services{bus};
};

TEST_F(LanguageChoice, FollowsTheSettingThenTheSystem) {
    const struct {
        const char* name;
        const char* config;  // nullptr: no config.ini
        const char* locale;
        // The index counts from 0 and LanguageID from 1, with 0 meaning the system's language:
        // LanguageID=15 gives index 14. A number outside the table, such as 30 or -2, gives
        // English even on a German system, while letters act like 0 and follow the system.
        int index;
        const char* fileName;  // the chosen code's file name
        const char* read;      // the code of the file read (its T1)
    } cases[] = {
        {"no file, German system", nullptr, "de_DE", 10, "DEU.lng", "DEU"},
        {"German system", "[Configuration]\nLanguageID=0\n", "de_DE", 10, "DEU.lng", "DEU"},
        {"English system", "[Configuration]\nLanguageID=0\n", "en_US", 6, "ENU.lng", "ENU"},
        {"Greek system, not in the table", "[Configuration]\nLanguageID=0\n", "el_GR", 6, "ENU.lng", "ENU"},
        {"mainland Chinese", "[Configuration]\nLanguageID=0\n", "zh_CN", 2, "CHS.lng", "CHS"},
        {"Singapore Chinese", "[Configuration]\nLanguageID=0\n", "zh_SG", 2, "CHS.lng", "CHS"},
        {"Taiwan Chinese", "[Configuration]\nLanguageID=0\n", "zh_TW", 3, "CHT.lng", "CHT"},
        {"Hong Kong Chinese", "[Configuration]\nLanguageID=0\n", "zh_HK", 3, "CHT.lng", "CHT"},
        {"Macao Chinese, not in the table", "[Configuration]\nLanguageID=0\n", "zh_MO", 6, "ENU.lng", "ENU"},
        {"Norwegian Bokmål", "[Configuration]\nLanguageID=0\n", "nb_NO", 16, "NOR.lng", "NOR"},
        {"Arabic system", "[Configuration]\nLanguageID=0\n", "ar_EG", 0, "ARA.lng", "ARA"},
        // A row without its file reads English but keeps its index.
        {"French system, no FRA.lng", "[Configuration]\nLanguageID=0\n", "fr_FR", 9, "FRA.lng", "ENU"},
        {"the setting wins over the system", "[Configuration]\nLanguageID=7\n", "de_DE", 6, "ENU.lng", "ENU"},
        {"Korean", "[Configuration]\nLanguageID=15\n", "en_US", 14, "KOR.lng", "KOR"},
        {"last row, no NLD.lng", "[Configuration]\nLanguageID=24\n", "en_US", 23, "NLD.lng", "ENU"},
        {"past the table", "[Configuration]\nLanguageID=30\n", "de_DE", 6, "ENU.lng", "ENU"},
        {"negative", "[Configuration]\nLanguageID=-2\n", "de_DE", 6, "ENU.lng", "ENU"},
        {"letters follow the system", "[Configuration]\nLanguageID=ko\n", "de_DE", 10, "DEU.lng", "DEU"},
    };
    for (const auto& c : cases) {
        // The setting and the locale must both be in place before the controller loads. Each round
        // builds a new controller, so no earlier choice can carry over.
        writeConfig(c.config);
        DefaultLocale system{QLocale(QLatin1String(c.locale))};
        VexaPointer controller(services);
        controller.loadLanguageFrom(folder.path());
        // The index and the file name tell the row chosen; T1 and the path tell the file read.
        // They differ when a row has no file: French keeps index 9 and FRA.lng, yet its texts and
        // path come from ENU.lng.
        EXPECT_EQ(controller.LanguageIndex, c.index) << c.name;
        EXPECT_EQ(controller.languageFileName(), QLatin1String(c.fileName)) << c.name;
        EXPECT_EQ(controller.texts().t(1), QLatin1String(c.read)) << c.name;
        EXPECT_EQ(controller.languagePath(), folder.filePath(QLatin1String(c.read) + QStringLiteral(".lng"))) << c.name;
    }
}

TEST_F(LanguageChoice, LoadingLeavesTheSettingAsItWas) {
    writeConfig("[Configuration]\nLanguageID=30\n");
    DefaultLocale system{QLocale(QStringLiteral("de_DE"))};
    VexaPointer controller(services);
    controller.loadLanguageFrom(folder.path());
    // The choice falls back to English for 30, but the stored number must stay 30 and not be
    // replaced by the row in use.
    EXPECT_EQ(controller.LanguageID, 30);
    writeConfig("[Configuration]\nLanguageID=0\n");
    VexaPointer following(services);
    following.loadLanguageFrom(folder.path());
    EXPECT_EQ(following.LanguageID, 0) << "the system choice is not stored";
}

TEST_F(LanguageChoice, LogsTheChosenCodeOnceInQuotes) {
    writeConfig("[Configuration]\nLanguageID=24\n");
    // The log has to exist before the load to catch its messages.
    MessageLog log;
    VexaPointer controller(services);
    controller.loadLanguageFrom(folder.path());
    // The count compares whole messages, so the code must be a message of its own, quotes
    // included. It is the chosen NLD that is logged, although the folder has no such file and
    // ENU.lng is read.
    EXPECT_EQ(log.messages().count(QStringLiteral("\"NLD\"")), 1) << log.messages().join('\n').toStdString();
}

TEST_F(LanguageChoice, NoEnglishFileEitherGivesEmptyTexts) {
    QTemporaryDir empty;
    writeConfig("[Configuration]\nLanguageID=11\n");
    VexaPointer controller(services);
    controller.loadLanguageFrom(empty.path());
    // LanguageID 11 still selects index 10 when neither its own file nor ENU.lng can be read; only
    // the texts are lost.
    EXPECT_EQ(controller.LanguageIndex, 10);
    EXPECT_TRUE(controller.texts().t(1).isEmpty());
    EXPECT_TRUE(controller.texts().m(2).isEmpty());
}

// Qt's standard buttons speak the language of the texts read, whose questions name them; English where
// Qt ships no translation for it, and for a row that reads the English file. The rows run one after the
// other in one process: each controller's translation must leave with it.
TEST_F(LanguageChoice, StandardButtonsSpeakTheLanguageRead) {
    const StandardButtonTexts english = buttonTexts("&Yes", "&No", "Cancel", "OK");
    const struct {
        const char* name;
        const char* config;
        const char* locale;
        StandardButtonTexts buttons;
    } cases[] = {
        {"German", "[Configuration]\nLanguageID=11\n", "en_US", buttonTexts("&Ja", "&Nein", "Abbrechen", "OK")},
        {"Swedish, which Qt does not translate", "[Configuration]\nLanguageID=23\n", "de_DE", english},
        {"Japanese", "[Configuration]\nLanguageID=14\n", "en_US",
         buttonTexts("はい(&Y)", "いいえ(&N)", "キャンセル", "OK")},
        {"Simplified Chinese", "[Configuration]\nLanguageID=3\n", "en_US",
         buttonTexts("是(&Y)", "否(&N)", "取消", "确定")},
        {"Traditional Chinese", "[Configuration]\nLanguageID=4\n", "en_US",
         buttonTexts("是(&Y)", "否(&N)", "取消", "確定")},
        {"Norwegian Bokmål, which Qt does not translate", "[Configuration]\nLanguageID=17\n", "en_US", english},
        // Qt's Persian turns the whole application right to left; the direction must stay the program's.
        {"Persian", "[Configuration]\nLanguageID=8\n", "en_US", buttonTexts("&بله", "&نه", "انصراف", "تأیید")},
        {"English", "[Configuration]\nLanguageID=7\n", "de_DE", english},
        // The row of a Portuguese system is Brazilian, whatever the system's territory.
        {"Portuguese system", "[Configuration]\nLanguageID=0\n", "pt_PT",
         buttonTexts("&Sim", "&Não", "Cancelar", "OK")},
        {"Arabic system", "[Configuration]\nLanguageID=0\n", "ar_EG", buttonTexts("&نعم", "&لا", "ألغِ", "حسنًا")},
        // French texts are missing from this folder: the English ones are read, and their buttons.
        {"French, no FRA.lng", "[Configuration]\nLanguageID=10\n", "de_DE", english},
    };
    for (const auto& c : cases) {
        writeConfig(c.config);
        DefaultLocale system{QLocale(QLatin1String(c.locale))};
        VexaPointer controller(services);
        controller.loadLanguageFrom(folder.path());
        EXPECT_EQ(messageBoxButtonTexts(), c.buttons) << c.name;
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight) << c.name;
    }
    EXPECT_EQ(messageBoxButtonTexts(), english) << "after the last controller";
}

}  // namespace
