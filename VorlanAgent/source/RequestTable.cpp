/*
 * Builds the table that turns a request name into a handler call, a priority and a runner.
 * Ordinary rows go through Bind, which wraps a VorlanAgent member with the two-argument Handler
 * signature; StartPrinter has a wrapper of its own because it also takes a runner. The wrappers
 * keep references to the agent, and the StartPrinter one also to the main runner, so both objects
 * must outlive the table and any copy of its functions.
 */
#include "RequestTable.h"

#include <utility>

namespace {

using Message = Vorlan::VorlanMessageFormat;
using Handler = PIOErr (VorlanAgent::*)(Message&&, ZMRequestInfo&&);
using Row = Vorlan::AgentFuncAndPriority;

// The member pointer is captured by value and the agent by reference, so the closure stays usable
// after Bind returns for as long as the agent lives. Request and address are moved on to the
// member, which makes each call the one consumer of its request.
Vorlan::RequestFunc Bind(VorlanAgent& agent, Handler handler) {
    return [&agent, handler](Message&& request, ZMRequestInfo&& address) {
        return (agent.*handler)(std::move(request), std::move(address));
    };
}

}  // namespace

Vorlan::AgentRequestFuncs MakeRequestTable(VorlanAgent& agent,
                                           Vorlan::AgentRequestRunner& mainRunner,
                                           Vorlan::AgentRequestRunner& statusRunner) {
    constexpr Vorlan::Priority urgent = Vorlan::PRIORITY_URGENT;
    constexpr Vorlan::Priority normal = Vorlan::PRIORITY_NORMAL;
    // Used only while the table is built; what lasts is the closure Bind returns, not this helper.
    const auto row = [&agent](Handler handler, Vorlan::Priority priority,
                              Vorlan::AgentRequestRunner& runner) {
        return Row{Bind(agent, handler), priority, runner};
    };
    // The third parameter keeps StartPrinter from converting to Handler, so row cannot bind it.
    // The runner passed here is the one its monitoring updates are queued on, the same that runs
    // most requests.
    const Vorlan::RequestFunc startPrinter = [&agent, &mainRunner](Message&& request,
                                                                   ZMRequestInfo&& address) {
        return agent.StartPrinter(std::move(request), std::move(address), mainRunner);
    };
    // Two handlers appear under two names: SetMedia and Command. Such a handler can tell the names
    // apart only by the message type; "S-Command" differs from "Command" in its urgent priority
    // alone.
    return Vorlan::AgentRequestFuncs{
        {"exit", Row{Vorlan::RequestFunc(), urgent, mainRunner}},
        {"StartPrinter", Row{startPrinter, urgent, mainRunner}},
        {"EndPrinter", row(&VorlanAgent::EndPrinter, urgent, mainRunner)},
        {"SetMasterPC", row(&VorlanAgent::SetMasterPC, normal, mainRunner)},
        {"SetPrinterFriendlyName", row(&VorlanAgent::SetPrinterFriendlyName, normal, mainRunner)},
        {"SetCurrentMedia", row(&VorlanAgent::SetCurrentMedia, normal, mainRunner)},
        {"SetMedia", row(&VorlanAgent::SetMedia, normal, mainRunner)},
        {"SetMediaRemain", row(&VorlanAgent::SetMedia, normal, mainRunner)},
        {"SetMediaUsage", row(&VorlanAgent::SetMediaUsage, normal, mainRunner)},
        {"SetMediaFeed", row(&VorlanAgent::SetMediaFeed, normal, mainRunner)},
        {"SetTime", row(&VorlanAgent::SetTime, normal, mainRunner)},
        {"GetDefaultMediaInfo", row(&VorlanAgent::GetDefaultMediaInfo, normal, mainRunner)},
        {"GetMediaInfo", row(&VorlanAgent::GetMediaInfo, normal, mainRunner)},
        {"GetMediaInfoISV", row(&VorlanAgent::GetMediaInfoISV, normal, mainRunner)},
        {"GetStatus", row(&VorlanAgent::GetStatus, normal, statusRunner)},
        {"GetHistoryInfo", row(&VorlanAgent::GetHistoryInfo, normal, mainRunner)},
        {"GetAttributes", row(&VorlanAgent::GetAttributes, normal, statusRunner)},
        {"GetAvailable3LayersMedia",
         row(&VorlanAgent::GetAvailable3LayersMedia, normal, mainRunner)},
        {"ChargeInk", row(&VorlanAgent::ChargeInk, normal, mainRunner)},
        {"CleanNozzle", row(&VorlanAgent::CleanNozzle, normal, mainRunner)},
        {"CircurateInk", row(&VorlanAgent::CircurateInk, normal, mainRunner)},
        {"CheckNozzle", row(&VorlanAgent::CheckNozzle, normal, mainRunner)},
        {"PreheatHeater", row(&VorlanAgent::PreheatHeater, normal, mainRunner)},
        {"GatherStatusSheet", row(&VorlanAgent::GatherStatusSheet, normal, mainRunner)},
        {"GatherPrinterInfo", row(&VorlanAgent::GatherPrinterInfo, normal, mainRunner)},
        {"Command", row(&VorlanAgent::Command, normal, mainRunner)},
        {"S-Command", row(&VorlanAgent::Command, urgent, mainRunner)},
        {Vorlan::BAD_CMD_FUNC, row(&VorlanAgent::BadCommandError, urgent, mainRunner)},
        {Vorlan::TIMEOUT_FUNC, row(&VorlanAgent::TimeoutError, urgent, mainRunner)},
    };
}
