/*
 * Keeps print settings in the print_settings table, each row holding a binary and a text value
 * under printer, bank and data type. A caller can list the types of a bank and then fetch each one
 * with get. Deleting builds its WHERE clause from the arguments given, so one method covers a
 * single setting up to everything stored for a printer.
 */
#include "PrintSettingTable.h"

#include "TableSupport.h"

namespace VorlanDB {

using detail::BindBytes;
using detail::BindCheck;
using detail::ReadBytes;

bool PrintSettingTable::add(const Data& data) {
    db::SQLStatement* statement = nullptr;
    // REPLACE removes a row that collides on a unique key first, so both bin_data and text_data
    // are overwritten; an empty member does not preserve the old value.
    if (!CreateStatement("REPLACE INTO print_settings(printer_id, bank_no, data_type, bin_data, "
                         "text_data) VALUES(?, ?, ?, ?, ?)",
                         statement)) {
        return false;
    }
    BindCheck bound;
    bound += statement->BindParamString(1, data.printer_id);
    bound += statement->BindParamInt(2, data.bank_no);
    bound += statement->BindParamString(3, data.data_type);
    bound += BindBytes(statement, 4, data.bin_data);
    bound += statement->BindParamString(5, data.text_data);
    bool ok = bound.IsOk() && db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

bool PrintSettingTable::list(const std::string& printer_id, int bank_no,
                             std::vector<std::string>& types) {
    // Cleared before anything can fail, so on false the list holds no earlier content, only the
    // types read before the error.
    types.clear();
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement(
            "SELECT data_type from print_settings WHERE printer_id = ? AND bank_no = ?",
            statement)) {
        return false;
    }
    types.reserve(static_cast<size_t>(statement->GetColumnCount()));
    BindCheck bound;
    bound += statement->BindParamString(1, printer_id);
    // The bank is matched literally here and in get; a negative number is a wildcard only in
    // remove.
    bound += statement->BindParamInt(2, bank_no);
    db::DBResult result = db::DB_ERROR;
    if (bound.IsOk()) {
        result = statement->ExecuteQuery();
        while (result == db::DB_ROW) {
            types.push_back(statement->GetColumnString(1));
            result = statement->FetchNext();
        }
    }
    CloseStatement(statement);
    return db::IsSucceeded(result);
}

bool PrintSettingTable::get(const std::string& printer_id, int bank_no,
                            const std::string& data_type, Data& data) {
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement("SELECT printer_id, bank_no, data_type, bin_data, text_data FROM "
                         "print_settings WHERE printer_id = ? AND bank_no = ? AND data_type = ?",
                         statement)) {
        return false;
    }
    BindCheck bound;
    bound += statement->BindParamString(1, printer_id);
    bound += statement->BindParamInt(2, bank_no);
    bound += statement->BindParamString(3, data_type);
    bool found = false;
    if (bound.IsOk() && statement->ExecuteQuery() == db::DB_ROW) {
        // Filling a local row first means `data` changes only when a row was found.
        Data row;
        row.printer_id = statement->GetColumnString(1);
        row.bank_no = statement->GetColumnInt(2);
        row.data_type = statement->GetColumnString(3);
        row.bin_data = ReadBytes(statement, 4);
        row.text_data = statement->GetColumnString(5);
        data = std::move(row);
        found = true;
    }
    CloseStatement(statement);
    return found;
}

bool PrintSettingTable::remove(const std::string& printer_id, int bank_no,
                               const std::string& data_type) {
    // The printer condition is always present, so no combination of arguments reaches another
    // printer's rows.
    std::string sql = "DELETE FROM print_settings WHERE printer_id = ?";
    if (bank_no >= 0) {
        sql += " AND bank_no = ?";
    }
    if (!data_type.empty()) {
        sql += " AND data_type = ?";
    }
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement(sql.c_str(), statement)) {
        return false;
    }
    // The index follows the placeholders actually written. With bank_no -1 and a data type, the
    // type is bound at 2; with bank_no 0 it is bound at 3. The tests and their order must stay the
    // same as those that built the SQL.
    int index = 1;
    BindCheck bound;
    bound += statement->BindParamString(index++, printer_id);
    if (bank_no >= 0) {
        bound += statement->BindParamInt(index++, bank_no);
    }
    if (!data_type.empty()) {
        bound += statement->BindParamString(index++, data_type);
    }
    bool ok = bound.IsOk() && db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

}  // namespace VorlanDB
