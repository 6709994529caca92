#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/functional/hash.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/unordered_map.hpp>

#include "LockedMapImpl.h"

namespace PrinterLib {

// Drives the periodic monitoring of one printer with two threads: the monitoring thread
// asks for one update (the monitoring callback), waits until the update reports back
// (NotifyUpdated) and sleeps for the interval the update left; the check thread asks every
// 5 s whether monitoring is allowed (the check callback) and pauses or resumes it.
//
// Threads: every operation may be called from any thread, except that no caller may hold a
// facade handle (Start holds the state lock across the first check, which takes the
// facade's instance mutex). The destructor stops both threads: 5 s each, then cancellation.
// The state block is shared with the thread bodies, so a cancelled thread never touches
// freed state.
class PrinterMonitor {
  public:
    // Called on the monitoring thread once per poll with the poll interval in seconds. It
    // returns false to end monitoring after one more sleep. Whoever carries out the update
    // may write the interval until it calls NotifyUpdated; the cell stays valid as long as
    // the monitor lives.
    using MonitoringFunc = std::function<bool(PrinterMonitor&, int&)>;
    // Whether monitoring is allowed now: true once inside Start, false every 5 s after.
    using CheckFunc = std::function<bool(bool)>;
    using Registry = nuvel::_LockedMapImpl<
        boost::unordered_map<const std::string, boost::shared_ptr<PrinterMonitor>,
                             boost::hash<const std::string>>,
        std::string, PrinterMonitor>;

    // Stopped, with no thread; the name is not kept.
    explicit PrinterMonitor(const std::string& printerName);
    PrinterMonitor(const PrinterMonitor&) = delete;
    PrinterMonitor& operator=(const PrinterMonitor&) = delete;

    // The monitor registered under the UTF-8 printer name, created stopped on first use;
    // empty when it cannot be created.
    static boost::shared_ptr<PrinterMonitor> GetMonitor(const std::string& printerName);
    static Registry& Monitors();
    // Quits and drops every registered monitor and returns once their threads have ended
    // (5 s each, then cancellation), whoever still holds a reference.
    static void QuitAll();

    // Starts both threads when stopped and both callbacks are set; otherwise does nothing.
    // Joins the threads of an earlier start first.
    virtual void Start(MonitoringFunc monitoring, CheckFunc check);
    virtual void Pause();          // running -> paused; wakes nobody
    virtual void Continue();       // paused -> running; wakes the threads
    virtual void Quit();           // -> stopped; ends a pending update wait; wakes the threads
    virtual bool Running();        // not stopped
    virtual void NotifyUpdated();  // ends the wait for a pending update, if any
    virtual bool IsFresh();        // running
    virtual ~PrinterMonitor();

    virtual void RunMonitoring();
    virtual void RunMonitoringCheck();
    virtual void SetWaitingUpdate();
    // Blocks while an update is pending, until NotifyUpdated or Quit.
    virtual void WaitUpdate();

  private:
    // Ends both threads of the last start, except the calling one.
    void JoinThreads();

    struct Pimpl;
    struct Pimpl_deleter {
        void operator()(Pimpl* pimpl) const;
    };
    std::shared_ptr<Pimpl> pimpl_;
};

}  // namespace PrinterLib
