// The detached start of a real program: its arguments arrive one by one as given (blanks, quotation
// marks and shell characters included, since no shell is involved), and a program that cannot run is
// reported as not started.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/launch/processlauncher.h"
#include "platform/launch/recordinglauncher.h"

namespace {

constexpr int kWaitMs = 30000;

// A program of the test's own that writes its arguments, one a line, into the file named by the
// first, then renames it into place so that the test never reads a half-written file.
QString writeEchoProgram(const QDir& folder) {
    const QString path = folder.filePath(QStringLiteral("echo args"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(
        "#!/bin/sh\nout=\"$1\"\nshift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
        "mv \"$out.part\" \"$out\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool waitForFile(const QString& path) {
    for (int waited = 0; waited < kWaitMs; waited += 10) {
        if (QFile::exists(path))
            return true;
        QThread::msleep(10);
    }
    return false;
}

TEST(ProcessLauncher, PassesEachArgumentAsItStands) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = writeEchoProgram(QDir(dir.path()));
    ASSERT_FALSE(program.isEmpty());
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    const QStringList arguments = {QStringLiteral("/Folder With Blanks/Keyboard Viewer.app"),
                                   QStringLiteral("\"quoted\""), QStringLiteral("$(touch pwned); ls *")};

    launch::ProcessLauncher launcher;
    ASSERT_TRUE(launcher.startDetached(program, QStringList{out} + arguments));
    ASSERT_TRUE(waitForFile(out)) << "the started program did not run";

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, arguments);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("pwned")))) << "an argument reached a shell";
}

TEST(ProcessLauncher, ReportsAProgramThatCannotStart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notExecutable = dir.filePath(QStringLiteral("plain"));
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    launch::ProcessLauncher launcher;
    EXPECT_FALSE(launcher.startDetached(dir.filePath(QStringLiteral("missing")), {}));
    EXPECT_FALSE(launcher.startDetached(notExecutable, {}));
    EXPECT_FALSE(launcher.startDetached(QString(), {}));
}

TEST(RecordingLauncher, KeepsRequestsInOrderAndAnswersAsSet) {
    launch::RecordingLauncher launcher;
    EXPECT_TRUE(launcher.startDetached(QStringLiteral("/a"), {QStringLiteral("x y")}));
    launcher.setResult(false);
    EXPECT_FALSE(launcher.startDetached(QStringLiteral("b"), {}));
    const std::vector<launch::LaunchRequest> expected = {{QStringLiteral("/a"), {QStringLiteral("x y")}},
                                                         {QStringLiteral("b"), {}}};
    EXPECT_EQ(launcher.requests(), expected);
}

}  // namespace
