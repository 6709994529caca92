#pragma once

#include <cstdint>
#include <vector>

namespace PrinterLib {

// Trailers of the printer-information file, made from the local time of the call.
class VorlanSequenceUtil {
  public:
    // 14 bytes: year - 2000 (low 8 bits), month, day, hour, minute, second, then "NQW02D2 ".
    static std::vector<uint8_t> FillPrinterInfo();
    // 32 bytes: the six values as 32-bit little-endian integers (full year), then the same
    // text. Not written by anything; kept for the older file form.
    static std::vector<uint8_t> FillPrinterInfoOldSpec();
};

}  // namespace PrinterLib
