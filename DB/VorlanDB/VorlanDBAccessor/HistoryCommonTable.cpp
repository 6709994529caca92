/*
 * Stores, reads and deletes time-stamped byte blobs per printer in a table whose name the derived
 * class supplies. Each operation builds its SQL, creates a statement, collects the bind results in
 * a BindCheck, executes only if that is OK, and closes the statement before returning. Reading and
 * deleting share UpperBound, so an open end means the same for both.
 */
#include "HistoryCommonTable.h"

#include <ctime>

#include "TableSupport.h"

namespace VorlanDB {

using detail::BindBytes;
using detail::BindCheck;
using detail::ReadBytes;

db::Timestamp HistoryCommonTable::UpperBound(const db::Timestamp& to) {
    // Only the seconds are tested, so a bound of 0 s and 500 ms counts as open too.
    if (to.GetUnixTime() != 0) {
        return to;
    }
    // ".000" would leave out rows written earlier in this same second.
    db::Timestamp now;
    now.SetTimestamp(static_cast<int64_t>(std::time(nullptr)), 999);
    return now;
}

bool HistoryCommonTable::add(const Data& data) {
    // SQL cannot bind a table name as a parameter, so it is concatenated; getTableName must
    // therefore return a constant and not outside input.
    std::string sql =
        "INSERT INTO " + getTableName() + "(printer_id, datetime, data) VALUES(?, ?, ?)";
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement(sql.c_str(), statement)) {
        return false;
    }
    BindCheck bound;
    bound += statement->BindParamString(1, data.printer_id);
    bound += statement->BindParamTimestamp(2, data.datetime);
    bound += BindBytes(statement, 3, data.data);
    bool ok = bound.IsOk() && db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

bool HistoryCommonTable::get(const std::string& printer_id, const db::Timestamp& from,
                             const db::Timestamp& to, std::vector<Data>& rows, int64_t limit) {
    std::string sql = "SELECT printer_id, datetime, data FROM " + getTableName() +
                      " WHERE printer_id = ? AND datetime BETWEEN ? AND ? ORDER BY datetime";
    // The fourth placeholder exists only for a positive limit, and the bind further down must
    // repeat this test. Zero or a negative limit reads the whole range.
    if (limit > 0) {
        sql += " LIMIT ?";
    }
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement(sql.c_str(), statement)) {
        return false;
    }
    rows.reserve(rows.size() + static_cast<size_t>(statement->GetColumnCount()));
    BindCheck bound;
    bound += statement->BindParamString(1, printer_id);
    bound += statement->BindParamTimestamp(2, from);
    bound += statement->BindParamTimestamp(3, UpperBound(to));
    if (limit > 0) {
        bound += statement->BindParamInt64(4, limit);
    }
    // Starting from DB_ERROR makes a failed bind return false. Afterwards the code that ended the
    // loop decides; rows appended before a failing fetch stay in `rows`.
    db::DBResult result = db::DB_ERROR;
    if (bound.IsOk()) {
        result = statement->ExecuteQuery();
        while (result == db::DB_ROW) {
            Data row;
            row.printer_id = statement->GetColumnString(1);
            row.datetime = statement->GetColumnTimestamp(2);
            row.data = ReadBytes(statement, 3);
            rows.push_back(std::move(row));
            result = statement->FetchNext();
        }
    }
    CloseStatement(statement);
    return db::IsSucceeded(result);
}

bool HistoryCommonTable::remove(const std::string& printer_id, const db::Timestamp& from,
                                const db::Timestamp& to) {
    std::string sql =
        "DELETE FROM " + getTableName() + " WHERE printer_id = ? AND datetime BETWEEN ? AND ?";
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement(sql.c_str(), statement)) {
        return false;
    }
    BindCheck bound;
    bound += statement->BindParamString(1, printer_id);
    bound += statement->BindParamTimestamp(2, from);
    bound += statement->BindParamTimestamp(3, UpperBound(to));
    bool ok = bound.IsOk() && db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

}  // namespace VorlanDB
