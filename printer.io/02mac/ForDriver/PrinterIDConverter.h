#pragma once

#include <optional>
#include <string>

#include "KNOSupportABI.h"
#include "PropertyList.h"

namespace printerIO {

// Turns a print-queue name into an I/O plug-in address through the connection-address
// framework (KNOSupportABI.h), which it keeps loaded from its first successful use until it is
// destroyed. Not copyable; one thread at a time.
class PrinterIDConverter {
  public:
    PrinterIDConverter() = default;
    virtual ~PrinterIDConverter();
    PrinterIDConverter(const PrinterIDConverter&) = delete;
    PrinterIDConverter& operator=(const PrinterIDConverter&) = delete;

    // 0 when the framework and its function are ready, -1 otherwise (no framework folder, a
    // shared object that does not load, or no function in it).
    int getKNOSupportFramework();

    // The plug-in address for a queue name (UTF-8); nothing when the framework is missing or
    // has no address for it.
    std::optional<plist::Data> GetZPTAddress(const std::string& queueName);

  private:
    void* bundle_ = nullptr;                                  // dlopen handle
    KNOSupportCreateKNOAddressFromQNameFn create_ = nullptr;  // looked up in bundle_
};

}  // namespace printerIO
