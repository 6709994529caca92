#pragma once

#include <string>
#include <vector>

#include "DBAccessor.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// A connection over SQLite. Every failure result passes through ToDBResult, which writes
// SQLite's message to the statement log. No busy timeout: a locked file answers at once.
class SQLiteAccessor : public DBAccessor {
  public:
    SQLiteAccessor() = default;
    ~SQLiteAccessor() override;

    DBResult Connect(const char* path) override;
    DBResult Connect(const wchar_t* path) override;
    DBResult Close() override;
    DBResult BeginTransaction() override;
    DBResult Commit() override;
    DBResult Rollback() override;
    DBResult PrepareStatement(const char* sql, SQLStatement*& statement) override;
    DBResult CloseStatement(SQLStatement*& statement) override;
    void* GetEntity() override;
    DBResult ToDBResult(int result) override;
    bool IsOpen() const override;

    // "file:" URI for `path`, with "%", "?" and "#" escaped so they stay part of the name.
    static std::string MakeFileUri(const std::string& path);
    // The DBResult for a native result code (pure mapping, nothing logged).
    static DBResult MapResult(int result);

  protected:
    DBResult EndTransaction(bool commit) override;

  private:
    DBResult ExecuteNoLog(const char* sql);

    sqlite3* handle_ = nullptr;  // null while closed
};

// A statement prepared on a SQLiteAccessor; it must not outlive that accessor.
class SQLiteStatement : public SQLStatement {
  public:
    explicit SQLiteStatement(SQLiteAccessor* accessor) : accessor_(accessor) {}
    ~SQLiteStatement() override = default;

    DBResult BindParamBlob(int index, const void* bytes, int size) override;
    DBResult BindParamBlob(const char* name, const void* bytes, int size) override;
    DBResult BindParamInt(int index, int value) override;
    DBResult BindParamInt(const char* name, int value) override;
    DBResult BindParamInt64(int index, int64_t value) override;
    DBResult BindParamInt64(const char* name, int64_t value) override;
    DBResult BindParamDouble(int index, double value) override;
    DBResult BindParamDouble(const char* name, double value) override;
    DBResult BindParamNull(int index) override;
    DBResult BindParamNull(const char* name) override;
    DBResult BindParamString(int index, const std::string& text) override;
    DBResult BindParamString(const char* name, const std::string& text) override;
    DBResult BindParamStringW(int index, const std::wstring& text) override;
    DBResult BindParamStringW(const char* name, const std::wstring& text) override;
    DBResult BindParamTimestamp(int index, const Timestamp& value) override;
    DBResult BindParamTimestamp(const char* name, const Timestamp& value) override;
    DBResult GetPreparedSQLString(std::string& sql) override;
    DBResult Reset() override;
    DBResult ClearParameters() override;
    DBResult ExecuteNonQuery() override;
    DBResult ExecuteQuery() override;
    DBResult ExecuteQuery(int64_t* rowCount) override;
    DBResult FetchNext() override;
    int GetColumnCount() override;
    int GetColumnBlob(int index, const void*& bytes) override;
    int GetColumnBlob(const char* name, const void*& bytes) override;
    int GetColumnInt(int index) override;
    int GetColumnInt(const char* name) override;
    int64_t GetColumnInt64(int index) override;
    int64_t GetColumnInt64(const char* name) override;
    double GetColumnDouble(int index) override;
    double GetColumnDouble(const char* name) override;
    std::string GetColumnString(int index) override;
    std::string GetColumnString(const char* name) override;
    std::wstring GetColumnStringW(int index) override;
    std::wstring GetColumnStringW(const char* name) override;
    Timestamp GetColumnTimestamp(int index) override;
    Timestamp GetColumnTimestamp(const char* name) override;
    bool IsColumnNull(int index) override;
    bool IsColumnNull(const char* name) override;
    DBResult Close() override;
    DBResult CreateStatement(const char* sql) override;
    DBResult ToDBResult(int result) override;
    int GetColumnIndex(const char* name) override;

    // The database text of a timestamp: "%Y-%m-%d %H:%M:%S" + ".%03d" milliseconds.
    static std::string TimestampText(const Timestamp& value);

  private:
    int ParameterIndex(const char* name);
    // True when `index` names a result column of the prepared statement.
    bool IsColumnInRange(int index);
    DBResult TimedStep();

    SQLiteAccessor* accessor_;           // not owned
    sqlite3_stmt* statement_ = nullptr;  // null until prepared
    std::vector<std::string> columnNames_;
};

}  // namespace db
