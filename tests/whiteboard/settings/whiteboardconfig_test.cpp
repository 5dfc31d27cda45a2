// The whiteboard's Config.ini, folders and settings record, on real INI files in a temporary folder.

#include "whiteboard/settings/whiteboardconfig.h"

#include <functional>
#include <optional>

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include "tests/whiteboard/settings/settingsfixture.h"
#include "whiteboard/settings/languagelists.h"

namespace {

// Every key as Config.ini holds it, group by group.
const char* const kAllKeys[] = {
    "Normal/proj",     "Normal/version", "Normal/dual",     "Normal/language",   "Note/color",   "Note/bgfile",
    "Note/bgtrans",    "Note/logofile",  "Note/logotrans",  "Note/logopos",      "Option/erase", "Option/cursor",
    "Option/toolsave", "Option/toolpos", "Option/upserver", "Option/updatetype",
};

TEST(FolderLayout, PathsFollowTheRoots) {
    const FolderLayout::Roots roots{"/opt/scrivan/bin", "/home/u/.config/Scrivan", "/home/u/Documents",
                                    "/home/u/.cache/Scrivan"};
    FolderLayout layout;
    layout.SetPathForMac(roots);
    const struct {
        QString actual;
        const char* expected;
    } cases[] = {
        {layout.ConfigFile, "/home/u/.config/Scrivan/Config.ini"},
        {layout.DefaultProjectPath, "/home/u/Documents/proj/"},
        {layout.PaperPath, "/opt/scrivan/bin/Paper/"},
        {layout.ClipartPath, "/opt/scrivan/bin/Clipart/"},
        {layout.LanguagePath, "/opt/scrivan/bin/Language/"},
        {layout.KeyboardProgram, "onboard"},
        {layout.ProjectFilter, "Scrivan project file (*.wbd)"},
        {layout.ProjectExtension, ".wbd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));

    // The temp folder is this run's own, inside the cache folder.
    EXPECT_TRUE(layout.TempPath.startsWith(QStringLiteral("/home/u/.cache/Scrivan/temp-")))
        << layout.TempPath.toStdString();
    EXPECT_TRUE(layout.TempPath.endsWith(QLatin1Char('/')));
    FolderLayout other;
    other.SetPathForMac(roots);
    EXPECT_NE(other.TempPath, layout.TempPath);
}

TEST(FolderLayout, SystemRootsAreTheUsersXdgFolders) {
    const FolderLayout::Roots roots = FolderLayout::systemRoots();
    EXPECT_EQ(roots.configFolder, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Scrivan"));
    EXPECT_EQ(roots.cacheFolder, qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Scrivan"));
    EXPECT_EQ(roots.documentsFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_TRUE(roots.documentsFolder.startsWith(qEnvironmentVariable("HOME")));
}

TEST(WhiteboardConfig, MissingFileGivesTheBuiltInSettings) {
    QTemporaryDir dir;
    WhiteboardConfig settings(rootsIn(dir));
    ASSERT_TRUE(settings.LoadConfigInfoData());
    const ConfigInfomation& c = settings.config();
    const QString proj = dir.filePath(QStringLiteral("Documents")) + QStringLiteral("/proj/");
    EXPECT_EQ(c.proj, proj);
    EXPECT_EQ(c.version, QStringLiteral("1.5.0.1"));
    EXPECT_FALSE(c.dual);
    EXPECT_EQ(c.language, -1);
    EXPECT_EQ(c.color, QStringLiteral("white"));
    EXPECT_TRUE(c.bgfile.isEmpty());
    EXPECT_EQ(c.bgtrans, 255);
    EXPECT_TRUE(c.logofile.isEmpty());
    EXPECT_EQ(c.logotrans, 255);
    EXPECT_EQ(c.logopos, 0);
    EXPECT_FALSE(c.erase);
    EXPECT_TRUE(c.cursor);
    EXPECT_FALSE(c.toolsave);
    EXPECT_EQ(c.toolpos, 0);
    EXPECT_TRUE(c.upserver.isEmpty());
    EXPECT_EQ(c.updatetype, 0);
    EXPECT_EQ(settings.projectPath(), proj);
    EXPECT_EQ(settings.backgroundColor(), QColor(Qt::white));
    EXPECT_FALSE(QFileInfo::exists(settings.folders().ConfigFile)) << "reading must not create the file";
}

// A first start follows the system's language; at exit the file gets all sixteen keys and the language
// index that start-up chose in place of -1.
TEST(WhiteboardConfig, FirstExitWritesEveryKeyAndTheChosenLanguage) {
    QTemporaryDir dir;
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    WhiteboardConfig settings(rootsIn(dir));
    ASSERT_TRUE(settings.LoadConfigInfoData());
    LanguageLists texts;
    texts.LoadLanguage(settings.config().language, settings.folders().LanguagePath);
    EXPECT_EQ(settings.config().language, 5);
    ASSERT_TRUE(settings.SaveConfigData(0)) << "the config folder did not exist and must be made";

    QSettings file(settings.folders().ConfigFile, QSettings::IniFormat);
    EXPECT_EQ(file.allKeys().size(), 16);
    for (const char* key : kAllKeys)
        EXPECT_TRUE(file.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(file.value("Normal/version").toString(), QStringLiteral("1.5.0.1"));
    EXPECT_EQ(file.value("Normal/language").toString(), QStringLiteral("5"));
    EXPECT_EQ(file.value("Option/cursor").toString(), QStringLiteral("true"));
}

// A hand-edited French file survives a load and a save whatever the locale: texts as they were, numbers in
// plain decimal digits, the version replaced by the program's own, logo position 2 stored as 1.
TEST(WhiteboardConfig, RoundTripKeepsEveryValueInAFrenchLocale) {
    QTemporaryDir dir;
    const DefaultLocale french(QLocale(QLocale::French, QLocale::France));
    const FolderLayout::Roots roots = rootsIn(dir);
    ASSERT_TRUE(writeFile(roots.configFolder + QStringLiteral("/Config.ini"), readFile(fixturePath("config-fr.ini"))));

    WhiteboardConfig first(roots);
    ASSERT_TRUE(first.LoadConfigInfoData());
    ConfigInfomation expected;
    expected.proj = QStringLiteral("/home/élève/Projets, été/");
    expected.color = QStringLiteral("navy");
    expected.bgfile = QStringLiteral("/home/élève/Images/fond d'écran.png");
    expected.language = 7;
    expected.bgtrans = 128;
    expected.logofile = QStringLiteral("/home/élève/logo; école.png");
    expected.logotrans = 64;
    expected.logopos = 1;
    expected.dual = true;
    expected.erase = true;
    expected.cursor = false;
    expected.toolpos = 2;
    expected.toolsave = true;
    expected.version = QStringLiteral("1.5.0.1");
    expected.updatetype = 12345;
    expected.upserver = QStringLiteral("http://mises-à-jour.example/");
    EXPECT_EQ(first.config(), expected);
    EXPECT_EQ(first.projectPath(), expected.proj);
    EXPECT_EQ(first.backgroundColor(), QColor(0, 0, 128));

    ASSERT_TRUE(first.SaveConfigData(3));
    const QByteArray written = readFile(first.folders().ConfigFile);
    for (const char* line : {"updatetype=12345\n", "bgtrans=128\n", "logotrans=64\n", "logopos=1\n", "toolpos=3\n",
                             "language=7\n", "dual=true\n", "cursor=false\n", "version=1.5.0.1\n"})
        EXPECT_TRUE(written.contains(line)) << "missing line " << line << " in\n" << written.toStdString();

    WhiteboardConfig second(roots);
    ASSERT_TRUE(second.LoadConfigInfoData());
    expected.toolpos = 3;
    EXPECT_EQ(second.config(), expected);
}

// The settings read from a Config.ini holding `ini`, in a folder of their own; none when the file could not
// be written or read.
std::optional<WhiteboardConfig> loadedFrom(const char* ini) {
    QTemporaryDir dir;
    const FolderLayout::Roots roots = rootsIn(dir);
    if (!writeFile(roots.configFolder + QStringLiteral("/Config.ini"), ini))
        return std::nullopt;
    WhiteboardConfig settings(roots);
    if (!settings.LoadConfigInfoData())
        return std::nullopt;
    return settings;
}

// Keys an existing file lacks read as empty, 0 or false rather than as built-in values; odd numbers are
// read as the fields' rules say.
TEST(WhiteboardConfig, MissingKeysAndOddValues) {
    using Field = std::function<QVariant(const ConfigInfomation&)>;
    const Field cursor = [](const ConfigInfomation& c) { return QVariant(c.cursor); };
    const Field language = [](const ConfigInfomation& c) { return QVariant(c.language); };
    const Field proj = [](const ConfigInfomation& c) { return QVariant(c.proj); };
    const Field color = [](const ConfigInfomation& c) { return QVariant(c.color); };
    const Field bgtrans = [](const ConfigInfomation& c) { return QVariant(c.bgtrans); };
    const Field logopos = [](const ConfigInfomation& c) { return QVariant(c.logopos); };
    const Field toolpos = [](const ConfigInfomation& c) { return QVariant(c.toolpos); };
    const Field version = [](const ConfigInfomation& c) { return QVariant(c.version); };
    const Field erase = [](const ConfigInfomation& c) { return QVariant(c.erase); };
    const struct {
        const char* ini;
        Field field;
        QVariant expected;
    } cases[] = {
        // A missing cursor key gives the penless cursor, a missing language index 0, a missing proj none.
        {"[Normal]\ndual=true\n", cursor, false},
        {"[Normal]\ndual=true\n", language, 0},
        {"[Normal]\ndual=true\n", proj, QString()},
        // The paper colour is the exception: without a colour the paper, the canvas and the ink on it
        // would all be black.
        {"[Normal]\ndual=true\n", color, QStringLiteral("white")},
        {"[Note]\ncolor=\n", color, QStringLiteral("white")},
        {"[Note]\ncolor=notacolour\n", color, QStringLiteral("white")},
        {"[Note]\ncolor=#12345\n", color, QStringLiteral("white")},
        {"[Note]\ncolor=yellow\n", color, QStringLiteral("yellow")},
        {"[Note]\ncolor=#ffff00\n", color, QStringLiteral("#ffff00")},
        {"[Normal]\ndual=true\n", bgtrans, 0},
        // The version is not read: the program's own stands.
        {"[Normal]\nversion=0.1\n", version, QStringLiteral("1.5.0.1")},
        {"[Note]\nlogopos=2\n", logopos, 1},
        {"[Note]\nlogopos=0\n", logopos, 0},
        // The toolbar stands at one of four edges; anything else would leave it nowhere.
        {"[Option]\ntoolpos=3\n", toolpos, 3},
        {"[Option]\ntoolpos=7\n", toolpos, 0},
        {"[Option]\ntoolpos=-1\n", toolpos, 0},
        // Values nothing draws with, and the language index, are kept as they stand.
        {"[Note]\nbgtrans=300\n", bgtrans, 300},
        {"[Normal]\nlanguage=30\n", language, 30},
        {"[Normal]\nlanguage=-7\n", language, -7},
        // No whole number reads as 0.
        {"[Normal]\nlanguage=abc\n", language, 0},
        {"[Note]\nbgtrans=12.5\n", bgtrans, 0},
        {"[Note]\nbgtrans=\"12,5\"\n", bgtrans, 0},
        {"[Option]\ncursor=1\n", cursor, true},
        {"[Option]\ncursor=false\n", cursor, false},
        {"[Option]\nerase=TRUE\n", erase, true},
        // A hand-written folder with a comma and no quotes stays whole.
        {"[Normal]\nproj=/home/u/Notes, 2026/\n", proj, QStringLiteral("/home/u/Notes, 2026/")},
    };
    for (const auto& c : cases) {
        const std::optional<WhiteboardConfig> settings = loadedFrom(c.ini);
        ASSERT_TRUE(settings) << c.ini;
        EXPECT_EQ(c.field(settings->config()), c.expected) << c.ini;
    }
}

// The canvas colour follows the colour read, and a colour name that is no colour gives white paper.
TEST(WhiteboardConfig, ThePaperColourIsWhiteUnlessTheFileNamesAColour) {
    const struct {
        const char* ini;
        QColor expected;
    } cases[] = {
        {"[Note]\ncolor=notacolour\n", QColor(255, 255, 255)},
        {"[Normal]\ndual=true\n", QColor(255, 255, 255)},
        {"[Note]\ncolor=yellow\n", QColor(255, 255, 0)},
        {"[Note]\ncolor=black\n", QColor(0, 0, 0)},
    };
    for (const auto& c : cases) {
        const std::optional<WhiteboardConfig> settings = loadedFrom(c.ini);
        ASSERT_TRUE(settings) << c.ini;
        EXPECT_EQ(settings->backgroundColor(), c.expected) << c.ini;
    }
}

// Writing where no file can be made is reported, not passed off as saved; an unreadable file leaves the
// built-in settings.
TEST(WhiteboardConfig, UnusableFileIsReported) {
    QTemporaryDir dir;
    FolderLayout::Roots roots = rootsIn(dir);
    // The config folder's place is taken by a plain file.
    ASSERT_TRUE(writeFile(roots.configFolder, "not a folder"));
    WhiteboardConfig settings(roots);
    ASSERT_TRUE(settings.LoadConfigInfoData());
    EXPECT_FALSE(settings.SaveConfigData(0));
    ConfigInfomation changed = settings.config();
    changed.bgtrans = 10;
    EXPECT_FALSE(settings.SaveConfigData(changed, 0).saved);

    // Config.ini is a folder.
    QTemporaryDir other;
    roots = rootsIn(other);
    ASSERT_TRUE(QDir().mkpath(roots.configFolder + QStringLiteral("/Config.ini")));
    WhiteboardConfig unreadable(roots);
    EXPECT_FALSE(unreadable.LoadConfigInfoData());
    EXPECT_EQ(unreadable.config(), WhiteboardConfig::defaults(unreadable.folders().DefaultProjectPath));
}

// Taking the dialog's record: what the window must still do, what is taken and what is not.
TEST(WhiteboardConfig, TakingTheDialogsRecord) {
    using Edit = std::function<void(ConfigInfomation&)>;
    const struct {
        const char* what;
        Edit edit;
        bool redraw;
        bool cursor;
    } cases[] = {
        {"bgtrans only", [](ConfigInfomation& c) { c.bgtrans = 17; }, false, false},
        {"logotrans and logopos", [](ConfigInfomation& c) { c.logotrans = 3, c.logopos = 1; }, false, false},
        {"colour", [](ConfigInfomation& c) { c.color = QStringLiteral("black"); }, true, false},
        {"background picture", [](ConfigInfomation& c) { c.bgfile = QStringLiteral("/p/bg.png"); }, true, false},
        {"logo", [](ConfigInfomation& c) { c.logofile = QStringLiteral("/p/logo.png"); }, true, false},
        {"cursor", [](ConfigInfomation& c) { c.cursor = false; }, false, true},
        {"project folder", [](ConfigInfomation& c) { c.proj = QStringLiteral("/p/projects/"); }, false, false},
        {"dual, language, erase, toolsave",
         [](ConfigInfomation& c) { c.dual = true, c.language = 2, c.erase = true, c.toolsave = true; }, false, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        WhiteboardConfig settings(rootsIn(dir));
        ASSERT_TRUE(settings.LoadConfigInfoData());
        ConfigInfomation dialog = settings.config();
        c.edit(dialog);
        ConfigInfomation expected = dialog;
        expected.toolpos = 1;  // the toolbar's edge at the time of the save
        // The dialog's copy of these four is never taken.
        dialog.toolpos = 3;
        dialog.version = QStringLiteral("9");
        dialog.updatetype = 4;
        dialog.upserver = QStringLiteral("http://elsewhere.example/");

        const ConfigChange change = settings.SaveConfigData(dialog, 1);
        EXPECT_EQ(change.redrawWhiteBoardNotes, c.redraw) << c.what;
        EXPECT_EQ(change.cursorChanged, c.cursor) << c.what;
        EXPECT_TRUE(change.saved) << c.what;
        EXPECT_EQ(settings.config(), expected) << c.what;
        EXPECT_EQ(settings.projectPath(), expected.proj) << c.what;
        EXPECT_EQ(settings.backgroundColor(), QColor::fromString(expected.color)) << c.what;

        WhiteboardConfig reread(rootsIn(dir));
        ASSERT_TRUE(reread.LoadConfigInfoData());
        EXPECT_EQ(reread.config(), expected) << c.what << ": the file must hold what was taken";
    }
}

// The toolbar left at the left edge is stored whatever toolsave says; toolsave is what start-up looks at.
TEST(WhiteboardConfig, ToolbarEdgeIsStoredWithToolsave) {
    for (const bool toolsave : {false, true}) {
        QTemporaryDir dir;
        WhiteboardConfig settings(rootsIn(dir));
        ASSERT_TRUE(settings.LoadConfigInfoData());
        settings.config().toolsave = toolsave;
        ASSERT_TRUE(settings.SaveConfigData(2));
        WhiteboardConfig next(rootsIn(dir));
        ASSERT_TRUE(next.LoadConfigInfoData());
        EXPECT_EQ(next.config().toolpos, 2);
        EXPECT_EQ(next.config().toolsave, toolsave);
    }
}

TEST(WhiteboardConfig, CreateFoldersMakesAPrivateTempFolderAndTheProjectFolder) {
    QTemporaryDir dir;
    const FolderLayout::Roots roots = rootsIn(dir);
    ASSERT_TRUE(writeFile(roots.configFolder + QStringLiteral("/Config.ini"),
                          "[Normal]\nproj=" + dir.filePath("deep/er/projects/").toUtf8() + "\n"));
    WhiteboardConfig settings(roots);
    ASSERT_TRUE(settings.LoadConfigInfoData());
    ASSERT_TRUE(settings.CreateFolders());
    const QFileInfo temp(settings.folders().TempPath);
    ASSERT_TRUE(temp.isDir());
    EXPECT_EQ(temp.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo(dir.filePath("deep/er/projects")).isDir());
    EXPECT_TRUE(settings.CreateFolders()) << "folders that exist are fine";
}

// Runs that were killed leave their temp folders behind; the next start removes those of processes that
// no longer run, and nothing else.
TEST(WhiteboardConfig, CreateFoldersRemovesTheTempFoldersOfEndedRuns) {
    QTemporaryDir dir;
    const FolderLayout::Roots roots = rootsIn(dir);
    // A process that has ended (and been reaped): its id names no running process now.
    QProcess finished;
    finished.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(finished.waitForFinished(30000));
    const qint64 endedPid = QString::fromLatin1(finished.readAllStandardOutput()).trimmed().toLongLong();
    ASSERT_GT(endedPid, 0);
    const QString cache = roots.cacheFolder;
    const QString deadRun = cache + QStringLiteral("/temp-%1-0badcafe").arg(endedPid);
    const QString liveRun = cache + QStringLiteral("/temp-%1-12345678").arg(QCoreApplication::applicationPid());
    const QString otherName = cache + QStringLiteral("/temp-%1-notours").arg(endedPid);
    const QString outside = dir.filePath(QStringLiteral("outside"));
    const QString linkedRun = cache + QStringLiteral("/temp-%1-0000beef").arg(endedPid);
    for (const QString& folder : {deadRun, liveRun, otherName, outside})
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/grab.png"), "picture"));
    ASSERT_TRUE(QFile::link(outside, linkedRun));

    WhiteboardConfig settings(roots);
    ASSERT_TRUE(settings.LoadConfigInfoData());
    ASSERT_TRUE(settings.CreateFolders());
    EXPECT_FALSE(QFileInfo::exists(deadRun)) << "the ended run's folder is still there";
    EXPECT_TRUE(QFileInfo::exists(liveRun + QStringLiteral("/grab.png"))) << "a running process's folder went";
    EXPECT_TRUE(QFileInfo::exists(otherName + QStringLiteral("/grab.png"))) << "a folder not named as ours went";
    EXPECT_TRUE(QFileInfo(linkedRun).isSymLink()) << "a link was followed or removed";
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/grab.png")));
    EXPECT_TRUE(QFileInfo(settings.folders().TempPath).isDir()) << "this run's own folder";
}

}  // namespace
