#pragma once

#include <cxxabi.h>

#include <exception>
#include <string>
#include <utility>

#include "Logger.h"
#include "StringJoin.h"

namespace nuvel {

// The log text of a standard exception: "error: " + what().
inline std::string StandardExceptionText(const std::exception& e) {
    return string_util::JoinString("error: ", e.what());
}

// Runs `body`, keeping inside it every exception but a thread's forced unwind
// (abi::__forced_unwind, rethrown): a standard exception is logged under `function` and
// `line` with its StandardExceptionText, anything else is dropped unlogged. True when `body`
// returned normally.
template <class Body>
bool CatchStandardErrors(const char* function, int line, Body&& body) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        Logger::GetLogger()->LogTrace(function, line, StandardExceptionText(e));
    } catch (...) {
    }
    return false;
}

}  // namespace nuvel
