/*
 * Stores records in the qmf_files table and queries them through conditions that callers assemble
 * at run time. A QueryCondition collects comparisons, sort columns and a limit, then renders them
 * as SQL text with named parameters and binds the values in a second step. The get overloads
 * funnel into Select, which joins the clauses, runs the query and hands each record to a callback.
 * Column numbers tie it together: they index kColumns and also serve as ORDER BY positions, so
 * that table and kSelectColumns must keep the same order.
 */
#include "QmfInfoTable.h"

#include <cctype>

#include "TableSupport.h"

namespace VorlanDB {

using detail::BindCheck;

namespace {

// Tells which value member of a Condition is bound for a column, and with which BindParam method.
enum class Slot { kInt64, kText, kInt, kTimestamp };

// One row per column: its SQL name, the base name of its parameter, and the slot its value comes
// from.
struct ColumnInfo {
    const char* name;
    const char* parameter;
    Slot slot;
};

// Indexed by Column - 1.
const ColumnInfo kColumns[] = {
    {"id", "@ID", Slot::kInt64},
    {"series", "@Series", Slot::kText},
    {"data_type", "@Type", Slot::kText},
    {"name", "@FileName", Slot::kText},
    {"text_data", "@Data", Slot::kText},
    {"qmf_timestamp", "@Timestamp", Slot::kInt64},
    {"publish", "@Publish", Slot::kText},
    {"serial", "@Serial", Slot::kText},
    {"manufacturer", "@Manufacturer", Slot::kText},
    {"media_name", "@MediaName", Slot::kText},
    {"base_media", "@BaseMedia", Slot::kInt},
    {"info_flg", "@InfoFlg", Slot::kInt},
    {"status", "@Status", Slot::kInt},
    {"registered_at", "@Registered", Slot::kTimestamp},
};

// The bound 14 is the number of entries in kColumns. A new column must also raise this bound and
// the size of the `uses` array in ParameterNames.
bool IsKnownColumn(int column) {
    return column >= 1 && column <= 14;
}

std::string Upper(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
        // for bytes above 127.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

// The whole text must equal one entry, ignoring case: "like" passes, while "= 1 OR" or an operator
// with a blank around it is refused.
bool IsAllowedOperator(const std::string& op) {
    static const char* const kOperators[] = {"=", "==", "!=", "<>", "<", "<=", ">", ">=", "LIKE"};
    std::string word = Upper(op);
    for (const char* allowed : kOperators) {
        if (word == allowed) {
            return true;
        }
    }
    return false;
}

bool IsAllowedDirection(const std::string& direction) {
    std::string word = Upper(direction);
    // An empty direction passes and leaves the order to SQL's default, ascending.
    return word.empty() || word == "ASC" || word == "DESC";
}

// Parameter names of the conditions in order: a column's k-th use (k >= 2) gets "_k",
// so that two conditions on one column bind two values.
std::vector<std::string> ParameterNames(
    const std::vector<QmfInfoTable::QueryCondition::Condition>& conditions) {
    std::vector<std::string> names;
    // Indexed directly by column number 1 to 14; element 0 stays unused.
    int uses[15] = {0};
    for (const auto& condition : conditions) {
        int column = static_cast<int>(condition.column);
        if (!IsKnownColumn(column)) {
            // An empty entry keeps names and conditions aligned by index; both callers refuse the
            // unknown column themselves.
            names.push_back(std::string());
            continue;
        }
        // Conditions on columns 1, 2 and 1 give "@ID", "@Series" and "@ID_2".
        int use = ++uses[column];
        std::string name = kColumns[column - 1].parameter;
        if (use >= 2) {
            name += "_" + std::to_string(use);
        }
        names.push_back(name);
    }
    return names;
}

// ORDER BY refers to these columns by position, so reordering them would silently sort by a
// different column. setData reads them by name and depends on the names instead.
const char kSelectColumns[] =
    "SELECT id, series, data_type, name, text_data, qmf_timestamp, publish, serial, "
    "manufacturer, media_name, base_media, info_flg, status, registered_at FROM qmf_files";

}  // namespace

// The number is stored in both integer members because the column's slot picks one only at bind
// time. An id of 3000000000 stays intact in the 64-bit member, which is the one bound for id.
void QmfInfoTable::QueryCondition::addCondition(Column column, uint32_t value,
                                                const std::string& op) {
    conditions_.push_back(
        Condition{column, std::string(), static_cast<int>(value), value, db::Timestamp(), op});
}

// Only the text member carries the value. The column's slot, not the overload used, decides what
// is bound, so a string given for an integer column would bind 0.
void QmfInfoTable::QueryCondition::addCondition(Column column, const std::string& value,
                                                const std::string& op) {
    conditions_.push_back(Condition{column, value, 0, 0, db::Timestamp(), op});
}

void QmfInfoTable::QueryCondition::addCondition(Column column, const db::Timestamp& value,
                                                const std::string& op) {
    conditions_.push_back(Condition{column, std::string(), 0, 0, value, op});
}

// Nothing is checked here; an unknown column or direction makes getOrderStatement fail later.
void QmfInfoTable::QueryCondition::addOrder(int column, const std::string& direction) {
    orders_.emplace_back(column, direction);
}

void QmfInfoTable::QueryCondition::setLimit(int64_t limit, int64_t offset) {
    limit_ = limit;
    offset_ = offset;
}

// Writes the WHERE clause, for example " WHERE id = @ID AND series = @Series". No conditions gives
// an empty text and true, which selects every row; a refused condition gives an empty text and
// false, so callers must check the result before using the text.
bool QmfInfoTable::QueryCondition::getConditionStatement(std::string& text) const {
    text.clear();
    std::vector<std::string> parameters = ParameterNames(conditions_);
    std::string joined;
    for (size_t i = 0; i < conditions_.size(); ++i) {
        const Condition& condition = conditions_[i];
        int column = static_cast<int>(condition.column);
        // Operator text goes into the SQL, so only known words pass.
        if (!IsKnownColumn(column) || !IsAllowedOperator(condition.op)) {
            return false;
        }
        if (!joined.empty()) {
            joined += " AND ";
        }
        // The column name comes from kColumns and the value stays a parameter, leaving the checked
        // operator as the only caller text in the clause.
        joined += std::string(kColumns[column - 1].name) + " " + condition.op + " " + parameters[i];
    }
    if (!joined.empty()) {
        text = " WHERE " + joined;
    }
    return true;
}

bool QmfInfoTable::QueryCondition::getOrderStatement(std::string& text) const {
    text.clear();
    std::string joined;
    for (const auto& order : orders_) {
        if (!IsKnownColumn(order.first) || !IsAllowedDirection(order.second)) {
            return false;
        }
        if (!joined.empty()) {
            joined += ", ";
        }
        // The number is a position in the select list: column 6 with "DESC" yields " ORDER BY 6
        // DESC", which sorts by qmf_timestamp.
        joined += std::to_string(order.first) + " " + order.second;
    }
    if (!joined.empty()) {
        text = " ORDER BY " + joined;
    }
    return true;
}

void QmfInfoTable::QueryCondition::getLimitStatement(std::string& text) const {
    text.clear();
    // setLimit(10, 20) yields " LIMIT 10 OFFSET 20". Without a positive limit the offset is
    // ignored as well.
    if (limit_ > 0) {
        text = " LIMIT " + std::to_string(limit_) + " OFFSET " + std::to_string(offset_);
    }
}

// Computes the names again from the same conditions, so they match those in the WHERE text as long
// as no condition is added between the two calls.
db::DBResult QmfInfoTable::QueryCondition::bindParams(db::SQLStatement* statement) const {
    std::vector<std::string> parameters = ParameterNames(conditions_);
    BindCheck bound;
    for (size_t i = 0; i < conditions_.size(); ++i) {
        const Condition& condition = conditions_[i];
        int column = static_cast<int>(condition.column);
        if (!IsKnownColumn(column)) {
            return db::DB_ERROR;
        }
        const char* name = parameters[i].c_str();
        switch (kColumns[column - 1].slot) {
            case Slot::kInt64:
                bound += statement->BindParamInt64(name, condition.int64Value);
                break;
            case Slot::kText:
                bound += statement->BindParamString(name, condition.textValue);
                break;
            case Slot::kInt:
                bound += statement->BindParamInt(name, condition.intValue);
                break;
            case Slot::kTimestamp:
                bound += statement->BindParamTimestamp(name, condition.timestampValue);
                break;
        }
    }
    return bound.IsOk() ? db::DB_OK : db::DB_ERROR;
}

bool QmfInfoTable::add(const Data& data) {
    db::SQLStatement* statement = nullptr;
    // The value list has 14 placeholders, and the bind indexes below follow the column list one by
    // one. REPLACE drops a row that collides on a unique key, so every field is rewritten.
    if (!CreateStatement("\nREPLACE INTO qmf_files(id, series, data_type, name, text_data, "
                         "qmf_timestamp, publish, serial, manufacturer, media_name, base_media, "
                         "info_flg, status, registered_at) \n"
                         "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n\t",
                         statement)) {
        return false;
    }
    BindCheck bound;
    bound += statement->BindParamInt64(1, data.id);
    bound += statement->BindParamString(2, data.series);
    bound += statement->BindParamString(3, data.data_type);
    bound += statement->BindParamString(4, data.name);
    bound += statement->BindParamString(5, data.text_data);
    bound += statement->BindParamInt64(6, data.qmf_timestamp);
    bound += statement->BindParamString(7, data.publish);
    bound += statement->BindParamString(8, data.serial);
    bound += statement->BindParamString(9, data.manufacturer);
    bound += statement->BindParamString(10, data.media_name);
    bound += statement->BindParamInt(11, data.base_media);
    bound += statement->BindParamInt(12, data.info_flg);
    bound += statement->BindParamInt(13, data.status);
    bound += statement->BindParamTimestamp(14, data.registered_at);
    bool ok = bound.IsOk() && db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

int QmfInfoTable::count() {
    return count(QueryCondition());
}

// Returns -1 on failure, which keeps an error distinct from a count of 0. Sort order and limit in
// the condition are not used, so the result is the full number of matches.
int QmfInfoTable::count(const QueryCondition& condition) {
    std::string where;
    if (!condition.getConditionStatement(where)) {
        return -1;
    }
    std::string sql = "SELECT COUNT(1) FROM qmf_files" + where;
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement(sql.c_str(), statement)) {
        return -1;
    }
    int rows = -1;
    if (condition.bindParams(statement) == db::DB_OK && statement->ExecuteQuery() == db::DB_ROW) {
        rows = statement->GetColumnInt(1);
    }
    CloseStatement(statement);
    return rows;
}

// Builds and runs the query and passes each row to `append` as it is read. `*reserve` is set after
// the query has run but before the first append, so the callback may read it while the caller
// cannot know it beforehand. An error part way returns false after earlier rows were already
// delivered.
template <typename Sink>
bool QmfInfoTable::Select(const QueryCondition& condition, Sink&& append, size_t* reserve) {
    std::string where, order, limit;
    if (!condition.getConditionStatement(where) || !condition.getOrderStatement(order)) {
        return false;
    }
    condition.getLimitStatement(limit);
    std::string sql = kSelectColumns + where + order + limit;
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement(sql.c_str(), statement)) {
        return false;
    }
    db::DBResult result = db::DB_ERROR;
    if (condition.bindParams(statement) == db::DB_OK) {
        int64_t rows = 0;
        result = statement->ExecuteQuery(&rows);
        *reserve = static_cast<size_t>(rows);
        while (result == db::DB_ROW) {
            // A new record for each row, because append may move the previous one away.
            Data record;
            setData(statement, record);
            append(std::move(record));
            result = statement->FetchNext();
        }
    }
    CloseStatement(statement);
    return db::IsSucceeded(result);
}

bool QmfInfoTable::get(uint32_t id, const std::string& series, Data& data) {
    QueryCondition condition;
    condition.addCondition(ID, id, "=");
    condition.addCondition(SERIES, series, "=");
    // One row is enough, so the limit stops the query at the first match.
    condition.setLimit(1, 0);
    std::vector<Data> records;
    // A failed query and no match both end here, with `data` unchanged.
    if (!get(condition, records) || records.empty()) {
        return false;
    }
    data = records.front();
    return true;
}

bool QmfInfoTable::get(std::vector<Data>& records) {
    return get(QueryCondition(), records);
}

bool QmfInfoTable::get(const QueryCondition& condition, std::vector<Data>& records) {
    records.clear();
    size_t reserve = 0;
    bool reserved = false;
    return Select(
        condition,
        [&](Data&& record) {
            // Reserving waits for the first record because Select fills `reserve` only once the
            // query has run; the flag keeps it to a single time.
            if (!reserved) {
                records.reserve(reserve);
                reserved = true;
            }
            records.push_back(std::move(record));
        },
        &reserve);
}

bool QmfInfoTable::get(std::vector<std::unique_ptr<Data>>& records) {
    return get(QueryCondition(), records);
}

bool QmfInfoTable::get(const QueryCondition& condition,
                       std::vector<std::unique_ptr<Data>>& records) {
    records.clear();
    size_t reserve = 0;
    bool reserved = false;
    return Select(
        condition,
        [&](Data&& record) {
            // Same delayed reserve as in the overload for plain records. Here each record gets its
            // own heap object owned by the vector, so its address stays the same when the vector
            // grows.
            if (!reserved) {
                records.reserve(reserve);
                reserved = true;
            }
            records.push_back(std::unique_ptr<Data>(new Data(std::move(record))));
        },
        &reserve);
}

bool QmfInfoTable::updateStatus(uint32_t id, const std::string& series, Status status) {
    db::SQLStatement* statement = nullptr;
    // Changes the status column alone, whereas add would rewrite the whole row.
    if (!CreateStatement("update qmf_files set status = ? where id = ? and series = ?",
                         statement)) {
        return false;
    }
    BindCheck bound;
    bound += statement->BindParamInt(1, static_cast<int>(status));
    // 64-bit: an id above INT_MAX bound as int would match no row.
    bound += statement->BindParamInt64(2, static_cast<int64_t>(id));
    bound += statement->BindParamString(3, series);
    bool ok = bound.IsOk() && db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

// Reads by column name, so each name must appear in kSelectColumns.
void QmfInfoTable::setData(db::SQLStatement* statement, Data& data) {
    data.id = statement->GetColumnInt64("id");
    data.series = statement->GetColumnString("series");
    data.data_type = statement->GetColumnString("data_type");
    data.name = statement->GetColumnString("name");
    data.text_data = statement->GetColumnString("text_data");
    data.qmf_timestamp = statement->GetColumnInt64("qmf_timestamp");
    data.publish = statement->GetColumnString("publish");
    data.serial = statement->GetColumnString("serial");
    data.manufacturer = statement->GetColumnString("manufacturer");
    data.media_name = statement->GetColumnString("media_name");
    data.base_media = statement->GetColumnInt("base_media");
    data.info_flg = statement->GetColumnInt("info_flg");
    data.status = statement->GetColumnInt("status");
    db::Timestamp registered = statement->GetColumnTimestamp("registered_at");
    // Milliseconds are dropped on reading: a time stored with 250 ms comes back with 0, although
    // add binds the value as given.
    data.registered_at.SetTimestamp(registered.GetUnixTime(), 0);
}

}  // namespace VorlanDB
