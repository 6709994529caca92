#pragma once

// Values of the served model's sequence unit shared by all its source files.

#include <atomic>
#include <string>

namespace PrinterLib {

// Model names the sequence serves, compared byte for byte.
inline const std::string s_ModelName_K53 = "NUVEL RX-K5300W Series";
inline const std::string s_ModelName_J39 = "NUVEL RX-J3900W Series";

// Number of media banks whose identifiers are kept: the highest genuine bank of the last
// standard-media file that gave one. Process-wide, shared by every printer. Read it once into
// a local per operation, so that a loop bound and a slot count agree.
inline std::atomic<int> s_MaxMediaCount{30};

}  // namespace PrinterLib
