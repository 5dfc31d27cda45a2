// SIGINT, SIGTERM and SIGHUP become a request to quit in the event loop while a QuitSignals lives, and
// keep the disposition they had before once it is gone. The signals are raised for real.

#include "driver/app/quitsignals.h"

#include <atomic>
#include <csignal>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

std::atomic<int> g_caught{0};

void caught(int number) {
    g_caught = number;
}

class SignalCase : public ::testing::TestWithParam<int> {};

TEST_P(SignalCase, ArrivesInTheEventLoopAndThePreviousHandlerComesBack) {
    const int number = GetParam();
    struct sigaction own = {};
    own.sa_handler = &caught;
    sigemptyset(&own.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(sigaction(number, &own, &before), 0);
    g_caught = 0;
    {
        QuitSignals quit;
        ASSERT_TRUE(quit.isArmed());
        QSignalSpy requested(&quit, &QuitSignals::quitRequested);
        ASSERT_EQ(std::raise(number), 0);  // the process goes on: the handler only queues the request
        ASSERT_TRUE(requested.wait(10000)) << "no quit request for signal " << number;
        ASSERT_EQ(requested.size(), 1);
        EXPECT_EQ(requested.at(0).at(0).toInt(), number);
        EXPECT_EQ(g_caught.load(), 0) << "the earlier handler ran while QuitSignals lived";
    }
    ASSERT_EQ(std::raise(number), 0);
    EXPECT_EQ(g_caught.load(), number) << "the earlier handler did not come back";
    sigaction(number, &before, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalCase, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP";
                         });

// Two signals before the loop runs make one request: the driver closes once.
TEST(QuitSignals, SignalsBeforeTheLoopRunsMakeOneRequest) {
    QuitSignals quit;
    QSignalSpy requested(&quit, &QuitSignals::quitRequested);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(requested.wait(10000));
    EXPECT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGINT) << "the last signal is the one reported";
}

// A driver started under nohup is to outlive its terminal: an ignored SIGHUP stays ignored while the
// object lives, and afterwards; the other signals are still taken.
TEST(QuitSignals, AnIgnoredSignalStaysIgnored) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        QuitSignals quit;
        ASSERT_TRUE(quit.isArmed());
        struct sigaction now = {};
        ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << "SIGHUP was taken although the starter ignored it";
        ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
        EXPECT_NE(now.sa_handler, SIG_IGN);
        EXPECT_NE(now.sa_handler, SIG_DFL) << "SIGTERM was not taken";
    }
    struct sigaction after = {};
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
