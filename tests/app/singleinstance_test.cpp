// The single-instance guard: a second driver of the same user is refused, a segment that a killed driver
// left behind does not block the next start, another user's driver does not block this one, and the
// guard's key file lies in the user's runtime folder, or in a private folder of the user's own when there
// is none, whatever temporary folder a start is given. The holder is a separate process, as a running
// driver is; each test gives it and itself folders of the test's own.

#include "common/singleinstance.h"

#include <cstdlib>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/lineprocess.h"
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

namespace {

// Sets an environment variable (or unsets it, for a null value) for one test, and puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A runtime folder and a temporary folder of one test, in this process and in the holders it starts.
class GuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(runtime()));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime()).constData(), 0700), 0);
        ASSERT_TRUE(QDir().mkpath(root.filePath("tmp-a")));
        ASSERT_TRUE(QDir().mkpath(root.filePath("tmp-b")));
    }

    QString runtime() const { return root.filePath("runtime"); }
    QProcessEnvironment environment(const QString& tmp) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("TMPDIR"), tmp);
        return env;
    }

    QTemporaryDir root;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", QFile::encodeName(root.filePath("runtime"))};
};

// A holder process of the guard `name` (of user `uid` when given); its answer is "locked" or "refused".
class Holder : public LineProcess {
public:
    Holder(const QString& name, const QProcessEnvironment& env, const QString& uid = {})
        : LineProcess(QStringLiteral(VEXA_LOCK_HOLDER), uid.isEmpty() ? QStringList{name} : QStringList{name, uid},
                      env) {}
    QString answer() { return nextLine(); }
};

// A guard name of this test process alone, so parallel test runs and a running driver never meet.
QString testName(const char* name) {
    return QStringLiteral("VexaLockTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
}

bool tryLock(const QString& name) {
    InstanceGuard guard(name);
    return guard.lock();
}

// Whether a System V segment exists for the guard `name`, looked up without attaching (attaching and
// detaching would remove a segment nobody holds). Qt keys its System V segments by ftok of the key file.
bool segmentExists(const QString& name) {
    const QByteArray file = QFile::encodeName(InstanceGuard(name).keyFile());
    const key_t sysvKey = ::ftok(file.constData(), 'Q');
    return sysvKey != -1 && ::shmget(sysvKey, 0, 0400) != -1;
}

TEST_F(GuardTest, SecondLockIsRefusedWhileTheFirstHoldsAndTakenOnceItEnds) {
    const QString name = testName("second");
    Holder first(name, environment(root.filePath("tmp-a")));
    ASSERT_EQ(first.answer(), QStringLiteral("locked"));

    EXPECT_FALSE(tryLock(name)) << "a second instance got the lock while the first held it";
    // The refused attempt must not have removed the running instance's segment.
    EXPECT_FALSE(tryLock(name)) << "a refused attempt removed the segment of the running instance";
    EXPECT_TRUE(first.running());

    EXPECT_EQ(first.endNormally(), 0);
    EXPECT_FALSE(segmentExists(name)) << "the segment outlived the instance that ended normally";
    EXPECT_TRUE(tryLock(name)) << "the lock was not free after the first instance ended";
}

TEST_F(GuardTest, SegmentOfAKilledInstanceDoesNotBlockTheNextStart) {
    const QString name = testName("stale");
    Holder crashed(name, environment(root.filePath("tmp-a")));
    ASSERT_EQ(crashed.answer(), QStringLiteral("locked"));
    crashed.kill();
    ASSERT_TRUE(segmentExists(name)) << "fixture: SIGKILL should leave the segment behind";

    InstanceGuard guard(name);
    EXPECT_TRUE(guard.lock()) << "the first start after a crash was refused";

    // The new holder is a real instance again: a further start is refused.
    Holder third(name, environment(root.filePath("tmp-a")));
    EXPECT_EQ(third.answer(), QStringLiteral("refused"));
}

TEST_F(GuardTest, AnotherUsersInstanceDoesNotBlockThisUser) {
    const QString name = testName("user");
    const QString other = QString::number(::getuid() + 1);
    Holder otherUser(name, environment(root.filePath("tmp-a")), other);
    ASSERT_EQ(otherUser.answer(), QStringLiteral("locked"));
    EXPECT_TRUE(tryLock(name));
    EXPECT_TRUE(otherUser.running());
}

// Two starts of one user with different temporary folders (a terminal with its own TMPDIR, a sandboxed
// launcher) meet at the same guard; before, each TMPDIR had a guard of its own and both ran.
TEST_F(GuardTest, TheTemporaryFolderDoesNotSeparateTwoStartsOfOneUser) {
    const QString name = testName("tmpdir");
    Holder first(name, environment(root.filePath("tmp-a")));
    ASSERT_EQ(first.answer(), QStringLiteral("locked"));
    Holder second(name, environment(root.filePath("tmp-b")));
    EXPECT_EQ(second.answer(), QStringLiteral("refused")) << "a start with another TMPDIR was not refused";
    {
        ScopedEnv tmp("TMPDIR", QFile::encodeName(root.filePath("tmp-b")));
        EXPECT_FALSE(tryLock(name));
    }
    // The key file lies in the runtime folder, none in either temporary folder.
    EXPECT_TRUE(QFileInfo::exists(runtime() + "/" + name + "-" + QString::number(::getuid())));
    for (const char* tmp : {"tmp-a", "tmp-b"})
        EXPECT_TRUE(QDir(root.filePath(tmp)).isEmpty()) << tmp;
}

// The runtime folders of two sessions (the way each user has a folder of their own) keep their guards
// apart: this is also what keeps parallel test runs from meeting.
TEST_F(GuardTest, GuardsInTwoRuntimeFoldersDoNotMeet) {
    const QString name = testName("runtime");
    QProcessEnvironment elsewhere = environment(root.filePath("tmp-a"));
    ASSERT_TRUE(QDir().mkpath(root.filePath("other-runtime")));
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath("other-runtime")).constData(), 0700), 0);
    elsewhere.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath("other-runtime"));
    Holder other(name, elsewhere);
    ASSERT_EQ(other.answer(), QStringLiteral("locked"));
    EXPECT_TRUE(tryLock(name));
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Without a usable runtime folder the key files go to a folder in the user's cache folder that only the
// user may enter; the guard still refuses a second start there, whatever TMPDIR says.
TEST_F(GuardTest, WithoutAPrivateRuntimeFolderTheKeyGoesToAPrivateFolderOfTheUser) {
    ASSERT_TRUE(QDir().mkpath(root.filePath("shared")));
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath("shared")).constData(), 0777), 0);
    const struct {
        const char* what;
        QByteArray runtime;  // null: unset
    } cases[] = {
        {"unset", QByteArray()},
        {"empty", QByteArray("")},
        {"a relative path", QByteArray("runtime")},
        {"a folder that does not exist", QFile::encodeName(root.filePath("missing"))},
        {"a folder others may enter", QFile::encodeName(root.filePath("shared"))},
    };
    const QString cache = root.filePath("cache");
    ScopedEnv cacheEnv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString expected = cache + "/vexa-instance";
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv runtimeCase("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(instanceKeyFolder(), expected);
        EXPECT_EQ(modeOf(expected) & 07777, mode_t(0700));

        const QString name = testName("fallback") + QString::number(n++);
        QProcessEnvironment env = environment(root.filePath("tmp-a"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        if (c.runtime.isNull())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFile::decodeName(c.runtime));
        Holder first(name, env);
        ASSERT_EQ(first.answer(), QStringLiteral("locked"));
        EXPECT_TRUE(QFileInfo::exists(expected + "/" + name + "-" + QString::number(::getuid())));
        ScopedEnv tmp("TMPDIR", QFile::encodeName(root.filePath("tmp-b")));
        EXPECT_FALSE(tryLock(name)) << "the fallback folder does not guard";
    }
    EXPECT_TRUE(QDir(root.filePath("shared")).isEmpty()) << "a key file went to a folder others may enter";
}

// A fallback folder whose rights were opened up is made private again before use; a link in its place
// (which could lead into a folder of somebody else) is not used, and the guard then refuses to start
// rather than run unguarded.
TEST_F(GuardTest, TheFallbackFolderIsMadePrivateAndALinkInItsPlaceIsRefused) {
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", QByteArray());
    const QString cache = root.filePath("cache");
    ScopedEnv cacheEnv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString folder = cache + "/vexa-instance";

    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(instanceKeyFolder(), folder);
    EXPECT_EQ(modeOf(folder) & 07777, mode_t(0700));

    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(root.filePath("elsewhere")));
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), folder));
    EXPECT_TRUE(instanceKeyFolder().isEmpty());
    EXPECT_FALSE(tryLock(testName("link"))) << "the guard ran without a private folder";
    EXPECT_TRUE(QDir(root.filePath("elsewhere")).isEmpty());
}

}  // namespace
