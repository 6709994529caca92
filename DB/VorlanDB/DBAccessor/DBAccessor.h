#pragma once

#include <cstdint>
#include <string>

#include "DBResult.h"
#include "Timestamp.h"

namespace db {

class SQLStatement;

// One connection to a database file. A connection and its statements are used by one
// thread at a time; nothing here locks.
class DBAccessor {
  public:
    DBAccessor() = default;
    DBAccessor(const DBAccessor&) = delete;
    DBAccessor& operator=(const DBAccessor&) = delete;
    virtual ~DBAccessor() = default;

    // Opens an existing database file (never creates one). The statement log's folder is
    // taken from `path` first.
    virtual DBResult Connect(const char* path) = 0;
    // Opens (or creates) the file through the UTF-16 interface.
    virtual DBResult Connect(const wchar_t* path) = 0;
    virtual DBResult Close() = 0;
    virtual DBResult BeginTransaction() = 0;
    virtual DBResult Commit() = 0;
    virtual DBResult Rollback() = 0;
    // On success `statement` owns a prepared statement that must be released with
    // CloseStatement before this accessor goes; on failure it is null.
    virtual DBResult PrepareStatement(const char* sql, SQLStatement*& statement) = 0;
    // Finalizes and deletes `statement` and sets it to null; null is accepted.
    virtual DBResult CloseStatement(SQLStatement*& statement) = 0;
    virtual void* GetEntity() = 0;
    // Maps a native result to a DBResult, logging the native message of a failure.
    virtual DBResult ToDBResult(int result) = 0;
    virtual bool IsOpen() const = 0;

  protected:
    virtual DBResult EndTransaction(bool commit) = 0;
};

// A prepared statement. Parameter and column indexes are 1-based. Blob bytes bound with
// BindParamBlob are not copied and must stay valid until the statement ran or is rebound.
class SQLStatement {
  public:
    SQLStatement() = default;
    SQLStatement(const SQLStatement&) = delete;
    SQLStatement& operator=(const SQLStatement&) = delete;
    virtual ~SQLStatement() = default;

    virtual DBResult BindParamBlob(int index, const void* bytes, int size) = 0;
    virtual DBResult BindParamBlob(const char* name, const void* bytes, int size) = 0;
    virtual DBResult BindParamInt(int index, int value) = 0;
    virtual DBResult BindParamInt(const char* name, int value) = 0;
    virtual DBResult BindParamInt64(int index, int64_t value) = 0;
    virtual DBResult BindParamInt64(const char* name, int64_t value) = 0;
    virtual DBResult BindParamDouble(int index, double value) = 0;
    virtual DBResult BindParamDouble(const char* name, double value) = 0;
    virtual DBResult BindParamNull(int index) = 0;
    virtual DBResult BindParamNull(const char* name) = 0;
    // Binds the text up to its first NUL, copied.
    virtual DBResult BindParamString(int index, const std::string& text) = 0;
    virtual DBResult BindParamString(const char* name, const std::string& text) = 0;
    virtual DBResult BindParamStringW(int index, const std::wstring& text) = 0;
    virtual DBResult BindParamStringW(const char* name, const std::wstring& text) = 0;
    virtual DBResult BindParamTimestamp(int index, const Timestamp& value) = 0;
    virtual DBResult BindParamTimestamp(const char* name, const Timestamp& value) = 0;
    // The statement text with its bound values written in; "" when none can be had.
    virtual DBResult GetPreparedSQLString(std::string& sql) = 0;
    virtual DBResult Reset() = 0;
    virtual DBResult ClearParameters() = 0;
    virtual DBResult ExecuteNonQuery() = 0;
    virtual DBResult ExecuteQuery() = 0;
    // Counts the result rows into `rowCount`, then stands on the first row again.
    virtual DBResult ExecuteQuery(int64_t* rowCount) = 0;
    // One more step. Never call it after DB_DONE: the statement would run again.
    virtual DBResult FetchNext() = 0;
    virtual int GetColumnCount() = 0;
    // `bytes` is null for NULL and zero-length values; valid until the next step.
    virtual int GetColumnBlob(int index, const void*& bytes) = 0;
    virtual int GetColumnBlob(const char* name, const void*& bytes) = 0;
    virtual int GetColumnInt(int index) = 0;
    virtual int GetColumnInt(const char* name) = 0;
    virtual int64_t GetColumnInt64(int index) = 0;
    virtual int64_t GetColumnInt64(const char* name) = 0;
    virtual double GetColumnDouble(int index) = 0;
    virtual double GetColumnDouble(const char* name) = 0;
    virtual std::string GetColumnString(int index) = 0;
    virtual std::string GetColumnString(const char* name) = 0;
    virtual std::wstring GetColumnStringW(int index) = 0;
    virtual std::wstring GetColumnStringW(const char* name) = 0;
    virtual Timestamp GetColumnTimestamp(int index) = 0;
    virtual Timestamp GetColumnTimestamp(const char* name) = 0;
    virtual bool IsColumnNull(int index) = 0;
    virtual bool IsColumnNull(const char* name) = 0;
    virtual DBResult Close() = 0;
    virtual DBResult CreateStatement(const char* sql) = 0;
    virtual DBResult ToDBResult(int result) = 0;
    // Position of `name` among the result columns; column count + 1 when absent.
    virtual int GetColumnIndex(const char* name) = 0;
};

}  // namespace db
