/*
 * Builds and inspects SQLite database files for tests, and holds locks on them from a second
 * connection. Create turns the included schema text, edited for the chosen variant, into a file.
 * The free functions that take a path each open a connection, use it and close it, so nothing but
 * the file carries over between calls. DatabaseLock instead keeps its connection and transaction
 * open until Release.
 */
#include "HostDatabase.h"

#include <sqlite3.h>

#include <boost/filesystem.hpp>

#include "SystemRoot.h"

namespace hostdb {

namespace {

const char kSchema[] =
#include "host-database.sql.inc"
    ;

// Leaves the text as it is when the pattern is missing, so the patterns in Create must match the
// schema text character for character, spaces included.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    std::string::size_type at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
}

std::string RowsOn(sqlite3* handle, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return std::string("error: ") + sqlite3_errmsg(handle);
    }
    std::string rows;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            rows += column == 0 ? "" : "|";
            rows += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows += "\n";
    }
    // A failure midway, such as a lock met while stepping, replaces the rows gathered so far, so a
    // partial result can't pass for a full table.
    if (result != SQLITE_DONE) {
        rows = std::string("error: ") + sqlite3_errmsg(handle);
    }
    sqlite3_finalize(statement);
    return rows;
}

std::string Run(const std::string& path, const std::string& sql, int flags,
                std::string* firstValue) {
    sqlite3* handle = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    std::string error;
    if (result != SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails, so its message can be read
        // here and the close below is still needed.
        error = sqlite3_errmsg(handle);
    } else if (firstValue == nullptr) {
        char* message = nullptr;
        if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            error = message ? message : "error";
        }
        sqlite3_free(message);
    } else {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(handle);
        } else if (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            *firstValue = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(handle);
    return error;
}

}  // namespace

std::string DefaultPath() {
    return nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/database.db");
}

std::string Create(const std::string& path, Variant variant) {
    std::string sql = kSchema;
    if (variant == Variant::kDuplicateNames) {
        ReplaceOnce(sql, "name TEXT UNIQUE", "name TEXT");
        sql += "INSERT INTO printers VALUES ('P1', 'SER999', 'second', 2, x'', x'2B');\n";
    } else if (variant == Variant::kMechaBank3Fails) {
        ReplaceOnce(sql, "UNIQUE (printer_id, bank_no));",
                    "UNIQUE (printer_id, bank_no), CHECK (bank_no <> 3));");
    }
    boost::system::error_code ignored;
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path(), ignored);
    return Run(path, sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
}

std::string Execute(const std::string& path, const std::string& sql) {
    // Without the create flag, a wrong path is an error instead of a new empty database.
    return Run(path, sql, SQLITE_OPEN_READWRITE, nullptr);
}

std::string QueryText(const std::string& path, const std::string& sql) {
    std::string value;
    Run(path, sql, SQLITE_OPEN_READWRITE, &value);
    return value;
}

std::string QueryRows(const std::string& path, const std::string& sql) {
    sqlite3* handle = nullptr;
    std::string rows;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        rows = std::string("error: ") + sqlite3_errmsg(handle);
    } else {
        rows = RowsOn(handle, sql);
    }
    sqlite3_close_v2(handle);
    return rows;
}

DatabaseLock::DatabaseLock(const std::string& path, Kind kind) {
    // A plain BEGIN takes no lock until the first read, so the reader kind adds a SELECT, which
    // takes the shared lock and keeps it until the commit.
    const char* begin =
        kind == kExclusive ? "BEGIN EXCLUSIVE" : "BEGIN; SELECT count(*) FROM sqlite_master";
    if (sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error_ = sqlite3_errmsg(handle_);
    } else if (sqlite3_exec(handle_, begin, nullptr, nullptr, nullptr) != SQLITE_OK) {
        error_ = sqlite3_errmsg(handle_);
    }
    // A failed lock leaves no connection behind, so to QueryRows and Release a null handle means
    // not held.
    if (!error_.empty()) {
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
}

DatabaseLock::~DatabaseLock() {
    Release();
}

std::string DatabaseLock::QueryRows(const std::string& sql) const {
    return handle_ ? RowsOn(handle_, sql) : "error: not held";
}

std::string DatabaseLock::Release() {
    if (handle_ == nullptr) {
        return std::string();
    }
    std::string error;
    if (sqlite3_exec(handle_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(handle_);
    }
    // Closing after a failed COMMIT rolls the transaction back, so the lock is given up either
    // way. The null handle makes a later Release, or the destructor, do nothing.
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
    return error;
}

}  // namespace hostdb
