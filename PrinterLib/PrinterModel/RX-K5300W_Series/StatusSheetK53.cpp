/*
 * Defines the table of status-sheet categories and turns the printer's answer for one category
 * into JSON items. GetCategoryInfo sends the category's id, parses the answer and walks the
 * returned field record by record, while ConvertItemInfo decodes each record with the category in
 * hand. The table is built on first use and then handed out by reference, so its entries can be
 * passed back to GetCategoryInfo without copying.
 */
#include "StatusSheetK53.h"

#include "Logger.h"
#include "PrclCommandSetK53.h"
#include "PrclDefineObject.h"
#include "PrinterIOFacade.h"
#include "Utility.h"

namespace PrinterLib {

namespace {

using Item = StatusSheet::ItemDefinition_t;
using Category = StatusSheet::CategoryDefinition_t;

constexpr int32_t AUTO = Item::AUTO;
constexpr int32_t VARIABLE = Item::VARIABLE_LENGTH;

// Categories 0Bh and 0Ch.
std::vector<Item> HeadItems() {
    return {
        {0x00, Item::UINT_LE, 1, 1, 0}, {0x01, Item::UINT_LE, 1, 2, 0},
        {0x02, Item::UINT_LE, 1, 2, 0}, {0x03, Item::INT_FIXED, 1, 1, 0},
        {0x04, Item::UINT_LE, 1, 1, 0}, {0x05, Item::UINT_LE, 1, 1, 0},
        {0x06, Item::UINT_LE, 1, 1, 0}, {0x07, Item::UINT_LE, 1, 2, 0},
        {0x08, Item::BOOLEAN, 1, 1, 0}, {0x09, Item::BOOLEAN, 1, 1, 0},
        {0x0A, Item::UINT_LE, 1, 2, 0}, {0x0B, Item::UINT_LE, 1, 1, 0},
        {0x0C, Item::BOOLEAN, 1, 1, 0},
    };
}

// Categories 10h to 19h.
std::vector<Item> UnitItems() {
    return {
        {0x06, Item::UINT_LE, 1, 1, 0},
        {0x0A, Item::UINT_LE, 2, 1, 0},
        {0x0B, Item::UINT_LE, 2, 1, 0},
        {0x13, Item::DATE_TIME, 1, 6, 0},
    };
}

// Builds the whole table in ascending order of category id. Ids not listed here, such as 0x01 or
// 0x0E, have no definition, and an item layout shared by several categories comes from a helper so
// that they stay alike.
StatusSheet::CategoryList MakeCategories() {
    StatusSheet::CategoryList list;
    list.push_back(Category{0x00,
                            {
                                {0x01, Item::DATE_TIME, 1, 6, 0},
                                {0x02, Item::STRING, 1, VARIABLE, 0},
                                {0x03, Item::STRING, 1, 10, 0},
                                {0x04, Item::STRING, 1, VARIABLE, 0},
                                {0x05, Item::DATE_TIME, 1, 6, 0},
                                {0x07, Item::IPV4_ADDRESS, 1, 4, 0},
                                {0x08, Item::IPV4_ADDRESS, 1, 4, 0},
                                {0x09, Item::IPV4_ADDRESS, 1, 4, 0},
                                {0x0D, Item::MAC_ADDRESS, 1, 6, 0},
                            }});
    list.push_back(Category{0x03,
                            {
                                {0x03, Item::UINT_LE, 1, 4, 0},
                                {0x0E, Item::UINT_LE, 1, 4, 0},
                                {0x1A, Item::DATE_TIME, 1, 6, 0},
                                {0x1B, Item::DATE_TIME, 1, 6, 0},
                            }});
    list.push_back(Category{0x04,
                            {
                                {0x01, Item::STRING, AUTO, 9, Item::REVERSE},
                                {0x04, Item::UINT_LE, AUTO, 1, Item::REVERSE},
                                {0x05, Item::DATE_TIME, AUTO, 6, Item::REVERSE},
                                {0x07, Item::UINT_LE, AUTO, 1, 0},
                                {0x0B, Item::STRING, AUTO, 9, 0},
                                {0x0C, Item::DATE_TIME, AUTO, 6, 0},
                            }});
    list.push_back(Category{0x07,
                            {
                                {0x01, Item::UINT_LE_SUM, AUTO, 2, 0},
                                {0x02, Item::DATE_TIME, AUTO, 6, 0},
                            }});
    list.push_back(Category{0x0A,
                            {
                                {0x04, Item::UINT_LE, 1, 1, 0},
                                {0x05, Item::UINT_LE, 1, 1, 0},
                            }});
    list.push_back(Category{0x0B, HeadItems()});
    list.push_back(Category{0x0C, HeadItems()});
    list.push_back(Category{0x0D,
                            {
                                {0x00, Item::UINT_LE, 1, 1, 0},
                                {0x03, Item::INT_FIXED, 1, 1, 0},
                                {0x09, Item::BOOLEAN, 1, 1, 0},
                                {0x0B, Item::UINT_LE, 1, 1, 0},
                                {0x0C, Item::BOOLEAN, 1, 1, 0},
                            }});
    list.push_back(Category{0x0F,
                            {
                                {0x01, Item::UINT_LE, 1, 4, 0},
                                {0x02, Item::UINT_LE, 1, 4, 0},
                                {0x03, Item::UINT_LE, 1, 4, 0},
                            }});
    // Both ends are included: ten categories with one layout, which with the nine above make 19.
    for (uint8_t id = 0x10; id <= 0x19; ++id) {
        list.push_back(Category{id, UnitItems()});
    }
    return list;
}

}  // namespace

StatusSheetK53::~StatusSheetK53() = default;

const StatusSheet::CategoryList& StatusSheetK53::CategotyDefinitionList() const {
    // Initialised once, on the first call, even if several threads arrive together; the returned
    // reference stays valid until the program's static objects are destroyed.
    static const CategoryList categoryInfoList = MakeCategories();
    return categoryInfoList;
}

PIOErr StatusSheetK53::GetCategoryInfo(printerIO::PrinterIOFacade& io, PRCL::PrclCommandSpec& spec,
                                       const CategoryDefinition_t& category, Entry& result) const {
    // Checked before anything is sent, because the get<picojson::object>() further down requires
    // this type.
    if (!result.second.is<picojson::object>()) {
        return PIOErr::NotImplemented;
    }
    PRCL::PrclPack<PRCL::D4Define> pack = spec.ss();
    // The id must be set before CreateBinary, which makes the request bytes from the send
    // parameters.
    pack.SendParams().Set(PRCL::PrclByte("m2"), category.id);
    const printerIO::CommandVO request = pack.SendParams().CreateBinary();
    printerIO::CommandVO reply;
    const PIOErr sent = io.Send(request, &reply);
    if (sent != PIOErr::OK) {
        nuvel::Logger::GetLogger()->LogTrace("GetCategoryInfo", __LINE__,
                                             nuvel::string_util::JoinString("error ", sent));
        return sent;
    }
    // The pack that built the request also parses the answer, and ResultParams is read only after
    // an OK result. Until then `result` is untouched, so a failed exchange or a rejected answer
    // leaves it as the caller passed it.
    const PRCL::ReplyResult parsed = pack.Parse(reply);
    if (parsed != PRCL::ReplyResult::OK) {
        nuvel::Logger::GetLogger()->LogTrace("GetCategoryInfo", __LINE__,
                                             PRCL::ParseErrorText(parsed, request, reply));
        return PIOErr::PrinterReply;
    }

    // The name is the id as two upper-case hex digits and an "h": id 0x0B becomes "0Bh".
    result.first = bin_to_hex_string(&category.id, 1, "%02Xh", 3);
    // Item records point into this copy, so it outlives the walk.
    const PRCL::Bytes field = pack.ResultParams()->Get(PRCL::PrclArray("reply field"));
    // A reference into `result`, so each item is stored there at once. Members the object already
    // had are kept, and if a later record fails, the items before it remain although an error is
    // returned.
    picojson::object& items = result.second.get<picojson::object>();
    PIOErr converted = PIOErr::OK;
    std::size_t at = 0;
    while (at < field.size()) {
        Entry item{std::string(), picojson::value(picojson::object())};
        int consumed = 0;
        // The converter sees only the bytes that are left and reports the record's length in
        // `consumed`. With a 12-byte field whose first record takes 8, the second call gets 4
        // bytes; if that record needs more, OutOfRange ends the walk with the first item kept.
        converted = ConvertItemInfo(field.data() + at, field.size() - at, category, item, consumed);
        if (converted == PIOErr::OutOfRange) {
            // A record cut short by the end of the field: keep what came before it.
            converted = PIOErr::OK;
            break;
        }
        if (converted != PIOErr::OK) {
            break;
        }
        // emplace does not overwrite, so when two records give the same name the first one stays.
        items.emplace(std::move(item.first), std::move(item.second));
        // Only this line moves the walk on, so it relies on a positive `consumed` with each OK
        // result.
        at += static_cast<std::size_t>(consumed);
    }
    return converted;
}

}  // namespace PrinterLib
