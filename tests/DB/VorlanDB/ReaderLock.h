#pragma once

#include <sqlite3.h>

#include <string>

// A second connection standing inside a SELECT (stepped, not finalized): its shared lock
// makes any COMMIT on the file fail with "database is locked" until it ends.
class ReaderLock {
  public:
    explicit ReaderLock(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_prepare_v2(handle_, "SELECT * FROM sqlite_master", -1, &statement_, nullptr);
        stepped_ = sqlite3_step(statement_) == SQLITE_ROW;
    }
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;
    ~ReaderLock() { End(); }

    bool IsHeld() const { return stepped_; }
    void End() {
        if (handle_ != nullptr) {
            sqlite3_finalize(statement_);
            sqlite3_close_v2(handle_);
            handle_ = nullptr;
            statement_ = nullptr;
        }
    }

  private:
    sqlite3* handle_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    bool stepped_ = false;
};
