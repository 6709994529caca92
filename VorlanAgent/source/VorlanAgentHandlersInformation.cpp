// Information requests answered with the facade operation's output object as "args".

#include "PrinterLibFacade.h"
#include "VorlanAgent.h"

// The member pointer is called on the facade given as the first argument, so the facade method
// receives the request's "args" and fills the reply's. The OutputOperation type selects the
// answering form that sends this output.
PIOErr VorlanAgent::GetHistoryInfo(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinter(std::move(request), std::move(address),
                          OutputOperation(&Facade::GetHistoryInfo));
}

// Runs no Update beforehand, unlike ChargeInk and the other maintenance requests; the facade
// operation works from whatever state it finds.
PIOErr VorlanAgent::GatherStatusSheet(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinter(std::move(request), std::move(address),
                          OutputOperation(&Facade::GatherStatusSheet));
}

// When no facade is found the operation is not called, and the host gets PrinterNotExists with
// empty "args".
PIOErr VorlanAgent::GatherPrinterInfo(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinter(std::move(request), std::move(address),
                          OutputOperation(&Facade::GatherPrinterInfo));
}

PIOErr VorlanAgent::GatherJobInfo(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinter(std::move(request), std::move(address),
                          OutputOperation(&Facade::GatherJobInfo));
}

PIOErr VorlanAgent::GatherMonitoringInfo(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinter(std::move(request), std::move(address),
                          OutputOperation(&Facade::GatherMonitoringInfo));
}

PIOErr VorlanAgent::GatherPrinterStaticInfo(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinter(std::move(request), std::move(address),
                          OutputOperation(&Facade::GatherPrinterStaticInfo));
}

// If the facade operation throws, its partly filled output is lost with the body's locals and
// Guard answers with the code and empty "args".
PIOErr VorlanAgent::GatherMediaInfo(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinter(std::move(request), std::move(address),
                          OutputOperation(&Facade::GatherMediaInfo));
}

PIOErr VorlanAgent::GatherLongTermInfo(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinter(std::move(request), std::move(address),
                          OutputOperation(&Facade::GatherLongTermInfo));
}

PIOErr VorlanAgent::Test(Message&&, ZMRequestInfo&&) {
    return PIOErr::OK;
}
