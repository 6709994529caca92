#pragma once

#include "NVString.h"

namespace PrinterLib {

// Identity values of one printer, as PrinterInfo hands them out. All start empty.
struct PrinterInfoValue {
    nuvel::String serial;        // set when the PrinterInfo is made, never changed
    nuvel::String modelName;     // from the device ID, e.g. "NUVEL RX-K5300W Series"
    nuvel::String IP;            // IPv4 address text
    nuvel::String IPv6;          // IPv6 address text
    nuvel::String regionID;      // region identifier of the printer
    nuvel::String masterIP;      // IPv4 address of the master PC
    nuvel::String masterIPv6;    // IPv6 address of the master PC
    nuvel::String firmVersion;   // firmware version text
    nuvel::String friendlyName;  // the printer's friendly name
};

}  // namespace PrinterLib
