// Maintenance requests. Each first runs a forced update, so that the operation sees the
// printer's current status (cleaning refuses unless the printer is ready).

#include <cxxabi.h>

#include "ExceptionText.h"
#include "Logger.h"
#include "PrinterLibFacade.h"
#include "VorlanAgent.h"
#include "VorlanAgentHandlersRules.h"

namespace {

// The update's result, and anything it throws, is ignored: the operation answers anyway.
void RunPreUpdate(VorlanAgent& agent, const VorlanAgent::Message& request) {
    try {
        Vorlan::PrinterID target = VorlanAgentHandlers::UpdateTarget(request);
        int interval = 0;
        agent.Update(target, interval, true);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        nuvel::Logger::GetLogger()->LogTrace("OperatePrinter", __LINE__,
                                             Vorlan::CurrentExceptionText());
    }
}

}  // namespace

PIOErr VorlanAgent::ChargeInk(Message&& request, ZMRequestInfo&& address) {
    RunPreUpdate(*this, request);
    return OperatePrinter(std::move(request), std::move(address), Operation(&Facade::ChargeInk));
}

PIOErr VorlanAgent::CleanNozzle(Message&& request, ZMRequestInfo&& address) {
    RunPreUpdate(*this, request);
    return OperatePrinter(std::move(request), std::move(address), Operation(&Facade::CleanNozzle));
}

PIOErr VorlanAgent::CircurateInk(Message&& request, ZMRequestInfo&& address) {
    RunPreUpdate(*this, request);
    return OperatePrinter(std::move(request), std::move(address), Operation(&Facade::CircurateInk));
}

PIOErr VorlanAgent::CheckNozzle(Message&& request, ZMRequestInfo&& address) {
    RunPreUpdate(*this, request);
    return OperatePrinter(std::move(request), std::move(address), Operation(&Facade::CheckNozzle));
}

PIOErr VorlanAgent::PreheatHeater(Message&& request, ZMRequestInfo&& address) {
    RunPreUpdate(*this, request);
    return OperatePrinter(std::move(request), std::move(address),
                          Operation(&Facade::PreheatHeater));
}
