// The request core: every printer request takes the printer's facade for one operation and
// is answered through the replier console.

#include "Logger.h"
#include "PrinterLibFacade.h"
#include "VorlanAgent.h"
#include "VorlanAgentHandlersRules.h"

using VorlanAgentHandlers::IsServable;
using VorlanAgentHandlers::ReceivedText;
using VorlanAgentHandlers::ResultText;

// Neither replies nor catches: the answering forms below do the first and Guard the second. Output
// filled before an operation fails stays in place, and the answering form sends it along with the
// error code.
PIOErr VorlanAgent::OperatePrinter(Message& request, const OutputOperation& operation,
                                   picojson::object& output) {
    // Whatever printer the request named, it is served as this agent's printer.
    request.SetName(printerName_);
    nuvel::Logger::GetLogger()->LogTrace("OperatePrinter", __LINE__, ReceivedText(request.type));
    PIOErr result = PIOErr::BadArguments;
    // Three outcomes are possible: an unservable request keeps BadArguments and never asks for the
    // facade, a null handle gives PrinterNotExists, and otherwise the operation's own code is
    // returned.
    if (IsServable(request)) {
        // The handle lives to the end of this block, so the printer is released before the trace
        // line below and before the caller replies.
        PrinterLib::FacadeHandle facade =
            PrinterLib::PrinterLibFacade::GetInstance(printerName_, request.printerID.serial);
        result = facade ? operation(*facade, request.args, output) : PIOErr::PrinterNotExists;
    }
    nuvel::Logger::GetLogger()->LogTrace("OperatePrinter", __LINE__,
                                         ResultText(request.type, result));
    return result;
}

// Adapts an operation without output to the core above. The lambda may hold the operation by
// reference because it is called before this method returns, and the third argument selects the
// core overload rather than this one again.
PIOErr VorlanAgent::OperatePrinter(Message& request, const Operation& operation) {
    picojson::object unused;
    return OperatePrinter(
        request,
        [&operation](Facade& facade, const picojson::object& args, picojson::object&) {
            return operation(facade, args);
        },
        unused);
}

PIOErr VorlanAgent::OperatePrinter(Message&& request, ZMRequestInfo&& address,
                                   const OutputOperation& operation) {
    return Guard("OperatePrinter", std::move(request), std::move(address),
                 [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
                     picojson::object output;
                     // Inside the body the message is an lvalue, so this picks the core and not
                     // the answering form itself.
                     const PIOErr result = OperatePrinter(message, operation, output);
                     Reply(message, std::move(returnAddress), result, std::move(output));
                     // From here on Guard must not answer again. An exception from the operation
                     // skips this line, and Guard then replies with the mapped code.
                     replied = true;
                     return result;
                 });
}

PIOErr VorlanAgent::OperatePrinter(Message&& request, ZMRequestInfo&& address,
                                   const Operation& operation) {
    return Guard("OperatePrinter", std::move(request), std::move(address),
                 [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
                     const PIOErr result = OperatePrinter(message, operation);
                     Reply(message, std::move(returnAddress), result);
                     replied = true;
                     return result;
                 });
}

PIOErr VorlanAgent::OperatePrinterWithUpdate(Message&& request, ZMRequestInfo&& address,
                                             const ChangeOperation& operation) {
    return Guard("OperatePrinter", std::move(request), std::move(address),
                 [&](Message& message, ZMRequestInfo& returnAddress, bool& replied) {
                     // Stays false when the core refuses the request, since the operation then
                     // never runs; no update follows a BadArguments or PrinterNotExists from the
                     // core.
                     bool changed = false;
                     const PIOErr result =
                         OperatePrinter(message, [&](Facade& facade, const picojson::object& args) {
                             return operation(facade, args, changed);
                         });
                     Reply(message, std::move(returnAddress), result);
                     replied = true;
                     // The host has its answer; the notifications of the change follow it.
                     if (changed) {
                         // The changed flag alone decides, not the result: an operation that sets
                         // it and then returns an error still gets its update. The message is
                         // still whole here because Reply only reads it.
                         Vorlan::PrinterID target = VorlanAgentHandlers::UpdateTarget(message);
                         int interval = 0;
                         // The update's code is dropped and the operation's is returned. If Update
                         // throws, Guard logs it without a second reply, but then returns the
                         // exception's code.
                         Update(target, interval, true);
                     }
                     return result;
                 });
}
