/*
 * Asks the plug-in's address-info interface for the IPv4 address behind a plug-in printer address.
 * The plug-in is loaded for this one call, its XML answer is parsed as a property list, and the
 * result and then the interface are given back. Each false return leaves the caller's string
 * untouched.
 */
#include "IOPaths.h"
#include "SearchedPrinterStore.h"
#include "XPlugin.h"
#include "ZPTPluginABI.h"

namespace printerIO {
namespace store {

namespace {

// "InfoIPAddressList"[0]["IPv4"] of the plug-in's XML answer, or "".
std::string FirstIPv4(const char* xml) {
    if (xml == nullptr) {
        return "";
    }
    plist::ValuePtr result = plist::ParseBytes(reinterpret_cast<const uint8_t*>(xml),
                                               std::char_traits<char>::length(xml));
    const plist::Value* list = plist::Member(result.get(), "InfoIPAddressList");
    const plist::Array* items = list != nullptr ? list->AsArray() : nullptr;
    if (items == nullptr || items->empty()) {
        return "";
    }
    // Only the first entry is looked at: if it has no "IPv4" string the answer is "", even when a
    // later entry has one.
    const plist::Value* ipv4 = plist::Member(items->front().get(), "IPv4");
    const std::string* text = ipv4 != nullptr ? ipv4->AsString() : nullptr;
    return text != nullptr ? *text : "";
}

}  // namespace

bool GetIPAddressFromPrinterAddress(const std::vector<uint8_t>* plugInAddress,
                                    std::string* address) {
    if (plugInAddress == nullptr || address == nullptr || ZPT_FILEPATH().empty()) {
        return false;
    }
    XPlugin plugin(ZPT_FILEPATH(), ZPT_PLUGIN_TYPE_UUID);
    void* info = plugin.GetInterface(ZPT_ADDRESS_INFO_INTERFACE_UUID);
    if (info == nullptr) {
        return false;
    }
    const NvSearchVtbl* table = *static_cast<const NvSearchVtbl* const*>(info);
    // Borrows the caller's bytes, which must stay in place until execute returns.
    NvData data{plugInAddress->data(), static_cast<int64_t>(plugInAddress->size())};
    NvAddressInfoRecord record{&data, nullptr, nullptr, nullptr};
    std::string ip;
    if (table->execute(info, ZPT_EXECUTE_ADDRESS_INFO, &record) == 0) {
        try {
            ip = FirstIPv4(record.result);
        } catch (const std::exception&) {
            // Swallowing the exception lets freeResult and release below still run; an answer that
            // cannot be parsed counts as no address.
            ip.clear();
        }
        // Called only after a successful execute, and after the address was copied into ip, since
        // record.result must not be used past this point.
        table->freeResult(info);
    }
    table->release(info);
    if (ip.empty()) {
        return false;
    }
    *address = ip;
    return true;
}

}  // namespace store
}  // namespace printerIO
