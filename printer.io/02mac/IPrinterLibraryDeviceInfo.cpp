// What the back-end reads about the printer: status record, device ID, region, presence on USB.
#include <algorithm>
#include <cstring>

#include "CommandFraming.h"
#include "IOPaths.h"
#include "IOSettings.h"
#include "IPrinterLibrary.h"
#include "IPrinterLibraryPimpl.h"
#include "Logger.h"
#include "SearchedPrinterStore.h"
#include "USB/UsbDevice.h"
#include "Utility.h"

namespace printerIO {

// Status reports no length, so the whole buffer goes to ExtractStatusRecord, which picks out the
// record. The caller's object changes only when both steps succeed.
PIOErr IPrinterLibrary::GetStatus(CommandVO* record) {
    if (!pimpl_->port) {
        return Sequence;
    }
    if (record == nullptr) {
        return BadArguments;
    }
    // Zero-filled so that bytes the port does not write have a defined value when the buffer is
    // examined. The size must meet the 257-byte minimum of IOHandler::Status.
    uint8_t buffer[STATUS_BUFFER_SIZE] = {};
    int32_t status = pimpl_->port->Status(buffer);
    if (status != 0) {
        nuvel::Logger::GetLogger()->LogTrace("GetStatus", __LINE__,
                                             nuvel::string_util::JoinString("error: ", status));
        return PIOErrFromPluginStatus(status);
    }
    std::vector<uint8_t> bytes;
    PIOErr result = ExtractStatusRecord(buffer, sizeof(buffer), &bytes);
    if (result == OK) {
        record->SetBytes(std::move(bytes));
    }
    return result;
}

PIOErr IPrinterLibrary::GetDeviceIDFull(std::vector<uint8_t>* deviceID) {
    Pimpl& p = *pimpl_;
    if (!p.port) {
        return Sequence;
    }
    if (deviceID == nullptr) {
        return BadArguments;
    }
    PIOErr result = OK;
    // An empty cache means "not read yet", so a failed read is tried again at the next call, while
    // a non-empty ID is served without asking the store or the port.
    if (p.deviceIDCache.empty()) {
        std::string stored;
        if (store::GetDeviceIDFull(p.printerName, &stored) && !stored.empty()) {
            p.deviceIDCache.assign(stored.begin(), stored.end());
        } else {
            // Needs only an initialised port, so it also runs after a refused open.
            p.deviceIDCache.assign(DEVICE_ID_BUFFER_SIZE, 0);
            // Here the request half of the element is the output: requestLength goes in as the
            // capacity and comes back as the length of the ID. The reply half is unused.
            NvControlElement element{p.deviceIDCache.data(),
                                     static_cast<int64_t>(p.deviceIDCache.size()), nullptr, 0};
            int32_t status = p.port->IOCTL(ZPT_CONTROL_DEVICE_ID, &element);
            if (status != 0) {
                // Without this the zero-filled buffer would pass for a cached ID at the next call.
                p.deviceIDCache.clear();
                result = PrinterReply;
            } else {
                // Trims the zero-filled remainder, so the cache holds just the reported bytes.
                p.deviceIDCache.resize(ClampLength(element.requestLength, DEVICE_ID_BUFFER_SIZE));
            }
        }
    }
    *deviceID = p.deviceIDCache;
    return result;
}

PIOErr IPrinterLibrary::GetDeviceIDFull(const nuvel::String& name, std::vector<uint8_t>* deviceID) {
    std::string stored;
    if (deviceID == nullptr ||
        !store::GetDeviceIDFull(nuvel::ToByteString(static_cast<std::wstring>(name), "?"),
                                &stored) ||
        stored.empty()) {
        return PrinterReply;
    }
    deviceID->assign(stored.begin(), stored.end());
    return OK;
}

PIOErr IPrinterLibrary::GetDeviceIDString(nuvel::String* text) {
    if (text != nullptr) {
        text->Set(pimpl_->storePrinterName);
    }
    return OK;
}

PIOErr IPrinterLibrary::GetDeviceRegionString(nuvel::String* text) {
    Pimpl& p = *pimpl_;
    PIOErr result = OK;
    // Cached apart from the device ID, so the search runs once for a non-empty region; an empty
    // value is searched for again at each call.
    if (p.regionCache.empty()) {
        std::vector<uint8_t> id;
        result = GetDeviceIDFull(&id);
        if (result == OK) {
            const std::string bytes(id.begin(), id.end());
            const size_t field = bytes.size() < 4 ? std::string::npos : bytes.find("RID:");
            // The 4 is the length of "RID:". In "MDL:X;RID:EU;" the field starts at 6 and the next
            // ";" is at 12, so the value is the 12 - 6 - 4 = 2 characters from 10 on: "EU".
            const size_t end = field == std::string::npos ? field : bytes.find(';', field + 4);
            if (end == std::string::npos) {
                result = PrinterReply;  // no field, or a value not ended by ";"
            } else {
                p.regionCache = bytes.substr(field + 4, end - field - 4);
            }
        }
    }
    // Runs after a failure too: the text is then set to the empty cache, so callers must go by the
    // result and not by the text.
    if (text != nullptr) {
        text->Set(p.regionCache);
    }
    return result;
}

bool IPrinterLibrary::IsPrinterBusy() {
    return IsPrinterBusy(pimpl_->name);
}

bool IPrinterLibrary::IsPrinterBusy(const nuvel::String& name) {
    const std::wstring wide = name;
    // Checked first, so a printer the store does not list as USB costs no walk over the bus.
    if (!store::IsUSBPrinter(nuvel::ToByteString(wide, "?"))) {
        return false;
    }
    // The name is read as serial number, colon, product. "A12:P800" splits into "A12" and "P800",
    // and matches a device with serial "A12" and product "NUVEL P800". The first colon separates,
    // so a product may contain further ones but a serial may not.
    const size_t colon = wide.find(L':');
    uint16_t vendor = 0;
    if (colon == std::wstring::npos || !GetUsbVendorId(&vendor)) {
        return false;
    }
    const std::wstring serialPart = wide.substr(0, colon);
    const std::wstring productPart = wide.substr(colon + 1);
    constexpr size_t kMakerPrefix = 6;  // "NUVEL " before the product name
    bool busy = false;
    UsbBus::Walk(
        UsbDevicesRoot(),
        [&](const UsbDevice& device) {
            uint16_t id = 0;
            // A device lacking a vendor ID, product or serial string cannot be matched and is
            // passed over; the null tests must precede the dereferences below.
            if (!device.vender(&id) || id != vendor || device.product() == nullptr ||
                device.serialNumber() == nullptr) {
                return false;
            }
            const std::wstring product = nuvel::String(*device.product());
            // The size test must come first, since substr throws when the start lies beyond the
            // end. The prefix is dropped by its length alone and its text is not compared.
            if (product.size() < kMakerPrefix || product.substr(kMakerPrefix) != productPart ||
                static_cast<std::wstring>(nuvel::String(*device.serialNumber())) != serialPart) {
                return false;
            }
            nuvel::Logger::GetLogger()->LogTrace(
                "IsBusy", __LINE__,
                nuvel::string_util::JoinString("", name, " is opend by other proc."));
            // The match leaves the lambda through this captured variable, as the function does not
            // use what Walk returns.
            busy = true;
            return true;
        },
        [](const std::string& reason) {
            // A reported exception is logged and goes no further; the caller then gets whatever
            // busy held, which is false if no device had matched.
            nuvel::Logger::GetLogger()->LogTrace(
                "IsBusy", __LINE__, nuvel::string_util::JoinString("exception:", reason));
        });
    return busy;
}

}  // namespace printerIO
