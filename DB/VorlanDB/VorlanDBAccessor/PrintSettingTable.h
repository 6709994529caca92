#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VorlanDBAccessor.h"

namespace VorlanDB {

// The host's print settings per printer, media bank and data type.
class PrintSettingTable : public VorlanDBAccessor {
  public:
    struct Data {
        std::string printer_id;
        int bank_no = 0;
        std::string data_type;
        std::vector<uint8_t> bin_data;
        std::string text_data;
    };

    explicit PrintSettingTable(const char* path = nullptr) : VorlanDBAccessor(path) {}

    virtual bool add(const Data& data);
    // The data types stored for the printer and bank.
    virtual bool list(const std::string& printer_id, int bank_no, std::vector<std::string>& types);
    virtual bool get(const std::string& printer_id, int bank_no, const std::string& data_type,
                     Data& data);
    // bank_no < 0: every bank; empty data_type: every type.
    virtual bool remove(const std::string& printer_id, int bank_no, const std::string& data_type);
};

}  // namespace VorlanDB
