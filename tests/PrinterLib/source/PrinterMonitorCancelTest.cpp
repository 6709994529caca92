// A callback that never returns: the destructor's ForcedJoin cancels the thread after 5 s.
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

// Blocks in a cancellation point until the thread is cancelled.
void BlockUntilCancelled(std::atomic<bool>& entered) {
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
        auto monitor = std::make_unique<PrinterMonitor>("p");
        const bool stuckInUpdate = row.stuckInUpdate;
        monitor->Start(
            [&entered, stuckInUpdate](PrinterMonitor& m, int&) {
                if (stuckInUpdate) {
                    BlockUntilCancelled(entered);
                }
                m.NotifyUpdated();
                return true;
            },
            [&entered, stuckInUpdate](bool first) {
                if (!first && !stuckInUpdate) {
                    BlockUntilCancelled(entered);
                }
                return true;
            });
        ASSERT_TRUE(AwaitFlag(entered));
        const auto started = Clock::now();
        monitor.reset();
        // Lower bound only: the cancellation came after the 5 s limit.
        EXPECT_GE(Clock::now() - started, std::chrono::seconds(5));
    }
}

}  // namespace
