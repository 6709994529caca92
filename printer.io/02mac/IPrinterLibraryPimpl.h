#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IOHandler.h"
#include "IPrinterLibrary.h"

namespace printerIO {

// The error callback handed to the plug-in. It may run on the plug-in's own threads, so it
// only returns the status: no logging, no shared state.
struct CallbackClass {
    static int32_t callbackErrorFunction(void* context, int32_t status, const char* text);
};

struct IPrinterLibrary::Pimpl {
    std::string printerName;  // UTF-8, "?" for what cannot be encoded; the store key
    std::string startDirectory;
    std::unique_ptr<IOHandler> port;  // from OpenLibrary until CloseLibrary
    uint64_t callbackContext = 0;     // its address is the callback's context
    NvErrorCallback errorCallback = &CallbackClass::callbackErrorFunction;
    std::string storePrinterName;  // the store's "InfoPrinterName"
    std::string regionCache;
    std::vector<uint8_t> deviceIDCache;
    nuvel::String name;  // as given
};

}  // namespace printerIO
