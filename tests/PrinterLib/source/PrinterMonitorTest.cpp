#include "PrinterMonitor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

namespace {

using PrinterLib::PrinterMonitor;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Guard for waits that must not need the 5 s ForcedJoin: exceeding it means a thread had to
// be cancelled (or a hang).
constexpr seconds kNoCancelGuard{4};

// What the callbacks saw, with bounded waits for it.
class Journal {
  private:
    struct Check {
        Clock::time_point time;
        bool first;
    };
    template <class F>
    void Change(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        f();
        changed_.notify_all();
    }
    template <class F>
    auto Read(F f) -> decltype(f()) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f();
    }
    template <class P>
    bool WaitFor(P p, seconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, p);
    }

  public:
    void AddUpdate() {
        Change([this] { updates_.push_back(Clock::now()); });
    }
    void AddCheck(bool first) {
        Change([this, first] { checks_.push_back({Clock::now(), first}); });
    }

    int Updates() {
        return Read([this] { return static_cast<int>(updates_.size()); });
    }
    int Checks() {
        return Read([this] { return static_cast<int>(checks_.size()); });
    }
    Clock::time_point UpdateTime(int i) {
        return Read([&] { return updates_.at(i); });
    }
    Clock::time_point CheckTime(int i) {
        return Read([&] { return checks_.at(i).time; });
    }
    bool CheckArg(int i) {
        return Read([&] { return checks_.at(i).first; });
    }

    bool WaitUpdates(int n, seconds limit = seconds(10)) {
        return WaitFor([&] { return static_cast<int>(updates_.size()) >= n; }, limit);
    }
    bool WaitChecks(int n, seconds limit = seconds(15)) {
        return WaitFor([&] { return static_cast<int>(checks_.size()) >= n; }, limit);
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> updates_;
    std::vector<Check> checks_;
};

// A one-shot gate; bounded so a hang fails the test.
class Latch {
  public:
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool Wait(seconds limit = seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Runs `f` on a thread of its own; true when it returned within `limit`.
bool CompletesWithin(seconds limit, std::function<void()> f) {
    auto done = std::async(std::launch::async, std::move(f));
    const bool inTime = done.wait_for(limit) == std::future_status::ready;
    done.wait();
    return inTime;
}

class PrinterMonitorTest : public ::testing::Test {
  protected:
    // Records the update and reports back at once with `interval`.
    PrinterMonitor::MonitoringFunc Updating(int interval, bool keep = true) {
        return [this, interval, keep](PrinterMonitor& monitor, int& value) {
            journal_.AddUpdate();
            value = interval;
            monitor.NotifyUpdated();
            return keep;
        };
    }
    // Records the update and never reports back.
    PrinterMonitor::MonitoringFunc Hanging() {
        return [this](PrinterMonitor&, int& value) {
            journal_.AddUpdate();
            value = 0;
            return true;
        };
    }
    // Records each check; answers `first` to the first check, `later` to the others.
    PrinterMonitor::CheckFunc Checking(bool first, bool later) {
        return [this, first, later](bool isFirst) {
            journal_.AddCheck(isFirst);
            return isFirst ? first : later;
        };
    }

    Journal journal_;
};

TEST_F(PrinterMonitorTest, NewMonitorIsStoppedAndEmptyCallbacksStartNothing) {
    PrinterMonitor monitor("p");
    EXPECT_FALSE(monitor.Running());
    EXPECT_FALSE(monitor.IsFresh());
    monitor.Start(PrinterMonitor::MonitoringFunc(), Checking(true, true));
    monitor.Start(Updating(0), PrinterMonitor::CheckFunc());
    EXPECT_FALSE(monitor.Running());
    EXPECT_EQ(0, journal_.Checks());
    EXPECT_EQ(0, journal_.Updates());
    // Pause and Continue leave a stopped monitor alone.
    monitor.Continue();
    EXPECT_FALSE(monitor.Running());
}

// The check runs with true inside Start, then at once with false on the check thread; no
// second update is asked for before the first reports back.
TEST_F(PrinterMonitorTest, AllowedStartAsksForOneUpdateAtOnce) {
    PrinterMonitor monitor("p");
    monitor.Start(Hanging(), Checking(true, true));
    EXPECT_TRUE(monitor.Running());
    EXPECT_TRUE(monitor.IsFresh());
    ASSERT_TRUE(journal_.WaitUpdates(1));
    ASSERT_TRUE(journal_.WaitChecks(3));  // the check thread's second round, 5 s later
    EXPECT_TRUE(journal_.CheckArg(0));
    EXPECT_FALSE(journal_.CheckArg(1));
    EXPECT_EQ(1, journal_.Updates());
    monitor.NotifyUpdated();  // interval 0: the next update follows at once
    EXPECT_TRUE(journal_.WaitUpdates(2));
}

TEST_F(PrinterMonitorTest, RefusedStartPausesUntilACheckAllows) {
    std::atomic<int> checks{0};
    std::atomic<int> updatesAtAllow{-1};
    PrinterMonitor monitor("p");
    monitor.Start(Updating(10), [&](bool first) {
        journal_.AddCheck(first);
        const int n = checks++;
        if (n == 2) {
            updatesAtAllow = journal_.Updates();
        }
        return n >= 2;  // Start's check and the thread's first refuse
    });
    EXPECT_TRUE(monitor.Running());
    EXPECT_FALSE(monitor.IsFresh());
    ASSERT_TRUE(journal_.WaitUpdates(1));
    EXPECT_EQ(0, updatesAtAllow.load());
    EXPECT_TRUE(monitor.IsFresh());
    // Continue woke the paused thread: the update came at once, not after a sleep.
    EXPECT_LT(journal_.UpdateTime(0) - journal_.CheckTime(2), kNoCancelGuard);
}

TEST_F(PrinterMonitorTest, ThrowingFirstCheckCountsAsRefused) {
    PrinterMonitor monitor("p");
    monitor.Start(Updating(10), [this](bool first) -> bool {
        journal_.AddCheck(first);
        throw std::runtime_error("check failed");
    });
    EXPECT_TRUE(monitor.Running());
    EXPECT_FALSE(monitor.IsFresh());
    ASSERT_TRUE(journal_.WaitChecks(2));  // retried on the check thread
    EXPECT_FALSE(monitor.IsFresh());
    EXPECT_EQ(0, journal_.Updates());
}

// A monitoring callback that answers false is not called again; a throwing check keeps the
// state and is asked again.
TEST_F(PrinterMonitorTest, FailingCallbacksKeepTheState) {
    PrinterMonitor monitor("p");
    monitor.Start(Updating(0, false), [this](bool first) -> bool {
        journal_.AddCheck(first);
        if (first) {
            return true;
        }
        throw std::runtime_error("check failed");
    });
    ASSERT_TRUE(journal_.WaitChecks(3));
    EXPECT_EQ(1, journal_.Updates());
    EXPECT_TRUE(monitor.Running());
    EXPECT_TRUE(monitor.IsFresh());
}

// The interval written just before NotifyUpdated is the next sleep; a NotifyUpdated with
// nothing pending does not shorten it.
TEST_F(PrinterMonitorTest, IntervalWrittenByTheUpdateIsTheNextSleep) {
    std::vector<std::thread> jobs;
    std::mutex jobsMutex;
    Clock::time_point notified;
    PrinterMonitor monitor("p");
    monitor.Start(
        [&](PrinterMonitor& m, int& interval) {
            journal_.AddUpdate();
            std::lock_guard<std::mutex> lock(jobsMutex);
            if (jobs.empty()) {
                jobs.emplace_back([&m, &interval, &notified] {
                    interval = 1;
                    notified = Clock::now();
                    m.NotifyUpdated();
                    m.NotifyUpdated();  // nothing pending any more
                });
            }
            return true;
        },
        Checking(true, true));
    ASSERT_TRUE(journal_.WaitUpdates(2));
    const auto gap = journal_.UpdateTime(1) - notified;
    EXPECT_GE(gap, seconds(1));
    EXPECT_LT(gap, seconds(9));
    monitor.Quit();
    std::lock_guard<std::mutex> lock(jobsMutex);
    for (std::thread& job : jobs) {
        job.join();
    }
}

// Quit ends a 10 s sleep and a wait for an update that never comes, so neither needs the
// ForcedJoin limit.
TEST_F(PrinterMonitorTest, QuitEndsSleepAndPendingUpdateWithoutCancellation) {
    auto sleeping = std::make_unique<PrinterMonitor>("p");
    sleeping->Start(Updating(10), Checking(true, true));
    ASSERT_TRUE(journal_.WaitUpdates(1));
    sleeping->Quit();
    EXPECT_FALSE(sleeping->Running());
    EXPECT_TRUE(CompletesWithin(kNoCancelGuard, [&] { sleeping.reset(); }));

    PrinterMonitor waiting("q");
    waiting.Start(Hanging(), Checking(true, true));
    ASSERT_TRUE(journal_.WaitUpdates(2));
    waiting.Quit();
    EXPECT_TRUE(CompletesWithin(kNoCancelGuard,
                                [&] { waiting.Start(Updating(10), Checking(true, true)); }));
    EXPECT_TRUE(journal_.WaitUpdates(3));
    EXPECT_TRUE(waiting.IsFresh());
}

// An update asked for after Quit is not waited for: a later Start (on the runner that would
// carry out that update) joins the old thread and goes on.
TEST_F(PrinterMonitorTest, UpdateAskedForAfterQuitDoesNotBlockTheNextStart) {
    Latch asked;
    PrinterMonitor monitor("p");
    monitor.Start(
        [&](PrinterMonitor& m, int&) {
            m.Quit();
            m.SetWaitingUpdate();
            asked.Open();
            return true;
        },
        Checking(true, true));
    ASSERT_TRUE(asked.Wait());
    EXPECT_TRUE(CompletesWithin(kNoCancelGuard,
                                [&] { monitor.Start(Updating(10), Checking(true, true)); }));
    EXPECT_TRUE(journal_.WaitUpdates(1));
    EXPECT_TRUE(monitor.IsFresh());
}

// The old check thread leaves its callback (and calls Pause) while Start joins it.
TEST_F(PrinterMonitorTest, StartJoiningAnOldCheckThreadInItsCallbackCompletes) {
    Latch inCheck;
    Latch release;
    PrinterMonitor monitor("p");
    monitor.Start(Updating(10), [&](bool first) {
        if (!first) {
            inCheck.Open();
            release.Wait();
        }
        return first;  // the old check thread's Pause meets a stopped monitor
    });
    ASSERT_TRUE(inCheck.Wait());
    monitor.Quit();
    auto started =
        std::async(std::launch::async, [&] { monitor.Start(Updating(10), Checking(true, true)); });
    EXPECT_EQ(std::future_status::timeout, started.wait_for(std::chrono::milliseconds(100)));
    release.Open();
    EXPECT_EQ(std::future_status::ready, started.wait_for(kNoCancelGuard));
    started.wait();
    EXPECT_TRUE(journal_.WaitChecks(1));
    EXPECT_TRUE(journal_.CheckArg(0));
    EXPECT_TRUE(monitor.IsFresh());
}

// An update job keeps its monitor alive and writes its run's interval cell after Quit and
// after the run's thread has gone.
TEST_F(PrinterMonitorTest, LateUpdateAfterQuitWritesItsOwnInterval) {
    boost::shared_ptr<PrinterMonitor> monitor = boost::make_shared<PrinterMonitor>("p");
    Latch queued;
    boost::weak_ptr<PrinterMonitor> weak = monitor;
    int* cell = nullptr;
    monitor->Start(
        [&](PrinterMonitor&, int& interval) {
            cell = &interval;
            queued.Open();
            return true;
        },
        Checking(true, true));
    ASSERT_TRUE(queued.Wait());
    monitor->Quit();
    ASSERT_TRUE(CompletesWithin(kNoCancelGuard,
                                [&] { monitor->Start(Updating(10), Checking(true, true)); }));
    ASSERT_TRUE(journal_.WaitUpdates(1));
    std::thread late([weak, cell] {
        if (boost::shared_ptr<PrinterMonitor> alive = weak.lock()) {
            *cell = 3;
            alive->NotifyUpdated();
        }
    });
    late.join();
    EXPECT_EQ(3, *cell);
    EXPECT_TRUE(monitor->IsFresh());
    monitor->Quit();
}

TEST_F(PrinterMonitorTest, RegistryKeepsOneMonitorPerNameUntilQuitAll) {
    const boost::shared_ptr<PrinterMonitor> a = PrinterMonitor::GetMonitor("registry-a");
    const boost::shared_ptr<PrinterMonitor> b = PrinterMonitor::GetMonitor("registry-b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a, PrinterMonitor::GetMonitor("registry-a"));
    EXPECT_NE(a, b);

    Journal first;
    a->Start(
        [&first](PrinterMonitor& m, int& interval) {
            first.AddUpdate();
            interval = 10;
            m.NotifyUpdated();
            return true;
        },
        Checking(true, true));
    ASSERT_TRUE(first.WaitUpdates(1));
    a->Quit();
    a->Start(Updating(10), Checking(true, true));
    EXPECT_EQ(a, PrinterMonitor::GetMonitor("registry-a"));
    ASSERT_TRUE(journal_.WaitUpdates(1));
    EXPECT_EQ(1, first.Updates());  // only the new callbacks run

    b->Start(Updating(10), Checking(true, true));
    EXPECT_TRUE(CompletesWithin(kNoCancelGuard, [] { PrinterMonitor::QuitAll(); }));
    EXPECT_FALSE(a->Running());
    EXPECT_FALSE(b->Running());
    const boost::shared_ptr<PrinterMonitor> again = PrinterMonitor::GetMonitor("registry-a");
    ASSERT_TRUE(again);
    EXPECT_NE(a, again);
    EXPECT_FALSE(again->Running());
}

// A callback that holds the monitor's last reference would destroy the monitor on its own
// thread; QuitAll must still not return before that thread has ended, or whatever the
// callback calls into may be destroyed under it.
TEST_F(PrinterMonitorTest, QuitAllWaitsForACallbackHoldingItsMonitor) {
    boost::shared_ptr<PrinterMonitor> monitor = PrinterMonitor::GetMonitor("quit-all-held");
    ASSERT_TRUE(monitor);
    const boost::weak_ptr<PrinterMonitor> weak = monitor;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool quitAllReturned = false;
    std::atomic<bool> callbackEnded{false};
    monitor->Start(
        [&, weak](PrinterMonitor&, int&) {
            const boost::shared_ptr<PrinterMonitor> held = weak.lock();
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            changed.notify_all();
            // Unbounded only without the join: then QuitAll returns first and wakes this.
            changed.wait_for(lock, seconds(2), [&] { return quitAllReturned; });
            callbackEnded = true;
            return true;
        },
        Checking(true, true));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, seconds(15), [&] { return entered; }));
    }
    // Only the registry's reference and the callback's are left.
    monitor.reset();
    PrinterMonitor::QuitAll();
    EXPECT_TRUE(callbackEnded.load());
    {
        std::lock_guard<std::mutex> lock(mutex);
        quitAllReturned = true;
    }
    changed.notify_all();
}

}  // namespace
