/*
 * Keeps mechanical parameter records in the mecha_param table, one at a time or as a transactional
 * batch. Both add overloads go through CreateAddStatement and BindRecord, so the SQL and its
 * parameter order are fixed in one place. Every method that creates a statement for its own use
 * closes it on each path that follows a successful creation.
 */
#include "MechaParamTable.h"

#include "TableSupport.h"

namespace VorlanDB {

using detail::BindCheck;

// REPLACE deletes a row that collides on a unique key before inserting, so adding can overwrite.
// The column order here must match indexes 1 to 5 in BindRecord.
bool MechaParamTable::CreateAddStatement(db::SQLStatement*& statement) {
    return CreateStatement(
        "REPLACE INTO mecha_param(printer_id, bank_no, mecha_param, list_info, "
        "current) VALUES(?, ?, ?, ?, ?)",
        statement);
}

db::DBResult MechaParamTable::BindRecord(db::SQLStatement* statement, const Data& data) {
    BindCheck bound;
    bound += statement->BindParamString(1, data.printer_id);
    bound += statement->BindParamInt(2, data.bank_no);
    bound += statement->BindParamString(3, data.mecha_param);
    bound += statement->BindParamString(4, data.list_info);
    bound += statement->BindParamInt(5, data.current ? 1 : 0);
    return bound.IsOk() ? db::DB_OK : db::DB_ERROR;
}

bool MechaParamTable::add(const Data& data) {
    db::SQLStatement* statement = nullptr;
    if (!CreateAddStatement(statement)) {
        return false;
    }
    bool ok =
        BindRecord(statement, data) == db::DB_OK && db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

bool MechaParamTable::add(const std::vector<Data>& records) {
    db::SQLStatement* statement = nullptr;
    if (!CreateAddStatement(statement)) {
        return false;
    }
    if (!BeginTransaction()) {
        CloseStatement(statement);
        return false;
    }
    // The transaction is already open at this point, so it has to be rolled back before leaving
    // although nothing was written.
    if (records.empty()) {
        Rollback();
        CloseStatement(statement);
        return false;
    }
    bool ok = true;
    for (const Data& record : records) {
        if (BindRecord(statement, record) != db::DB_OK ||
            !db::IsSucceeded(statement->ExecuteNonQuery())) {
            ok = false;
            // The first failure ends the batch. If the second of three records fails, the third is
            // not tried and the rollback undoes the first.
            break;
        }
        // One statement serves the whole list, so it must be reset before the next record is bound
        // and executed.
        statement->Reset();
    }
    // The statement is finalized before the transaction ends.
    CloseStatement(statement);
    if (!ok) {
        Rollback();
        return false;
    }
    // A refused COMMIT is rolled back by Commit and reported.
    return Commit();
}

bool MechaParamTable::get(const std::string& printer_id, int bank_no, Data& data) {
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement("SELECT mecha_param, list_info, current FROM mecha_param WHERE "
                         "printer_id = ? AND bank_no = ?",
                         statement)) {
        return false;
    }
    BindCheck bound;
    bound += statement->BindParamString(1, printer_id);
    bound += statement->BindParamInt(2, bank_no);
    bool found = false;
    if (bound.IsOk() && statement->ExecuteQuery() == db::DB_ROW) {
        // The row is built aside and moved out when complete. No row and a query error both return
        // false and leave `data` as it was.
        Data row;
        row.printer_id = printer_id;
        row.bank_no = bank_no;
        row.mecha_param = statement->GetColumnString(1);
        row.list_info = statement->GetColumnString(2);
        row.current = statement->GetColumnInt(3) == 1;
        data = std::move(row);
        found = true;
    }
    CloseStatement(statement);
    return found;
}

bool MechaParamTable::get(const std::string& printer_id, std::vector<Data>& records) {
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement(
            "SELECT bank_no, mecha_param, list_info, current FROM mecha_param WHERE printer_id = ?",
            statement)) {
        return false;
    }
    db::DBResult result = db::DB_ERROR;
    if (db::IsSucceeded(statement->BindParamString(1, printer_id))) {
        result = statement->ExecuteQuery();
        // A failure to create or bind the statement leaves the caller's old records in place,
        // whereas a query that fails has already emptied them.
        records.clear();
        while (result == db::DB_ROW) {
            Data row;
            row.printer_id = printer_id;
            row.bank_no = statement->GetColumnInt(1);
            row.mecha_param = statement->GetColumnString(2);
            row.list_info = statement->GetColumnString(3);
            row.current = statement->GetColumnInt(4) == 1;
            records.push_back(std::move(row));
            result = statement->FetchNext();
        }
    }
    CloseStatement(statement);
    return db::IsSucceeded(result);
}

bool MechaParamTable::remove(const std::string& printer_id, int bank_no) {
    std::string sql = "DELETE FROM mecha_param WHERE printer_id = ?";
    // Bank 0 is a real bank, so remove(id, 0) deletes that bank alone while remove(id, -1) deletes
    // all of them. The same test guards the second bind, which keeps placeholders and values equal
    // in number.
    if (bank_no >= 0) {
        sql += " AND bank_no = ?";
    }
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement(sql.c_str(), statement)) {
        return false;
    }
    BindCheck bound;
    bound += statement->BindParamString(1, printer_id);
    if (bank_no >= 0) {
        bound += statement->BindParamInt(2, bank_no);
    }
    bool ok = bound.IsOk() && db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

}  // namespace VorlanDB
