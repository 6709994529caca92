/*
 * Drives a request runner with real threads and checks in which order queued requests run, who
 * answers them and how the worker stops. The usual pattern is to start the runner, park its worker
 * inside a blocking handler, queue requests while nothing can run, then open the gate and look at
 * the recorded names. Handlers run on other threads, so their results reach the test through the
 * fixture's mutex or a latch. A request queued behind the interesting ones serves as a marker:
 * once it has run, those before it have been dealt with. Tests that prove something did not happen
 * destroy the runner before they look.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RequestRunner.h"
#include "TraceLines.h"
#include "VorlanMessageFormat.h"
#include "support/FakeAddress.h"

namespace {

using Vorlan::VorlanMessageFormat;
using vorlan_test::FakeAddress;
using Runner = Vorlan::RequestRunner<VorlanMessageFormat, FakeAddress>;
using Func = Runner::Func;
using Clock = std::chrono::steady_clock;

// A one-shot gate that a test opens; waits are bounded so a hang fails the test.
class Latch {
  public:
    // Notifies under the lock: a waiter that returns may destroy the latch at once, so the
    // opener must be done with it before the waiter can take the mutex.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // Returns false when the limit passes first. The predicate reads open_ under the lock, so an
    // Open that came before the Wait is not missed and a spurious wakeup does not count.
    bool Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

VorlanMessageFormat Message(const std::string& type) {
    VorlanMessageFormat m;
    m.type = type;
    return m;
}

class RequestRunnerTest : public ::testing::Test {
  protected:
    // A handler that records `name` (and its thread) when it runs.
    Func Recorder(const std::string& name) {
        // The handler keeps a pointer to the fixture and copies the name, so it may run long after
        // this call returns, but not after the fixture's fields are gone.
        return [this, name](VorlanMessageFormat&&, FakeAddress&&) {
            Record(name);
            return OK;
        };
    }
    void Record(const std::string& name) {
        {
            // The inner scope frees the mutex before the notify, so a woken waiter can take it at
            // once. The name and the thread id go in together, under one lock.
            std::lock_guard<std::mutex> lock(mutex_);
            ran_.push_back(name);
            threads_.insert(std::this_thread::get_id());
        }
        changed_.notify_all();
    }
    bool WaitForRun(const std::string& name) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Looks at the whole list, so a name recorded before the call is found without waiting.
        // False after five seconds means it never ran.
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            return std::find(ran_.begin(), ran_.end(), name) != ran_.end();
        });
    }
    std::vector<std::string> Ran() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ran_;
    }
    // Occupies the worker until `release` opens.
    void Block(Latch& release) {
        // Returns only once the worker is inside the handler, so whatever the test queues next has
        // to wait. The handler refers to the caller's latch, which must outlive it. Its own wait
        // is bounded by the latch's default of 5000 ms, so the worker is held for no longer than
        // that.
        Latch started;
        runner_->Enqueue(
            Vorlan::PRIORITY_URGENT,
            [&](VorlanMessageFormat&&, FakeAddress&&) {
                started.Open();
                release.Wait();
                return OK;
            },
            Message("block"), FakeAddress());
        // A failed ASSERT in a helper leaves only the helper; the calling test carries on and
        // fails at its later waits.
        ASSERT_TRUE(started.Wait());
    }

    testsupport::TraceLines log_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> ran_;
    std::set<std::thread::id> threads_;
    // Declared last so that it is destroyed first, while the log, mutex and lists its handlers use
    // still exist. It is optional so that a test can destroy the runner early with reset and then
    // check what did not run.
    std::optional<Runner> runner_{std::in_place};
};

// With the worker held, the queue fills as A normal, B urgent, C normal, D urgent. After the
// release the urgent level empties first in arrival order, B then D, followed by A then C. C is
// the last in that order, so waiting for it covers all four.
TEST_F(RequestRunnerTest, UrgentItemsRunFirstAndEachLevelInOrder) {
    runner_->Start();
    Latch release;
    Block(release);
    runner_->Enqueue(Vorlan::PRIORITY_NORMAL, Recorder("A"), Message("A"), FakeAddress());
    runner_->Enqueue(Vorlan::PRIORITY_URGENT, Recorder("B"), Message("B"), FakeAddress());
    runner_->Enqueue(Vorlan::PRIORITY_NORMAL, Recorder("C"), Message("C"), FakeAddress());
    runner_->Enqueue(Vorlan::PRIORITY_URGENT, Recorder("D"), Message("D"), FakeAddress());
    release.Open();
    ASSERT_TRUE(WaitForRun("C"));
    EXPECT_EQ(Ran(), (std::vector<std::string>{"B", "D", "A", "C"}));
}

TEST_F(RequestRunnerTest, HandlerGetsTheMessageAndAddressMovedIn) {
    runner_->Start();
    std::string seen;
    runner_->Enqueue(
        Vorlan::PRIORITY_NORMAL,
        [&](VorlanMessageFormat&& m, FakeAddress&& a) {
            seen = m.type + "@" + a.tag;
            // Comes after the write to the plain string: Record takes the mutex that WaitForRun
            // also takes, which makes the value visible to the test thread.
            Record("done");
            return OK;
        },
        Message("T"), FakeAddress("addr"), Func(), 60000);
    ASSERT_TRUE(WaitForRun("done"));
    EXPECT_EQ(seen, "T@addr");
}

// The worker is held past the 100 ms deadline, so the request expires while still queued. Its
// timeout handler then answers it, and its own handler must never run.
TEST_F(RequestRunnerTest, ExpiredDeadlineIsAnsweredOnceByTheTimeoutHandler) {
    runner_->Start();
    Latch release;
    Block(release);
    std::atomic<int> timeouts{0};
    std::string timedOut;
    Latch answered;
    runner_->Enqueue(
        Vorlan::PRIORITY_NORMAL, Recorder("own"), Message("late"), FakeAddress("a"),
        [&](VorlanMessageFormat&& m, FakeAddress&& a) {
            timedOut = m.type + "@" + a.tag;
            ++timeouts;
            // Opened last, so the string and the count are complete when the test wakes.
            answered.Open();
            return OK;
        },
        100);
    // Waiting before the release shows that the timeout is answered while the worker is still
    // blocked, hence not by the worker.
    ASSERT_TRUE(answered.Wait());
    release.Open();
    // Same priority as the expired request and queued behind it. When this one has run, the worker
    // has already passed the expired one without calling its handler.
    runner_->Enqueue(Vorlan::PRIORITY_NORMAL, Recorder("after"), Message("after"), FakeAddress());
    ASSERT_TRUE(WaitForRun("after"));
    EXPECT_EQ(Ran(), (std::vector<std::string>{"after"}));
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(timedOut, "late@a");
    EXPECT_EQ(log_.Count("check_and_run_timeout", "que pop timeout."), 1u);
}

// The request is taken by the worker long before its 20000 ms deadline. If the worker had to sit
// out that deadline, the next request could not run within the five seconds allowed.
TEST_F(RequestRunnerTest, ClaimedRequestGetsNoTimeoutAndIsReleasedAtOnce) {
    runner_->Start();
    std::atomic<int> timeouts{0};
    const auto start = Clock::now();
    runner_->Enqueue(
        Vorlan::PRIORITY_NORMAL, Recorder("own"), Message("quick"), FakeAddress(),
        [&](VorlanMessageFormat&&, FakeAddress&&) {
            ++timeouts;
            return OK;
        },
        20000);
    runner_->Enqueue(Vorlan::PRIORITY_NORMAL, Recorder("next"), Message("next"), FakeAddress());
    ASSERT_TRUE(WaitForRun("next"));
    // The watcher of a claimed request ends at once instead of holding the worker.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Ran(), (std::vector<std::string>{"own", "next"}));
    EXPECT_EQ(timeouts, 0);
    EXPECT_EQ(log_.Count("check_and_run_timeout", "que pop timeout."), 0u);
}

// The 50 ms deadline passes while the worker is held and the timeout handler throws. The request
// then still counts as unanswered, so the worker runs its own handler after the release.
TEST_F(RequestRunnerTest, ThrowingTimeoutHandlerLeavesTheRequestToItsOwnHandler) {
    runner_->Start();
    Latch release;
    Block(release);
    Latch thrown;
    runner_->Enqueue(
        Vorlan::PRIORITY_NORMAL, Recorder("own"), Message("x"), FakeAddress(),
        [&](VorlanMessageFormat&&, FakeAddress&&) -> PIOErr {
            // Must come before the throw, since nothing after it would run and the test would wait
            // in vain.
            thrown.Open();
            throw std::runtime_error("boom");
        },
        50);
    ASSERT_TRUE(thrown.Wait());
    release.Open();
    ASSERT_TRUE(WaitForRun("own"));
    EXPECT_TRUE(log_.Texts("Run").empty());
}

// Quit takes its place in the urgent level behind U1 and U2, so these still run. U3 arrives behind
// the stop, and N1 and N2 are on the level that is served later, so none of the three runs.
TEST_F(RequestRunnerTest, QuitRunsEarlierUrgentItemsAndDropsNormalOnes) {
    runner_->Start();
    Latch release;
    Block(release);
    std::atomic<int> timeouts{0};
    Func onTimeout = [&](VorlanMessageFormat&&, FakeAddress&&) {
        ++timeouts;
        return OK;
    };
    runner_->Enqueue(Vorlan::PRIORITY_NORMAL, Recorder("N1"), Message("N1"), FakeAddress(),
                     onTimeout, 60000);
    runner_->Enqueue(Vorlan::PRIORITY_URGENT, Recorder("U1"), Message("U1"), FakeAddress());
    runner_->Enqueue(Vorlan::PRIORITY_NORMAL, Recorder("N2"), Message("N2"), FakeAddress(),
                     onTimeout, 60000);
    runner_->Enqueue(Vorlan::PRIORITY_URGENT, Recorder("U2"), Message("U2"), FakeAddress());
    runner_->Quit();
    runner_->Enqueue(Vorlan::PRIORITY_URGENT, Recorder("U3"), Message("U3"), FakeAddress());
    release.Open();
    ASSERT_TRUE(WaitForRun("U2"));
    // Ends the runner before the checks, so a late run or a timeout call made during shutdown
    // would be seen too. The dropped normal requests had 60000 ms left, and dropping them does not
    // call their timeout handlers.
    runner_.reset();
    EXPECT_EQ(Ran(), (std::vector<std::string>{"U1", "U2"}));
    EXPECT_EQ(timeouts, 0);
    EXPECT_TRUE(log_.Texts("Run").empty());  // a stop item from Quit logs nothing
}

// A Quit with no worker running must leave no stop item behind. Otherwise the worker started next
// would take it first and X would never run.
TEST_F(RequestRunnerTest, QuitBeforeStartQueuesNothing) {
    runner_->Quit();
    runner_->Start();
    runner_->Enqueue(Vorlan::PRIORITY_URGENT, Recorder("X"), Message("X"), FakeAddress());
    EXPECT_TRUE(WaitForRun("X"));
}

// Each handler records the id of its thread in a set, so a second worker taking any of the three
// requests could show up as a second id.
TEST_F(RequestRunnerTest, StartingTwiceGivesOneWorker) {
    runner_->Start();
    runner_->Start();
    for (const char* name : {"a", "b", "c"}) {
        runner_->Enqueue(Vorlan::PRIORITY_NORMAL, Recorder(name), Message(name), FakeAddress());
    }
    ASSERT_TRUE(WaitForRun("c"));
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(threads_.size(), 1u);
}

// The value 7 is cast into the enum to get a priority the runner does not accept. The request
// vanishes: neither its handler nor its 10 ms timeout handler is called, and nothing is logged.
TEST_F(RequestRunnerTest, InvalidPriorityIsDroppedSilently) {
    runner_->Start();
    std::atomic<int> timeouts{0};
    runner_->Enqueue(
        static_cast<Vorlan::Priority>(7), Recorder("seven"), Message("seven"), FakeAddress(),
        [&](VorlanMessageFormat&&, FakeAddress&&) {
            ++timeouts;
            return OK;
        },
        10);
    runner_->Enqueue(Vorlan::PRIORITY_NORMAL, Recorder("next"), Message("next"), FakeAddress());
    ASSERT_TRUE(WaitForRun("next"));
    // Destroying the runner first means that a timeout still pending for the dropped request would
    // have to show before the checks.
    runner_.reset();
    EXPECT_EQ(Ran(), (std::vector<std::string>{"next"}));
    EXPECT_EQ(timeouts, 0);
    EXPECT_TRUE(log_.Lines().empty());
}

// A request without a handler acts as a stop order, and its message type ends the log line. This
// differs from Quit, whose stop leaves no line.
TEST_F(RequestRunnerTest, EmptyHandlerOfARequestStopsTheRunnerWithOneLine) {
    runner_->Start();
    runner_->Enqueue(Vorlan::PRIORITY_URGENT, Func(), Message("exit"), FakeAddress());
    // Waits until the worker has stopped before queuing more, so the next request meets a stopped
    // runner rather than racing with the stop.
    ASSERT_TRUE(log_.WaitFor("Run", "request runner stopped by request exit"));
    runner_->Enqueue(Vorlan::PRIORITY_URGENT, Recorder("after"), Message("after"), FakeAddress());
    runner_.reset();
    EXPECT_TRUE(Ran().empty());
    EXPECT_EQ(log_.Texts("Run"),
              (std::vector<std::string>{"request runner stopped by request exit"}));
}

// The stop works from the normal level as well, also with a long deadline and an empty timeout
// handler.
TEST_F(RequestRunnerTest, EmptyHandlerAtNormalPriorityStopsTheRunnerToo) {
    runner_->Start();
    runner_->Enqueue(Vorlan::PRIORITY_NORMAL, Func(), Message("stop"), FakeAddress(), Func(),
                     60000);
    ASSERT_TRUE(log_.WaitFor("Run", "request runner stopped by request stop"));
    runner_->Enqueue(Vorlan::PRIORITY_URGENT, Recorder("after"), Message("after"), FakeAddress());
    runner_.reset();
    EXPECT_TRUE(Ran().empty());
}

// What is logged depends on the thrown type: long and PIOErr values appear as numbers, a
// std::exception by its text. Catching does not convert between number types, so the plain int 3
// is reported as unknown.
TEST_F(RequestRunnerTest, HandlerExceptionsAreLoggedAndTheRunnerGoesOn) {
    runner_->Start();
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { throw 5L; }, "error: #5"},
        {[] { throw static_cast<PIOErr>(-2); }, "error: #-2"},
        {[] { throw std::runtime_error("x"); }, "error: x"},
        {[] { throw 3; }, "unknown error occurred."},
    };
    for (const auto& c : cases) {
        // Copied and then captured by value, because the handler runs on the worker after this
        // loop step is over.
        auto action = c.first;
        runner_->Enqueue(
            Vorlan::PRIORITY_NORMAL,
            [action](VorlanMessageFormat&&, FakeAddress&&) -> PIOErr {
                action();
                return OK;
            },
            Message("t"), FakeAddress());
    }
    runner_->Enqueue(Vorlan::PRIORITY_NORMAL, Recorder("after"), Message("after"), FakeAddress());
    ASSERT_TRUE(WaitForRun("after"));
    EXPECT_EQ(log_.Texts("Run"), (std::vector<std::string>{"error: #5", "error: #-2", "error: x",
                                                           "unknown error occurred."}));
}

// The second row for A is ignored rather than replacing the first, so the priority stays urgent
// and three rows given leave two. Lookup is case sensitive and gives null for an unknown name.
TEST(RequestFuncsTest, RepeatedNameKeepsTheFirstRow) {
    // Never started: the table only needs something to refer to. It is declared before the table,
    // so the references stay valid for the table's life.
    Runner runner;
    using Table = Vorlan::RequestFuncs<Runner&, VorlanMessageFormat, FakeAddress>;
    Table table{{"A", {Func(), Vorlan::PRIORITY_URGENT, runner}},
                {"A", {Func(), Vorlan::PRIORITY_NORMAL, runner}},
                {"B", {Func(), Vorlan::PRIORITY_NORMAL, runner}}};
    ASSERT_NE(table.Find("A"), nullptr);
    EXPECT_EQ(table.Find("A")->priority, Vorlan::PRIORITY_URGENT);
    EXPECT_EQ(table.Find("a"), nullptr);
    EXPECT_EQ(table.Rows().size(), 2u);
}

}  // namespace
