// The single-instance segment: a second driver of the same user is refused, a segment that a killed
// driver left behind does not block the next start, and another user's driver does not block this one.
// The holder is a separate process, as a running driver is.

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QSharedMemory>

#include <gtest/gtest.h>

#include "driver/app/singleapplication.h"
#include "tests/support/lineprocess.h"
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// A holder process of the segment of `key`; its answer is "locked" or "refused".
class Holder : public LineProcess {
public:
    explicit Holder(const QString& key) : LineProcess(QStringLiteral(VEXA_LOCK_HOLDER), {key}) {}
    QString answer() { return nextLine(); }
};

// A key of this test process alone, so parallel test runs and a running driver never meet.
QString testKey(const char* name) {
    return QStringLiteral("VexaLockTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
}

bool tryLock(const QString& key) {
    QSharedMemory memory(key);
    return lockInstanceSegment(memory);
}

// Whether a System V segment exists for `key`, looked up without attaching (attaching and detaching
// would remove a segment nobody holds). Qt keys its System V segments by ftok of the native key file.
bool segmentExists(const QString& key) {
    QSharedMemory memory(key);
    const QByteArray file = memory.nativeKey().toLocal8Bit();
    const key_t sysvKey = ::ftok(file.constData(), 'Q');
    return sysvKey != -1 && ::shmget(sysvKey, 0, 0400) != -1;
}

TEST(SingleInstance, SecondLockIsRefusedWhileTheFirstHoldsAndTakenOnceItEnds) {
    const QString key = testKey("second");
    Holder first(key);
    ASSERT_EQ(first.answer(), QStringLiteral("locked"));

    EXPECT_FALSE(tryLock(key)) << "a second instance got the lock while the first held it";
    // The refused attempt must not have removed the running instance's segment.
    EXPECT_FALSE(tryLock(key)) << "a refused attempt removed the segment of the running instance";
    EXPECT_TRUE(first.running());

    EXPECT_EQ(first.endNormally(), 0);
    EXPECT_FALSE(segmentExists(key)) << "the segment outlived the instance that ended normally";
    EXPECT_TRUE(tryLock(key)) << "the lock was not free after the first instance ended";
}

TEST(SingleInstance, SegmentOfAKilledInstanceDoesNotBlockTheNextStart) {
    const QString key = testKey("stale");
    Holder crashed(key);
    ASSERT_EQ(crashed.answer(), QStringLiteral("locked"));
    crashed.kill();
    ASSERT_TRUE(segmentExists(key)) << "fixture: SIGKILL should leave the segment behind";

    QSharedMemory memory(key);
    EXPECT_TRUE(lockInstanceSegment(memory)) << "the first start after a crash was refused";

    // The new holder is a real instance again: a further start is refused.
    Holder third(key);
    EXPECT_EQ(third.answer(), QStringLiteral("refused"));
}

TEST(SingleInstance, AnotherUsersInstanceDoesNotBlockThisUser) {
    const QString base = testKey("user");
    const uid_t me = ::getuid();
    const uid_t other = me + 1;
    ASSERT_NE(instanceKey(base, me), instanceKey(base, other));

    Holder otherUser(instanceKey(base, other));
    ASSERT_EQ(otherUser.answer(), QStringLiteral("locked"));
    EXPECT_TRUE(tryLock(instanceKey(base, me)));
    EXPECT_TRUE(otherUser.running());
}

TEST(SingleInstance, KeyCarriesBaseAndUserId) {
    const struct {
        uid_t uid;
        const char* key;
    } cases[] = {{0, "Quillex-0"}, {1000, "Quillex-1000"}, {4294967294u, "Quillex-4294967294"}};
    for (const auto& c : cases) {
        EXPECT_EQ(instanceKey(QStringLiteral("Quillex"), c.uid), QLatin1String(c.key)) << "uid " << c.uid;
    }
}

}  // namespace
