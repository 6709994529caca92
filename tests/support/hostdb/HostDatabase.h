#pragma once

#include <string>

struct sqlite3;

namespace hostdb {

// Schema variants, each for the one test that needs it.
enum class Variant {
    kStandard,
    kDuplicateNames,   // printers.name not unique, two 'P1' rows
    kMechaBank3Fails,  // mecha_param refuses bank_no 3
};

// "<NUVEL_ROOT>/Library/Application Support/Nuvel/Nuvel QuayWorks/database.db".
std::string DefaultPath();

// Creates the database at `path` (and its folders) the way the host does, with
// host-database.sql. Returns "" on success, else SQLite's message.
std::string Create(const std::string& path, Variant variant = Variant::kStandard);

// Runs `sql` on the file at `path` (test checks and set-up). "" on success.
std::string Execute(const std::string& path, const std::string& sql);

// The first column of the first row of `sql`, as text ("" when none).
std::string QueryText(const std::string& path, const std::string& sql);

// Every row of `sql`, one line each, its columns as text joined by "|" (NULL as "NULL"); a
// failure gives "error: " and SQLite's message. For comparing tables before and after.
std::string QueryRows(const std::string& path, const std::string& sql);

// Another connection's open transaction on the file at `path`, held until Release or
// destruction (which commit it). kExclusive ("BEGIN EXCLUSIVE") refuses every other
// connection, readers too; kReader (a read inside "BEGIN") lets others read and write but
// refuses their COMMIT.
class DatabaseLock {
  public:
    enum Kind { kExclusive, kReader };

    DatabaseLock(const std::string& path, Kind kind);
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
    ~DatabaseLock();

    // "" when the lock is held, else SQLite's message.
    const std::string& Error() const { return error_; }
    // QueryRows on the lock's own connection, which may always read.
    std::string QueryRows(const std::string& sql) const;
    // Commits and closes; "" on success.
    std::string Release();

  private:
    sqlite3* handle_ = nullptr;
    std::string error_;
};

}  // namespace hostdb
