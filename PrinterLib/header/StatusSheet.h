// The status sheet: the printer's internal information (counters, time stamps, addresses,
// histories, settings), handed out category by category. A model derives from StatusSheet with
// its table of categories and the fetch of one category; this class walks the table and turns
// each raw item record into {"rawValue": hex text, "value": converted value}.
//
// Threads: no state. A model's table is built once under the one-time initialisation of statics
// and is read-only afterwards, so any number of gathers may run at once. The caller holds the
// open printer for the whole gather.
#ifndef PRINTERLIB_STATUSSHEET_H
#define PRINTERLIB_STATUSSHEET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <picojson.h>

#include "PIOErr.h"

namespace printerIO {
class PrinterIOFacade;
}
namespace PRCL {
class PrclCommandSpec;
}

namespace PrinterLib {

class StatusSheet {
  public:
    static constexpr int ALL_CATEGORIES = -1;

    // One item of a category. Frozen: the printer's item records are read by these definitions.
    struct ItemDefinition_t {
        static constexpr int32_t AUTO = 0;             // count: as many elements as the data holds
        static constexpr int32_t VARIABLE_LENGTH = 0;  // length: data length / count

        enum Type : int32_t {
            STRING = 0,
            UINT_LE = 1,
            INT_LE = 2,
            DATE_TIME = 3,
            DECIMAL_DIGITS = 4,
            IPV4_ADDRESS = 5,
            BIT_FLAGS = 6,
            INT_FIXED = 7,
            BOOLEAN = 8,
            UINT_BE = 9,
            UINT_LE_SUM = 10,
            BYTE_LISTS = 11,
            HEX_STRING = 12,
            HEX_TEXT = 13,
            MAC_ADDRESS = 14,
        };

        enum Flag : int32_t {
            REVERSE = 1,            // elements last to first
            SKIP_BITS_0_AND_5 = 2,  // BIT_FLAGS in forward order only
            PAIRWISE_REVERSE = 4,   // pairs from the end, each pair in its own order
        };

        uint8_t id;      // byte 0 of the item record
        int32_t type;    // Type; any other number converts to null
        int32_t count;   // elements; below 1 is AUTO
        int32_t length;  // bytes per element; DATE_TIME and MAC_ADDRESS use 6, IPV4_ADDRESS 4
        int32_t flags;   // Flag bits; they matter only for an array
    };

    struct CategoryDefinition_t {
        uint8_t id;  // also the selector sent to the printer
        std::vector<ItemDefinition_t> items;
    };

    using CategoryList = std::vector<CategoryDefinition_t>;
    // Key ("%02Xh") and JSON value of one category or one item.
    using Entry = std::pair<std::string, picojson::value>;

    StatusSheet() = default;
    virtual ~StatusSheet();

    // Adds one member per gathered category to `out` (an existing member is never replaced, but
    // its category counts as gathered). `categoryId` is ALL_CATEGORIES or one id, 0 to 255; a
    // single id ends at its first success. 0 when any category was gathered; -101 otherwise,
    // with `out` unchanged. A failing category is left out and its code is not passed on.
    virtual PIOErr GatherStatusSheetInfo(printerIO::PrinterIOFacade& io,
                                         PRCL::PrclCommandSpec& spec, picojson::object& out,
                                         int categoryId) const;

    // The model's table, valid for the life of the process. Empty here.
    virtual const CategoryList& CategotyDefinitionList() const;

    // Fetches one category into `result` (empty text, empty object on entry): on 0 the text is
    // the category key and the object holds its items; any other result drops the category.
    // -104 here.
    virtual PIOErr GetCategoryInfo(printerIO::PrinterIOFacade& io, PRCL::PrclCommandSpec& spec,
                                   const CategoryDefinition_t& category, Entry& result) const;

    // Converts the item record at `record`, of which `available` bytes belong to the reply, into
    // `item` (empty text, empty object on entry) and sets `consumed` to the record's size.
    //   0        converted ("value" may be null);
    //   -1       the definition cannot convert it ("rawValue" set, no "value");
    //   -3       the record's header or data runs past `available`: nothing touched;
    //   -10000   the item's value is not an object: nothing touched.
    PIOErr ConvertItemInfo(const unsigned char* record, std::size_t available,
                           const CategoryDefinition_t& category, Entry& item, int& consumed) const;

    // The bytes formatted one after another with `format` (each passed as an unsigned number),
    // cut to count × width characters; "" for a count of 0 or less. `width` must be at least the
    // longest text the format gives for one byte.
    static std::string bin_to_hex_string(const unsigned char* bytes, int count, const char* format,
                                         int width);
};

}  // namespace PrinterLib

#endif  // PRINTERLIB_STATUSSHEET_H
