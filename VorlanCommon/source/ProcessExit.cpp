/*
 * Reports a missing folder to stderr and the trace log, and ends the process. Reporting alone does
 * not end it; ExitProcess is a separate step.
 */
#include "ProcessExit.h"

#include <unistd.h>

#include <iostream>

#include "Logger.h"
#include "Utility.h"

namespace Vorlan {

void ReportMissingFolder(const std::string& pathText, const char* function, int line) {
    std::cerr << (pathText + " does not exists.\n") << std::flush;
    LogMissingFolder(pathText, function, line);
}

void LogMissingFolder(const std::string& pathText, const char* function, int line) {
    // The trace log flushes every line before it returns.
    nuvel::Logger::GetLogger()->LogTrace(
        function, line, nuvel::string_util::JoinString("error: ", pathText, " does not exists."));
}

void ExitProcess() {
    // _exit skips atexit handlers, static destructors and stdio flushing; the parent sees status
    // 255.
    std::cerr.flush();
    ::_exit(-1);
}

}  // namespace Vorlan
