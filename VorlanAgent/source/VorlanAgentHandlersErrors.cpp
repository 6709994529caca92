// Answers for requests that are not carried out: unknown or malformed requests (parser
// thread) and requests whose queue deadline passed (deadline watcher). Both threads may only
// try the cache mutex, reply and log.

#include <mutex>

#include "IStatusReply.h"
#include "Logger.h"
#include "VorlanAgent.h"
#include "VorlanAgentHandlersRules.h"

namespace VorlanAgentHandlers {

PIOErr TimeoutCode(const picojson::object* statusCache) {
    if (statusCache == nullptr) {
        return PIOErr::Timeout;
    }
    const auto status = statusCache->find("status");
    const bool updating =
        status != statusCache->end() && status->second.is<std::string>() &&
        status->second.get<std::string>() == PrinterLib::IStatusReply::STATUS_CODE_UI::Updating;
    return updating ? PIOErr::ServerBusy : PIOErr::Timeout;
}

}  // namespace VorlanAgentHandlers

PIOErr VorlanAgent::Error(Message&& request, ZMRequestInfo&& address, PIOErr code) {
    return Guard(
        "Error", std::move(request), std::move(address),
        [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
            message.SetName(printerName_);
            Reply(message, std::move(returnAddress), code);
            replied = true;
            nuvel::Logger::GetLogger()->LogTrace(
                "Error", __LINE__,
                nuvel::string_util::JoinString("Request: ", message.type, " error: ", code));
            return PIOErr::OK;
        });
}

PIOErr VorlanAgent::BadCommandError(Message&& request, ZMRequestInfo&& address) {
    return Error(std::move(request), std::move(address), PIOErr::BadCommand);
}

PIOErr VorlanAgent::TimeoutError(Message&& request, ZMRequestInfo&& address) {
    PIOErr code = PIOErr::Timeout;
    {
        std::unique_lock<std::mutex> lock(cacheMutex_, std::try_to_lock);
        code = VorlanAgentHandlers::TimeoutCode(lock.owns_lock() ? &statusCache_ : nullptr);
    }
    return Error(std::move(request), std::move(address), code);
}
