// The online check: which of a set of network addresses lead to a printer that answers.

#include <cxxabi.h>

#include <exception>
#include <string>
#include <vector>

#include "CommandVO.h"
#include "DeviceSearchRules.h"
#include "Logger.h"
#include "PrinterIOFacade.h"
#include "PrinterLibFacade.h"
#include "PrinterVO.h"
#include "StringJoin.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

using nuvel::TraceLog;

}  // namespace

// Makes one search over both address lists, then keeps a found printer if it passes the name
// filter, has an address, is on one of the lists and answers a status request. A failed search
// returns an empty list; an exception later on returns the addresses gathered up to that point.
std::vector<std::string> PrinterLibFacade::CheckDevicesOnline(
    const std::vector<std::string>& first, const std::vector<std::string>& second,
    const std::vector<std::string>& names) {
    std::vector<std::string> answered;
    try {
        std::vector<printerIO::PrinterVO> found;
        const PIOErr result = printerIO::PrinterIOFacade::SearchPrinters(
            [&found](std::vector<printerIO::PrinterVO>&& list) { found = std::move(list); }, first,
            second, false);
        if (result != PIOErr::OK) {
            TraceLog("CheckDevicesOnline", __LINE__, JoinString("Search printer error ", result));
            return answered;
        }
        for (const printerIO::PrinterVO& printer : found) {
            if (!device_search::IsInNameFilter(names, printer.printerName) ||
                nuvel::String::NullOrEmpty(&printer.ipAddress)) {
                continue;
            }
            const std::string address = printer.ipAddress.ToUTF8String();
            // The list test stands first so that && spares unlisted printers the open and status
            // request made by CheckOnline.
            if (device_search::IsListedAddress(first, second, address) &&
                CheckOnline(printer.targetName)) {
                answered.push_back(address);
            }
        }
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        TraceLog("CheckDevicesOnline", __LINE__, JoinString("error: ", e.what()));
    }
    return answered;
}

// Online means that both the open and the status request succeed. Other failures, exceptions
// included, become false, so one bad printer does not end the loop in CheckDevicesOnline.
bool PrinterLibFacade::CheckOnline(const nuvel::String& name) {
    try {
        printerIO::PrinterIOFacade io(name);  // closes the printer when it goes
        if (io.Open(printerIO::PrinterIOFacade::DefaultChannel, nullptr) != PIOErr::OK) {
            return false;
        }
        printerIO::CommandVO status;
        return io.GetStatus(&status) == PIOErr::OK;
    } catch (abi::__forced_unwind&) {
        // Thread cancellation unwinds with this exception. The catch-all below would swallow it,
        // and the runtime aborts the process when it is not rethrown.
        throw;
    } catch (...) {
        return false;
    }
}

}  // namespace PrinterLib
