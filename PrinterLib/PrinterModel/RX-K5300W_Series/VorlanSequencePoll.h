#pragma once

// Pure rules of the served model's poll, kept apart so that their boundaries can be tested
// without a clock.

namespace PrinterLib {

// The long-term stamp ("longterminfo_date", seconds since the epoch; 0 when missing) is
// renewed once it is more than 60 s old: exactly 60 s keeps it.
inline bool IsLongTermRenewalDue(double now, double stored) {
    return now - stored > 60.0;
}

}  // namespace PrinterLib
