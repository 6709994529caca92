// The local-port and whole-list forms of the port enumeration; the network form is in
// MakeZPTPortInfoNetwork.cpp.

#include "MakeZPTPortInfo.h"

#include <chrono>
#include <memory>
#include <thread>

#include "PropertyListWriter.h"
#include "ZPTEnumerationInterface.h"
#include "ZPTPluginABI.h"

namespace printerIO {

namespace {

const char kPluginPathKey[] = "InfoZPTPluginPath";

// The plug-in fetches the whole list asynchronously after the call returns.
constexpr std::chrono::seconds kAllPortsSettleTime(2);

plist::ValuePtr EmptyDict() {
    return std::make_shared<plist::Value>(plist::Dict());
}

}  // namespace

MakeZPTPortInfo::MakeZPTPortInfo(const plist::ValuePtr& supportedModels, PortListCallback callback)
    : callback_(std::move(callback)) {
    // A missing key, a value that is not text and an empty path all end here with list_ still
    // null.
    const plist::Value* pathValue = plist::Member(supportedModels.get(), kPluginPathKey);
    const std::string* path = pathValue != nullptr ? pathValue->AsString() : nullptr;
    if (path == nullptr || path->empty()) {
        return;
    }
    plist::Dict list;
    {
        // The inner scope destroys the enumeration interface before the callback runs.
        ZPTEnumerationInterface search(*path);
        if (search.IsReady()) {
            // The dictionary cannot be null here, because a path was found in it.
            const std::string xml = plist::ToXml(*supportedModels);
            if (search.Execute(ZPT_ENUMERATE_LOCAL_PORTS, xml.c_str()) == 0) {
                plist::ValuePtr result = search.TakeResult();
                if (const plist::Dict* merged = result != nullptr ? result->AsDict() : nullptr) {
                    for (const auto& [key, value] : *merged) {
                        list[key] = value;
                    }
                }
            }
        }
    }
    // A failure above leaves `list` empty, so from here on the callback gets a dictionary, never
    // null.
    list_ = std::make_shared<plist::Value>(std::move(list));
    if (callback_) {
        callback_(list_);
    }
}

MakeZPTPortInfo::MakeZPTPortInfo(const std::string& pluginPath, PortListCallback callback)
    : callback_(std::move(callback)) {
    if (pluginPath.empty()) {
        return;
    }
    // Three outcomes: the empty dictionary stays when the plug-in is not ready or refuses the
    // call, the answer replaces it when it is a dictionary, and null replaces it when the call
    // succeeded but gave no dictionary.
    list_ = EmptyDict();
    {
        ZPTEnumerationInterface search(pluginPath);
        NvPortListRecord record{
            "9.00", "11.00", 0, 1, {nullptr, nullptr, nullptr, nullptr}, pluginPath.c_str(), 0};
        if (search.IsReady() && search.Execute(ZPT_ENUMERATE_ALL_PORTS, &record) == 0) {
            // This pause has to come before TakeResult; taken at once, the list could still be
            // incomplete.
            std::this_thread::sleep_for(kAllPortsSettleTime);
            plist::ValuePtr result = search.TakeResult();
            list_ = result != nullptr && result->AsDict() != nullptr ? result : nullptr;
        }
    }
    if (callback_) {
        callback_(list_);
    }
}

}  // namespace printerIO
