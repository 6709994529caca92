/*
 * Turns print queue records into a list of port dictionaries in the form the plug-in enumeration
 * uses. The constructor reads the queues, filters them by model, converts each printer ID to a
 * plug-in address and keeps the finished list, which it also passes to the callback.
 */
#include "ZPTPortMaker.h"

#include <memory>

#include "PrinterIDConverter.h"
#include "RDAPrinterListForSDK.h"

namespace printerIO {

namespace {

// A missing or non-text member reads as an empty string, so a record without "DeviceID" is dropped
// by the filter below unless the set is empty or itself holds an empty name.
std::string TextMember(const plist::ValuePtr& dict, const char* key) {
    const plist::Value* member = plist::Member(dict.get(), key);
    const std::string* text = member != nullptr ? member->AsString() : nullptr;
    return text != nullptr ? *text : std::string();
}

plist::ValuePtr Text(const std::string& text) {
    return std::make_shared<plist::Value>(text);
}

}  // namespace

ZPTPortMaker::ZPTPortMaker(const std::string& pluginPath, const std::set<std::string>& series,
                           PortListCallback callback)
    : callback_(std::move(callback)) {
    if (pluginPath.empty()) {
        return;
    }
    PrinterIDConverter converter;  // unloads the framework when the enumeration ends
    RDAPrinterListForSDK queues;
    plist::ValuePtr records = queues.getPrinterList();
    plist::Array ports;
    if (const plist::Array* list = records != nullptr ? records->AsArray() : nullptr) {
        for (const plist::ValuePtr& record : *list) {
            const std::string deviceID = TextMember(record, "DeviceID");
            if (!series.empty() && series.count(deviceID) == 0) {
                continue;
            }
            std::optional<plist::Data> address =
                converter.GetZPTAddress(TextMember(record, "PrinterID"));
            // A queue whose ID does not convert is skipped alone; the rest of the list is still
            // built.
            if (!address) {
                continue;
            }
            plist::Dict port;
            port["InfoTargetName"] = Text(TextMember(record, "QueueName"));
            port["InfoPrinterName"] = Text(deviceID);
            port["InfoAddress"] = std::make_shared<plist::Value>(std::move(*address));
            ports.push_back(std::make_shared<plist::Value>(std::move(port)));
        }
    }
    plist::Dict list;
    list["InfoPrinterList"] = std::make_shared<plist::Value>(std::move(ports));
    list_ = std::make_shared<plist::Value>(std::move(list));
    // The callback also runs when no queue qualified, with an empty array inside the dictionary;
    // without a plug-in path it is not called and GetList stays null.
    if (callback_) {
        callback_(list_);
    }
}

}  // namespace printerIO
