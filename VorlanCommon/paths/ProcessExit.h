#pragma once

#include <string>

namespace Vorlan {

// The two report lines of a missing fixed folder: "<pathText> does not exists." on standard
// error (flushed), then "error: <pathText> does not exists." in the trace log.
void ReportMissingFolder(const std::string& pathText, const char* function, int line);

// Logs "error: <pathText> does not exists." in the trace log only.
void LogMissingFolder(const std::string& pathText, const char* function, int line);

// Ends the process with status -1 (255) at once, after the caller has written and flushed
// its report. No static destructor runs, so the exit never waits on other threads or on the
// ZeroMQ context, whichever thread calls it.
[[noreturn]] void ExitProcess();

}  // namespace Vorlan
