// One status-sheet category field as the printer sends it, walked record by record as the
// served model walks it. The first byte picks a category of the model's table, or (high bit
// set) the next five bytes make one item definition of any type, count, length and flags.
// Every converted item carries its key and its bytes as hexadecimal text; a reversed array is
// the forward array backwards; UINT_LE and UINT_LE_SUM agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <picojson.h>

#include "FuzzCheck.h"
#include "StatusSheet.h"
#include "StatusSheetK53.h"

namespace {

using PrinterLib::StatusSheet;
using Item = StatusSheet::ItemDefinition_t;
using Category = StatusSheet::CategoryDefinition_t;

std::string Hex(const uint8_t* bytes, std::size_t count) {
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof(pair), "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

// Converts one record alone; the record's vector is exactly as long as its bytes.
PIOErr Convert(const StatusSheet& sheet, const std::vector<uint8_t>& record,
               const Category& category, picojson::value& out) {
    StatusSheet::Entry item{std::string(), picojson::value(picojson::object())};
    int consumed = 0;
    const PIOErr result =
        sheet.ConvertItemInfo(record.data(), record.size(), category, item, consumed);
    out = item.second;
    return result;
}

bool AcceptsReverse(int32_t type) {
    return type != Item::IPV4_ADDRESS && type != Item::HEX_TEXT && type != Item::MAC_ADDRESS;
}

// The same record under definitions that differ only where the format says they agree.
void CheckAgreement(const StatusSheet& sheet, const std::vector<uint8_t>& record, Item item) {
    if (item.type == Item::UINT_LE || item.type == Item::UINT_LE_SUM) {
        // Only UINT_LE takes the pairwise order.
        item.flags &= ~Item::PAIRWISE_REVERSE;
        Item other = item;
        other.type = item.type == Item::UINT_LE ? Item::UINT_LE_SUM : Item::UINT_LE;
        picojson::value a;
        picojson::value b;
        FUZZ_CHECK(Convert(sheet, record, Category{item.id, {item}}, a) ==
                   Convert(sheet, record, Category{other.id, {other}}, b));
        FUZZ_CHECK(a == b);
    }
    if (!AcceptsReverse(item.type)) {
        return;
    }
    Item forward = item;
    forward.flags = 0;
    Item backward = item;
    backward.flags = Item::REVERSE;
    picojson::value a;
    picojson::value b;
    if (Convert(sheet, record, Category{item.id, {forward}}, a) != PIOErr::OK ||
        Convert(sheet, record, Category{item.id, {backward}}, b) != PIOErr::OK) {
        return;
    }
    const picojson::value& va = a.get<picojson::object>().at("value");
    const picojson::value& vb = b.get<picojson::object>().at("value");
    FUZZ_CHECK(va.is<picojson::array>() == vb.is<picojson::array>());
    if (va.is<picojson::array>()) {
        picojson::array reversed = va.get<picojson::array>();
        std::reverse(reversed.begin(), reversed.end());
        FUZZ_CHECK(picojson::value(reversed) == vb);
    } else {
        FUZZ_CHECK(va == vb);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const PrinterLib::StatusSheetK53 sheet;
    const StatusSheet::CategoryList& table = sheet.CategotyDefinitionList();
    Category synthetic;
    const Category* category = nullptr;
    std::size_t at = 1;
    if ((data[0] & 0x80) != 0) {
        if (size < 6) {
            return 0;
        }
        const int lengths[] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 16, -1, 255, 100000, 0x7FFFFFFF};
        Item item{data[1], data[2] % 16, static_cast<int8_t>(data[3]),
                  lengths[data[4] % (sizeof(lengths) / sizeof(lengths[0]))], data[5] % 8};
        synthetic = Category{0, {item}};
        category = &synthetic;
        at = 6;
    } else {
        category = &table[data[0] % table.size()];
    }

    // The field's vector is exactly as long as its bytes, so a read past a record is seen.
    const std::vector<uint8_t> field(data + at, data + size);
    std::size_t offset = 0;
    while (offset < field.size()) {
        StatusSheet::Entry item{std::string(), picojson::value(picojson::object())};
        int consumed = -7;
        const PIOErr result = sheet.ConvertItemInfo(field.data() + offset, field.size() - offset,
                                                    *category, item, consumed);
        if (result == PIOErr::OutOfRange) {
            FUZZ_CHECK(item.first.empty());
            FUZZ_CHECK(item.second.get<picojson::object>().empty());
            break;
        }
        const uint8_t* record = field.data() + offset;
        const std::size_t n = record[1];
        FUZZ_CHECK(consumed == static_cast<int>(n + 2));
        FUZZ_CHECK(offset + n + 2 <= field.size());
        FUZZ_CHECK(item.first == Hex(record, 1) + "h");
        const picojson::object& json = item.second.get<picojson::object>();
        FUZZ_CHECK(json.at("rawValue").get<std::string>() == Hex(record + 2, n));
        FUZZ_CHECK(result == PIOErr::OK || result == PIOErr::BadArguments);
        FUZZ_CHECK(json.count("value") == (result == PIOErr::OK ? 1u : 0u));
        if (category == &synthetic && record[0] == synthetic.items[0].id) {
            CheckAgreement(sheet, std::vector<uint8_t>(record, record + n + 2), synthetic.items[0]);
        }
        if (result != PIOErr::OK) {
            break;
        }
        offset += n + 2;
    }

    const int width = 2 + data[0] % 3;  // at least the two characters of one byte
    const std::string hex =
        StatusSheet::bin_to_hex_string(field.data(), static_cast<int>(field.size()), "%02X", width);
    FUZZ_CHECK(hex.size() <= field.size() * static_cast<std::size_t>(width));
    return 0;
}
