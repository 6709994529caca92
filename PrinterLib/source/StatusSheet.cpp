/*
 * Turns binary status records into JSON, category by category. Gathering walks the category list
 * and keeps the categories whose query succeeds; the list here is empty and the query here reports
 * PrinterNotSupported. A single record is an id byte, a length byte and the data: its id selects
 * an item definition, which fixes the type, count, length and order of the elements. ConvertValue
 * settles those numbers and checks them against the data first, because the element converters
 * below it do no bounds checks of their own.
 */
#include "StatusSheet.h"

#include <algorithm>
#include <cstdio>

namespace PrinterLib {

namespace {

using Item = StatusSheet::ItemDefinition_t;

// Longest integer element that fits a 64-bit value.
constexpr int kMaxIntegerBytes = 8;
// Longest DECIMAL_DIGITS element the format knows.
constexpr int kMaxDecimalDigitBytes = 7;

// Starts at the last byte, the most significant one: 34 12 gives 0x1234. Beyond eight bytes the
// high ones would be shifted out, so callers must limit the length.
uint64_t UnsignedLE(const unsigned char* p, int length) {
    uint64_t value = 0;
    for (int k = length - 1; k >= 0; --k) {
        value = (value << 8) | p[k];
    }
    return value;
}

uint64_t UnsignedBE(const unsigned char* p, int length) {
    uint64_t value = 0;
    for (int k = 0; k < length; ++k) {
        value = (value << 8) | p[k];
    }
    return value;
}

int64_t SignedLE(const unsigned char* p, int length) {
    if (length <= 0) {
        return 0;
    }
    const uint64_t value = UnsignedLE(p, length);
    // The top bit of the last byte is the sign: FE FF reads as 65534, less 65536 gives -2. Eight
    // bytes skip this step, since a shift by 64 is undefined, and the cast alone yields the sign.
    if (length < kMaxIntegerBytes && (p[length - 1] & 0x80) != 0) {
        return static_cast<int64_t>(value) - (int64_t{1} << (8 * length));
    }
    return static_cast<int64_t>(value);
}

// Unlike INT_LE, which also takes odd widths such as three bytes, other widths give 0 here, not
// null.
int64_t FixedSignedLE(const unsigned char* p, int length) {
    switch (length) {
        case 1:
        case 2:
        case 4:
        case 8:
            return SignedLE(p, length);
        default:
            return 0;
    }
}

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Reads two hex characters per output byte: "4142" gives "AB". A pair with a non-hex character
// becomes a zero byte inside the string, and an odd last character is dropped.
std::string HexText(const unsigned char* p, int length) {
    std::string text;
    for (int k = 0; k + 1 < length; k += 2) {
        const int high = HexDigit(p[k]);
        const int low = HexDigit(p[k + 1]);
        text += static_cast<char>(high < 0 || low < 0 ? 0 : high * 16 + low);
    }
    return text;
}

std::string Formatted(const char* format, const unsigned char* p, int count) {
    std::string text;
    char one[8];
    for (int k = 0; k < count; ++k) {
        std::snprintf(one, sizeof(one), format, static_cast<int>(p[k]));
        text += one;
    }
    return text;
}

std::string DecimalDigits(const unsigned char* p, int length) {
    std::string text;
    char one[8];
    for (int k = 0; k < length; ++k) {
        std::snprintf(one, sizeof(one), "%02d", static_cast<int>(p[k]));
        // Takes exactly two characters whatever the byte, so the text is always twice the length:
        // 5 adds "05".
        text.append(one, 2);
    }
    return text;
}

// Reads six bytes whatever the element length; ConvertValue forces the length to 6 for the two
// types that come here.
std::string Joined(const char* format, const unsigned char* p) {
    char text[32];
    std::snprintf(text, sizeof(text), format, p[0], p[1], p[2], p[3], p[4], p[5]);
    return text;
}

bool IsIntegerType(int32_t type) {
    return type == Item::UINT_LE || type == Item::INT_LE || type == Item::UINT_BE ||
           type == Item::UINT_LE_SUM;
}

bool AcceptsReverse(int32_t type) {
    return type != Item::IPV4_ADDRESS && type != Item::HEX_TEXT && type != Item::MAC_ADDRESS;
}

bool AcceptsPairwise(int32_t type) {
    return type == Item::STRING || type == Item::UINT_LE || type == Item::DATE_TIME ||
           type == Item::HEX_STRING;
}

// Element `index` of `count`, `length` bytes each, within `data`. BIT_FLAGS and BOOLEAN address
// one bit or byte per element whatever the length. The caller has checked that the element lies
// inside the data.
picojson::value ConvertElement(int32_t type, const unsigned char* data, int index, int length) {
    const unsigned char* p = data + static_cast<std::size_t>(index) * length;
    switch (type) {
        case Item::STRING: {
            int size = 0;
            // The text ends at the first zero byte or at the full length, so no terminator is
            // needed.
            while (size < length && p[size] != 0) {
                ++size;
            }
            return picojson::value(std::string(reinterpret_cast<const char*>(p), size));
        }
        case Item::UINT_LE:
        case Item::UINT_LE_SUM:
            // JSON numbers are doubles, so integers above 2^53 can lose their low digits;
            // "rawValue" still holds every byte.
            return picojson::value(static_cast<double>(UnsignedLE(p, length)));
        case Item::INT_LE:
            return picojson::value(static_cast<double>(SignedLE(p, length)));
        case Item::DATE_TIME:
            return picojson::value(Joined("%02d%02d%02d%02d%02d%02d", p));
        case Item::DECIMAL_DIGITS:
            return picojson::value(DecimalDigits(p, length));
        case Item::IPV4_ADDRESS: {
            char text[32];
            std::snprintf(text, sizeof(text), "%03d.%03d.%03d.%03d", p[0], p[1], p[2], p[3]);
            return picojson::value(std::string(text));
        }
        case Item::BIT_FLAGS:
            // Bits count from the lowest of the first byte: element 10 is bit 2 of data[1].
            return picojson::value(((data[index / 8] >> (index % 8)) & 1) != 0);
        case Item::INT_FIXED:
            return picojson::value(static_cast<double>(FixedSignedLE(p, length)));
        case Item::BOOLEAN:
            return picojson::value(data[index] != 0);
        case Item::UINT_BE:
            return picojson::value(static_cast<double>(UnsignedBE(p, length)));
        case Item::BYTE_LISTS: {
            picojson::array bytes;
            bytes.reserve(length);
            for (int k = 0; k < length; ++k) {
                bytes.emplace_back(static_cast<double>(p[k]));
            }
            return picojson::value(std::move(bytes));
        }
        case Item::HEX_STRING:
            return picojson::value(Formatted("%02X", p, length));
        case Item::HEX_TEXT:
            return picojson::value(HexText(p, length));
        case Item::MAC_ADDRESS:
            return picojson::value(Joined("%02X:%02X:%02X:%02X:%02X:%02X", p));
        default:
            return picojson::value();
    }
}

// Element indices in the order the flags give for this type.
std::vector<int> ElementOrder(const Item& definition, int count) {
    std::vector<int> order;
    order.reserve(count);
    // REVERSE wins when both flags are set. A type that does not accept the flag it carries falls
    // through to plain ascending order.
    if ((definition.flags & Item::REVERSE) != 0 && AcceptsReverse(definition.type)) {
        for (int i = count - 1; i >= 0; --i) {
            order.push_back(i);
        }
    } else if ((definition.flags & Item::PAIRWISE_REVERSE) != 0 &&
               AcceptsPairwise(definition.type)) {
        // Pairs from the end; with an odd count the first element has no partner and comes last.
        int i = count - 2;
        // With a count of 5 the order is 3, 4, 1, 2 and then 0; with 4 it is 2, 3, 0, 1.
        for (; i >= 0; i -= 2) {
            order.push_back(i);
            order.push_back(i + 1);
        }
        // An odd count ends the loop at -1, an even one at -2. A count of 1 skips the loop and
        // still gets its element here.
        if (i == -1) {
            order.push_back(0);
        }
    } else {
        // Skipped bits leave no gap: eight flags give six elements, bits 1, 2, 3, 4, 6 and 7, so
        // array positions no longer match bit numbers.
        const bool skip =
            definition.type == Item::BIT_FLAGS && (definition.flags & Item::SKIP_BITS_0_AND_5) != 0;
        for (int i = 0; i < count; ++i) {
            if (!(skip && (i == 0 || i == 5))) {
                order.push_back(i);
            }
        }
    }
    return order;
}

// "value" of one item; -1 when the definition cannot convert it (no "value" then).
PIOErr ConvertValue(const Item& definition, const unsigned char* data, int n,
                    picojson::object& item) {
    // Indexing creates the member as null when it is absent, so the early OK returns below leave a
    // null "value" in the JSON. The reference must not be used after the erase calls.
    picojson::value& value = item["value"];
    const int32_t type = definition.type;
    int count = definition.count;
    int length = definition.length < 0 ? 0 : definition.length;
    // These types have a fixed size that overrides the length in the definition.
    if (type == Item::DATE_TIME || type == Item::MAC_ADDRESS) {
        length = 6;
    } else if (type == Item::IPV4_ADDRESS) {
        length = 4;
    }

    bool isArray = false;
    // A count below 1 means as many elements as fit: length 2 with 6 data bytes gives 3. The
    // result is an array even for one element. Bit flags carry no element length to divide by, so
    // they need a count.
    if (count < 1) {
        if (type == Item::BIT_FLAGS || length == 0) {
            item.erase("value");
            return PIOErr::BadArguments;
        }
        count = n / length;
        isArray = true;
    } else {
        // A missing length is shared out from the data: 12 bytes for 3 elements gives 4 each. A
        // remainder, as with 13 bytes, fails the size check below and yields null.
        if (length == 0) {
            length = n / count;
        }
        isArray = count > 1;
    }

    // Flags only need enough bits, so 12 flags accept two bytes or more. Other types must fill the
    // data exactly.
    if (type == Item::BIT_FLAGS) {
        if (static_cast<long>(n) * 8 < count) {
            return PIOErr::OK;  // null
        }
    } else if (static_cast<long>(length) * count != n) {
        return PIOErr::OK;
    }
    // Relies on STRING and MAC_ADDRESS being the ends of the type range; a type added outside them
    // stays null until this test is widened.
    if (type < Item::STRING || type > Item::MAC_ADDRESS) {
        return PIOErr::OK;
    }
    // Outside the formats: null rather than a read past the element.
    if ((IsIntegerType(type) && length > kMaxIntegerBytes) ||
        (type == Item::DECIMAL_DIGITS && length > kMaxDecimalDigitBytes) ||
        (type == Item::BOOLEAN && count > n)) {
        return PIOErr::OK;
    }

    if (!isArray) {
        // A byte list is valid only in array form; a count of exactly 1 is a definition error.
        if (type == Item::BYTE_LISTS) {
            item.erase("value");
            return PIOErr::BadArguments;
        }
        value = ConvertElement(type, data, 0, length);
        return PIOErr::OK;
    }
    picojson::array elements;
    const std::vector<int> order = ElementOrder(definition, count);
    elements.reserve(order.size());
    for (const int index : order) {
        elements.push_back(ConvertElement(type, data, index, length));
    }
    value = picojson::value(std::move(elements));
    return PIOErr::OK;
}

// With duplicate ids the first definition wins. The pointer refers into the category and lives
// only as long as its item list.
const Item* FindItem(const StatusSheet::CategoryDefinition_t& category, uint8_t id) {
    for (const Item& item : category.items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

}  // namespace

StatusSheet::~StatusSheet() = default;

PIOErr StatusSheet::GatherStatusSheetInfo(printerIO::PrinterIOFacade& io,
                                          PRCL::PrclCommandSpec& spec, picojson::object& out,
                                          int categoryId) const {
    const CategoryList& categories = CategotyDefinitionList();
    // Stays the answer unless at least one category succeeds; failures of single categories are
    // not reported.
    PIOErr result = PIOErr::PrinterReply;
    for (const CategoryDefinition_t& category : categories) {
        if (categoryId != ALL_CATEGORIES && static_cast<uint8_t>(categoryId) != category.id) {
            continue;
        }
        Entry entry{std::string(), picojson::value(picojson::object())};
        if (GetCategoryInfo(io, spec, category, entry) != PIOErr::OK) {
            continue;
        }
        // An existing key in `out` is kept, so the earlier entry wins, yet the category still
        // counts as a success.
        out.emplace(std::move(entry.first), std::move(entry.second));
        result = PIOErr::OK;
        // Reached only after a success, so a failed query goes on to any later category with the
        // same id.
        if (categoryId != ALL_CATEGORIES) {
            break;
        }
    }
    return result;
}

const StatusSheet::CategoryList& StatusSheet::CategotyDefinitionList() const {
    static const CategoryList categoryInfoList;
    return categoryInfoList;
}

PIOErr StatusSheet::GetCategoryInfo(printerIO::PrinterIOFacade&, PRCL::PrclCommandSpec&,
                                    const CategoryDefinition_t&, Entry&) const {
    return PIOErr::PrinterNotSupported;
}

PIOErr StatusSheet::ConvertItemInfo(const unsigned char* record, std::size_t available,
                                    const CategoryDefinition_t& category, Entry& item,
                                    int& consumed) const {
    if (!item.second.is<picojson::object>()) {
        return PIOErr::NotImplemented;
    }
    // The test for two bytes must come first, or the unsigned subtraction would wrap. A record 10
    // 02 34 12 needs all four bytes available.
    if (available < 2 || available - 2 < record[1]) {
        return PIOErr::OutOfRange;
    }
    const uint8_t id = record[0];
    const int n = record[1];
    const unsigned char* data = record + 2;
    // Set before conversion so the caller can step to the next record even when the definition is
    // unusable. The earlier error returns leave it untouched.
    consumed = n + 2;

    item.first = bin_to_hex_string(&id, 1, "%02Xh", 3);
    picojson::object& json = item.second.get<picojson::object>();
    json["rawValue"] = picojson::value(bin_to_hex_string(data, n, "%02X", 2));

    const Item* definition = FindItem(category, id);
    if (definition == nullptr) {
        // An unknown id is not an error: the raw bytes are reported with a null value.
        json["value"] = picojson::value();
        return PIOErr::OK;
    }
    return ConvertValue(*definition, data, n, json);
}

std::string StatusSheet::bin_to_hex_string(const unsigned char* bytes, int count,
                                           const char* format, int width) {
    if (count <= 0) {
        return std::string();
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * width);
    char one[16];
    for (int k = 0; k < count; ++k) {
        // snprintf returns the length it wanted, which can exceed the buffer, so the append is
        // clamped to the 15 characters stored.
        const int size = std::snprintf(one, sizeof(one), format, static_cast<unsigned>(bytes[k]));
        if (size > 0) {
            text.append(one,
                        std::min<std::size_t>(static_cast<std::size_t>(size), sizeof(one) - 1));
        }
    }
    // `width` is the number of characters allowed per byte, enforced on the total: "%02Xh" with
    // width 3 keeps "1Ah" whole.
    if (width >= 0 && text.size() > static_cast<std::size_t>(count) * width) {
        text.resize(static_cast<std::size_t>(count) * width);
    }
    return text;
}

}  // namespace PrinterLib
