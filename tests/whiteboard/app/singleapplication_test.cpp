// The whiteboard's application object in processes of its own (a QApplication cannot be made twice in
// one process): a second instance is refused while the first holds the segment, also when it was given
// another temporary folder, a segment that a killed instance left does not block the next start, the
// first start-up step shows the refusal box and ends with 1, and the desktop's file-open event becomes
// OpenWBDFile.

#include "whiteboard/app/singleapplication.h"

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/lineprocess.h"
#include "whiteboard/app/singleinstance.h"
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// A whiteboard process holding (or refused) the segment of a key base.
class Instance : public LineProcess {
public:
    explicit Instance(const QString& keyBase, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
        : LineProcess(QStringLiteral(SCRIVAN_INSTANCE_HELPER), {keyBase}, env) {}
    void open(const QString& path) { writeLine(path); }
};

// A key base of this test process alone, so parallel test runs and a running whiteboard never meet.
QString testBase(const char* name) {
    return QStringLiteral("ArdelTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
}

// Whether a System V segment exists for the guard `base`, looked up without attaching (attaching and
// detaching would remove a segment nobody holds). Qt keys its System V segments by ftok of the key file.
bool segmentExists(const QString& base) {
    const QByteArray file = QFile::encodeName(InstanceGuard(base).keyFile());
    const key_t sysvKey = ::ftok(file.constData(), 'Q');
    return sysvKey != -1 && ::shmget(sysvKey, 0, 0400) != -1;
}

TEST(ScrivanSingleInstance, SecondInstanceIsRefusedWhileTheFirstRunsAndStartsOnceItEnds) {
    const QString base = testBase("second");
    Instance first(base);
    ASSERT_EQ(first.nextLine(), QStringLiteral("locked"));

    {
        Instance second(base);
        EXPECT_EQ(second.nextLine(), QStringLiteral("refused"));
        EXPECT_EQ(second.endNormally(), 1);
    }
    // The refused instance must not have taken the running one's segment with it.
    InstanceGuard probe(base);
    EXPECT_FALSE(probe.lock()) << "the refused instance removed the running one's segment";
    EXPECT_TRUE(first.running());

    EXPECT_EQ(first.endNormally(), 0);
    EXPECT_FALSE(segmentExists(base)) << "the segment outlived the instance that ended normally";
    Instance next(base);
    EXPECT_EQ(next.nextLine(), QStringLiteral("locked")) << "the lock was not free after the first instance ended";
}

TEST(ScrivanSingleInstance, SegmentOfAKilledInstanceDoesNotBlockTheNextStart) {
    const QString base = testBase("stale");
    Instance crashed(base);
    ASSERT_EQ(crashed.nextLine(), QStringLiteral("locked"));
    crashed.kill();
    ASSERT_TRUE(segmentExists(base)) << "fixture: SIGKILL should leave the segment behind";

    Instance next(base);
    EXPECT_EQ(next.nextLine(), QStringLiteral("locked")) << "the first start after a crash was refused";
    Instance third(base);
    EXPECT_EQ(third.nextLine(), QStringLiteral("refused")) << "the instance that took over is not guarded";
}

// A second whiteboard started from a shell with a TMPDIR of its own meets the first one's guard; before,
// each temporary folder had a guard of its own and two whiteboards ran.
TEST(ScrivanSingleInstance, AStartWithAnotherTemporaryFolderIsRefusedToo) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString base = testBase("tmpdir");
    Instance first(base);
    ASSERT_EQ(first.nextLine(), QStringLiteral("locked"));

    QProcessEnvironment elsewhere = QProcessEnvironment::systemEnvironment();
    elsewhere.insert(QStringLiteral("TMPDIR"), tmp.path());
    Instance second(base, elsewhere);
    EXPECT_EQ(second.nextLine(), QStringLiteral("refused"));
    EXPECT_EQ(second.endNormally(), 1);
    EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << "the guard left a file in the temporary folder";
    EXPECT_TRUE(first.running());
}

TEST(ScrivanSingleInstance, FileOpenEventEmitsOpenWBDFileWithItsPath) {
    Instance app(testBase("open"));
    ASSERT_EQ(app.nextLine(), QStringLiteral("locked"));
    const QString paths[] = {
        QStringLiteral("/home/user/proj/lesson.wbd"),
        QStringLiteral("/home/user/Mes documents/leçon d'été.wbd"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        app.open(path);
        EXPECT_EQ(app.nextLine(), QStringLiteral("OpenWBDFile ") + path);
        EXPECT_EQ(app.nextLine(), QStringLiteral("consumed"));
    }
}

// What the refusal box showed; noted (and the box dismissed) by a poll from the event loop that the box
// runs.
struct BoxSeen {
    bool shown = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool ok = false;
    bool parentless = false;
};

TEST(ScrivanStart, RefusedStartShowsTheBoxAndEndsWithOneWithoutRunning) {
    const QString base = testBase("refused");
    Instance running(base);
    ASSERT_EQ(running.nextLine(), QStringLiteral("locked"));

    BoxSeen seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        poll.stop();
        seen = {true,
                box->windowTitle(),
                box->text(),
                box->icon(),
                static_cast<int>(box->buttons().size()),
                box->button(QMessageBox::Ok) != nullptr,
                box->parentWidget() == nullptr};
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);

    InstanceGuard guard(base);
    bool ran = false;
    const int code = runSingleInstance([&] { return guard.lock(); },
                                       [&] {
                                           ran = true;
                                           return 0;
                                       });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(ran) << "the refused start went on";
    ASSERT_TRUE(seen.shown) << "no box was shown";
    EXPECT_EQ(seen.title, QStringLiteral("Scrivan"));
    EXPECT_EQ(seen.text, QStringLiteral("Scrivan already running"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.ok);
    EXPECT_TRUE(seen.parentless);
    EXPECT_TRUE(running.running()) << "the running instance was disturbed";
}

TEST(ScrivanStart, FreeLockRunsTheProgramAndReturnsItsCode) {
    InstanceGuard guard(testBase("free"));
    const int code = runSingleInstance([&] { return guard.lock(); }, [] { return 7; });
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(guard.isHeld()) << "the lock was not taken";
}

}  // namespace
