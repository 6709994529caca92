#pragma once

// The served model's operation sequences: every poll and request the agent runs against a
// printer becomes printer commands here, sent through the open I/O facade, with the replies
// folded into the printer's PrinterInfo and into JSON output.
//
// Threads: the facade runs one member at a time, holding its instance mutex, with the I/O
// facade open (so the printer's I/O mutex is held too). PrinterInfo is reached through its own
// locks, one entry at a time; no PrinterInfo lock is held across printer I/O. The only state
// shared between sequence objects is s_MaxMediaCount (VorlanSequenceShared.h).
//
// Arguments: io is the open printer, info the printer's store, spec the model's command table,
// args the request arguments and out the output object; members replace what they write in
// out and leave other members alone.

#include <memory>
#include <string>
#include <vector>

#include <picojson.h>

#include "NVString.h"
#include "PIOErr.h"
#include "VorlanSequenceShared.h"

namespace printerIO {
class PrinterIOFacade;
}
namespace PRCL {
class PrclCommandSpec;
}

namespace PrinterLib {

class PrinterInfo;
class StatusReply;

class VorlanSequence {
  public:
    VorlanSequence() = default;
    virtual ~VorlanSequence();
    VorlanSequence(const VorlanSequence&) = delete;
    VorlanSequence& operator=(const VorlanSequence&) = delete;

    // --- Initialisation and polling -------------------------------------------------------

    // Prepares the printer's media-identifier list once. -10 without a serial (a later call
    // tries again), else 0. Reads neither args nor io; writes nothing.
    PIOErr Init(printerIO::PrinterIOFacade& io, PrinterInfo& info, PRCL::PrclCommandSpec& spec,
                const picojson::object& args, picojson::object& out);
    // One poll: writes the next interval (seconds; left alone in the rows that keep it), the
    // status object when the status changed, the media refresh output, and static information
    // when the printer was not online before. The history outputs are left alone. Always 0.
    PIOErr Update(printerIO::PrinterIOFacade& io, PrinterInfo& info, PRCL::PrclCommandSpec& spec,
                  int& interval, picojson::object& status, picojson::object& media,
                  picojson::object& history1, picojson::object& history2,
                  picojson::object& staticInfo);
    // Reads status and error list into `current`; true when it differs from `previous`.
    bool UpdatePrinterStatus(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                             PRCL::PrclCommandSpec& spec, const StatusReply& previous,
                             StatusReply& current);
    // The printer could not be opened: stores an offline or busy copy when the stored reply
    // was online or busy, and sets the interval to 20. Always 0.
    PIOErr SetOffline(printerIO::PrinterIOFacade& io, PrinterInfo& info, int& interval,
                      picojson::object& status);
    // The status object of a reply (only reads the reply). Always 0.
    PIOErr Status2Json(const StatusReply& reply, picojson::object& out) const;

    // --- Static information, firmware version, cached history ------------------------------

    // Model, firmware version, region and IPv4 into info and out; the first failing step's
    // code, else 0. args is not read.
    PIOErr GatherPrinterStaticInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                   PRCL::PrclCommandSpec& spec, const picojson::object& args,
                                   picojson::object& out);
    // One "vi" exchange: 0 with the version, the I/O code, or -101 for another reply.
    PIOErr GetFirmVersionString(printerIO::PrinterIOFacade& io, PRCL::PrclCommandSpec& spec,
                                std::string& version);
    // Firmware version and region only, for a printer found by a search. Always 0.
    PIOErr GatherPrinterDeviceInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                   PRCL::PrclCommandSpec& spec);
    // "monitoring": {} and "jobData": {}; no printer I/O. 0.
    PIOErr GatherLongTermInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                              PRCL::PrclCommandSpec& spec, const picojson::object& args,
                              picojson::object& out);
    // "history" "job" 0, "monitoring" -104, anything else -1. Writes nothing.
    PIOErr GetHistoryInfoCache(const PrinterInfo& info, const picojson::object& args,
                               picojson::object& out);
    PIOErr GetJobInfoCache(const PrinterInfo& info, const picojson::object& args,
                           picojson::object& out);  // 0
    PIOErr GetMonitoringInfoCache(const PrinterInfo& info, const picojson::object& args,
                                  picojson::object& out);  // -104
    // Logged -104.
    PIOErr GetDefaultMediaInfoCache(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                    PRCL::PrclCommandSpec& spec, const picojson::object& args,
                                    picojson::object& out);
    // Cache-only forms: -104, no log line.
    PIOErr GetDefaultMediaInfoCache(const PrinterInfo& info, const picojson::object& args,
                                    picojson::object& out);
    PIOErr GetDefaultMediaInfoCache(const PrinterInfo& info, const picojson::object& args,
                                    std::vector<picojson::value>& list, picojson::object& out);
    PIOErr GatherDefaultMediaInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                  PRCL::PrclCommandSpec& spec, const picojson::object& args,
                                  picojson::object& out);  // -104
    PIOErr GetMasterPCInfo(printerIO::PrinterIOFacade& io, PRCL::PrclCommandSpec& spec,
                           nuvel::String& text);  // -104, nothing sent
    // Always true.
    static bool GetAvailable3LayersMedia(const nuvel::String& modelName,
                                         const nuvel::String& regionID);

    // --- Printer operations ---------------------------------------------------------------

    // Sets the printer clock from "year" .. "second". -103 when the stored status is not
    // ready, -1 for a missing, mistyped or out-of-range number; the reply is not examined.
    PIOErr SetTime(printerIO::PrinterIOFacade& io, PrinterInfo& info, PRCL::PrclCommandSpec& spec,
                   const picojson::object& args);
    // Nozzle cleaning through the remote-mode envelope; -103 when not ready.
    PIOErr CleanNozzle(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                       PRCL::PrclCommandSpec& spec, const picojson::object& args);
    // The status-sheet object of the served model into out; -104 for another model name.
    PIOErr GatherStatusSheet(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                             PRCL::PrclCommandSpec& spec, const picojson::object& args,
                             picojson::object& out);
    // Downloads the printer-information block into the new file args["filepath"], followed by
    // its trailer. A failed download removes the file it created. out is not written.
    PIOErr GatherPrinterInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                             PRCL::PrclCommandSpec& spec, const picojson::object& args,
                             picojson::object& out);
    // -10000; nothing sent or written.
    PIOErr Command(printerIO::PrinterIOFacade& io, PrinterInfo& info, PRCL::PrclCommandSpec& spec,
                   const picojson::object& args, picojson::object& out);

    // Declined by the served model: -104, with nothing read, sent or logged.
    PIOErr ChargeInk(printerIO::PrinterIOFacade& io, PrinterInfo& info, PRCL::PrclCommandSpec& spec,
                     const picojson::object& args);
    PIOErr CircurateInk(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                        PRCL::PrclCommandSpec& spec, const picojson::object& args);
    PIOErr CheckNozzle(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                       PRCL::PrclCommandSpec& spec, const picojson::object& args);
    PIOErr PreheatHeater(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                         PRCL::PrclCommandSpec& spec, const picojson::object& args);
    PIOErr SetMasterPC(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                       PRCL::PrclCommandSpec& spec, const picojson::object& args);
    PIOErr SetPrinterFriendlyName(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                  PRCL::PrclCommandSpec& spec, const picojson::object& args);
    PIOErr SetCurrentMedia(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                           PRCL::PrclCommandSpec& spec, const picojson::object& args);
    PIOErr SetMediaUsage(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                         PRCL::PrclCommandSpec& spec, const picojson::object& args);
    PIOErr SetMediaFeed(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                        PRCL::PrclCommandSpec& spec, const picojson::object& args);
    PIOErr GatherJobInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                         PRCL::PrclCommandSpec& spec, const picojson::object& args,
                         picojson::object& out);
    PIOErr GatherJobInfo(printerIO::PrinterIOFacade& io, const nuvel::String& serial,
                         PRCL::PrclCommandSpec& spec, picojson::object& out);
    PIOErr GatherMonitoringInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                PRCL::PrclCommandSpec& spec, const picojson::object& args,
                                picojson::object& out);

    // Media gathering, media caches and registration
    // (VorlanSequenceMedia*.cpp; the poll's media refresh runs the status-driven form.)

    // Status-driven form (the poll's reply is not used): fills the caches; when custom media
    // were read, writes "media" and "utc" into out.
    PIOErr GatherMediaInfo(printerIO::PrinterIOFacade& io, const StatusReply& status,
                           PrinterInfo& info, PRCL::PrclCommandSpec& spec, picojson::object& out);
    // Request form: holds the stored reply for the call and runs the status-driven form.
    PIOErr GatherMediaInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                           PRCL::PrclCommandSpec& spec, const picojson::object& args,
                           picojson::object& out);
    PIOErr GatherGenuineMediaInfo(printerIO::PrinterIOFacade& io, const StatusReply& status,
                                  PrinterInfo& info, PRCL::PrclCommandSpec& spec,
                                  picojson::object& genuine);
    PIOErr GatherUserMediaInfo(printerIO::PrinterIOFacade& io, const StatusReply& status,
                               PrinterInfo& info, PRCL::PrclCommandSpec& spec,
                               picojson::object& user, picojson::array& changedBanks,
                               picojson::array& counters);
    PIOErr GatherChangedMediaInfo(printerIO::PrinterIOFacade& io, const StatusReply& status,
                                  PRCL::PrclCommandSpec& spec, const picojson::array& banks,
                                  picojson::object& user);
    // Answers GetMediaInfo / GetMediaInfoISV from the caches only.
    PIOErr GetMediaInfoCache(const PrinterInfo& info, const picojson::object& args,
                             picojson::object& out);
    // Writes or resets custom banks 1..30.
    PIOErr SetMedia(printerIO::PrinterIOFacade& io, PrinterInfo& info, PRCL::PrclCommandSpec& spec,
                    const picojson::object& args);

  private:
    bool initialized_ = false;  // set by the first Init that finds a serial; never reset
};

// Media gathering, media caches and registration: lookups of the unit.
// The custom media record of a bank 1..30 from "userMediaCache", or null.
picojson::value GetMediaCache(const PrinterInfo& info, int bank);
// The first genuine record (member-name order) whose "LegacyBaseMedia" cuts to paperType, or
// null.
picojson::value GetGeniueMediaCache(const PrinterInfo& info, int paperType);

class VorlanSequenceFactory {
  public:
    // A sequence for s_ModelName_K53, s_ModelName_J39 or "" (byte for byte); none for any
    // other name, without a log line. A failure while making it is logged.
    static std::unique_ptr<VorlanSequence> Create(const std::string& modelName);
};

}  // namespace PrinterLib
