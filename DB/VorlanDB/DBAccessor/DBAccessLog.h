#pragma once

#include <chrono>
#include <string>

namespace db {

// The statement log: "<folder>/DBLOG/db.log", opened once per process at the first Output.
// Logging is switched on by creating the DBLOG folder; it is never created here.
// Every member may be called from any thread: connections are opened on both request
// runners of the agent, and each narrow Connect sets the folder.
class DBAccessLog {
  public:
    // Folder of the log: "." at start, then the folder of the last narrow Connect's path
    // (LogFolderFromPath).
    static std::string GetLogFolder();
    static void SetLogFolderFromPath(const std::string& path);

    // Appends "<local time> -- <text>" as one line, if the log could be opened.
    static void Output(const std::string& text);

    // The log folder for database `path`, or `current` when the path names none.
    static std::string LogFolderFromPath(const std::string& path, const std::string& current);

    // Logs "[<ms> ms] <sql>" when it goes out of scope.
    class ElapsedTime {
      public:
        explicit ElapsedTime(const std::string& sql);
        ElapsedTime(const ElapsedTime&) = delete;
        ElapsedTime& operator=(const ElapsedTime&) = delete;
        virtual ~ElapsedTime();

        // The timing line for `milliseconds` and `sql`.
        static std::string FormatLine(long long milliseconds, const std::string& sql);

      private:
        std::string sql_;
        std::chrono::steady_clock::time_point start_;  // steady: a clock step must not show
    };

  private:
    static std::string s_logPath;  // guarded by the folder mutex of DBAccessLog.cpp
};

}  // namespace db
