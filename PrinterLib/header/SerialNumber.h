#pragma once

#include <string>

namespace PrinterLib {

// Whether a printer's serial number may bind printer information. A serial later names a
// semaphore, a lock file and library folders, so only printable ASCII (0x20-0x7E) without "/",
// at most 64 bytes, and neither "." nor "..". The empty serial is not valid.
bool IsValidSerialNumber(const std::string& serial);

// The serial as it may bind printer information: an invalid one counts as none (""), and is
// logged once under `function` and `line` in Base64, so that control bytes never reach the log.
std::string BindableSerialNumber(const std::string& serial, const char* function, int line);

}  // namespace PrinterLib
