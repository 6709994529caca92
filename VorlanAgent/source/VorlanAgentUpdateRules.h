#pragma once

// The rules of one monitoring update that need no printer, broker or network: the texts of
// the UDP announcements and the upkeep of the printer's row. Pure, so any thread may call them.

#include <picojson.h>

#include <cstdint>
#include <string>

#include "PrinterInfoValue.h"
#include "PrinterTable.h"

namespace Vorlan {
namespace update_rules {

// The serial as XML character data: "&", "<" and ">" escaped.
std::string EscapeXmlText(const std::string& text);

// The current-bank announcement for `currentMedia`'s "currentBank". False, and `text`
// untouched, when that member is missing, not a number or out of the int32 range.
bool CurrentBankText(const std::string& serial, const picojson::object& currentMedia,
                     std::string& text);

// The media-banks announcement for `media`'s "media" array. False, and `text` untouched,
// when the member is missing, not an array, or holds anything but numbers in int32 range.
bool UpdatedMediaText(const std::string& serial, const picojson::object& media, std::string& text);

// The printers row's interface_type: 0 network (bit 0x1 or a known address), 2 coordinated
// USB (bit 0x20), 1 otherwise.
int InterfaceType(uint32_t attributes, const PrinterLib::PrinterInfoValue& info);

// Applies what the poll learnt to `row`: a non-empty serial as printer_id, the interface
// type, and a non-empty region through SetRegion. True when the row changed, so a region
// SetRegion reads as the stored one ("0a" against 0A) or cannot read ("zz") writes nothing.
bool ApplyLearntValues(VorlanDB::PrinterTable::Data& row, const std::string& serial,
                       int interfaceType, const std::string& region);

}  // namespace update_rules
}  // namespace Vorlan
