#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/thread/mutex.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace nuvel {

// The process-wide trace log.
//
// Any thread may call LogTrace and SetLogFilePath at any time, also while
// holding its own locks and during process exit: the instance is created on
// the first GetLogger and never destroyed, and every line reaches the file
// before the call returns. Lines logged before the first SetLogFilePath are
// dropped. The logger never logs itself; its own failures go to standard
// error only.
class Logger {
  public:
    // The one instance, created on the first call (thread-safe). Never null.
    static Logger* GetLogger();

    // Points the narrow log at base + ".log" and the wide companion at
    // base + "w.log". An empty base does nothing. The open file is kept only
    // when it is still the file at the requested name; otherwise the name is
    // opened, and only a successful open replaces the current file.
    void SetLogFilePath(const boost::filesystem::path& base);

    // Appends "pid TAB time TAB function:line TAB text LF" to the narrow log.
    // The text is written byte for byte. function must not be null.
    void LogTrace(const char* function, int line, const std::string& text);

    // The same line to the wide companion, written as UTF-8 ("?" for what
    // cannot be encoded).
    void LogTrace(const char* function, int line, const std::wstring& text);

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    virtual ~Logger();

  private:
    // One log file: its descriptor and the name it was opened under.
    struct LogFile {
        int fd = -1;
        std::string name;
    };

    Logger() = default;

    // REQUIRES: mutex_ held. Make `file` refer to `name`; false when a step
    // failed (the reason is on standard error and `file` is unchanged).
    static bool SwitchFileNoLock(LogFile& file, const std::string& name);
    // REQUIRES: mutex_ held. Add rwx for everyone; false on failure.
    static bool AddPermissionsNoLock(const LogFile& file);
    // REQUIRES: mutex_ held. Writes all of `bytes` when the file is open.
    static void WriteNoLock(const LogFile& file, const std::string& bytes);

    boost::mutex mutex_;  // innermost lock of the program; not recursive
    LogFile narrow_;      // guarded by mutex_
    LogFile wide_;        // guarded by mutex_
};

// The byte itself when it is printable ASCII (0x20 to 0x7E), else a blank.
char hex_to_str(unsigned char c);

// Hexadecimal dump: per 16 bytes a line feed, the offset, " : ", the bytes
// and " : " with their printable column. Nothing for an empty vector. Leaves
// the stream in hexadecimal with fill '0'.
std::ostream& operator<<(std::ostream& os, const std::vector<unsigned char>& bytes);

// One line in the process's trace log.
inline void TraceLog(const char* function, int line, const std::string& text) {
    Logger::GetLogger()->LogTrace(function, line, text);
}

}  // namespace nuvel
