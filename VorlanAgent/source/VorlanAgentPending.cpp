// Placeholder bodies that keep the agent linking while the monitoring side and the handlers
// are being written. Each is weak, so the real definition replaces it; the file goes once
// every member has its own.

#include "VorlanAgent.h"

// Supplies fallback bodies for VorlanAgent members, which do no work and hand back a fixed value
// where one is due. The weak attribute lets a strong definition of the same symbol win at link
// time instead of clashing as a duplicate. Replacement goes symbol by symbol, so a real handler
// may still call a fallback: SetMasterPC, for one, gives NotImplemented until
// OperatePrinterWithUpdate is real too. The bodies use no agent state and need no order of calls.
#define PENDING __attribute__((weak))

// The parameters are rvalue references that nothing moves from, so the caller's message and
// address stay intact. No reply is sent from here; the code goes to the caller alone.
PENDING PIOErr VorlanAgent::StartPrinter(Message&&, ZMRequestInfo&&, Runner&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::EndPrinter(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
// Leaves the printer ID and the interval as they came. GetStatus takes any code but OK as "not
// updated" and then answers from its cache.
PENDING PIOErr VorlanAgent::Update(Vorlan::PrinterID&, int&, bool) {
    return PIOErr::NotImplemented;
}
// True is also what the real callback returns on each of its paths. This body queues no job and
// does not notify the monitor.
PENDING bool VorlanAgent::OnMonitoring(const std::shared_ptr<MonitoringContext>&,
                                       PrinterLib::PrinterMonitor&, int&) {
    return true;
}
// False is the answer the real check gives while monitoring is paused.
PENDING bool VorlanAgent::OnCheck(const std::shared_ptr<MonitoringContext>&, bool) {
    return false;
}
// Doing nothing is enough for the caller: Update starts this on a detached thread and waits for no
// result.
PENDING void VorlanAgent::PublishUpdateCurrentBankNum(std::string, picojson::object) {}
PENDING void VorlanAgent::PublishUpdateMedia(std::string, picojson::object) {}
PENDING void VorlanAgent::UpdateDatabase(const nuvel::String&, const PrinterLib::PrinterInfoValue&,
                                         uint32_t) {}
PENDING PIOErr VorlanAgent::SetMasterPC(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::SetPrinterFriendlyName(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::SetCurrentMedia(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::SetMedia(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::SetMediaUsage(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::SetMediaFeed(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::SetTime(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GetDefaultMediaInfo(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GetMediaInfo(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GetMediaInfoISV(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
// Neither replies nor publishes, and reads no cache.
PENDING PIOErr VorlanAgent::GetStatus(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GetHistoryInfo(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GetAttributes(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GetAvailable3LayersMedia(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::ChargeInk(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::CleanNozzle(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::CircurateInk(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::CheckNozzle(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::PreheatHeater(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GatherStatusSheet(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GatherPrinterInfo(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GatherJobInfo(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GatherMonitoringInfo(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GatherPrinterStaticInfo(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GatherMediaInfo(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::GatherLongTermInfo(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::Command(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::Test(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::BadCommandError(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::TimeoutError(Message&&, ZMRequestInfo&&) {
    return PIOErr::NotImplemented;
}
// Returns OK, unlike the handlers around it, and drops the code it is given.
PENDING PIOErr VorlanAgent::Error(Message&&, ZMRequestInfo&&, PIOErr) {
    return PIOErr::OK;
}
// The OperatePrinter overloads are separate symbols, told apart by how they take the message and
// by the operation type. Defining one leaves the weak bodies of the others in place.
PENDING PIOErr VorlanAgent::OperatePrinter(Message&, const OutputOperation&, picojson::object&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::OperatePrinter(Message&, const Operation&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::OperatePrinter(Message&&, ZMRequestInfo&&, const OutputOperation&) {
    return PIOErr::NotImplemented;
}
PENDING PIOErr VorlanAgent::OperatePrinter(Message&&, ZMRequestInfo&&, const Operation&) {
    return PIOErr::NotImplemented;
}
// The settings handlers pass their requests on to this one, so its result becomes theirs.
PENDING PIOErr VorlanAgent::OperatePrinterWithUpdate(Message&&, ZMRequestInfo&&,
                                                     const ChangeOperation&) {
    return PIOErr::NotImplemented;
}
// The body it is handed is not run, so a handler built on Guard, such as GetStatus or EndPrinter,
// does none of its work and gets NotImplemented back.
PENDING PIOErr VorlanAgent::Guard(const char*, Message&&, ZMRequestInfo&&, const GuardedBody&) {
    return PIOErr::NotImplemented;
}
// Fatal serves for whatever exception is current; the exception itself is not inspected.
PENDING PIOErr VorlanAgent::CurrentExceptionCode() {
    return PIOErr::Fatal;
}
