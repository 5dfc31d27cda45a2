// Starting the on-screen keyboard through the recording launcher: what is started, and the failures that
// leave only a log line.

#include "whiteboard/settings/virtualkeyboard.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/launch/recordinglauncher.h"
#include "tests/whiteboard/settings/settingsfixture.h"

namespace {

TEST(VirtualKeyboard, StartsTheProgramItFinds) {
    QTemporaryDir dir;
    // A program path with a blank and a quotation mark is passed whole, never through a shell.
    const QString program = dir.filePath(QStringLiteral("on screen \"keys\""));
    ASSERT_TRUE(writeFile(program, "#!/bin/sh\n"));
    ASSERT_TRUE(
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const struct {
        QString program;
        bool launcherStarts;
        bool started;
        int requests;
    } cases[] = {
        {program, true, true, 1},
        {program, false, false, 1},
        {dir.filePath(QStringLiteral("missing-keyboard")), true, false, 0},
        {QStringLiteral("scrivan-no-such-keyboard"), true, false, 0},
    };
    for (const auto& c : cases) {
        launch::RecordingLauncher launcher;
        launcher.setResult(c.launcherStarts);
        VirtualKeyboard keyboard(launcher, c.program);
        EXPECT_EQ(keyboard.OptVirtureKeyboard(), c.started) << c.program.toStdString();
        ASSERT_EQ(static_cast<int>(launcher.requests().size()), c.requests) << c.program.toStdString();
        if (c.requests == 1) {
            EXPECT_EQ(launcher.requests().front().program, program);
            EXPECT_TRUE(launcher.requests().front().arguments.isEmpty());
        }
    }
}

}  // namespace
