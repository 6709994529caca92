/*
 * Manages the back-end's state and port, and carries raw writes. Initialize builds the state for a
 * name; OpenLibrary looks up the address and the plug-in path, then creates and opens an
 * IOHandler, which Write and Flush use until CloseLibrary drops it. Closing keeps the name and the
 * caches, so the library can be opened again.
 */
#include "IPrinterLibrary.h"

#include "IOPaths.h"
#include "IPrinterLibraryPimpl.h"
#include "Logger.h"
#include "SearchedPrinterStore.h"
#include "Utility.h"

namespace printerIO {

// Hands the status back unchanged and reads neither pointer, so both may be null.
int32_t CallbackClass::callbackErrorFunction(void* /*context*/, int32_t status,
                                             const char* /*text*/) {
    return status;
}

// Defined here because the header only forward-declares Pimpl, and delete needs the complete type.
void IPrinterLibrary::Pimpl_deleter::operator()(Pimpl* pimpl) const {
    delete pimpl;
}

IPrinterLibrary::IPrinterLibrary(const nuvel::String& name) {
    Initialize(name);
}

IPrinterLibrary::~IPrinterLibrary() = default;

PIOErr IPrinterLibrary::Initialize(const nuvel::String& name) {
    // Filled in a local first, so an exception during the conversions leaves the former state
    // intact. The move at the end destroys that state together with its port.
    std::unique_ptr<Pimpl, Pimpl_deleter> fresh(new Pimpl);
    // The store is searched by this byte form; the static lookups convert their names the same
    // way, so both find the same entry.
    fresh->printerName = nuvel::ToByteString(static_cast<std::wstring>(name), "?");
    fresh->startDirectory = CURRENT_DIR();
    fresh->name = name;
    pimpl_ = std::move(fresh);
    return OK;
}

PIOErr IPrinterLibrary::Terminate() {
    if (pimpl_ && pimpl_->port) {
        pimpl_->port->Close();
        pimpl_->port.reset();
    }
    pimpl_.reset();
    return OK;
}

PIOErr IPrinterLibrary::OpenLibrary() {
    Pimpl& p = *pimpl_;
    std::vector<uint8_t> address;
    // This and the path lookup come before the old port is dropped, so a failure in either leaves
    // an earlier port in use.
    if (!store::CopyPrinterAddress(p.printerName, &address, &p.storePrinterName)) {
        nuvel::Logger::GetLogger()->LogTrace("OpenLibrary", __LINE__,
                                             nuvel::string_util::JoinString("failed ", p.name));
        return NotOpen;
    }
    std::string pluginPath;
    if (!store::GetLibPath(&pluginPath)) {
        return NoFile;
    }
    // One back-end never holds two ports: the earlier one goes first.
    if (p.port) {
        p.port->Close();
        p.port.reset();
    }
    NvData data{address.data(), static_cast<int64_t>(address.size())};
    // The port receives a pointer into the Pimpl, so the Pimpl must outlive it.
    p.port =
        std::make_unique<IOHandler>(&data, p.errorCallback, &p.callbackContext, pluginPath.c_str());
    // The constructor returns no status: a plug-in that gave no interface or failed to initialise
    // shows up here as -1 from Open.
    int32_t status = p.port->Open();
    if (status != 0) {
        nuvel::Logger::GetLogger()->LogTrace(
            "OpenLibrary", __LINE__,
            nuvel::string_util::JoinString("failed ", p.name, " error: ", status));
        return PrinterOffline;
    }
    return OK;
}

PIOErr IPrinterLibrary::CloseLibrary() {
    if (pimpl_ && pimpl_->port) {
        pimpl_->port->Close();
        pimpl_->port.reset();
    }
    return OK;
}

const nuvel::String& IPrinterLibrary::Name() const {
    return pimpl_->name;
}

PIOErr IPrinterLibrary::Write(const uint8_t* bytes, int64_t* length) {
    if (!pimpl_->port) {
        return Sequence;
    }
    if (bytes == nullptr || length == nullptr) {
        return BadArguments;
    }
    int32_t status = pimpl_->port->Write(bytes, length);
    if (status != 0) {
        nuvel::Logger::GetLogger()->LogTrace("Write", __LINE__,
                                             nuvel::string_util::JoinString("error: ", status));
    }
    return PIOErrFromPluginStatus(status);
}

PIOErr IPrinterLibrary::Flush() {
    if (!pimpl_->port) {
        return Sequence;
    }
    return PIOErrFromPluginStatus(pimpl_->port->Flush(0));
}

PIOErr IPrinterLibrary::FlushChannel() {
    return OK;
}

PIOErr IPrinterLibrary::GetIPAddressString(nuvel::String* text) {
    return GetIPAddressString(pimpl_->name, text);
}

PIOErr IPrinterLibrary::GetIPAddressString(const nuvel::String& name, nuvel::String* text) {
    if (text == nullptr) {
        return BadArguments;
    }
    std::string address;
    // Answered from the store alone, so it works without a port or an earlier OpenLibrary.
    if (!store::GetIPAddress(nuvel::ToByteString(static_cast<std::wstring>(name), "?"), &address)) {
        return PrinterNotSupported;
    }
    text->Set(address);
    return OK;
}

}  // namespace printerIO
