#pragma once

// The agent object: one per process, standing for the one printer named on the command line.
// Its members are the request handlers the request table binds to request names and the
// monitoring side (StartPrinter, EndPrinter, the monitor callbacks and Update).
//
// Threads: the handlers run on the two runner threads (GetStatus and GetAttributes on the
// status runner, everything else on the main runner), BadCommandError on the parser thread,
// TimeoutError on a queue-deadline watcher, the callbacks on a monitor's threads. All printer
// work is serialised by the facade's instance mutex. cacheMutex_ is the innermost lock: it is
// taken inside a facade handle when both are held and never held across a publish, a reply,
// a log line or any other call out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <picojson.h>
#include <boost/shared_ptr.hpp>

#include "NVString.h"
#include "PIOErr.h"
#include "PrinterID.h"
#include "VorlanMessageFormat.h"
#include "VorlanRequest.h"
#include "ZMRequestInfo.h"

namespace PrinterLib {
class PrinterLibFacade;
class PrinterMonitor;
struct PrinterInfoValue;
}  // namespace PrinterLib

class VorlanAgent {
  public:
    using Message = Vorlan::VorlanMessageFormat;
    using Runner = Vorlan::AgentRequestRunner;
    using Facade = PrinterLib::PrinterLibFacade;
    // Facade operations the request core calls with the request's "args" (and the output
    // object that becomes the reply's "args", or the changed flag of a set operation).
    using Operation = std::function<PIOErr(Facade&, const picojson::object&)>;
    using OutputOperation =
        std::function<PIOErr(Facade&, const picojson::object&, picojson::object&)>;
    using ChangeOperation = std::function<PIOErr(Facade&, const picojson::object&, bool&)>;
    // A handler body run inside Guard: it sets `replied` once its reply is queued.
    using GuardedBody =
        std::function<PIOErr(Message& request, ZMRequestInfo& address, bool& replied)>;

    // State shared by the two monitor callbacks and the update jobs of one StartPrinter.
    struct MonitoringContext;

    // Registers the printer's facade when the printers table holds its row.
    VorlanAgent(nuvel::String printerName, nuvel::String identity, uint32_t attributes);
    VorlanAgent(const VorlanAgent&) = delete;
    VorlanAgent& operator=(const VorlanAgent&) = delete;
    virtual ~VorlanAgent();

    // Starts the printer library (points it at the agent database).
    static void Init();
    // Refuses later StartPrinter requests, stops every monitor, empties the facade registry.
    static void Quit();

    const nuvel::String& PrinterName() const { return printerName_; }
    const nuvel::String& Identity() const { return identity_; }
    uint32_t Attributes() const { return attributes_; }

    // ---- monitoring ----
    PIOErr StartPrinter(Message&& request, ZMRequestInfo&& address, Runner& runner);
    PIOErr EndPrinter(Message&& request, ZMRequestInfo&& address);
    // One monitoring update; rewrites printerID's serial and name.
    PIOErr Update(Vorlan::PrinterID& printerID, int& interval, bool force);
    // Monitoring callback: queues one update job on the context's runner; always true.
    bool OnMonitoring(const std::shared_ptr<MonitoringContext>& context,
                      PrinterLib::PrinterMonitor& monitor, int& interval);
    // Check callback: whether monitoring is allowed now.
    bool OnCheck(const std::shared_ptr<MonitoringContext>& context, bool first);
    // UDP announcements, each run on a detached thread of its own with its own copies.
    static void PublishUpdateCurrentBankNum(std::string serial, picojson::object currentMedia);
    static void PublishUpdateMedia(std::string serial, picojson::object media);
    // Brings the printer's row in the printers table up to date; never creates a row.
    static void UpdateDatabase(const nuvel::String& printerName,
                               const PrinterLib::PrinterInfoValue& info, uint32_t attributes);

    // ---- request handlers ----
    PIOErr SetMasterPC(Message&& request, ZMRequestInfo&& address);
    PIOErr SetPrinterFriendlyName(Message&& request, ZMRequestInfo&& address);
    PIOErr SetCurrentMedia(Message&& request, ZMRequestInfo&& address);
    PIOErr SetMedia(Message&& request, ZMRequestInfo&& address);
    PIOErr SetMediaUsage(Message&& request, ZMRequestInfo&& address);
    PIOErr SetMediaFeed(Message&& request, ZMRequestInfo&& address);
    PIOErr SetTime(Message&& request, ZMRequestInfo&& address);
    PIOErr GetDefaultMediaInfo(Message&& request, ZMRequestInfo&& address);
    PIOErr GetMediaInfo(Message&& request, ZMRequestInfo&& address);
    PIOErr GetMediaInfoISV(Message&& request, ZMRequestInfo&& address);
    PIOErr GetStatus(Message&& request, ZMRequestInfo&& address);
    PIOErr GetHistoryInfo(Message&& request, ZMRequestInfo&& address);
    PIOErr GetAttributes(Message&& request, ZMRequestInfo&& address);
    PIOErr GetAvailable3LayersMedia(Message&& request, ZMRequestInfo&& address);
    PIOErr ChargeInk(Message&& request, ZMRequestInfo&& address);
    PIOErr CleanNozzle(Message&& request, ZMRequestInfo&& address);
    PIOErr CircurateInk(Message&& request, ZMRequestInfo&& address);
    PIOErr CheckNozzle(Message&& request, ZMRequestInfo&& address);
    PIOErr PreheatHeater(Message&& request, ZMRequestInfo&& address);
    PIOErr GatherStatusSheet(Message&& request, ZMRequestInfo&& address);
    PIOErr GatherPrinterInfo(Message&& request, ZMRequestInfo&& address);
    PIOErr GatherJobInfo(Message&& request, ZMRequestInfo&& address);
    PIOErr GatherMonitoringInfo(Message&& request, ZMRequestInfo&& address);
    PIOErr GatherPrinterStaticInfo(Message&& request, ZMRequestInfo&& address);
    PIOErr GatherMediaInfo(Message&& request, ZMRequestInfo&& address);
    PIOErr GatherLongTermInfo(Message&& request, ZMRequestInfo&& address);
    PIOErr Command(Message&& request, ZMRequestInfo&& address);
    PIOErr Test(Message&& request, ZMRequestInfo&& address);

    // Answers the request with `code` and an empty "args"; returns 0.
    PIOErr Error(Message&& request, ZMRequestInfo&& address, PIOErr code);
    PIOErr BadCommandError(Message&& request, ZMRequestInfo&& address);
    PIOErr TimeoutError(Message&& request, ZMRequestInfo&& address);

    // ---- request core ----
    PIOErr OperatePrinter(Message& request, const OutputOperation& operation,
                          picojson::object& output);
    PIOErr OperatePrinter(Message& request, const Operation& operation);
    // Answering forms: run the core, then queue the reply.
    PIOErr OperatePrinter(Message&& request, ZMRequestInfo&& address,
                          const OutputOperation& operation);
    PIOErr OperatePrinter(Message&& request, ZMRequestInfo&& address, const Operation& operation);
    PIOErr OperatePrinterWithUpdate(Message&& request, ZMRequestInfo&& address,
                                    const ChangeOperation& operation);

    // Runs `body`; an exception that leaves it is logged under `operation` and, while the
    // reply is not queued yet, answered with the code CurrentExceptionCode gives.
    PIOErr Guard(const char* operation, Message&& request, ZMRequestInfo&& address,
                 const GuardedBody& body);
    // The result code of the exception being handled; call only inside a catch block that
    // has already let abi::__forced_unwind pass.
    static PIOErr CurrentExceptionCode();

  private:
    // Publishes `args` as `eventName` for `printerID` under the agent's identity.
    void Publish(const std::string& eventName, const Vorlan::PrinterID& printerID,
                 picojson::object args);
    // Queues the reply to `request` with `result` and `output` as its "args".
    static void Reply(const Message& request, ZMRequestInfo&& address, PIOErr result,
                      picojson::object output = picojson::object());

    const nuvel::String
        printerName_;  // key in the facade and monitor registries and the printers table
    const nuvel::String identity_;  // suffix of every notification topic
    const uint32_t attributes_;     // attribute word given to PrinterLibFacade::CreateInstance
    // 1 when the next monitoring update must be forced; used only through exchange.
    std::atomic<uint8_t> forceUpdate_{0};

    std::mutex cacheMutex_;  // guards the two caches; innermost lock
    picojson::object
        statusCache_;  // guarded by cacheMutex_; "status", "statusRaw", "error", "warning"
    picojson::object attributesCache_;  // guarded by cacheMutex_; "monitoring", "monitoringRawBit",
                                        // "allowAutoMonitoring"

    // Set once by Quit; StartPrinter holds quitMutex_ from its check through Start, so no
    // monitor is restarted after Quit has stopped them all.
    static std::mutex quitMutex_;
    static bool quitting_;  // guarded by quitMutex_
};
