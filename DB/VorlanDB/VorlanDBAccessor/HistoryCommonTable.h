#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Timestamp.h"
#include "VorlanDBAccessor.h"

namespace VorlanDB {

// Base of the history tables: rows of (printer_id, datetime, data), added, read and
// removed by printer and time range. The table name is a constant of the derived class.
class HistoryCommonTable : public VorlanDBAccessor {
  public:
    struct Data {
        std::string printer_id;
        db::Timestamp datetime;
        std::vector<uint8_t> data;
    };

    explicit HistoryCommonTable(const char* path = nullptr) : VorlanDBAccessor(path) {}

    virtual bool add(const Data& data);
    // Appends the rows in [from, to] in datetime order to `rows` (kept as they are).
    // A `to` of Unix time 0 means the end of the current second. limit > 0 caps the rows.
    virtual bool get(const std::string& printer_id, const db::Timestamp& from,
                     const db::Timestamp& to, std::vector<Data>& rows, int64_t limit);
    virtual bool remove(const std::string& printer_id, const db::Timestamp& from,
                        const db::Timestamp& to);
    virtual std::string getTableName() const = 0;

  protected:
    // `to`, or the current second with 999 ms when its Unix time is 0.
    static db::Timestamp UpperBound(const db::Timestamp& to);
};

}  // namespace VorlanDB
