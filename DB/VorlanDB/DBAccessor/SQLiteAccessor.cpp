/*
 * Opens and closes one SQLite connection, runs its transactions and prepares statements on it. The
 * connection lives in handle_, which is null while closed; both Connect forms drop an earlier
 * handle before opening a new one. Native failure codes go through ToDBResult, which logs the
 * message SQLite keeps on handle_ and then maps the code. Statements reach back through GetEntity
 * and ToDBResult, so they must be closed before the connection is.
 */
#include "SQLiteAccessor.h"

#include <sqlite3.h>

#include <memory>

#include "DBAccessLog.h"
#include "TextUTF16.h"

namespace db {

namespace {
// Read-write and URI names; the file is never created (it belongs to the host).
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI;
}  // namespace

SQLiteAccessor::~SQLiteAccessor() {
    Close();
}

// Escapes in a single pass, so the "%" of an inserted escape is not escaped again: "/a/50%?.db"
// becomes "file:/a/50%25%3F.db".
std::string SQLiteAccessor::MakeFileUri(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        switch (c) {
            case '%':
                uri += "%25";
                break;
            case '?':
                uri += "%3F";
                break;
            case '#':
                uri += "%23";
                break;
            default:
                uri += c;
        }
    }
    return uri;
}

DBResult SQLiteAccessor::Connect(const char* path) {
    if (handle_ != nullptr) {
        Close();
    }
    std::string name = path ? path : "";
    // Set before the open, because a failed open may write the first log line, and that line fixes
    // the folder for the whole process.
    DBAccessLog::SetLogFolderFromPath(name);
    sqlite3* handle = nullptr;
    int result = sqlite3_open_v2(MakeFileUri(name).c_str(), &handle, kOpenFlags, nullptr);
    handle_ = handle;  // kept even on failure so Close releases it
    return ToDBResult(result);
}

DBResult SQLiteAccessor::Connect(const wchar_t* path) {
    if (handle_ != nullptr) {
        Close();
    }
    std::u16string name = ToUTF16(path ? std::wstring(path) : std::wstring());
    sqlite3* handle = nullptr;
    // Unlike the narrow form, this one leaves the log folder as it was.
    int result = sqlite3_open16(name.c_str(), &handle);
    handle_ = handle;
    return ToDBResult(result);
}

DBResult SQLiteAccessor::Close() {
    if (handle_ == nullptr) {
        return DB_OK;
    }
    // close_v2 never leaves the connection behind, even with statements still open.
    int result = sqlite3_close_v2(handle_);
    // Only a failed close leaves the handle valid for its message.
    DBResult converted = result == SQLITE_OK ? DBResult(DB_OK) : ToDBResult(result);
    handle_ = nullptr;
    return converted;
}

// Runs `sql` without a timing line in the log; a failure message is still logged by ToDBResult.
DBResult SQLiteAccessor::ExecuteNoLog(const char* sql) {
    if (handle_ == nullptr) {
        return DB_ERROR;
    }
    return ToDBResult(sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr));
}

DBResult SQLiteAccessor::BeginTransaction() {
    return ExecuteNoLog("BEGIN");
}

DBResult SQLiteAccessor::Commit() {
    return EndTransaction(true);
}

DBResult SQLiteAccessor::Rollback() {
    return EndTransaction(false);
}

DBResult SQLiteAccessor::EndTransaction(bool commit) {
    return ExecuteNoLog(commit ? "COMMIT" : "ROLLBACK");
}

DBResult SQLiteAccessor::PrepareStatement(const char* sql, SQLStatement*& statement) {
    statement = nullptr;
    if (handle_ == nullptr) {
        return DB_ERROR;
    }
    // The unique_ptr frees the statement on the failure path; only a successful prepare releases
    // it to the caller.
    std::unique_ptr<SQLiteStatement> prepared(new SQLiteStatement(this));
    DBResult result = prepared->CreateStatement(sql);
    if (result != DB_OK) {
        prepared->Close();
        return result;
    }
    statement = prepared.release();
    return result;
}

DBResult SQLiteAccessor::CloseStatement(SQLStatement*& statement) {
    if (statement == nullptr) {
        return DB_OK;
    }
    DBResult result = statement->Close();
    delete statement;
    statement = nullptr;
    return result;
}

void* SQLiteAccessor::GetEntity() {
    return handle_;
}

// Codes without a case of their own, such as SQLITE_BUSY from a locked file, end up as DB_OTHER.
DBResult SQLiteAccessor::MapResult(int result) {
    switch (result) {
        case SQLITE_OK:
            return DB_OK;
        case SQLITE_ROW:
            return DB_ROW;
        case SQLITE_DONE:
            return DB_DONE;
        case SQLITE_ERROR:
            return DB_ERROR;
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
            return DB_CANTOPEN;
        case SQLITE_CONSTRAINT:
            return DB_CONSTRAINT;
        case SQLITE_PERM:
            return DB_PERM;
        case SQLITE_AUTH:
            return DB_AUTH;
        case SQLITE_NOMEM:
            return DB_NOMEM;
        default:
            return DB_OTHER;
    }
}

// Call it right after the native call that failed: sqlite3_errmsg describes the latest call on the
// connection, so another call in between could replace the message.
DBResult SQLiteAccessor::ToDBResult(int result) {
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE) {
        // sqlite3_errmsg accepts a null handle.
        DBAccessLog::Output(sqlite3_errmsg(handle_));
    }
    return MapResult(result);
}

bool SQLiteAccessor::IsOpen() const {
    return handle_ != nullptr;
}

}  // namespace db
