// Status-sheet item conversion and the category walk of the gatherer, without a printer.
#include "StatusSheet.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"

namespace {

using PrinterLib::StatusSheet;
using Item = StatusSheet::ItemDefinition_t;
using Bytes = std::vector<unsigned char>;

// As an element count, this derives the number of elements from the data: 6 bytes at length 2 give
// 3 elements, while 5 bytes don't divide evenly and give null. The result is an array even for one
// element.
constexpr int32_t AUTO = Item::AUTO;
// As an element length, this divides the data by the count: 4 bytes for 2 elements make 2 bytes
// each. It can't be combined with AUTO, since then neither number would be known.
constexpr int32_t VAR = Item::VARIABLE_LENGTH;

// Holds what one conversion leaves behind, so that a case can check the result code, the key and
// the members separately.
struct Converted {
    PIOErr result;
    std::string key;
    picojson::object item;
};

// Converts one record of item id 0x0D holding `data` under `definition`.
Converted Convert(const Item& definition, const Bytes& data) {
    const StatusSheet::CategoryDefinition_t category{0x00, {definition}};
    // A record is the id byte, one length byte and then the data, so the data given here has to
    // stay within 255 bytes.
    Bytes record{0x0D, static_cast<unsigned char>(data.size())};
    record.insert(record.end(), data.begin(), data.end());
    // The entry's value must already be an object, because the conversion adds members to it and
    // rejects other kinds.
    StatusSheet::Entry entry{std::string(), picojson::value(picojson::object())};
    int consumed = 0;
    const PIOErr result =
        StatusSheet().ConvertItemInfo(record.data(), record.size(), category, entry, consumed);
    // Consumed covers the two header bytes plus the data. It is set even when the definition is
    // rejected with BadArguments, so the position of the following record is still known.
    EXPECT_EQ(static_cast<int>(record.size()), consumed);
    return {result, entry.first, entry.second.get<picojson::object>()};
}

// "value" as JSON text; "absent" when missing.
std::string ValueText(const picojson::object& item) {
    const auto it = item.find("value");
    return it == item.end() ? "absent" : it->second.serialize();
}

struct ConversionCase {
    // Becomes the test's name in the parameter generator, so it has to be unique and made of
    // letters, digits or underscores.
    const char* name;
    // In order: id, type, element count, bytes per element and flags. For BIT_FLAGS the count is a
    // number of bits, so 10 bits need two data bytes, and 9 bits from one byte give null.
    Item definition;
    Bytes data;
    // Data that doesn't fit its definition still gives OK with a null value. An error is kept for
    // definitions that can't work with any data, such as BIT_FLAGS with an automatic count.
    PIOErr result;
    const char* value;  // serialised "value", or "absent"
};

// Flags change the order or choice of elements, and some types ignore them. PAIRWISE_REVERSE
// reverses the pairs but keeps the order inside each: 1,2,3,4 becomes 3,4,1,2, and with 1,2,3 the
// pair 2,3 comes first and the lone 1 last. SKIP_BITS_0_AND_5 drops two entries, so 10 bits give 8
// values, but together with REVERSE the bits stay.
class ConversionTable : public ::testing::TestWithParam<ConversionCase> {};

// The key and "rawValue" are checked for failing cases as well: they are filled in whether or not
// a value could be made.
TEST_P(ConversionTable, GivesTheValue) {
    const ConversionCase& c = GetParam();
    const Converted converted = Convert(c.definition, c.data);
    EXPECT_EQ(c.result, converted.result);
    EXPECT_EQ(c.value, ValueText(converted.item));
    EXPECT_EQ("0Dh", converted.key);
    // This has to stop the test, since the lookup below would throw on a missing member.
    ASSERT_TRUE(converted.item.count("rawValue"));
    EXPECT_EQ(
        StatusSheet::bin_to_hex_string(c.data.data(), static_cast<int>(c.data.size()), "%02X", 2),
        converted.item.at("rawValue").get<std::string>());
}

// Bytes 01 02 read as 0x0201 = 513 in little-endian order and as 0x0102 = 258 in big-endian.
// Signed types extend from their own width, so 00 00 80 is -8388608. Integers over eight bytes
// give null. BitFlags numbers bits from the lowest of the first byte: 05 02 sets bits 0, 2 and 9.
// Address and date types use their fixed size instead of the length in the definition, which is
// why a length of 0 works for them, and why DATE_TIME with four bytes gives null.
const ConversionCase kConversions[] = {
    // Integers.
    {"UintLe", {0x0D, Item::UINT_LE, 1, 2, 0}, {0x01, 0x02}, OK, "513"},
    {"UintBe", {0x0D, Item::UINT_BE, 1, 2, 0}, {0x01, 0x02}, OK, "258"},
    {"UintLeSum", {0x0D, Item::UINT_LE_SUM, 1, 3, 0}, {0x01, 0x02, 0x03}, OK, "197121"},
    {"IntLeMinusOne", {0x0D, Item::INT_LE, 1, 2, 0}, {0xFF, 0xFF}, OK, "-1"},
    {"IntLeThreeBytes", {0x0D, Item::INT_LE, 1, 3, 0}, {0x00, 0x00, 0x80}, OK, "-8388608"},
    {"IntLeEightBytes", {0x0D, Item::INT_LE, 1, 8, 0}, Bytes(8, 0xFF), OK, "-1"},
    {"IntFixedOneByte", {0x0D, Item::INT_FIXED, 1, 1, 0}, {0xFE}, OK, "-2"},
    {"IntFixedTwoBytes", {0x0D, Item::INT_FIXED, 1, 2, 0}, {0x00, 0x80}, OK, "-32768"},
    {"IntFixedThreeBytes", {0x0D, Item::INT_FIXED, 1, 3, 0}, {0xFF, 0xFF, 0xFF}, OK, "0"},
    {"UintOverEightBytes", {0x0D, Item::UINT_LE, 1, 9, 0}, Bytes(9, 1), OK, "null"},
    {"IntOverEightBytes", {0x0D, Item::INT_LE, 1, VAR, 0}, Bytes(9, 1), OK, "null"},
    {"UintBeVariableOfNoData", {0x0D, Item::UINT_BE, 1, VAR, 0}, {}, OK, "0"},
    // Bits and booleans.
    {"BitFlags",
     {0x0D, Item::BIT_FLAGS, 10, 1, 0},
     {0x05, 0x02},
     OK,
     "[true,false,true,false,false,false,false,false,false,true]"},
    {"BitFlagsWithoutBits0And5",
     {0x0D, Item::BIT_FLAGS, 10, 1, Item::SKIP_BITS_0_AND_5},
     {0x05, 0x02},
     OK,
     "[false,true,false,false,false,false,false,true]"},
    {"BitFlagsReversedKeepsBits0And5",
     {0x0D, Item::BIT_FLAGS, 6, 1, Item::REVERSE | Item::SKIP_BITS_0_AND_5},
     {0x21},
     OK,
     "[true,false,false,false,false,true]"},
    {"BitFlagsMoreBitsThanData", {0x0D, Item::BIT_FLAGS, 9, 1, 0}, {0xFF}, OK, "null"},
    {"BitFlagsSingle", {0x0D, Item::BIT_FLAGS, 1, 1, 0}, {0x03, 0x00}, OK, "true"},
    {"BooleanSingle", {0x0D, Item::BOOLEAN, 1, 1, 0}, {0x02}, OK, "true"},
    {"BooleanElementIsByteI", {0x0D, Item::BOOLEAN, 2, 2, 0}, {0, 1, 1, 0}, OK, "[false,true]"},
    {"BooleanWithoutData", {0x0D, Item::BOOLEAN, 1, VAR, 0}, {}, OK, "null"},
    // Element order.
    {"Reverse", {0x0D, Item::UINT_LE, 3, 1, Item::REVERSE}, {1, 2, 3}, OK, "[3,2,1]"},
    {"Pairwise",
     {0x0D, Item::UINT_LE, 4, 1, Item::PAIRWISE_REVERSE},
     {1, 2, 3, 4},
     OK,
     "[3,4,1,2]"},
    {"PairwiseOddLeavesTheFirstLast",
     {0x0D, Item::UINT_LE, 3, 1, Item::PAIRWISE_REVERSE},
     {1, 2, 3},
     OK,
     "[2,3,1]"},
    {"PairwiseIgnoredByIntLe",
     {0x0D, Item::INT_LE, 2, 1, Item::PAIRWISE_REVERSE},
     {1, 2},
     OK,
     "[1,2]"},
    {"ReverseIgnoredByMac",
     {0x0D, Item::MAC_ADDRESS, 2, 6, Item::REVERSE},
     {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2},
     OK,
     R"(["00:00:00:00:00:01","00:00:00:00:00:02"])"},
    // Texts.
    {"StringStopsAtZero", {0x0D, Item::STRING, 1, VAR, 0}, {'a', 'b', 0, 'c'}, OK, R"("ab")"},
    {"HexText", {0x0D, Item::HEX_TEXT, 1, VAR, 0}, {'4', '1', '4', '2', '5'}, OK, R"("AB")"},
    {"HexTextBadPair", {0x0D, Item::HEX_TEXT, 1, VAR, 0}, {'4', 'g'}, OK, R"("\u0000")"},
    {"HexString", {0x0D, Item::HEX_STRING, 1, VAR, 0}, {0x0A, 0xFF}, OK, R"("0AFF")"},
    {"DecimalDigits", {0x0D, Item::DECIMAL_DIGITS, 1, VAR, 0}, {20, 19}, OK, R"("2019")"},
    {"DecimalDigitsCutToTwo", {0x0D, Item::DECIMAL_DIGITS, 1, VAR, 0}, {123}, OK, R"("12")"},
    {"DecimalDigitsOverSevenBytes",
     {0x0D, Item::DECIMAL_DIGITS, 1, VAR, 0},
     Bytes(8, 1),
     OK,
     "null"},
    {"Ipv4", {0x0D, Item::IPV4_ADDRESS, 1, 0, 0}, {192, 168, 0, 10}, OK, R"("192.168.000.010")"},
    {"Mac",
     {0x0D, Item::MAC_ADDRESS, 1, 0, 0},
     {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC},
     OK,
     R"("00:11:22:AA:BB:CC")"},
    {"DateTime", {0x0D, Item::DATE_TIME, 1, 0, 0}, {24, 1, 31, 23, 59, 5}, OK, R"("240131235905")"},
    {"DateTimeForcesSixBytes", {0x0D, Item::DATE_TIME, 1, 4, 0}, {24, 1, 31, 23}, OK, "null"},
    {"ByteLists", {0x0D, Item::BYTE_LISTS, 2, 2, 0}, {1, 2, 3, 4}, OK, "[[1,2],[3,4]]"},
    // Shape.
    {"AutoThreeElements", {0x0D, Item::UINT_LE, AUTO, 2, 0}, {1, 0, 2, 0, 3, 0}, OK, "[1,2,3]"},
    {"AutoLengthMismatch", {0x0D, Item::UINT_LE, AUTO, 2, 0}, {1, 0, 2, 0, 3}, OK, "null"},
    {"AutoNoData", {0x0D, Item::UINT_LE, AUTO, 2, 0}, {}, OK, "[]"},
    {"AutoOneElementIsAnArray", {0x0D, Item::UINT_LE, AUTO, 2, 0}, {7, 0}, OK, "[7]"},
    {"CountOneNeverAnArray", {0x0D, Item::UINT_LE, 1, VAR, 0}, {7, 0}, OK, "7"},
    {"VariableLengthSplitsByCount", {0x0D, Item::UINT_LE, 2, VAR, 0}, {1, 0, 2, 0}, OK, "[1,2]"},
    {"CountTimesLengthMismatch", {0x0D, Item::UINT_LE, 2, 1, 0}, {1, 2, 3}, OK, "null"},
    {"UnknownType", {0x0D, 15, 1, 1, 0}, {1}, OK, "null"},
    {"UnknownTypeAfterShape", {0x0D, 15, 1, 2, 0}, {1}, OK, "null"},
    // Failures: no "value".
    {"AutoBitFlags", {0x0D, Item::BIT_FLAGS, AUTO, 1, 0}, {1}, BadArguments, "absent"},
    {"AutoVariableLength", {0x0D, Item::UINT_LE, AUTO, VAR, 0}, {1}, BadArguments, "absent"},
    {"ByteListsSingle", {0x0D, Item::BYTE_LISTS, 1, 2, 0}, {1, 2}, BadArguments, "absent"},
};

// Each case runs as its own test under its name, so a failure points at the row directly.
INSTANTIATE_TEST_SUITE_P(Items, ConversionTable, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

// The definition is for id 0x0E while the record carries 0x0D. An unknown id is no error: the raw
// bytes are kept and the value is null.
TEST(StatusSheetConvert, ItemWithoutDefinitionHasNullValue) {
    const Converted converted = Convert({0x0E, Item::UINT_LE, 1, 1, 0}, {0x0A, 0xFF});
    EXPECT_EQ(OK, converted.result);
    EXPECT_EQ(R"({"rawValue":"0AFF","value":null})", picojson::value(converted.item).serialize());
}

TEST(StatusSheetConvert, FirstDefinitionOfAnIdIsUsed) {
    const StatusSheet::CategoryDefinition_t category{
        0x00, {{0x01, Item::UINT_LE, 1, 1, 0}, {0x01, Item::BOOLEAN, 1, 1, 0}}};
    const Bytes record{0x01, 0x01, 0x05};
    StatusSheet::Entry entry{std::string(), picojson::value(picojson::object())};
    int consumed = 0;
    ASSERT_EQ(
        OK, StatusSheet().ConvertItemInfo(record.data(), record.size(), category, entry, consumed));
    // The second definition would have turned the byte into true, so "5" shows that the search
    // stops at the first match.
    EXPECT_EQ("5", entry.second.get("value").serialize());
}

// A record is never read beyond the bytes the caller says belong to the reply.
TEST(StatusSheetConvert, RecordRunningPastTheFieldIsNotConverted) {
    const StatusSheet::CategoryDefinition_t category{0x00, {{0x01, Item::UINT_LE, 1, 1, 0}}};
    // The length byte says 3, so the record needs 2 + 3 = 5 bytes. With 0 or 1 available even the
    // header is incomplete, and with 4 the data is one byte short.
    const Bytes record{0x01, 0x03, 0x05, 0x06, 0x07};
    for (std::size_t available : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        StatusSheet::Entry entry{std::string(), picojson::value(picojson::object())};
        // An odd starting value makes an unwanted write visible. On OutOfRange neither the count
        // nor the entry may change, so the caller can't step forward by a made-up amount.
        int consumed = -7;
        EXPECT_EQ(OutOfRange, StatusSheet().ConvertItemInfo(record.data(), available, category,
                                                            entry, consumed))
            << available;
        EXPECT_EQ(-7, consumed);
        EXPECT_EQ("", entry.first);
        EXPECT_EQ("{}", entry.second.serialize());
    }
}

// The value is a number, so there is nowhere to put members. The call is refused before it touches
// the key, the value or the consumed count, although the record itself is complete.
TEST(StatusSheetConvert, NonObjectEntryIsLeftAlone) {
    const StatusSheet::CategoryDefinition_t category{0x00, {}};
    const Bytes record{0x01, 0x00};
    StatusSheet::Entry entry{std::string("x"), picojson::value(3.0)};
    int consumed = -7;
    EXPECT_EQ(NotImplemented, StatusSheet().ConvertItemInfo(record.data(), record.size(), category,
                                                            entry, consumed));
    EXPECT_EQ("x", entry.first);
    EXPECT_EQ("3", entry.second.serialize());
    EXPECT_EQ(-7, consumed);
}

// The last argument is the width kept per byte, and the whole text is cut at count times width.
// "%02Xh" writes three characters, so width 3 gives "0Ah" and width 2 loses the "h". A count of
// zero or less gives an empty text.
TEST(StatusSheetHex, FormatsAndCutsAtCountTimesWidth) {
    const unsigned char bytes[] = {0x0A, 0xFF};
    EXPECT_EQ("0AFF", StatusSheet::bin_to_hex_string(bytes, 2, "%02X", 2));
    EXPECT_EQ("0Ah", StatusSheet::bin_to_hex_string(bytes, 1, "%02Xh", 3));
    EXPECT_EQ("0A", StatusSheet::bin_to_hex_string(bytes, 1, "%02Xh", 2));
    EXPECT_EQ("", StatusSheet::bin_to_hex_string(bytes, 0, "%02X", 2));
    EXPECT_EQ("", StatusSheet::bin_to_hex_string(bytes, -1, "%02X", 2));
}

// A model whose fetch answers from a table: a category id maps to its result and its members.
class ScriptedSheet : public StatusSheet {
  public:
    // One category without items per id, in order.
    explicit ScriptedSheet(const std::vector<uint8_t>& ids, std::map<int, PIOErr> failing = {})
        : failing_(std::move(failing)) {
        for (const uint8_t id : ids) {
            list_.push_back(CategoryDefinition_t{id, {}});
        }
    }

    // The gatherer takes its categories from this list, so its order is the order of the fetches.
    const CategoryList& CategotyDefinitionList() const override { return list_; }

    PIOErr GetCategoryInfo(printerIO::PrinterIOFacade&, PRCL::PrclCommandSpec&,
                           const CategoryDefinition_t& category, Entry& result) const override {
        // Recorded before the failure check, so that failed attempts appear in the list too.
        fetched.push_back(category.id);
        const auto failing = failing_.find(category.id);
        if (failing != failing_.end()) {
            // A key is left behind on purpose: if the gatherer used an entry despite the error,
            // "junk" would turn up in the output.
            result.first = "junk";
            return failing->second;
        }
        // The key is the id as two hex digits and an "h", so 0x0A gives "0Ah".
        result.first = bin_to_hex_string(&category.id, 1, "%02Xh", 3);
        // The number is the position of this fetch among all fetches, failed ones included. It
        // needs the caller to pass an entry that already holds an object.
        result.second.get<picojson::object>()["n"] = picojson::value(double(fetched.size()));
        return OK;
    }

    // Mutable because the fetch is a const method and still has to log its calls.
    mutable std::vector<int> fetched;

  private:
    CategoryList list_;
    std::map<int, PIOErr> failing_;
};

class StatusSheetGather : public ::testing::Test {
  protected:
    PIOErr Gather(const StatusSheet& sheet, picojson::object& out, int id) {
        return sheet.GatherStatusSheetInfo(io_, spec_, out, id);
    }

    // The gatherer's signature asks for a facade and a command spec; the scripted fetch ignores
    // both, so no device is needed.
    printerIO::PrinterIOFacade io_{nuvel::String("never opened")};
    PRCL::PrclCommandSpec spec_;
};

// One failing category doesn't end the walk or spoil the result. The fetch of 0xFF is the third,
// so its "n" is 3 even though only two categories are kept.
TEST_F(StatusSheetGather, AllCategoriesKeepsOnlyTheGoodOnes) {
    ScriptedSheet sheet({0x00, 0x0A, 0xFF}, {{0x0A, PrinterReply}});
    picojson::object out;
    EXPECT_EQ(OK, Gather(sheet, out, StatusSheet::ALL_CATEGORIES));
    EXPECT_EQ((std::vector<int>{0x00, 0x0A, 0xFF}), sheet.fetched);
    EXPECT_EQ(R"({"00h":{"n":1},"FFh":{"n":3}})", picojson::value(out).serialize());
}

// The individual errors, Timeout and BadArguments, are not passed on: a walk without any success
// reports PrinterReply, and members already in the output remain.
TEST_F(StatusSheetGather, NothingGatheredLeavesTheOutputAlone) {
    ScriptedSheet sheet({0x00, 0x03}, {{0x00, Timeout}, {0x03, BadArguments}});
    picojson::object out{{"x", picojson::value(1.0)}};
    EXPECT_EQ(PrinterReply, Gather(sheet, out, StatusSheet::ALL_CATEGORIES));
    EXPECT_EQ(R"({"x":1})", picojson::value(out).serialize());
}

// The fetched entry has the key "03h", which is already taken. The old value stays, but the fetch
// still counts as a success, so the result is OK.
TEST_F(StatusSheetGather, ExistingMemberIsKeptAndCounts) {
    ScriptedSheet sheet({0x03});
    picojson::object out{{"03h", picojson::value("old")}};
    EXPECT_EQ(OK, Gather(sheet, out, StatusSheet::ALL_CATEGORIES));
    EXPECT_EQ(R"({"03h":"old"})", picojson::value(out).serialize());
}

// 0x03 is skipped without a fetch, so its scripted timeout plays no part. The second 0x04 isn't
// fetched either, because the first one succeeded.
TEST_F(StatusSheetGather, SingleIdStopsAtItsFirstSuccess) {
    ScriptedSheet sheet({0x03, 0x04, 0x04, 0xFF}, {{0x03, Timeout}});
    picojson::object out;
    EXPECT_EQ(OK, Gather(sheet, out, 4));
    EXPECT_EQ((std::vector<int>{0x04}), sheet.fetched);
    EXPECT_EQ(R"({"04h":{"n":1}})", picojson::value(out).serialize());
}

// An id that isn't in the list causes no fetch at all, and the result is the same PrinterReply as
// when each fetch fails.
TEST_F(StatusSheetGather, UnknownSingleIdGathersNothing) {
    ScriptedSheet sheet({0x03, 0xFF});
    picojson::object out;
    EXPECT_EQ(PrinterReply, Gather(sheet, out, 0x05));
    EXPECT_TRUE(sheet.fetched.empty());
    EXPECT_TRUE(out.empty());
}

// The id arrives as an int of 255 and has to match the stored byte 0xFF; a signed reading of that
// byte would be -1 and miss it.
TEST_F(StatusSheetGather, SingleIdIsComparedAsAByte) {
    ScriptedSheet sheet({0xFF});
    picojson::object out;
    EXPECT_EQ(OK, Gather(sheet, out, 0xFF));
    EXPECT_EQ(1u, out.count("FFh"));
}

// The base class lists no categories and can't fetch any, so a model has to override both methods
// to deliver something. Gathering then ends as a walk without success, while a direct fetch says
// PrinterNotSupported.
TEST_F(StatusSheetGather, PlainSheetGathersNothing) {
    picojson::object out;
    EXPECT_TRUE(StatusSheet().CategotyDefinitionList().empty());
    EXPECT_EQ(PrinterReply, Gather(StatusSheet(), out, StatusSheet::ALL_CATEGORIES));
    StatusSheet::Entry entry{std::string(), picojson::value(picojson::object())};
    EXPECT_EQ(PrinterNotSupported, StatusSheet().GetCategoryInfo(io_, spec_, {0x00, {}}, entry));
}

}  // namespace
