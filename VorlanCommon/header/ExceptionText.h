#pragma once

#include <cxxabi.h>

#include <exception>
#include <string>

#include "PIOErr.h"
#include "StandardErrors.h"
#include "Utility.h"

namespace Vorlan {

// The log text of the exception being handled, nuvel::StandardExceptionText extended with the
// result-code forms; call only inside a catch block that has already let abi::__forced_unwind
// pass. A standard exception gives "error: " + what(), a thrown long or PIOErr "error: #" +
// its value, anything else "unknown error occurred.".
inline std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return nuvel::StandardExceptionText(e);
    } catch (long value) {
        return nuvel::string_util::JoinString("error: #", value);
    } catch (PIOErr value) {
        return nuvel::string_util::JoinString("error: #", static_cast<int>(value));
    } catch (...) {
        return "unknown error occurred.";
    }
}

}  // namespace Vorlan
