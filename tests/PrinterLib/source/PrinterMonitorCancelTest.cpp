// A callback that never returns: the destructor's ForcedJoin cancels the thread after 5 s and
// waits until the callback's frames have unwound.
// The thread bodies must let the forced unwind pass (a swallowed one aborts the process),
// and the cancelled thread keeps its state block and handle. Kept apart from the
// ThreadSanitizer pass, which does not follow cancelled threads.

#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "PrinterMonitor.h"

namespace {

using PrinterLib::PrinterMonitor;
using Clock = std::chrono::steady_clock;

// A frame whose destructor takes a while during the unwind, as a plug-in's close may.
struct SlowToUnwind {
    std::atomic<bool>* unwound;
    ~SlowToUnwind() {
        // No cancellation point: busy until the time is up.
        const auto until = Clock::now() + std::chrono::milliseconds(800);
        while (Clock::now() < until) {
        }
        *unwound = true;
    }
};

// Blocks in a cancellation point until the thread is cancelled.
void BlockUntilCancelled(std::atomic<bool>& entered, std::atomic<bool>& unwound) {
    const SlowToUnwind frame{&unwound};
    entered = true;
    for (;;) {
        poll(nullptr, 0, 50);
    }
}

bool AwaitFlag(const std::atomic<bool>& flag) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!flag && Clock::now() < deadline) {
        poll(nullptr, 0, 5);
    }
    return flag;
}

TEST(PrinterMonitorCancelTest, StuckCallbacksAreCancelledByTheDestructor) {
    const struct {
        const char* name;
        bool stuckInUpdate;  // else stuck in the check thread's callback
    } rows[] = {{"monitoring callback", true}, {"check callback", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> entered{false};
        std::atomic<bool> unwound{false};
        auto monitor = std::make_unique<PrinterMonitor>("p");
        const bool stuckInUpdate = row.stuckInUpdate;
        monitor->Start(
            [&entered, &unwound, stuckInUpdate](PrinterMonitor& m, int&) {
                if (stuckInUpdate) {
                    BlockUntilCancelled(entered, unwound);
                }
                m.NotifyUpdated();
                return true;
            },
            [&entered, &unwound, stuckInUpdate](bool first) {
                if (!first && !stuckInUpdate) {
                    BlockUntilCancelled(entered, unwound);
                }
                return true;
            });
        ASSERT_TRUE(AwaitFlag(entered));
        const auto started = Clock::now();
        monitor.reset();
        // Lower bound only: the cancellation came after the 5 s limit.
        EXPECT_GE(Clock::now() - started, std::chrono::seconds(5));
        // The callback's frames, which reach into the monitor's owner, are gone by then.
        EXPECT_TRUE(unwound.load());
    }
}

}  // namespace
