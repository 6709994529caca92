#include "PrinterMonitor.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>
#include <vector>

#include <boost/chrono.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <boost/thread/thread.hpp>

#include "ExitLatch.h"
#include "ThreadStop.h"
#include "Utility.h"

namespace PrinterLib {

namespace {

enum State : int { kRunning = 0, kStopped = 1, kPaused = 2 };

constexpr int kFirstIntervalSeconds = 10;
constexpr int kCheckSeconds = 5;
constexpr int kJoinSeconds = 5;

// Waits run on the steady clock: a wall-clock step backwards must not stop polling.
using Clock = boost::chrono::steady_clock;
using ReadLock = boost::shared_lock<boost::shared_mutex>;
using UpgradeLock = boost::upgrade_lock<boost::shared_mutex>;
using WriteLock = boost::upgrade_to_unique_lock<boost::shared_mutex>;

// Joins a thread that ends within the limit; one that had to be cancelled is parked, never
// detached, because the cancelled thread still reads its thread data while it exits. Its
// callback's frames reach into the monitor's owner, so they must have unwound (bounded by
// the same limit) before the caller goes on.
void StopThread(boost::thread& thread, nuvel::ExitLatch& exited) {
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == boost::this_thread::get_id()) {
        thread.detach();  // the last owner let go on the thread itself; it ends on its own
        return;
    }
    nuvel::ForcedJoin(thread, kJoinSeconds);
    if (thread.joinable()) {
        exited.WaitFor(std::chrono::seconds(kJoinSeconds));
        nuvel::ParkCancelledThread(std::move(thread));
    }
}

}  // namespace

// Shared by the monitor and its thread bodies. Lock order: stateMutex is never held while
// updateMutex is taken.
struct PrinterMonitor::Pimpl {
    boost::shared_mutex stateMutex;
    boost::condition_variable_any stateSignal;  // waited on with stateMutex shared
    int state = kStopped;                       // guarded by stateMutex
    unsigned wakeCount = 0;     // guarded by stateMutex; bumped by Start, Continue and Quit
    MonitoringFunc monitoring;  // guarded by stateMutex
    CheckFunc check;            // guarded by stateMutex
    // One interval cell per run, kept for the monitor's life: a late update of a stopped
    // run still writes into its own cell. Guarded by stateMutex (the deque); each cell is
    // handed between the update and the monitoring thread through updateMutex.
    std::deque<int> intervals;
    int* interval = nullptr;  // guarded by stateMutex: the current run's cell

    boost::mutex updateMutex;
    boost::condition_variable updateSignal;
    bool waitingUpdate = false;  // guarded by updateMutex
    // Set by Quit before it releases a pending update, cleared by Start: an update asked
    // for after Quit is never waited for.
    std::atomic<bool> stopping{false};

    // Guards the two thread objects: Start, QuitAll and the destructor. Never taken by the
    // thread bodies, and taken after stateMutex by Start.
    boost::mutex threadsMutex;
    boost::thread monitoringThread;
    boost::thread checkThread;
    // Set when each thread's body has been left; one pair per start, shared with the threads.
    std::shared_ptr<nuvel::ExitLatch> monitoringExited = std::make_shared<nuvel::ExitLatch>();
    std::shared_ptr<nuvel::ExitLatch> checkExited = std::make_shared<nuvel::ExitLatch>();
};

void PrinterMonitor::Pimpl_deleter::operator()(Pimpl* pimpl) const {
    delete pimpl;
}

PrinterMonitor::PrinterMonitor(const std::string&) : pimpl_(new Pimpl, Pimpl_deleter()) {}

PrinterMonitor::~PrinterMonitor() {
    Pimpl& s = *pimpl_;
    boost::lock_guard<boost::mutex> threads(s.threadsMutex);
    if (s.monitoringThread.joinable() || s.checkThread.joinable()) {
        Quit();
        StopThread(s.monitoringThread, *s.monitoringExited);
        StopThread(s.checkThread, *s.checkExited);
    }
}

void PrinterMonitor::JoinThreads() {
    Pimpl& s = *pimpl_;
    boost::lock_guard<boost::mutex> threads(s.threadsMutex);
    const std::pair<boost::thread*, nuvel::ExitLatch*> running[] = {
        {&s.monitoringThread, s.monitoringExited.get()}, {&s.checkThread, s.checkExited.get()}};
    for (const auto& thread : running) {
        // A thread that asks for its own monitor's end is left to finish on its own.
        if (thread.first->get_id() != boost::this_thread::get_id()) {
            StopThread(*thread.first, *thread.second);
        }
    }
}

PrinterMonitor::Registry& PrinterMonitor::Monitors() {
    static Registry s_monitors;
    return s_monitors;
}

boost::shared_ptr<PrinterMonitor> PrinterMonitor::GetMonitor(const std::string& printerName) {
    return Monitors().Get(printerName, printerName);
}

void PrinterMonitor::QuitAll() {
    // The references are held until the threads have ended: a thread holding the last one
    // would otherwise destroy its monitor itself and outlive this call.
    const std::vector<boost::shared_ptr<PrinterMonitor>> monitors = Monitors().TakeAll();
    for (const boost::shared_ptr<PrinterMonitor>& monitor : monitors) {
        monitor->Quit();
    }
    for (const boost::shared_ptr<PrinterMonitor>& monitor : monitors) {
        monitor->JoinThreads();
    }
}

void PrinterMonitor::Start(MonitoringFunc monitoring, CheckFunc check) {
    if (!monitoring || !check) {
        return;
    }
    Pimpl& s = *pimpl_;
    UpgradeLock upgrade(s.stateMutex);
    if (s.state != kStopped) {
        return;
    }
    boost::lock_guard<boost::mutex> threads(s.threadsMutex);
    // The old threads only read the state (shared, compatible with this upgrade lock) and
    // find it stopped, so they end without waiting for this call.
    if (s.monitoringThread.joinable()) {
        s.stateSignal.notify_all();
        s.monitoringThread.join();
    }
    if (s.checkThread.joinable()) {
        s.checkThread.join();
    }
    s.stopping = false;

    WriteLock write(upgrade);
    s.monitoring = std::move(monitoring);
    s.check = std::move(check);
    s.intervals.push_back(kFirstIntervalSeconds);
    s.interval = &s.intervals.back();
    ++s.wakeCount;
    bool allowed = false;
    try {
        allowed = s.check(true);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        allowed = false;  // a failing check is retried by the check thread
    }
    s.state = allowed ? kRunning : kPaused;
    const std::shared_ptr<Pimpl> shared = pimpl_;
    try {
        s.checkExited = std::make_shared<nuvel::ExitLatch>();
        s.monitoringExited = std::make_shared<nuvel::ExitLatch>();
        s.checkThread = boost::thread([this, shared, exited = s.checkExited] {
            const nuvel::ExitLatch::Mark mark(exited);
            RunMonitoringCheck();
        });
        s.monitoringThread = boost::thread([this, shared, exited = s.monitoringExited] {
            const nuvel::ExitLatch::Mark mark(exited);
            RunMonitoring();
        });
    } catch (abi::__forced_unwind&) {
        s.state = kStopped;
        throw;
    } catch (...) {
        s.state = kStopped;  // a started check thread finds it stopped and ends
        throw;
    }
}

void PrinterMonitor::Pause() {
    Pimpl& s = *pimpl_;
    {
        // Shared first: an old check thread must not wait here while Start joins it.
        ReadLock read(s.stateMutex);
        if (s.state != kRunning) {
            return;
        }
    }
    UpgradeLock upgrade(s.stateMutex);
    if (s.state != kRunning) {
        return;
    }
    WriteLock write(upgrade);
    s.state = kPaused;
}

void PrinterMonitor::Continue() {
    Pimpl& s = *pimpl_;
    {
        ReadLock read(s.stateMutex);
        if (s.state != kPaused) {
            return;
        }
    }
    {
        UpgradeLock upgrade(s.stateMutex);
        if (s.state != kPaused) {
            return;
        }
        WriteLock write(upgrade);
        s.state = kRunning;
        ++s.wakeCount;
    }
    s.stateSignal.notify_all();
}

void PrinterMonitor::Quit() {
    Pimpl& s = *pimpl_;
    bool change = false;
    {
        ReadLock read(s.stateMutex);
        change = s.state != kStopped;
    }
    if (change) {
        UpgradeLock upgrade(s.stateMutex);
        if (s.state != kStopped) {
            WriteLock write(upgrade);
            s.state = kStopped;
            ++s.wakeCount;
        }
    }
    s.stopping = true;
    NotifyUpdated();
    s.stateSignal.notify_all();
}

bool PrinterMonitor::Running() {
    Pimpl& s = *pimpl_;
    ReadLock read(s.stateMutex);
    return s.state != kStopped;
}

bool PrinterMonitor::IsFresh() {
    Pimpl& s = *pimpl_;
    ReadLock read(s.stateMutex);
    return s.state == kRunning;
}

void PrinterMonitor::SetWaitingUpdate() {
    Pimpl& s = *pimpl_;
    boost::lock_guard<boost::mutex> lock(s.updateMutex);
    s.waitingUpdate = true;
}

void PrinterMonitor::NotifyUpdated() {
    Pimpl& s = *pimpl_;
    boost::lock_guard<boost::mutex> lock(s.updateMutex);
    if (s.waitingUpdate) {
        s.waitingUpdate = false;
        s.updateSignal.notify_all();
    }
}

void PrinterMonitor::WaitUpdate() {
    Pimpl& s = *pimpl_;
    boost::unique_lock<boost::mutex> lock(s.updateMutex);
    s.updateSignal.wait(lock, [&s] { return !s.waitingUpdate || s.stopping; });
}

void PrinterMonitor::RunMonitoring() {
    const std::shared_ptr<Pimpl> shared = pimpl_;
    Pimpl& s = *shared;
    try {
        MonitoringFunc monitoring;
        int* interval = nullptr;
        int state = kStopped;
        {
            ReadLock read(s.stateMutex);
            monitoring = s.monitoring;
            interval = s.interval;
            state = s.state;
        }
        bool keep = true;
        for (;;) {
            if (state == kPaused) {
                ReadLock read(s.stateMutex);
                s.stateSignal.wait(read, [&s] { return s.state != kPaused; });
                state = s.state;
            } else if (state == kRunning) {
                try {
                    SetWaitingUpdate();
                    keep = monitoring(*this, *interval);
                    WaitUpdate();
                } catch (abi::__forced_unwind&) {
                    nuvel::ClearUnwoundStack(__builtin_frame_address(0));
                    throw;
                } catch (...) {
                    // A failing update costs one poll: the timed wait below still runs.
                }
                ReadLock read(s.stateMutex);
                // Stopped: the update may still be writing the interval, so it is not read.
                if (s.state != kStopped) {
                    const unsigned seen = s.wakeCount;
                    const Clock::time_point deadline =
                        Clock::now() + boost::chrono::seconds(std::max(0, *interval));
                    s.stateSignal.wait_until(read, deadline, [&s, seen] {
                        return s.state == kStopped || s.wakeCount != seen;
                    });
                }
                state = s.state;
            }
            if (state == kStopped || !keep) {
                return;
            }
        }
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;
    } catch (...) {
    }
}

void PrinterMonitor::RunMonitoringCheck() {
    const std::shared_ptr<Pimpl> shared = pimpl_;
    Pimpl& s = *shared;
    try {
        CheckFunc check;
        {
            ReadLock read(s.stateMutex);
            check = s.check;
        }
        for (;;) {
            try {
                if (check(false)) {
                    Continue();
                } else {
                    Pause();
                }
            } catch (abi::__forced_unwind&) {
                nuvel::ClearUnwoundStack(__builtin_frame_address(0));
                throw;
            } catch (...) {
                // Retried after the next wait.
            }
            ReadLock read(s.stateMutex);
            const Clock::time_point deadline = Clock::now() + boost::chrono::seconds(kCheckSeconds);
            s.stateSignal.wait_until(read, deadline, [&s] { return s.state == kStopped; });
            if (s.state == kStopped) {
                return;
            }
        }
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;
    } catch (...) {
    }
}

}  // namespace PrinterLib
