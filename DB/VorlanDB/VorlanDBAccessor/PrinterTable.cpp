/*
 * Maintains the printers table and lets a record's region be read and written as hexadecimal text.
 * The region has no column of its own: it lives in byte 0 of media_id, so SetRegion takes effect
 * in the database only once the record is passed to add. Lookups and single deletions go by name,
 * and list supplies the names to use.
 */
#include "PrinterTable.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "Logger.h"
#include "TableSupport.h"
#include "Utility.h"

namespace VorlanDB {

using detail::BindBytes;
using detail::BindCheck;
using detail::ReadBytes;

std::string PrinterTable::Data::GetRegion() const {
    if (media_id.empty()) {
        return std::string();
    }
    char text[8];
    // Two digits and the terminator need three bytes; a first byte of 10 gives "0A".
    std::snprintf(text, sizeof(text), "%02X", static_cast<unsigned int>(media_id[0]));
    return text;
}

void PrinterTable::Data::SetRegion(const std::string& text) {
    if (text.empty()) {
        return;
    }
    // The rules of std::stoi(text, nullptr, 16), without its exceptions.
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Parsing stops at the first character that is no hexadecimal digit, so "1Fxy" is read as
    // 0x1F.
    long value = std::strtol(begin, &end, 16);
    // end == begin means no digits were found. Where long has 64 bits, "80000000" parses without
    // ERANGE, and the comparison with INT_MAX rejects it.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return;
    }
    // Only the low byte is kept: "1FF" and "-1" both store 0xFF.
    uint8_t region = static_cast<uint8_t>(static_cast<unsigned long>(value) & 0xFF);
    // An empty media_id grows to one byte; otherwise the bytes after the first are kept.
    if (media_id.empty()) {
        media_id.push_back(region);
    } else {
        media_id[0] = region;
    }
}

bool PrinterTable::add(const Data& data) {
    db::SQLStatement* statement = nullptr;
    // REPLACE rewrites the whole row on a unique key collision, so `data` must be complete: a
    // caller changing one field should start from the record returned by get.
    if (!CreateStatement("REPLACE INTO printers(name, printer_id, model, interface_type, option, "
                         "media_id) VALUES(?, ?, ?, ?, ?, ?)",
                         statement)) {
        return false;
    }
    BindCheck bound;
    bound += statement->BindParamString(1, data.name);
    bound += statement->BindParamString(2, data.printer_id);
    bound += statement->BindParamString(3, data.model);
    bound += statement->BindParamInt(4, data.interface_type);
    bound += BindBytes(statement, 5, data.option);
    bound += BindBytes(statement, 6, data.media_id);
    bool ok = bound.IsOk() && db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

bool PrinterTable::list(std::vector<std::string>& names) {
    // Emptied up front, so a failure leaves no names from an earlier call.
    names.clear();
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement("SELECT name from printers", statement)) {
        return false;
    }
    names.reserve(static_cast<size_t>(statement->GetColumnCount()));
    db::DBResult result = statement->ExecuteQuery();
    while (result == db::DB_ROW) {
        names.push_back(statement->GetColumnString(1));
        result = statement->FetchNext();
    }
    CloseStatement(statement);
    return db::IsSucceeded(result);
}

bool PrinterTable::get(const std::string& name, Data& data) {
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement("SELECT name, printer_id, model, interface_type, option, media_id FROM "
                         "printers WHERE name = ?",
                         statement)) {
        return false;
    }
    bool found = false;
    if (db::IsSucceeded(statement->BindParamString(1, name)) &&
        statement->ExecuteQuery() == db::DB_ROW) {
        // All columns are read before FetchNext below, which moves the statement off this row. A
        // second row is only logged: the first one found is still returned with true.
        Data row;
        row.name = statement->GetColumnString(1);
        row.printer_id = statement->GetColumnString(2);
        row.model = statement->GetColumnString(3);
        row.interface_type = statement->GetColumnInt(4);
        row.option = ReadBytes(statement, 5);
        row.media_id = ReadBytes(statement, 6);
        data = std::move(row);
        found = true;
        // The host should keep one row per name; say so when it does not.
        if (statement->FetchNext() == db::DB_ROW) {
            nuvel::Logger::GetLogger()->LogTrace(
                "get", __LINE__,
                nuvel::string_util::JoinString("error: more than one row in printers for name ",
                                               name));
        }
    }
    CloseStatement(statement);
    return found;
}

bool PrinterTable::remove(const std::string& name) {
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement("DELETE FROM printers WHERE name = ?", statement)) {
        return false;
    }
    bool ok = db::IsSucceeded(statement->BindParamString(1, name)) &&
              db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

// Deletes the rows but not the table, so add works straight afterwards.
bool PrinterTable::clear() {
    db::SQLStatement* statement = nullptr;
    if (!CreateStatement("DELETE FROM printers", statement)) {
        return false;
    }
    bool ok = db::IsSucceeded(statement->ExecuteNonQuery());
    CloseStatement(statement);
    return ok;
}

}  // namespace VorlanDB
