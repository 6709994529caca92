// Printer settings: master PC, friendly name and clock. A setting the printer took is
// followed by a forced update after the reply (the clock never reports a change).

#include "PrinterLibFacade.h"
#include "VorlanAgent.h"

PIOErr VorlanAgent::SetMasterPC(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinterWithUpdate(std::move(request), std::move(address),
                                    ChangeOperation(&Facade::SetMasterPC));
}

PIOErr VorlanAgent::SetPrinterFriendlyName(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinterWithUpdate(std::move(request), std::move(address),
                                    ChangeOperation(&Facade::SetPrinterFriendlyName));
}

PIOErr VorlanAgent::SetTime(Message&& request, ZMRequestInfo&& address) {
    return OperatePrinterWithUpdate(std::move(request), std::move(address),
                                    ChangeOperation(&Facade::SetTime));
}
