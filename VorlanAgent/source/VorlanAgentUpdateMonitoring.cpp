// The monitoring side of the agent: starting and stopping the printer's monitor, and the two
// callbacks the monitor calls.

#include <cxxabi.h>

#include <mutex>
#include <string>
#include <utility>

#include "LockedMapImpl.h"
#include "Logger.h"
#include "PrinterLibFacade.h"
#include "PrinterMonitor.h"
#include "StringJoin.h"
#include "VorlanAgent.h"
#include "VorlanAgentUpdateContext.h"
#include "VorlanDataKey.h"

// Both run inside the handler guard: an exception from below (a thread that cannot start)
// still answers the acknowledged request.
PIOErr VorlanAgent::StartPrinter(Message&& request, ZMRequestInfo&& address, Runner& runner) {
    return Guard(
        "StartPrinter", std::move(request), std::move(address),
        [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
            message.SetName(printerName_);
            PIOErr result = PIOErr::BadArguments;
            if (!message.printerID.Empty() && message.kind == Vorlan::MESSAGE_REQUEST) {
                // Held through Start: a StartPrinter queued ahead of the runner's stop item must
                // not restart a monitor after Quit stopped them all, or its threads would outlive
                // us.
                std::lock_guard<std::mutex> lock(quitMutex_);
                const std::string name = printerName_.ToUTF8String();
                const boost::shared_ptr<PrinterLib::PrinterMonitor> monitor =
                    quitting_ ? nullptr : PrinterLib::PrinterMonitor::GetMonitor(name);
                if (quitting_) {
                    // Shutting down: the monitors are stopped for good.
                } else if (!monitor || monitor->Running()) {
                    nuvel::Logger::GetLogger()->LogTrace(
                        "StartPrinter", __LINE__,
                        nuvel::string_util::JoinString("monitoring object create failed: ", name));
                } else {
                    const auto context = std::make_shared<MonitoringContext>(*this, runner, monitor,
                                                                             message.printerID);
                    monitor->Start(
                        [this, context](PrinterLib::PrinterMonitor& m, int& interval) {
                            return OnMonitoring(context, m, interval);
                        },
                        [this, context](bool first) { return OnCheck(context, first); });
                    result = PIOErr::OK;
                }
            }
            Reply(message, std::move(returnAddress), result);
            replied = true;
            return result;
        });
}

PIOErr VorlanAgent::EndPrinter(Message&& request, ZMRequestInfo&& address) {
    return Guard("EndPrinter", std::move(request), std::move(address),
                 [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
                     message.SetName(printerName_);
                     PIOErr result = PIOErr::BadArguments;
                     if (!message.printerID.Empty() && message.kind == Vorlan::MESSAGE_REQUEST) {
                         const boost::shared_ptr<PrinterLib::PrinterMonitor> monitor =
                             PrinterLib::PrinterMonitor::GetMonitor(printerName_.ToUTF8String());
                         if (monitor) {
                             monitor->Quit();
                             result = PIOErr::OK;
                         }
                     }
                     Reply(message, std::move(returnAddress), result);
                     replied = true;
                     return result;
                 });
}

bool VorlanAgent::OnMonitoring(const std::shared_ptr<MonitoringContext>& context,
                               PrinterLib::PrinterMonitor& monitor, int& interval) {
    // The job holds the monitor until it has notified it: a job still running when the
    // monitors are released at shutdown must not notify a destroyed one. The interval lives
    // in the monitor, so the same reference keeps it valid.
    const boost::shared_ptr<PrinterLib::PrinterMonitor> held = context->monitor.lock();
    if (!held) {
        monitor.NotifyUpdated();
        return true;
    }
    int* const cell = &interval;
    try {
        const Vorlan::RequestFunc job = [this, context, held, cell](Message&&,
                                                                    ZMRequestInfo&&) -> PIOErr {
            const nuvel::scoped_finally notify([&held] { held->NotifyUpdated(); });
            const bool force = forceUpdate_.exchange(0) != 0;
            Vorlan::PrinterID printerID = context->CopyPrinterID();
            const PIOErr result = Update(printerID, *cell, force);
            context->StorePrinterID(std::move(printerID));
            return result;
        };
        context->runner.Enqueue(Vorlan::PRIORITY_URGENT, job, Message(), ZMRequestInfo());
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        // Not built or not queued: nobody else will end the monitor's wait.
        monitor.NotifyUpdated();
    }
    return true;
}

bool VorlanAgent::OnCheck(const std::shared_ptr<MonitoringContext>& context, bool first) {
    const Vorlan::PrinterID printerID = context->CopyPrinterID();
    PrinterLib::FacadeHandle facade = PrinterLib::PrinterLibFacade::CreateInstance(
        printerName_, nullptr, &printerID.serial, attributes_);
    if (!facade) {
        return false;  // paused; the next check tries again
    }
    const uint32_t before = facade->GetAttributes();
    const uint16_t permission = facade->UpdateMonitoringAttribute();
    const bool allowed = (permission & 0xFF) != 0;
    const bool firstStatusMark = (permission >> 8) != 0;
    if (allowed && firstStatusMark) {
        forceUpdate_.exchange(1);
    }
    const uint32_t after = facade->GetAttributes();
    if (first || before != after) {
        constexpr uint32_t kConnection =
            PrinterLib::PrinterLibFacade::kNetwork | PrinterLib::PrinterLibFacade::kUSB;
        if (!first && (before & kConnection) != (after & kConnection)) {
            facade->Validate(false);
        }
        if (allowed) {
            forceUpdate_.exchange(1);  // the forced update publishes the attributes
        } else {
            picojson::object attributes = facade->GetAttributesObject(false);
            const std::string raw = attributes[PrinterLib::KEY_MONITORING_RAW].serialize();
            Publish("NotifyAttributes", printerID, attributes);
            nuvel::Logger::GetLogger()->LogTrace(
                "operator()", __LINE__,
                nuvel::string_util::JoinString("notify attributes update: ", raw));
            std::lock_guard<std::mutex> lock(cacheMutex_);
            attributesCache_ = std::move(attributes);
        }
    }
    return allowed;
}
