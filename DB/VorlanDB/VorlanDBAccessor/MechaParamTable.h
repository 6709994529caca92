#pragma once

#include <string>
#include <vector>

#include "VorlanDBAccessor.h"

namespace VorlanDB {

// The host's mechanical parameters per printer and media bank.
class MechaParamTable : public VorlanDBAccessor {
  public:
    struct Data {
        std::string printer_id;
        int bank_no = 0;
        std::string mecha_param;
        std::string list_info;
        bool current = false;  // "current": 1 or 0
    };

    explicit MechaParamTable(const char* path = nullptr) : VorlanDBAccessor(path) {}

    virtual bool add(const Data& data);
    // All records in one transaction: all are stored or none. An empty list is false.
    virtual bool add(const std::vector<Data>& records);
    virtual bool get(const std::string& printer_id, int bank_no, Data& data);
    // Every bank of the printer; `records` is emptied once the query ran.
    virtual bool get(const std::string& printer_id, std::vector<Data>& records);
    // bank_no < 0: every bank.
    virtual bool remove(const std::string& printer_id, int bank_no);
    virtual bool CreateAddStatement(db::SQLStatement*& statement);

  private:
    static db::DBResult BindRecord(db::SQLStatement* statement, const Data& data);
};

}  // namespace VorlanDB
