#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VorlanDBAccessor.h"

namespace VorlanDB {

// The host's printers table, one row per managed printer, looked up by name.
class PrinterTable : public VorlanDBAccessor {
  public:
    // One printers row.
    struct Data {
        std::string name;               // "name", UTF-8
        std::string printer_id;         // "printer_id": the serial number
        std::string model;              // "model"
        int interface_type = 0;         // "interface_type"
        std::vector<uint8_t> option;    // "option"
        std::vector<uint8_t> media_id;  // "media_id"; byte 0 is the region code

        // Byte 0 of media_id as "%02X"; "" when media_id is empty.
        std::string GetRegion() const;
        // Reads `text` as a hexadecimal int (blanks, a sign and "0x" allowed) and stores its
        // low 8 bits as byte 0 of media_id. No number or an int overflow changes nothing.
        void SetRegion(const std::string& text);
    };

    explicit PrinterTable(const char* path = nullptr) : VorlanDBAccessor(path) {}

    virtual bool add(const Data& data);
    // Every name in the table.
    virtual bool list(std::vector<std::string>& names);
    // No row: false, `data` unchanged.
    virtual bool get(const std::string& name, Data& data);
    virtual bool remove(const std::string& name);
    virtual bool clear();
};

}  // namespace VorlanDB
