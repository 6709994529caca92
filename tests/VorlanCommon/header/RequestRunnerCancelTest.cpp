#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "RequestRunner.h"
#include "VorlanMessageFormat.h"
#include "support/FakeAddress.h"

namespace {

using Runner = Vorlan::RequestRunner<Vorlan::VorlanMessageFormat, vorlan_test::FakeAddress>;

// A handler stuck at a cancellation point: the destructor gives up after its limit, cancels
// the worker, and the forced unwind passes the runner's catch clauses without aborting.
TEST(RequestRunnerCancelTest, StuckHandlerIsCancelledAfterTheJoinLimit) {
    std::atomic<bool> started{false};
    const auto begin = std::chrono::steady_clock::now();
    {
        Runner runner;
        runner.Start();
        runner.Enqueue(
            Vorlan::PRIORITY_URGENT,
            [&](Vorlan::VorlanMessageFormat&&, vorlan_test::FakeAddress&&) {
                started = true;
                std::this_thread::sleep_for(std::chrono::seconds(11));
                return OK;
            },
            Vorlan::VorlanMessageFormat(), vorlan_test::FakeAddress());
        while (!started) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(elapsed, std::chrono::milliseconds(9500));
    EXPECT_LT(elapsed, std::chrono::milliseconds(10900));
    // The process goes on after the cancelled worker has unwound.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SUCCEED();
}

// The handler's frames reach into objects the runner's owner destroys right after it: the
// destructor returns only once a cancelled worker has unwound them, however slow that is.
TEST(RequestRunnerCancelTest, DestructorWaitsUntilTheCancelledHandlerHasUnwound) {
    // A frame whose destructor takes a while, as a plug-in's close during the unwind may.
    struct SlowToUnwind {
        std::atomic<bool>* unwound;
        ~SlowToUnwind() {
            // No cancellation point: busy until the time is up.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
            while (std::chrono::steady_clock::now() < until) {
            }
            *unwound = true;
        }
    };
    std::atomic<bool> started{false};
    std::atomic<bool> unwound{false};
    {
        Runner runner;
        runner.Start();
        runner.Enqueue(
            Vorlan::PRIORITY_URGENT,
            [&](Vorlan::VorlanMessageFormat&&, vorlan_test::FakeAddress&&) {
                const SlowToUnwind frame{&unwound};
                started = true;
                std::this_thread::sleep_for(std::chrono::seconds(30));
                return OK;
            },
            Vorlan::VorlanMessageFormat(), vorlan_test::FakeAddress());
        while (!started) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(unwound.load());
}

}  // namespace
