/*
 * Creates one plug-in instance from a bundle and gives out its interfaces through COM-style
 * reference counting. Construction parses the type UUID and asks the platform layer for the
 * instance; a failure leaves the object empty, and later interface requests then answer null. The
 * object owns one reference to the instance and releases it on destruction, while each interface
 * handed out carries a reference of its own that the receiver must release.
 */
#include "XPlugin.h"

#include "Logger.h"
#include "PluginBundle.h"
#include "Utility.h"
#include "ZPTPluginABI.h"

namespace printerIO {

namespace {

// The instance's first word points to its function table, hence the double indirection; the
// instance must not be null.
const NvUnknownVtbl* UnknownTable(void* instance) {
    return *static_cast<const NvUnknownVtbl* const*>(instance);
}

}  // namespace

XPlugin::XPlugin(const char* bundlePath, const char* typeUUID) {
    if (bundlePath != nullptr && typeUUID != nullptr && bundlePath[0] != '\0' &&
        typeUUID[0] != '\0') {
        LoadPluginCommon(bundlePath, typeUUID);
    }
}

XPlugin::XPlugin(const std::string& bundlePath, const std::string& typeUUID)
    : XPlugin(bundlePath.c_str(), typeUUID.c_str()) {}

XPlugin::~XPlugin() {
    if (instance_ != nullptr) {
        UnknownTable(instance_)->release(instance_);
        instance_ = nullptr;
    }
}

void XPlugin::LoadPluginCommon(const std::string& bundlePath, const std::string& typeUUID) {
    if (plugin_) {
        return;
    }
    NvUUIDBytes type;
    // A malformed type UUID stops here without a log entry, unlike a failed creation, which is
    // traced below.
    if (!platform::ParseUUID(typeUUID, &type)) {
        return;
    }
    std::string error;
    instance_ = platform::CreatePluginInstance(bundlePath, type, &error);
    plugin_ = instance_ != nullptr;
    if (instance_ == nullptr) {
        nuvel::Logger::GetLogger()->LogTrace("LoadPluginCommon", __LINE__,
                                             nuvel::string_util::JoinString("error: ", error));
    }
}

void* XPlugin::GetInterface(const char* uuid) {
    NvUUIDBytes iid;
    if (instance_ == nullptr || uuid == nullptr || !platform::ParseUUID(uuid, &iid)) {
        return nullptr;
    }
    NvUUIDBytes unknown;
    platform::ParseUUID(ZPT_IUNKNOWN_UUID, &unknown);
    // QueryInterface adds the reference the caller gets; the AddRef/Release pair around it
    // only keeps the instance alive during the call. For IUnknown itself the pair is skipped,
    // so the returned pointer carries exactly the one reference QueryInterface took.
    const bool isUnknown = platform::SameUUID(iid, unknown);
    const NvUnknownVtbl* table = UnknownTable(instance_);
    if (!isUnknown) {
        table->addRef(instance_);
    }
    void* result = nullptr;
    int32_t status = table->queryInterface(instance_, &iid, &result);
    if (!isUnknown) {
        table->release(instance_);
    }
    // The status decides, not the pointer: whatever a failing query left in result is ignored.
    return status == 0 ? result : nullptr;
}

void* XPlugin::GetInterface(const std::string& uuid) {
    return GetInterface(uuid.c_str());
}

}  // namespace printerIO
