// Media requests: the custom media banks (set operations with an update after the reply),
// the media caches of the printer information, and the three-layer media rule.

#include "Logger.h"
#include "PrinterLibFacade.h"
#include "PrinterMonitor.h"
#include "PrinterTable.h"
#include "VorlanAgent.h"
#include "VorlanAgentHandlersRules.h"
#include "VorlanDataKey.h"
#include "VorlanJson.h"

using VorlanAgentHandlers::IsServable;
using VorlanAgentHandlers::ReceivedText;
using VorlanAgentHandlers::ResultText;

// The facade method reports through its bool argument whether it changed something; only then does
// a forced Update follow the reply.
PIOErr VorlanAgent::SetCurrentMedia(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinterWithUpdate(std::move(request), std::move(address),
                                    ChangeOperation(&Facade::SetCurrentMedia));
}

// Also serves "SetMediaRemain".
PIOErr VorlanAgent::SetMedia(Message&& request, ZMRequestInfo&& address) {
    // Both request names run the same facade method. The method is handed only the "args", so it
    // cannot see which name was used.
    return OperatePrinterWithUpdate(std::move(request), std::move(address),
                                    ChangeOperation(&Facade::SetMedia));
}

PIOErr VorlanAgent::SetMediaUsage(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinterWithUpdate(std::move(request), std::move(address),
                                    ChangeOperation(&Facade::SetMediaUsage));
}

PIOErr VorlanAgent::SetMediaFeed(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinterWithUpdate(std::move(request), std::move(address),
                                    ChangeOperation(&Facade::SetMediaFeed));
}

// A plain read through the core: the request's serial is passed to the facade lookup, and no
// update follows the reply.
PIOErr VorlanAgent::GetDefaultMediaInfo(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinter(std::move(request), std::move(address),
                          OutputOperation(&Facade::GetDefaultMediaInfo));
}

// The message keeps its own type, so the received and result lines show the ISV name, while an
// exception is logged under "GetMediaInfo".
PIOErr VorlanAgent::GetMediaInfoISV(Message&& request, ZMRequestInfo&& address) {
    return GetMediaInfo(std::move(request), std::move(address));
}

// Answers from the media caches; the printer is read only when the request asks for a
// refresh ("cache" false) while no monitor keeps the caches current. The request's serial
// number is not compared: the reply names the printer's real one.
PIOErr VorlanAgent::GetMediaInfo(Message&& request, ZMRequestInfo&& address) {
    return Guard("GetMediaInfo", std::move(request), std::move(address),
                 [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
                     message.SetName(printerName_);
                     nuvel::Logger::GetLogger()->LogTrace("GetMediaInfo", __LINE__,
                                                          ReceivedText(message.type));
                     picojson::object output;
                     // This code stands if the request is not servable; the reply then goes out
                     // with empty "args" and without touching monitor or facade.
                     PIOErr result = PIOErr::BadArguments;
                     if (IsServable(message)) {
                         // Fetched once and kept for the second freshness test further down, which
                         // has to run after the facade is released.
                         const auto monitor =
                             PrinterLib::PrinterMonitor::GetMonitor(printerName_.ToUTF8String());
                         const bool* cache =
                             Vorlan::GetJson<bool>(message.args, PrinterLib::KEY_CACHE);
                         result = PIOErr::OK;
                         // An absent flag counts like true and answers from the caches. With
                         // "cache" false, a fresh monitor also skips the update, while a missing
                         // or stale one leads to it.
                         if (cache != nullptr && !*cache && !(monitor && monitor->IsFresh())) {
                             Vorlan::PrinterID target = VorlanAgentHandlers::UpdateTarget(message);
                             int interval = 0;
                             result = Update(target, interval, true);
                         }
                         // A failed update ends the work here: its code is the answer, and old
                         // cache contents are not sent in place of the refresh that was asked for.
                         if (result == PIOErr::OK) {
                             // The lookup without a serial is what lets a request with an outdated
                             // serial through; OperatePrinter passes the serial instead.
                             PrinterLib::FacadeHandle facade =
                                 PrinterLib::PrinterLibFacade::GetInstance(printerName_);
                             if (!facade) {
                                 result = PIOErr::PrinterNotExists;
                             } else {
                                 result = facade->GetMediaInfo(message.args, output);
                                 // Copied while the handle is held, since the facade must not be
                                 // used after the reset below.
                                 const nuvel::String serial = facade->GetInfo().serial;
                                 // A facade that does not know its serial yet leaves the request's
                                 // own in the reply.
                                 if (!nuvel::String::NullOrEmpty(&serial) &&
                                     serial != message.printerID.serial) {
                                     // Reply builds its answer from this message, so changing it
                                     // here changes the serial the host sees.
                                     message.SetSerial(serial);
                                 }
                                 facade.reset();
                                 // Asked again only now: never while holding the facade.
                                 if (result == PIOErr::NoData && monitor && monitor->IsFresh()) {
                                     // With a fresh monitor, NoData is turned into ServerBusy;
                                     // without one, the host gets NoData unchanged.
                                     result = PIOErr::ServerBusy;
                                 }
                             }
                         }
                     }
                     Reply(message, std::move(returnAddress), result, std::move(output));
                     replied = true;
                     nuvel::Logger::GetLogger()->LogTrace("GetMediaInfo", __LINE__,
                                                          ResultText(message.type, result));
                     return result;
                 });
}

// Needs a model and a region: from the facade, else both from the printers row.
PIOErr VorlanAgent::GetAvailable3LayersMedia(Message&& request, ZMRequestInfo&& address) {
    return Guard(
        "GetAvailable3LayersMedia", std::move(request), std::move(address),
        [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
            // Remains the answer when neither source yields both a model and a region.
            PIOErr result = PIOErr::PrinterNotExists;
            message.SetName(printerName_);
            nuvel::Logger::GetLogger()->LogTrace("GetAvailable3LayersMedia", __LINE__,
                                                 ReceivedText(message.type));
            picojson::object output;
            if (!IsServable(message)) {
                result = PIOErr::BadArguments;
            } else {
                nuvel::String model;
                nuvel::String region;
                {
                    // The inner scope frees the facade before the table is read. A null handle is
                    // no error here, unlike in OperatePrinter: both strings just stay empty and
                    // the printers row is tried.
                    PrinterLib::FacadeHandle facade = PrinterLib::PrinterLibFacade::GetInstance(
                        printerName_, message.printerID.serial);
                    if (facade) {
                        const PrinterLib::PrinterInfoValue info = facade->GetInfo();
                        // The model read from the printer information wins; the facade's own model
                        // name fills in when that is empty.
                        model = !nuvel::String::NullOrEmpty(&info.modelName)
                                    ? info.modelName
                                    : facade->GetModelName();
                        region = info.regionID;
                    }
                }
                // One missing value is enough to replace both, so the pair never mixes sources.
                // For example, a facade with a model but no region has its model overwritten by
                // the row's too.
                if (nuvel::String::NullOrEmpty(&model) || nuvel::String::NullOrEmpty(&region)) {
                    VorlanDB::PrinterTable table;
                    VorlanDB::PrinterTable::Data row;
                    if (table.get(printerName_.ToUTF8String(), row)) {
                        model = nuvel::String(row.model);
                        region = nuvel::String(row.GetRegion());
                    }
                }
                // Tested again because the row may be absent or hold empty fields. If it is
                // absent, the facade's values are still here, at least one of them empty, and the
                // rule is not asked.
                if (!nuvel::String::NullOrEmpty(&model) && !nuvel::String::NullOrEmpty(&region)) {
                    // A static call that needs only the two strings, so it works for a printer
                    // with a table row but no facade.
                    result = Facade::GetAvailable3LayersMedia(model, region, output);
                }
            }
            nuvel::Logger::GetLogger()->LogTrace("GetAvailable3LayersMedia", __LINE__,
                                                 ResultText(message.type, result));
            // The output is empty unless the media rule was reached, so refusals carry empty
            // "args".
            Reply(message, std::move(returnAddress), result, std::move(output));
            replied = true;
            return result;
        });
}
