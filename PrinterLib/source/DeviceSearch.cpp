// The facade-side device search: every printer that the printer search finds becomes a
// registered facade, is probed for its device information on the caller's thread and is
// reported, followed by the dummy printers.

#include <cxxabi.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>

#include "DeviceSearchRules.h"
#include "Logger.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "PrinterLibFacade.h"
#include "PrinterVO.h"
#include "StringJoin.h"
#include "VorlanSequence.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

using nuvel::TraceLog;

bool IsEmpty(const nuvel::String& text) {
    return nuvel::String::NullOrEmpty(&text);
}

}  // namespace

PIOErr PrinterLibFacade::SearchDevices(const SearchDevicesCallback& callback,
                                       const std::vector<std::string>& first,
                                       const std::vector<std::string>& second,
                                       const std::vector<std::string>& names,
                                       const std::map<nuvel::String, SearchedPrinterInfo>& known,
                                       bool force, bool targeted,
                                       const std::function<bool()>& stop) {
    (void)known;  // accepted for the callers' sake; the search does not consult it
    // Both checks come before any side effect: an empty stop predicate means the caller is
    // shutting down, and an empty callback would otherwise throw into a caller that expects
    // result codes.
    if (!stop) {
        return PIOErr::Shutdown;
    }
    if (!callback) {
        return PIOErr::BadArguments;
    }
    std::vector<SearchedPrinterInfo> records;
    PIOErr result = PIOErr::OK;
    try {
        printerIO::PrinterIOFacade::SetSearchPrintersModelName(device_search::SearchModelNames());
        std::vector<printerIO::PrinterVO> found;
        result = printerIO::PrinterIOFacade::SearchPrinters(
            [&found](std::vector<printerIO::PrinterVO>&& list) { found = std::move(list); }, first,
            second, targeted);
        if (result != PIOErr::OK) {
            TraceLog("SearchDevices", __LINE__, JoinString("Search printer error ", result));
        }
        printerIO::PrinterIOFacade::ClearAllLibCache();

        std::mutex resultsMutex;
        std::vector<std::function<void()>> probes;
        for (const printerIO::PrinterVO& printer : found) {
            if (IsEmpty(printer.printerName) ||
                !device_search::IsInNameFilter(names, printer.printerName)) {
                continue;
            }
            probes.emplace_back([&printer, force, &records, &resultsMutex] {
                ProbeFoundPrinter(printer, force, records, resultsMutex);
            });
        }
        for (const std::function<void()>& probe : probes) {
            probe();
        }
        CreateDummyPrinterInfo(records);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::bad_alloc&) {
        return PIOErr::BadMemory;
    } catch (const std::exception& e) {
        TraceLog("SearchDevices", __LINE__, JoinString("error: ", e.what()));
        return PIOErr::Fatal;
    }
    callback(std::move(records));
    return result;
}

void PrinterLibFacade::ProbeFoundPrinter(const printerIO::PrinterVO& found, bool force,
                                         std::vector<SearchedPrinterInfo>& results,
                                         std::mutex& resultsMutex) {
    try {
        // Held until the probe ends: the probe waits for any operation on this printer.
        FacadeHandle handle = CreateInstance(found.targetName, &found.printerName, nullptr, 0);
        if (!handle) {
            return;
        }
        PrinterLibFacade& facade = *handle;
        bool isNew = found.isNew;
        if (isNew) {
            facade.ClearParams(true);
            facade.modelName_ = found.printerName;
        }
        if (found.attributes != 0) {
            facade.SetAttributes(found.attributes);
        }
        if (facade.printerInfo_ && IsEmpty(facade.printerInfo_->GetFirmVersion())) {
            isNew = true;
        }

        bool online = false;
        if (device_search::IsProbeOpening(force, isNew, facade.GetAttributes())) {
            IOHolder io;  // closes the printer when the probe ends
            if (facade.OpenPrinterFacade(io) == PIOErr::OK && facade.printerInfo_) {
                // Only a served model has a sequence set and a command table.
                if (facade.sequence_ && facade.commandSpec_) {
                    facade.sequence_->GatherPrinterDeviceInfo(*io, *facade.printerInfo_,
                                                              *facade.commandSpec_);
                }
                online = true;
            }
        }

        const uint32_t attributes = facade.GetAttributes();
        const bool hasBoundSerial =
            facade.printerInfo_ && !IsEmpty(facade.printerInfo_->GetSerial());
        if (!device_search::IsProbeReporting(attributes, hasBoundSerial)) {
            return;
        }
        SearchedPrinterInfo record;
        record.name = found.targetName;
        record.info = facade.GetInfo();
        if (IsEmpty(record.info.IP) && !IsEmpty(found.ipAddress)) {
            record.info.IP = found.ipAddress;
        }
        record.attributes = attributes;
        record.online = online;
        record.isNew = isNew;
        record.agentID = IsEmpty(found.agentID) ? found.targetName : found.agentID;
        record.queueNames = found.queueNames;
        std::lock_guard<std::mutex> lock(resultsMutex);
        results.push_back(std::move(record));
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        // The printer is left out; the search goes on with the next one.
    }
}

}  // namespace PrinterLib
