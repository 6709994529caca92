// Status and attributes requests, served on the status runner from the agent's caches so
// that long printer operations on the main runner do not hold them up.

#include <mutex>

#include "Logger.h"
#include "PrinterLibFacade.h"
#include "PrinterMonitor.h"
#include "VorlanAgent.h"
#include "VorlanAgentHandlersRules.h"
#include "VorlanDataKey.h"
#include "VorlanJson.h"

using VorlanAgentHandlers::IsServable;
using VorlanAgentHandlers::ReceivedText;
using VorlanAgentHandlers::ResultText;

// Refreshes first only when no monitor keeps the cache current and the request does not
// ask for the cached copy ("cache" true).
PIOErr VorlanAgent::GetStatus(Message&& request, ZMRequestInfo&& address) {
    // The request and address are moved into Guard and come back to the body as message and
    // returnAddress, so the outer parameters must not be touched again. Each path sets replied
    // right after Reply, marking that the request has had its answer.
    return Guard("GetStatus", std::move(request), std::move(address),
                 [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
                     message.SetName(printerName_);
                     nuvel::Logger::GetLogger()->LogTrace("GetStatus", __LINE__,
                                                          ReceivedText(message.type));
                     // Tested before the monitor lookup, so a refused message neither polls the
                     // printer nor notifies anyone.
                     if (!IsServable(message)) {
                         Reply(message, std::move(returnAddress), PIOErr::BadArguments);
                         replied = true;
                         nuvel::Logger::GetLogger()->LogTrace(
                             "GetStatus", __LINE__, ResultText(message.type, PIOErr::BadArguments));
                         return PIOErr::BadArguments;
                     }
                     const auto monitor =
                         PrinterLib::PrinterMonitor::GetMonitor(printerName_.ToUTF8String());
                     // No monitor at all counts as not fresh.
                     const bool fresh = monitor && monitor->IsFresh();
                     const bool* cache = Vorlan::GetJson<bool>(message.args, PrinterLib::KEY_CACHE);
                     bool updated = false;
                     // A missing "cache" member counts as false. So a stale cache with "cache"
                     // absent or false is refreshed, while a fresh one, or "cache" true, goes
                     // straight to the copy below.
                     if (!fresh && !(cache != nullptr && *cache)) {
                         // Update overwrites the serial number and name it is given, so it gets a
                         // copy and message.printerID stays as the client sent it. The interval is
                         // likewise a throwaway.
                         Vorlan::PrinterID target = VorlanAgentHandlers::UpdateTarget(message);
                         int interval = 0;
                         // A failed update does not fail the request: updated stays false and
                         // whatever the cache holds is served.
                         updated = Update(target, interval, true) == PIOErr::OK;
                     }
                     picojson::object status;
                     picojson::object attributes;
                     {
                         // Update takes this mutex itself, and std::mutex is not recursive, so the
                         // lock may only start after that call. Copying both objects under one
                         // lock lets the publishing and the reply run without it.
                         std::lock_guard<std::mutex> lock(cacheMutex_);
                         status = statusCache_;
                         attributes = attributesCache_;
                     }
                     // An empty cache means there is no status to serve, so the answer is
                     // PrinterOffline with an empty object.
                     const PIOErr result = status.empty() ? PIOErr::PrinterOffline : PIOErr::OK;
                     // A successful update has just published fresh notifications itself.
                     if (result == PIOErr::OK && !updated) {
                         // Not moved, because the reply below still needs the status; the
                         // attributes are moved since this is their last use.
                         Publish("NotifyStatus", message.printerID, status);
                         nuvel::Logger::GetLogger()->LogTrace("GetStatus", __LINE__,
                                                              std::string("notify status"));
                         if (!attributes.empty()) {
                             Publish("NotifyAttributes", message.printerID, std::move(attributes));
                         }
                     }
                     Reply(message, std::move(returnAddress), result, std::move(status));
                     replied = true;
                     nuvel::Logger::GetLogger()->LogTrace("GetStatus", __LINE__,
                                                          ResultText(message.type, result));
                     return result;
                 });
}

// Never waits for the printer: a busy or missing facade is answered from the cache.
PIOErr VorlanAgent::GetAttributes(Message&& request, ZMRequestInfo&& address) {
    return Guard("GetAttributes", std::move(request), std::move(address),
                 [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
                     // Stands when the message is not a request. Only the kind is tested here; an
                     // empty device is not refused as it is in GetStatus.
                     PIOErr result = PIOErr::BadArguments;
                     picojson::object attributes;
                     bool fromFacade = false;
                     if (message.kind == Vorlan::MESSAGE_REQUEST) {
                         {
                             // The inner scope releases the facade before the cache mutex is taken
                             // and before anything is published.
                             PrinterLib::FacadeHandle facade =
                                 PrinterLib::PrinterLibFacade::TryGetInstance(printerName_);
                             if (facade) {
                                 attributes = facade->GetAttributesObject(false);
                                 // Only the facade path sets the serial number; an answer from the
                                 // cache keeps the one in the request.
                                 message.SetSerial(facade->GetInfo().serial);
                                 fromFacade = true;
                                 result = PIOErr::OK;
                             }
                         }
                         if (!fromFacade) {
                             std::lock_guard<std::mutex> lock(cacheMutex_);
                             // With neither a facade nor cached attributes there is nothing to
                             // answer with, hence PrinterNotExists.
                             if (attributesCache_.empty()) {
                                 result = PIOErr::PrinterNotExists;
                             } else {
                                 attributes = attributesCache_;
                                 result = PIOErr::OK;
                             }
                         }
                     }
                     message.SetName(printerName_);
                     nuvel::Logger::GetLogger()->LogTrace("GetAttributes", __LINE__,
                                                          ResultText(message.type, result));
                     if (result == PIOErr::OK) {
                         Publish("NotifyAttributes", message.printerID, attributes);
                         // Only attributes read from the facade are stored. Writing a cached copy
                         // back could replace newer ones that an update stored in the meantime.
                         if (fromFacade) {
                             std::lock_guard<std::mutex> lock(cacheMutex_);
                             attributesCache_ = attributes;
                         }
                     }
                     // Comes last because it moves the attributes, which the notification and the
                     // cache needed first. On failure they are empty.
                     Reply(message, std::move(returnAddress), result, std::move(attributes));
                     replied = true;
                     return result;
                 });
}
