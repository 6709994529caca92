#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NVString.h"
#include "PrinterInfoValue.h"

namespace PrinterLib {

// One printer reported by the facade-side device search. A plain value, copied and destroyed
// member-wise; not synchronised.
struct SearchedPrinterInfo {
    nuvel::String name;                   // facade name: the search's printer key, or a dummy name
    PrinterInfoValue info;                // the facade's values after the probe
    uint32_t attributes = 0;              // facade attribute word after the probe; 0 for a dummy
    bool online = false;                  // opened and its device information read in this search
    bool isNew = false;                   // reset asked for, or no firmware version was known
    nuvel::String agentID;                // the search's identity, else `name`
    std::vector<std::string> queueNames;  // print queues of the printer; none for a dummy
};

}  // namespace PrinterLib
