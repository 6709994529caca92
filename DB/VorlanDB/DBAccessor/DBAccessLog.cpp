#include "DBAccessLog.h"

#include "CancellationDisabled.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

namespace db {

std::string DBAccessLog::s_logPath = ".";

namespace {

std::mutex s_logPathMutex;  // guards DBAccessLog::s_logPath

class LogFile {
  public:
    explicit LogFile(const std::string& path) : stream_(path, std::ios::app) {}

    void Write(const std::string& line) {
        std::lock_guard<std::mutex> lock(stream_mutex_);
        if (stream_.is_open()) {
            stream_ << line;
            stream_.flush();
        }
    }

  private:
    std::mutex stream_mutex_;
    std::ofstream stream_;  // guarded by stream_mutex_
};

std::string LocalTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char buffer[32] = "";
    if (localtime_r(&now, &local) != nullptr) {
        std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    }
    return buffer;
}

}  // namespace

std::string DBAccessLog::GetLogFolder() {
    std::lock_guard<std::mutex> lock(s_logPathMutex);
    return s_logPath;
}

void DBAccessLog::SetLogFolderFromPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(s_logPathMutex);
    s_logPath = LogFolderFromPath(path, s_logPath);
}

void DBAccessLog::Output(const std::string& text) {
    // The folder in force at the first call stays for the whole process; a failed open
    // leaves logging off.
    static LogFile file(GetLogFolder() + "/DBLOG/db.log");
    file.Write(LocalTimeText() + " -- " + text + "\n");
}

std::string DBAccessLog::LogFolderFromPath(const std::string& path, const std::string& current) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        return current;
    }
    if (slash != 0) {
        return path.substr(0, slash);
    }
    std::string::size_type backslash = path.rfind('\\');
    if (backslash == std::string::npos) {
        return current;
    }
    return path.substr(0, backslash);
}

DBAccessLog::ElapsedTime::ElapsedTime(const std::string& sql)
    : sql_(sql), start_(std::chrono::steady_clock::now()) {}

DBAccessLog::ElapsedTime::~ElapsedTime() {
    // A cancellation point inside the write would unwind out of a destructor and end the
    // process.
    nuvel::CancellationDisabled noCancel;
    try {
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start_)
                          .count();
        Output(FormatLine(micros / 1000, sql_));
    } catch (...) {
        // Logging must never turn a finished statement into a failure.
    }
}

std::string DBAccessLog::ElapsedTime::FormatLine(long long milliseconds, const std::string& sql) {
    char number[32];
    std::snprintf(number, sizeof(number), "%5lld", milliseconds);
    return std::string("[") + number + " ms] " + sql;
}

}  // namespace db
