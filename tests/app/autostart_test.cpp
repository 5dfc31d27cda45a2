// The driver's autostart entry on real files in a temporary folder, each entry also checked by the
// desktop's own validator (desktop-file-validate), and the wizard's Finish turning Start_Program into
// the entry in the test's private config folder.

#include "driver/app/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "driver/app/emptybus.h"
#include "driver/app/vexapointer.h"
#include "driver/app/wizardchoices.h"
#include "tests/app/messagelog.h"
#include "tests/app/testfiles.h"
#include "tests/support/testservices.h"
#include <sys/stat.h>

namespace {

// Drives autostart::apply with different folders, names and programs and judges it by its return
// value, its logged warnings and the bytes left on disk. Helpers read a file, pick out its Exec
// value, run the external validator and take a snapshot of a folder tree; comparing snapshots from
// before and after a call shows stray or lost files. The last test goes through
// VexaPointer::updateConfigFile instead and needs XDG_CONFIG_HOME to be set beforehand. A file
// that cannot be opened reads as empty here, so tests that care whether it is there ask
// QFileInfo::exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entry's Exec line, without its key; empty when the file has none.
QByteArray execLine(const QString& path) {
    // The first matching line wins. Splitting at the newline leaves each line without it, so the
    // result can be compared with the bare value.
    for (const QByteArray& line : readAll(path).split('\n')) {
        if (line.startsWith("Exec="))
            return line.mid(5);
    }
    return {};
}

// What desktop-file-validate says against the entry at `path`; empty when it accepts it silently.
QString validatorComplaints(const QString& path) {
    QProcess validator;
    // Both output channels land in one buffer, so a complaint is caught whichever of them the tool
    // writes to.
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("desktop-file-validate"), {path});
    // This is also false when the tool cannot be started, so a machine without it yields a text
    // and a failed test rather than a silent pass. The limit is in milliseconds, one minute.
    if (!validator.waitForFinished(60000))
        return QStringLiteral("desktop-file-validate did not run: ") + validator.errorString();
    // Trimming drops the final newline, so silence compares equal to "". A mere warning with exit
    // code 0 is still returned as a complaint.
    const QString output = QString::fromUtf8(validator.readAll()).trimmed();
    if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0)
        return QStringLiteral("exit code %1: %2").arg(validator.exitCode()).arg(output);
    return output;
}

// Every file below `folder` (relative paths) with its content.
QMap<QString, QByteArray> contentsOf(const QString& folder) {
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    // Hidden entries are listed too, so a temporary file with a leading dot would show up in a
    // comparison.
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isDir()) {
            const QMap<QString, QByteArray> inner = contentsOf(entry.filePath());
            for (auto it = inner.cbegin(); it != inner.cend(); ++it)
                files.insert(entry.fileName() + QLatin1Char('/') + it.key(), it.value());
            // A folder gets a key of its own, with a trailing slash and no content, so that even
            // an empty one counts. A file nested/Quillex.desktop yields the two keys "nested/" and
            // "nested/Quillex.desktop".
            files.insert(entry.fileName() + QLatin1Char('/'), QByteArray());
        } else {
            files.insert(root.relativeFilePath(entry.filePath()), readAll(entry.filePath()));
        }
    }
    return files;
}

// No character in this path needs escaping, so its Exec value is simply the path between double
// quotes.
constexpr auto kProgram = "/usr/lib/vexakit/VexaPointer";

TEST(AutostartEntry, IsAWholeDesktopEntryTheValidatorAccepts) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(autostart::apply(folder.path(), QStringLiteral("Quillex"), QString::fromLatin1(kProgram), true));

    const QString path = folder.filePath(QStringLiteral("Quillex.desktop"));
    // The whole file is compared, which makes the order of the keys and the final newline part of
    // what is checked.
    EXPECT_EQ(readAll(path).toStdString(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Quillex\n"
              "Comment=The whiteboard pointer driver, started at log-in\n"
              "Exec=\"/usr/lib/vexakit/VexaPointer\"\n"
              "Icon=vexapointer\n"
              "Terminal=false\n");
    EXPECT_EQ(validatorComplaints(path).toStdString(), "");
}

// Exec's value is read in two steps, the key file's escapes first, then the quoting of the argument
// (where '"', '`', '$' and '\' take a backslash and '%' is doubled): each path must come out whole.
TEST(AutostartEntry, ExecQuotesEveryPathAsOneArgument) {
    // The expected texts are what stands in the file, after both steps of escaping. For a$HOME the
    // argument's quoting gives a\$HOME, and the key file's escaping doubles that backslash:
    // a\\$HOME. One backslash in a path thus ends up as four. A tab is touched by the key file's
    // step alone and becomes the two characters \t, while a percent sign is doubled without any
    // backslash.
    const struct {
        const char* name;
        const char* program;
        const char* exec;
    } cases[] = {
        {"plain", "/usr/lib/vexakit/VexaPointer", R"("/usr/lib/vexakit/VexaPointer")"},
        {"spaces", "/home/t/My Kit/lib/VexaPointer", R"("/home/t/My Kit/lib/VexaPointer")"},
        {"dollar", "/opt/a$HOME/VexaPointer", R"("/opt/a\\$HOME/VexaPointer")"},
        {"double quote", "/opt/say \"hi\"/VexaPointer", R"("/opt/say \\"hi\\"/VexaPointer")"},
        {"backtick", "/opt/`id`/VexaPointer", R"("/opt/\\`id\\`/VexaPointer")"},
        {"percent", "/opt/100%f/VexaPointer", R"("/opt/100%%f/VexaPointer")"},
        {"backslash", "/opt/a\\b/VexaPointer", R"("/opt/a\\\\b/VexaPointer")"},
        {"single quote and shell signs", "/opt/it's;a|b&c>d<e/VexaPointer", R"("/opt/it's;a|b&c>d<e/VexaPointer")"},
        {"tab", "/opt/a\tb/VexaPointer", R"("/opt/a\tb/VexaPointer")"},
        {"not ASCII", "/home/zo\xc3\xab/\xe6\x9d\xbf/VexaPointer", "\"/home/zo\xc3\xab/\xe6\x9d\xbf/VexaPointer\""},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Quillex.desktop"));
    // All cases share one folder, so each call from the second on must also replace the entry left
    // by the one before.
    for (const auto& c : cases) {
        ASSERT_TRUE(autostart::apply(folder.path(), QStringLiteral("Quillex"), QString::fromUtf8(c.program), true))
            << c.name;
        EXPECT_EQ(execLine(path).toStdString(), c.exec) << c.name;
        EXPECT_EQ(validatorComplaints(path).toStdString(), "") << c.name;
    }
}

TEST(AutostartEntry, OnOffAndOnAgainTouchOnlyTheEntry) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("autostart"));
    const QString entry = folder + QStringLiteral("/Quillex.desktop");
    // The user's own entries, one of them much like ours.
    ASSERT_TRUE(writeTestFile(folder + QStringLiteral("/quillex.desktop"), "[Desktop Entry]\nName=other\n"));
    // The neighbours differ from the entry only in letter case, suffix or depth, so a removal that
    // matched names loosely or went into subfolders would show up in the comparison.
    ASSERT_TRUE(writeTestFile(folder + QStringLiteral("/Quillex.desktop.bak"), "kept\n"));
    ASSERT_TRUE(writeTestFile(folder + QStringLiteral("/nested/Quillex.desktop"), "nested\n"));
    const QMap<QString, QByteArray> others = contentsOf(folder);

    // With mask 0 a file created with mode 0666 would keep it, so 0644 can only come out if apply
    // settles the mode itself.
    const mode_t previousMask = umask(0);  // the entry's permissions must not depend on the user's mask
    // The repeated steps matter: switching off when there is no entry, and on when there is one,
    // must both succeed and leave the same state as doing it once.
    const struct {
        bool on;
        bool present;
    } steps[] = {{true, true}, {false, false}, {false, false}, {true, true}, {true, true}, {false, false}};
    int step = 0;
    for (const auto& s : steps) {
        ++step;
        EXPECT_TRUE(autostart::apply(folder, QStringLiteral("Quillex"), QString::fromLatin1(kProgram), s.on))
            << "step " << step;
        EXPECT_EQ(QFileInfo::exists(entry), s.present) << "step " << step;
        QMap<QString, QByteArray> now = contentsOf(folder);
        if (s.present) {
            EXPECT_EQ(execLine(entry).toStdString(), R"("/usr/lib/vexakit/VexaPointer")") << "step " << step;
            struct stat info {};
            ASSERT_EQ(stat(QFile::encodeName(entry).constData(), &info), 0) << "step " << step;
            // The mask drops the file type from st_mode and keeps the permission bits along with
            // setuid, setgid and sticky.
            EXPECT_EQ(info.st_mode & 07777, 0644u) << "step " << step;
            // The snapshot in `others` was taken before the first call and lacks the entry, so it
            // is left out here too.
            now.remove(QStringLiteral("Quillex.desktop"));
        }
        EXPECT_EQ(now, others) << "step " << step << ": another file was touched, or a temporary one left behind";
    }
    umask(previousMask);
}

TEST(AutostartEntry, OffWithoutAFolderMakesNone) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("autostart"));
    // Having nothing to remove counts as success.
    EXPECT_TRUE(autostart::apply(folder, QStringLiteral("Quillex"), QString::fromLatin1(kProgram), false));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(AutostartEntry, FailuresAreReportedAndChangeNothing) {
    const struct {
        const char* name;
        const char* folderFile;  // a plain file where the folder belongs
        const char* entryDir;    // a folder holding a file where the entry belongs
        const char* entryName;
        bool on;
        const char* warning;
    } cases[] = {
        {"folder is a file", "autostart", nullptr, "Quillex", true, "autostart entry not written"},
        {"entry is a folder", nullptr, "autostart/Quillex.desktop", "Quillex", true, "autostart entry not written"},
        {"entry to remove is a folder", nullptr, "autostart/Quillex.desktop", "Quillex", false,
         "autostart entry not removed"},
        {"name with a folder", nullptr, nullptr, "../Quillex", true, "not a file name"},
        {"empty name", nullptr, nullptr, "", true, "not a file name"},
    };
    for (const auto& c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        if (c.folderFile != nullptr) {
            ASSERT_TRUE(writeTestFile(home.filePath(QLatin1String(c.folderFile)), "a file\n")) << c.name;
        }
        // The file inside keeps the folder from being empty, so it could not be removed or
        // replaced as an empty folder might be.
        if (c.entryDir != nullptr) {
            ASSERT_TRUE(writeTestFile(home.filePath(QLatin1String(c.entryDir)) + QStringLiteral("/inside"), "x\n"))
                << c.name;
        }
        // The snapshot covers the parent of the autostart folder, because "../Quillex" would put
        // its entry there. It also shows an autostart folder created before the name was refused.
        const QMap<QString, QByteArray> before = contentsOf(home.path());

        MessageLog log;
        EXPECT_FALSE(autostart::apply(home.filePath(QStringLiteral("autostart")), QString::fromLatin1(c.entryName),
                                      QString::fromLatin1(kProgram), c.on))
            << c.name;
        const QStringList warnings = log.messages("vexa.app", QtWarningMsg);
        // Exactly one warning must carry the expected text: none would hide the failure from the
        // user, two would report it twice.
        EXPECT_TRUE(warnings.filter(QLatin1String(c.warning)).size() == 1)
            << c.name << ": " << warnings.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(contentsOf(home.path()), before) << c.name;
    }
}

// Finish in the wizard: the entry follows the auto-start choice and names this very executable.
TEST(AutostartEntry, TheWizardsFinishFollowsStartProgram) {
    EmptyBus bus;
    vexatest::TestServices services{bus};
    VexaPointer controller(services);
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    // This must come before the removal and the writes below, which would otherwise hit an entry
    // outside the folder the test was given.
    ASSERT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << "not the test's own folder";
    const QString entry = folder + QStringLiteral("/Quillex.desktop");
    // An entry left by an earlier run could make the first check pass without anything being
    // written.
    QFile::remove(entry);

    // On Linux this link leads to the running binary, here the test program; the canonical path is
    // empty if it cannot be resolved.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    ASSERT_FALSE(self.isEmpty());
    // The expected Exec value below only adds the outer quotes, so a build folder with one of
    // these five characters in its path would fail the comparison for the wrong reason.
    ASSERT_FALSE(self.contains(QRegularExpression(QStringLiteral("[\"`$\\\\%]"))))
        << "needs escaping: " << self.toStdString();

    controller.updateConfigFile(WizardChoices{true, 0, false, 0});
    EXPECT_EQ(execLine(entry), ('"' + self + '"').toUtf8());
    EXPECT_EQ(validatorComplaints(entry).toStdString(), "");

    // Only the first value differs between the calls, so the entry's coming and going can be put
    // down to that choice.
    controller.updateConfigFile(WizardChoices{false, 0, false, 0});
    EXPECT_FALSE(QFileInfo::exists(entry));

    controller.updateConfigFile(WizardChoices{true, 0, false, 0});
    EXPECT_TRUE(QFileInfo::exists(entry));
    // Unlike the temporary folders of the other tests, this one is not deleted at the end of the
    // test.
    QFile::remove(entry);
}

}  // namespace
