#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "NVString.h"

namespace printerIO {

// One printer found by a search. A plain value: copy, move and assign member-wise; a move
// leaves the source's texts and queue list empty. Not synchronised.
class PrinterVO {
  public:
    PrinterVO() = default;
    // The argument order differs from the field order.
    PrinterVO(nuvel::String targetName, nuvel::String printerName,
              std::vector<std::string> queueNames, uint32_t attributes, bool isNew,
              nuvel::String ipAddress, nuvel::String agentID)
        : targetName(std::move(targetName)),
          printerName(std::move(printerName)),
          attributes(attributes),
          ipAddress(std::move(ipAddress)),
          isNew(isNew),
          agentID(std::move(agentID)),
          queueNames(std::move(queueNames)) {}
    virtual ~PrinterVO() = default;

    // The virtual destructor would suppress the implicit moves.
    PrinterVO(const PrinterVO&) = default;
    PrinterVO(PrinterVO&&) = default;
    PrinterVO& operator=(const PrinterVO&) = default;
    PrinterVO& operator=(PrinterVO&&) = default;

    nuvel::String targetName;             // printer key of the store: target ":" plug-in name
    nuvel::String printerName;            // "NUVEL " and the plug-in's printer name
    uint32_t attributes = 0;              // attribute word written to the store
    nuvel::String ipAddress;              // IPv4 text; empty for USB or when none is known
    bool isNew = false;                   // a search always gives false
    nuvel::String agentID;                // "QWAgencyInfoPrinterAgentID" of the store
    std::vector<std::string> queueNames;  // print queues that lead to this printer
};

}  // namespace printerIO
