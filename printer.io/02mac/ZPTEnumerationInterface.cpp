/*
 * Wraps the enumeration interface of a freshly loaded plug-in: run an operation with Execute, then
 * collect its answer once with TakeResult. If loading fails, the object still exists but has no
 * interface, and its calls answer -1 or null.
 */
#include "ZPTEnumerationInterface.h"

#include <cxxabi.h>

#include <cstring>

#include "ZPTPluginABI.h"

namespace printerIO {

namespace {

const NvSearchVtbl* Table(void* interface) {
    return *static_cast<const NvSearchVtbl* const*>(interface);
}

}  // namespace

ZPTEnumerationInterface::ZPTEnumerationInterface(const std::string& bundlePath) {
    try {
        plugin_ = std::make_unique<XPlugin>(bundlePath, ZPT_PLUGIN_TYPE_UUID);
        interface_ = plugin_->GetInterface(ZPT_ENUMERATION_INTERFACE_UUID);
    } catch (abi::__forced_unwind&) {
        // With glibc, thread cancellation travels as this exception, and swallowing it in the
        // catch-all below would abort the process.
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
        interface_ = nullptr;
    }
}

ZPTEnumerationInterface::~ZPTEnumerationInterface() {
    if (interface_ != nullptr) {
        // The destructor body runs before plugin_ is destroyed, so the interface is released while
        // XPlugin still holds its own reference to the instance.
        Table(interface_)->release(interface_);
    }
}

int32_t ZPTEnumerationInterface::Execute(int32_t op, const void* in) {
    return interface_ != nullptr ? Table(interface_)->execute(interface_, op, in) : -1;
}

plist::ValuePtr ZPTEnumerationInterface::TakeResult() {
    if (interface_ == nullptr) {
        return nullptr;
    }
    const char* xml = Table(interface_)->getResult(interface_);
    plist::ValuePtr result;
    if (xml != nullptr) {
        // Parsed before freeResult, which ends the text's life.
        result = plist::ParseBytes(reinterpret_cast<const uint8_t*>(xml), std::strlen(xml));
    }
    // Called even when there was no text, so each getResult is paired with one freeResult.
    Table(interface_)->freeResult(interface_);
    return result;
}

}  // namespace printerIO
