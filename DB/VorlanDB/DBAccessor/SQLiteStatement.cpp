/*
 * Binds parameters, steps a prepared SQLite statement and reads the columns of its current row.
 * CreateStatement compiles the SQL, the Bind methods fill in parameters, ExecuteQuery or
 * ExecuteNonQuery makes the first, timed step, and FetchNext moves on from there. ExecuteQuery
 * also caches the column names, which the by-name getters need to find their column. The by-name
 * overloads only translate the name to a 1-based index and call the indexed form. Without a
 * prepared statement, binding and stepping return DB_NO_STATEMENT, while the getters return empty
 * values.
 */
#include <sqlite3.h>

#include <cstdio>

#include "DBAccessLog.h"
#include "SQLiteAccessor.h"
#include "TextUTF16.h"

namespace db {

namespace {
// A zero-length blob needs a non-null pointer: SQLite binds NULL for a null one.
const unsigned char kEmptyBlob[1] = {0};
}  // namespace

// Returns 0 for an unknown name. Parameters start at 1, so SQLite rejects the bind that follows
// with a range error, which maps to DB_OTHER. The name must include its prefix, as in ":id".
int SQLiteStatement::ParameterIndex(const char* name) {
    if (statement_ == nullptr || name == nullptr) {
        return 0;
    }
    return sqlite3_bind_parameter_index(statement_, name);
}

DBResult SQLiteStatement::BindParamBlob(int index, const void* bytes, int size) {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    // SQLite leaves a negative blob length undefined, so it is refused before the call.
    if (size < 0) {
        return DB_OTHER;
    }
    // Only a zero-length value takes the stand-in; a null pointer with bytes to read binds
    // NULL (SQLite's rule) instead of reading past the one-byte stand-in.
    const void* data = size == 0 ? kEmptyBlob : bytes;
    return ToDBResult(sqlite3_bind_blob(statement_, index, data, size, SQLITE_STATIC));
}

DBResult SQLiteStatement::BindParamBlob(const char* name, const void* bytes, int size) {
    return BindParamBlob(ParameterIndex(name), bytes, size);
}

DBResult SQLiteStatement::BindParamInt(int index, int value) {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    return ToDBResult(sqlite3_bind_int(statement_, index, value));
}

DBResult SQLiteStatement::BindParamInt(const char* name, int value) {
    return BindParamInt(ParameterIndex(name), value);
}

DBResult SQLiteStatement::BindParamInt64(int index, int64_t value) {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    return ToDBResult(sqlite3_bind_int64(statement_, index, value));
}

DBResult SQLiteStatement::BindParamInt64(const char* name, int64_t value) {
    return BindParamInt64(ParameterIndex(name), value);
}

DBResult SQLiteStatement::BindParamDouble(int index, double value) {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    return ToDBResult(sqlite3_bind_double(statement_, index, value));
}

DBResult SQLiteStatement::BindParamDouble(const char* name, double value) {
    return BindParamDouble(ParameterIndex(name), value);
}

DBResult SQLiteStatement::BindParamNull(int index) {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    return ToDBResult(sqlite3_bind_null(statement_, index));
}

DBResult SQLiteStatement::BindParamNull(const char* name) {
    return BindParamNull(ParameterIndex(name));
}

DBResult SQLiteStatement::BindParamString(int index, const std::string& text) {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    return ToDBResult(sqlite3_bind_text(statement_, index, text.c_str(), -1, SQLITE_TRANSIENT));
}

DBResult SQLiteStatement::BindParamString(const char* name, const std::string& text) {
    return BindParamString(ParameterIndex(name), text);
}

DBResult SQLiteStatement::BindParamStringW(int index, const std::wstring& text) {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    // The length is passed in bytes, so "ab" gives 4, and a NUL inside the text is kept, unlike in
    // BindParamString. SQLITE_TRANSIENT makes SQLite copy the units, which is needed because
    // `units` dies on return.
    std::u16string units = ToUTF16(text);
    return ToDBResult(sqlite3_bind_text16(statement_, index, units.c_str(),
                                          static_cast<int>(units.size() * sizeof(char16_t)),
                                          SQLITE_TRANSIENT));
}

DBResult SQLiteStatement::BindParamStringW(const char* name, const std::wstring& text) {
    return BindParamStringW(ParameterIndex(name), text);
}

// The milliseconds are padded to three digits, so 42 ms after 07:08:09 ends in "07:08:09.042" and
// texts of equal length sort in time order.
std::string SQLiteStatement::TimestampText(const Timestamp& value) {
    char millis[16];
    std::snprintf(millis, sizeof(millis), ".%03d", value.GetMilliSeconds());
    return value.ToString("%Y-%m-%d %H:%M:%S") + millis;
}

DBResult SQLiteStatement::BindParamTimestamp(int index, const Timestamp& value) {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    std::string text = TimestampText(value);
    return ToDBResult(sqlite3_bind_text(statement_, index, text.c_str(), -1, SQLITE_TRANSIENT));
}

DBResult SQLiteStatement::BindParamTimestamp(const char* name, const Timestamp& value) {
    return BindParamTimestamp(ParameterIndex(name), value);
}

DBResult SQLiteStatement::GetPreparedSQLString(std::string& sql) {
    sql.clear();
    if (statement_ == nullptr) {
        return DB_OK;
    }
    // SQLite allocates this text, so it must go back through sqlite3_free. A null result leaves
    // `sql` empty and still counts as DB_OK.
    char* expanded = sqlite3_expanded_sql(statement_);
    if (expanded != nullptr) {
        sql = expanded;
        sqlite3_free(expanded);
    }
    return DB_OK;
}

// Rewinds the statement and keeps its bindings. It is needed before binding again once the
// statement has been stepped. After a failed step, sqlite3_reset returns that step's error again,
// so a failure here may belong to the earlier run.
DBResult SQLiteStatement::Reset() {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    return ToDBResult(sqlite3_reset(statement_));
}

// Sets every parameter to NULL; Reset alone does not do this.
DBResult SQLiteStatement::ClearParameters() {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    return ToDBResult(sqlite3_clear_bindings(statement_));
}

// Callers check statement_ first. The SQL text is taken before the step and includes the bound
// values, so these appear in the log. `timing` is destroyed after the return value is computed, so
// an error message is logged ahead of its timing line.
DBResult SQLiteStatement::TimedStep() {
    std::string sql;
    GetPreparedSQLString(sql);
    DBAccessLog::ElapsedTime timing(sql);
    return ToDBResult(sqlite3_step(statement_));
}

// Makes one step only. A finished statement gives DB_DONE rather than DB_OK, so test the result
// with IsSucceeded.
DBResult SQLiteStatement::ExecuteNonQuery() {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    return TimedStep();
}

DBResult SQLiteStatement::ExecuteQuery() {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    columnNames_.clear();
    int count = sqlite3_column_count(statement_);
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement_, i);
        // A null name still takes a slot, so position i in the cache stays column i + 1.
        columnNames_.push_back(name ? name : "");
    }
    return TimedStep();
}

// Runs the query twice: once to count, once to stand on the first row. With three rows the loop
// sees DB_ROW three times, then DB_DONE, and the final step returns DB_ROW; with no rows the count
// is 0 and the result is DB_DONE. Only the very first step is timed.
DBResult SQLiteStatement::ExecuteQuery(int64_t* rowCount) {
    if (rowCount == nullptr) {
        return DB_NOMEM;
    }
    *rowCount = 0;
    DBResult result = ExecuteQuery();
    while (result == DB_ROW) {
        ++*rowCount;
        result = FetchNext();
    }
    // The bindings survive the reset, so the second run uses the same parameters.
    Reset();
    return FetchNext();
}

DBResult SQLiteStatement::FetchNext() {
    if (statement_ == nullptr) {
        return DB_NO_STATEMENT;
    }
    return ToDBResult(sqlite3_step(statement_));
}

int SQLiteStatement::GetColumnCount() {
    return statement_ == nullptr ? 0 : sqlite3_column_count(statement_);
}

bool SQLiteStatement::IsColumnInRange(int index) {
    // SQLite leaves reads outside the columns undefined; they read as NULL here.
    return statement_ != nullptr && index >= 1 && index <= sqlite3_column_count(statement_);
}

// The memory belongs to SQLite. Reading the same column as another type may convert the value and
// invalidate the pointer, so use or copy the bytes first.
int SQLiteStatement::GetColumnBlob(int index, const void*& bytes) {
    bytes = nullptr;
    if (!IsColumnInRange(index)) {
        return 0;
    }
    // The pointer first: asking for the size first could convert the value twice.
    const void* data = sqlite3_column_blob(statement_, index - 1);
    int size = sqlite3_column_bytes(statement_, index - 1);
    if (data == nullptr) {
        return 0;
    }
    bytes = data;
    return size;
}

int SQLiteStatement::GetColumnBlob(const char* name, const void*& bytes) {
    return GetColumnBlob(GetColumnIndex(name), bytes);
}

// NULL and an absent column read as 0, just like a stored zero; IsColumnNull tells them apart.
// Larger values keep their low 32 bits, so 4294967297 reads as 1; use GetColumnInt64 for those.
int SQLiteStatement::GetColumnInt(int index) {
    return IsColumnInRange(index) ? sqlite3_column_int(statement_, index - 1) : 0;
}

int SQLiteStatement::GetColumnInt(const char* name) {
    return GetColumnInt(GetColumnIndex(name));
}

int64_t SQLiteStatement::GetColumnInt64(int index) {
    return IsColumnInRange(index) ? sqlite3_column_int64(statement_, index - 1) : 0;
}

int64_t SQLiteStatement::GetColumnInt64(const char* name) {
    return GetColumnInt64(GetColumnIndex(name));
}

double SQLiteStatement::GetColumnDouble(int index) {
    return IsColumnInRange(index) ? sqlite3_column_double(statement_, index - 1) : 0.0;
}

double SQLiteStatement::GetColumnDouble(const char* name) {
    return GetColumnDouble(GetColumnIndex(name));
}

std::string SQLiteStatement::GetColumnString(int index) {
    if (!IsColumnInRange(index)) {
        return std::string();
    }
    const unsigned char* text = sqlite3_column_text(statement_, index - 1);
    if (text == nullptr) {
        return std::string();
    }
    // Asked for after the text, so it is the size of the UTF-8 form; using it keeps NULs inside
    // the value.
    int size = sqlite3_column_bytes(statement_, index - 1);
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

std::string SQLiteStatement::GetColumnString(const char* name) {
    return GetColumnString(GetColumnIndex(name));
}

std::wstring SQLiteStatement::GetColumnStringW(int index) {
    if (!IsColumnInRange(index)) {
        return std::wstring();
    }
    const void* text = sqlite3_column_text16(statement_, index - 1);
    if (text == nullptr) {
        return std::wstring();
    }
    // Must be the 16-bit variant: sqlite3_column_bytes could convert the value back to UTF-8 and
    // invalidate `text`. The result is in bytes, so it is halved to get units.
    int size = sqlite3_column_bytes16(statement_, index - 1);
    return FromUTF16(static_cast<const char16_t*>(text),
                     static_cast<size_t>(size) / sizeof(char16_t));
}

std::wstring SQLiteStatement::GetColumnStringW(const char* name) {
    return GetColumnStringW(GetColumnIndex(name));
}

Timestamp SQLiteStatement::GetColumnTimestamp(int index) {
    Timestamp value;
    if (!IsColumnInRange(index)) {
        return value;
    }
    const unsigned char* text = sqlite3_column_text(statement_, index - 1);
    if (text == nullptr) {
        return value;
    }
    // Fields the scan does not reach stay 0, so a text holding only a date gives midnight. The
    // scan stops at whole seconds.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(reinterpret_cast<const char*>(text), "%d-%d-%d %d:%d:%d", &year, &month, &day,
                &hour, &minute, &second);
    value.SetTimestamp(year, month, day, hour, minute, second, 0);
    return value;
}

Timestamp SQLiteStatement::GetColumnTimestamp(const char* name) {
    return GetColumnTimestamp(GetColumnIndex(name));
}

// An absent column counts as NULL. Ask before reading the value with a typed getter, since SQLite
// leaves the column type undefined after a conversion.
bool SQLiteStatement::IsColumnNull(int index) {
    return !IsColumnInRange(index) || sqlite3_column_type(statement_, index - 1) == SQLITE_NULL;
}

bool SQLiteStatement::IsColumnNull(const char* name) {
    return IsColumnNull(GetColumnIndex(name));
}

DBResult SQLiteStatement::Close() {
    if (statement_ == nullptr) {
        return DB_OK;
    }
    // finalize repeats the error of the last failed step; it is logged again on purpose.
    int result = sqlite3_finalize(statement_);
    statement_ = nullptr;
    return ToDBResult(result);
}

// Replaces a statement prepared earlier. Only the first statement in `sql` is compiled; text after
// its semicolon is ignored. A closed connection or null `sql` returns DB_ERROR without a log line.
DBResult SQLiteStatement::CreateStatement(const char* sql) {
    if (statement_ != nullptr) {
        Close();
    }
    sqlite3* handle = accessor_ ? static_cast<sqlite3*>(accessor_->GetEntity()) : nullptr;
    if (handle == nullptr || sql == nullptr) {
        return DB_ERROR;
    }
    return ToDBResult(sqlite3_prepare_v2(handle, sql, -1, &statement_, nullptr));
}

DBResult SQLiteStatement::ToDBResult(int result) {
    return accessor_ ? accessor_->ToDBResult(result) : SQLiteAccessor::MapResult(result);
}

// Searches the names cached by the last ExecuteQuery, matching case exactly; the first of several
// equal names wins. For columns a, b and c, "b" gives 2 and "x" gives 4, which IsColumnInRange
// then rejects.
int SQLiteStatement::GetColumnIndex(const char* name) {
    if (name != nullptr) {
        for (size_t i = 0; i < columnNames_.size(); ++i) {
            if (columnNames_[i] == name) {
                return static_cast<int>(i) + 1;
            }
        }
    }
    return static_cast<int>(columnNames_.size()) + 1;
}

}  // namespace db
