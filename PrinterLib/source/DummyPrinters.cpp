// The dummy printers of the device search: fixed printers listed in a text file, registered
// as facades bound to their serials and reported with the values of their lines.

#include <cxxabi.h>

#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "DeviceSearchRules.h"
#include "Logger.h"
#include "PrinterInfo.h"
#include "PrinterLibFacade.h"
#include "SerialNumber.h"
#include "StringJoin.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

// Relative to the current directory, not the start directory.
constexpr char kDummyPrinterFile[] = "printers/dummy.dat";

using nuvel::TraceLog;

}  // namespace

bool PrinterLibFacade::IsDummy() const {
    return dummy_;
}

void PrinterLibFacade::CreateDummyPrinterInfo(std::vector<SearchedPrinterInfo>& records) {
    std::ifstream in(kDummyPrinterFile);
    if (!in) {
        return;
    }
    try {
        std::string line;
        while (std::getline(in, line)) {
            line = device_search::WithoutCarriageReturn(line);
            if (device_search::IsDummyLineSkipped(line)) {
                continue;
            }
            const device_search::DummyPrinterLine dummy =
                device_search::ParseDummyPrinterLine(line);
            const nuvel::String name(dummy.name);
            const nuvel::String model(dummy.model);
            FacadeHandle handle = CreateInstance(
                name, &model, nullptr, device_search::DummyAttributeWord(dummy.connection));
            if (!handle) {
                continue;  // logged by the registry
            }
            PrinterLibFacade& facade = *handle;
            // The serial names files and semaphores later: it binds only when it is valid.
            const std::string serial =
                BindableSerialNumber(dummy.serial, "CreateDummyPrinterInfo", __LINE__);
            if (!serial.empty()) {
                PrinterInfo::Ptr info = PrinterInfo::GetPointer(serial);
                if (info) {
                    facade.printerInfo_ = std::move(info);
                }
            }
            facade.dummy_ = true;

            SearchedPrinterInfo record;
            record.name = name;
            record.info = facade.GetInfo();
            record.info.serial = nuvel::String(dummy.serial);
            record.info.modelName = model;
            record.info.IP = nuvel::String(dummy.ipv4);
            record.info.IPv6 = nuvel::String(dummy.ipv6);
            record.info.regionID = nuvel::String(dummy.regionID);
            record.info.firmVersion = nuvel::String(dummy.firmVersion);
            record.agentID = name;
            records.push_back(std::move(record));
        }
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        TraceLog("CreateDummyPrinterInfo", __LINE__, JoinString("Dummy printer error ", e.what()));
    }
}

}  // namespace PrinterLib
