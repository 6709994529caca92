#include "Utility.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/thread/thread.hpp>

#include <cxxabi.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Sets its flag when destroyed, also while the stack is unwound by a cancellation.
struct FlagOnExit {
    std::atomic<bool>* flag;
    ~FlagOnExit() { flag->store(true); }
};

bool AwaitFlag(const std::atomic<bool>& flag, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!flag.load()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Block { Sleep, ConditionWait };

// A thread body as every thread of the agent writes it: the forced unwind of a
// cancellation is rethrown, everything else is caught.
void BlockForever(Block how, std::atomic<bool>* guardRan) {
    FlagOnExit guard{guardRan};
    try {
        if (how == Block::Sleep) {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::hours(1));
            }
        } else {
            std::mutex mutex;
            std::condition_variable never;
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                never.wait(lock);
            }
        }
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}

// Runs in the child process: exit code 0 only when every expectation holds.
[[noreturn]] void CancelBlockedThread(Block how) {
    std::atomic<bool> guardRan{false};
    boost::thread thread(BlockForever, how, &guardRan);
    const auto start = Clock::now();
    nuvel::ForcedJoin(thread, 1);
    const double elapsed = SecondsSince(start);
    const bool stillJoinable = thread.joinable();
    const bool unwound = AwaitFlag(guardRan, std::chrono::seconds(10));
    std::fprintf(stderr, "elapsed %.3f s, joinable %d, guard ran %d\n", elapsed, stillJoinable,
                 unwound);
    // _exit: the cancelled thread is never joined, so skip static destruction.
    _exit(elapsed >= 0.9 && elapsed < 5.0 && stillJoinable && unwound ? 0 : 1);
}

class ForcedJoinTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ForcedJoinTest, NotJoinableReturnsAtOnce) {
    boost::thread empty;
    const auto start = Clock::now();
    nuvel::ForcedJoin(empty, 5);
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_FALSE(empty.joinable());
}

TEST_F(ForcedJoinTest, ThreadEndingWithinTheLimitIsJoined) {
    std::atomic<bool> ended{false};
    boost::thread thread([&ended] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ended = true;
    });
    const auto start = Clock::now();
    nuvel::ForcedJoin(thread, 5);
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(thread.joinable());
}

// The way every thread of the agent is meant to end: told to stop, it leaves its
// wait and returns by itself long before the limit, so nothing is cancelled.
TEST_F(ForcedJoinTest, CooperativeStopEndsThreadBeforeTheLimit) {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<bool> waiting{false};
    std::atomic<bool> returnedNormally{false};
    boost::thread thread([&] {
        std::unique_lock<std::mutex> lock(mutex);
        waiting = true;
        wake.wait(lock, [&stop] { return stop; });
        returnedNormally = true;  // skipped if the thread were cancelled in the wait
    });
    ASSERT_TRUE(AwaitFlag(waiting, std::chrono::seconds(10)));
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    const auto start = Clock::now();
    nuvel::ForcedJoin(thread, 5);
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_TRUE(returnedNormally.load());
    EXPECT_FALSE(thread.joinable());
}

TEST_F(ForcedJoinTest, SleepingThreadIsCancelledAtTheLimit) {
    EXPECT_EXIT(CancelBlockedThread(Block::Sleep), ::testing::ExitedWithCode(0), "");
}

TEST_F(ForcedJoinTest, WaitingThreadIsCancelledAtTheLimit) {
    EXPECT_EXIT(CancelBlockedThread(Block::ConditionWait), ::testing::ExitedWithCode(0), "");
}

}  // namespace
