// Raw commands ("Command", and "S-Command" ahead of the queued normal requests): the printer
// is opened and closed again. This is one of the operations that register the facade.

#include "Logger.h"
#include "PrinterLibFacade.h"
#include "VorlanAgent.h"
#include "VorlanAgentHandlersRules.h"

PIOErr VorlanAgent::Command(Message&& request, ZMRequestInfo&& address) {
    return Guard(
        "Command", std::move(request), std::move(address),
        [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
            message.SetName(printerName_);
            picojson::object output;
            PIOErr result = PIOErr::BadArguments;
            if (VorlanAgentHandlers::IsServable(message)) {
                const nuvel::String serial = message.printerID.serial;
                PrinterLib::FacadeHandle facade =
                    Facade::CreateInstance(printerName_, nullptr, &serial, attributes_);
                result = facade ? facade->Command(message.args, output) : PIOErr::PrinterNotExists;
            }
            Reply(message, std::move(returnAddress), result, std::move(output));
            replied = true;
            nuvel::Logger::GetLogger()->LogTrace(
                "Command", __LINE__, VorlanAgentHandlers::ResultText(message.type, result));
            return result;
        });
}
