#pragma once

// What one StartPrinter shares between its two monitor callbacks and the update jobs they
// queue. The monitor keeps the callbacks, and they keep this context; so the context refers
// to its monitor only weakly, or the three would keep each other alive.

#include <mutex>
#include <utility>

#include <boost/weak_ptr.hpp>

#include "PrinterID.h"
#include "PrinterMonitor.h"
#include "VorlanAgent.h"

struct VorlanAgent::MonitoringContext {
    MonitoringContext(VorlanAgent& owner, Runner& jobRunner,
                      const boost::shared_ptr<PrinterLib::PrinterMonitor>& printerMonitor,
                      Vorlan::PrinterID monitored)
        : agent(owner),
          runner(jobRunner),
          monitor(printerMonitor),
          printerID_(std::move(monitored)) {}

    // The update jobs rewrite the monitored printer ID on the main runner while the check
    // thread reads it: both go through copies taken under the mutex.
    Vorlan::PrinterID CopyPrinterID() {
        std::lock_guard<std::mutex> lock(printerIDMutex_);
        return printerID_;
    }
    void StorePrinterID(Vorlan::PrinterID printerID) {
        std::lock_guard<std::mutex> lock(printerIDMutex_);
        printerID_ = std::move(printerID);
    }

    VorlanAgent& agent;
    Runner& runner;  // the runner of "StartPrinter": update jobs run there
    const boost::weak_ptr<PrinterLib::PrinterMonitor> monitor;

  private:
    std::mutex printerIDMutex_;
    Vorlan::PrinterID printerID_;  // guarded by printerIDMutex_
};
