/*
 * Tests the translation of custom media settings between a byte list and a JSON object. The list
 * is a run of records, each an id byte, a length byte and that many value bytes. Reading goes
 * through Parse00, which maps ids to records, and then ReadCustomMedia, which fills the object;
 * WriteCustomMedia goes the other way and names the member it refuses. ListWith and FullBank give
 * a complete valid input for each direction, so a table row changes one value and leaves the rest
 * acceptable. RecordOf and Hex bring written and expected records to the same text form.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <picojson.h>

#include "ByteNotation.h"
#include "CustomMediaParamK53.h"
#include "PrclCommandSetK53.h"

namespace PrinterLib {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns the notation into bytes: hex pairs, quoted text for its characters, and a star for
// repetition, so 00*6 is six zero bytes.
Bytes W(const std::string& notation) {
    const auto bytes = testsupport::Wire(notation);
    return Bytes(bytes.begin(), bytes.end());
}

// Every id the reader needs, in table order, each at its full width.
const std::vector<std::pair<uint8_t, std::string>>& FullValues() {
    // Id 0x1E stands before 0x1D on purpose; the written list keeps this order too.
    static const std::vector<std::pair<uint8_t, std::string>> values{
        {0x02, "01"},        {0x03, "02"},        {0x04, "03"},          {0x05, "10 00"},
        {0x06, "04"},        {0x07, "05 06"},     {0x08, "07"},          {0x13, "08"},
        {0x19, "64 00"},     {0x1A, "09"},        {0x1B, "0A"},          {0x1E, "01 05 06"},
        {0x1D, "01"},        {0x1F, "0B"},        {0x20, "00"},          {0x21, "0C"},
        {0x22, "01"},        {0x23, "\"Paper\""}, {0x24, "01 02 03 04"}, {0x25, "0D"},
        {0x26, "01"},        {0x27, "00 00"},     {0x28, "00*6"},        {0x29, "0E"},
        {0x2A, "\"p.icc\""},
    };
    return values;
}

// A complete parameter list with the value of `id` replaced by `value`.
Bytes ListWith(uint8_t id, const Bytes& value) {
    // An id outside the table, such as 0, replaces nothing and gives the plain complete list. The
    // length is a single byte, so a value may have at most 255 bytes.
    Bytes list;
    for (const auto& entry : FullValues()) {
        const Bytes bytes = entry.first == id ? value : W(entry.second);
        list.push_back(entry.first);
        list.push_back(static_cast<uint8_t>(bytes.size()));
        list.insert(list.end(), bytes.begin(), bytes.end());
    }
    return list;
}

picojson::object Read(const Bytes& list) {
    picojson::object record;
    // An exception from the reading passes through to the caller, and the partly filled record is
    // lost with it. A test that needs the partial record calls ReadCustomMedia itself.
    ReadCustomMedia(MediaInfoParser().Parse00(list.data(), list.size()), record);
    return record;
}

std::string Member(const picojson::object& record, const std::string& name) {
    const auto it = record.find(name);
    // Returns JSON text, so strings keep their quotes: the text Paper compares as "Paper" with
    // quotes, the number 16 as 16. The marker for an absent member has no quotes and cannot be
    // mistaken for a string value.
    return it == record.end() ? "<missing>" : it->second.serialize();
}

// A repeated id keeps its last value, 05 then 07 giving 07. In 02 01 05 03 05 01 02 the second
// record announces five bytes and has two, so only the first is kept. A list of just two bytes
// gives nothing, although an empty record at the end of a longer list is found.
TEST(CustomMediaParamK53Test, Parse00SplitsRecordsAndStopsAtOneThatDoesNotFit) {
    struct Row {
        const char* bytes;
        std::map<uint8_t, std::string> expected;  // id -> value bytes in notation
    } rows[] = {
        {"02 00", {}},
        {"02 01 05", {{0x02, "05"}}},
        {"02 01 05 02 01 07", {{0x02, "07"}}},
        {"02 01 05 03 05 01 02", {{0x02, "05"}}},
        {"02 01 05 03", {{0x02, "05"}}},
        {"02 00 03 00", {{0x02, ""}, {0x03, ""}}},
    };
    for (const Row& row : rows) {
        const Bytes bytes = W(row.bytes);
        const auto params = MediaInfoParser().Parse00(bytes.data(), bytes.size());
        std::map<uint8_t, std::string> got;
        for (const auto& p : params) {
            // The entry points at the record's id byte inside the input, so the length is at
            // offset 1 and the value starts at offset 2. The input has to outlive the parsed map.
            const Bytes value(p.second + 2, p.second + 2 + p.second[1]);
            got[p.first] = std::string(value.begin(), value.end());
        }
        std::map<uint8_t, std::string> want;
        for (const auto& e : row.expected) {
            const Bytes value = W(e.second);
            want[e.first] = std::string(value.begin(), value.end());
        }
        EXPECT_EQ(want, got) << row.bytes;
    }
    // A null pointer gives no records even when a length is passed.
    EXPECT_TRUE(MediaInfoParser().Parse00(nullptr, 5).empty());
}

TEST(CustomMediaParamK53Test, ParseC0GivesWholeNineByteRecords) {
    const Bytes bytes(270, 0);
    // Leftover bytes are dropped: 17 bytes give one record, 8 give none, 270 give 30.
    for (std::size_t count : {17u, 8u, 270u, 9u}) {
        EXPECT_EQ(count / 9, MediaInfoParser().ParseC0(bytes.data(), count).size()) << count;
    }
    const auto records = MediaInfoParser().ParseC0(bytes.data(), 27);
    ASSERT_EQ(3u, records.size());
    // The third record starts at 2 * 9 = 18. The result points into the caller's buffer and holds
    // no copies.
    EXPECT_EQ(bytes.data() + 18, records[2]);
    EXPECT_TRUE(MediaInfoParser().ParseC0(nullptr, 9).empty());
}

TEST(CustomMediaParamK53Test, ReadsEveryMemberOfACompleteList) {
    const picojson::object record = Read(ListWith(0, {}));
    // 25 records give 30 members: ids 0x07, 0x1E and 0x27 carry two each and 0x28 carries three.
    EXPECT_EQ(30u, record.size());
    EXPECT_EQ("1", Member(record, "LegacyBaseMedia"));
    // Numbers are stored low byte first, so 10 00 is 16.
    EXPECT_EQ("16", Member(record, "DryTimeforPage"));
    EXPECT_EQ("5", Member(record, "CutSheetSuction"));
    EXPECT_EQ("6", Member(record, "RollPaperSuction"));
    EXPECT_EQ("100", Member(record, "PaperThickness"));
    EXPECT_EQ("true", Member(record, "MediaFeedLateralAdjustment"));
    EXPECT_EQ("false", Member(record, "AutoCutting"));
    EXPECT_EQ("\"Paper\"", Member(record, "MediaName"));
    // 01 02 03 04 is read as 0x04030201, which is 67305985.
    EXPECT_EQ("67305985", Member(record, "MediaID"));
    EXPECT_EQ("true", Member(record, "RegisteredFlag"));
    EXPECT_EQ("\"p.icc\"", Member(record, "IccProfile"));
    EXPECT_EQ("14", Member(record, "RollCoreSize"));
}

// The rows fix several conversions. In 0x1E a first byte of 03 means a front margin of 255
// whatever the second byte says, while 01 takes the second byte. The parts of 0x27 are signed
// bytes, FE being -2, and those of 0x28 signed 16-bit numbers, 00 80 being -32768; the media id is
// unsigned.
TEST(CustomMediaParamK53Test, ReadTable) {
    struct Row {
        uint8_t id;
        // For the name, trailing blanks and the bytes 09 to 0D are cut, and a name with nothing
        // left reads as one blank. A zero byte is not trimmed from it. In 0x2A a single zero byte
        // reads as empty text, but two are kept.
        const char* value;
        std::vector<std::pair<const char*, const char*>> members;
    } rows[] = {
        {0x1E, "03 FF 0A", {{"RollMarginFrontEnd", "255"}, {"RollMarginBackEnd", "10"}}},
        {0x1E, "03 00 0A", {{"RollMarginFrontEnd", "255"}, {"RollMarginBackEnd", "10"}}},
        {0x1E, "01 05 0A", {{"RollMarginFrontEnd", "5"}, {"RollMarginBackEnd", "10"}}},
        {0x27, "FE 03", {{"MultiDutyFactorColor", "-2"}, {"MultiDutyFactorBlack", "3"}}},
        {0x27, "", {{"MultiDutyFactorColor", "0"}, {"MultiDutyFactorBlack", "0"}}},
        {0x28,
         "FF FF 10 00 00 80",
         {{"CutSheetFeedOffset", "-1"},
          {"RollPaper1FeedOffset", "16"},
          {"RollPaper2FeedOffset", "-32768"}}},
        {0x23, "\"name\" 20 20 20", {{"MediaName", "\"name\""}}},
        {0x23, "20 20 20", {{"MediaName", "\" \""}}},
        {0x23, "", {{"MediaName", "\" \""}}},
        {0x23, "\"a\" 09 0A 0B 0C 0D", {{"MediaName", "\"a\""}}},
        {0x23, "\"a\" 00", {{"MediaName", "\"a\\u0000\""}}},
        {0x2A, "00", {{"IccProfile", "\"\""}}},
        {0x2A, "00 00", {{"IccProfile", "\"\\u0000\\u0000\""}}},
        {0x2A, "", {{"IccProfile", "\"\""}}},
        // Short records: the missing bytes read 0.
        {0x24, "34 12", {{"MediaID", "4660"}}},
        {0x05, "07", {{"DryTimeforPage", "7"}}},
        {0x07, "05", {{"CutSheetSuction", "5"}, {"RollPaperSuction", "0"}}},
        {0x02, "", {{"LegacyBaseMedia", "0"}}},
        {0x24, "FF FF FF FF", {{"MediaID", "4294967295"}}},
    };
    for (const Row& row : rows) {
        const picojson::object record = Read(ListWith(row.id, W(row.value)));
        for (const auto& member : row.members) {
            // The id is cast to int because a uint8_t would be printed as a character.
            EXPECT_EQ(member.second, Member(record, member.first))
                << std::hex << int(row.id) << " " << row.value << " " << member.first;
        }
    }
}

TEST(CustomMediaParamK53Test, UnreadableListsThrow) {
    // The selector byte of this record may be 01 or 03; the values 02 and 00 tried here throw.
    // What is thrown is a plain text pointer, so a handler for std::exception would not catch it.
    EXPECT_THROW(Read(ListWith(0x1E, W("02 05 0A"))), const char*);
    // EXPECT_THROW checks only the type, so a try block is needed to compare the text.
    try {
        Read(ListWith(0x1E, W("00 05 0A")));
        FAIL() << "selector 0 was read";
    } catch (const char* text) {
        EXPECT_STREQ("RollMargin", text);
    }
    // The first id missing in table order ends the reading, with what was read before it.
    Bytes list = ListWith(0, {});
    // The first two records have three bytes each, so six bytes end just before id 0x04, the next
    // one needed.
    const Bytes withoutDryTime(list.begin(), list.begin() + 6);
    picojson::object record;
    const Bytes& l = withoutDryTime;
    EXPECT_THROW(ReadCustomMedia(MediaInfoParser().Parse00(l.data(), l.size()), record),
                 std::out_of_range);
    // The two members read before the missing id stay in the caller's object; a failed reading
    // does not clear it.
    EXPECT_EQ(2u, record.size());
    EXPECT_THROW(Read({}), std::out_of_range);
}

picojson::object FullBank() {
    picojson::value value;
    // The last line differs on purpose from what gets written: the profile name, the flag and the
    // factor must have no effect on the list.
    const std::string text = R"({
        "LegacyBaseMedia": 1, "PlatenGap": 2, "DryTime": 3, "DryTimeforPage": 16,
        "TensionA": 4, "CutSheetSuction": 5, "RollPaperSuction": 6, "RemoveSkew": 7,
        "WindingUpTension": 8, "PaperThickness": 100, "TensionB": 9,
        "EjectRollerForStacker": 10, "RollMarginFrontEnd": 5, "RollMarginBackEnd": 6,
        "MediaFeedLateralAdjustment": true, "MarginPerPage": 11, "AutoCutting": false,
        "EjectRoller": 12, "MeasurementPaperWidth": 1, "MediaName": "Paper",
        "MediaID": 67305985, "MediaCategory": 13, "CutSheetFeedOffset": 0,
        "RollPaper1FeedOffset": 0, "RollPaper2FeedOffset": 0, "RollCoreSize": 14,
        "IccProfile": "ignored.icc", "RegisteredFlag": false, "MultiDutyFactorColor": 9})";
    picojson::parse(value, text);
    return value.get<picojson::object>();
}

// The record of `id` in a written list, as "id len value..." hex, or "" when absent.
std::string RecordOf(const Bytes& list, uint8_t id) {
    // Looks the record up with the parser under test, so the list must be one that Parse00
    // accepts.
    const auto params = MediaInfoParser().Parse00(list.data(), list.size());
    const auto it = params.find(id);
    if (it == params.end()) {
        return "";
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Counts the id and length bytes in addition to the value, so 23 01 20 comes out whole.
    for (std::size_t i = 0; i < 2u + it->second[1]; ++i) {
        text += text.empty() ? "" : " ";
        text += digits[it->second[i] >> 4];
        text += digits[it->second[i] & 0x0F];
    }
    return text;
}

std::string Hex(const std::string& notation) {
    const Bytes bytes = W(notation);
    // The notation must be one complete record with at least one value byte: Parse00 finds nothing
    // in a two-byte list, and the result would be empty.
    return RecordOf(Bytes(bytes.begin(), bytes.end()), bytes.at(0));
}

// Names are cut to 60 bytes, 0x3C, and an empty one becomes a single blank. Numbers lose their
// fraction and then their high bytes: 2.9 gives 02, and 300, which is 0x12C, gives 2C. Only
// exactly 255 selects 03 for the front margin; 255.5 is cut to FF but keeps selector 01. Flags
// follow truth rules: a non-empty string and even an empty array or object give 01, while null, 0
// and empty text give 00.
TEST(CustomMediaParamK53Test, WriteTable) {
    const std::string seventy(70, 'n');
    struct Row {
        const char* member;
        picojson::value value;
        uint8_t id;
        std::string expected;  // the id's record in notation
    } rows[] = {
        {"MediaName", picojson::value(seventy), 0x23, "23 3C 6E*60"},
        {"MediaName", picojson::value(std::string()), 0x23, "23 01 20"},
        {"RollMarginFrontEnd", picojson::value(255.0), 0x1E, "1E 03 03 FF 06"},
        {"RollMarginFrontEnd", picojson::value(254.0), 0x1E, "1E 03 01 FE 06"},
        {"RollMarginFrontEnd", picojson::value(255.5), 0x1E, "1E 03 01 FF 06"},
        {"LegacyBaseMedia", picojson::value(300.0), 0x02, "02 01 2C"},
        {"LegacyBaseMedia", picojson::value(2.9), 0x02, "02 01 02"},
        {"DryTimeforPage", picojson::value(-2.0), 0x05, "05 02 FE FF"},
        {"MediaID", picojson::value(4294967295.0), 0x24, "24 04 FF FF FF FF"},
        {"MediaID", picojson::value(-2147483648.0), 0x24, "24 04 00 00 00 80"},
        {"MediaFeedLateralAdjustment", picojson::value(std::string("no")), 0x1D, "1D 01 01"},
        {"MediaFeedLateralAdjustment", picojson::value(picojson::array{}), 0x1D, "1D 01 01"},
        {"MediaFeedLateralAdjustment", picojson::value(picojson::object{}), 0x1D, "1D 01 01"},
        {"MediaFeedLateralAdjustment", picojson::value(), 0x1D, "1D 01 00"},
        {"MediaFeedLateralAdjustment", picojson::value(0.0), 0x1D, "1D 01 00"},
        {"MediaFeedLateralAdjustment", picojson::value(std::string()), 0x1D, "1D 01 00"},
        {"AutoCutting", picojson::value(true), 0x20, "20 01 01"},
        {"CutSheetFeedOffset", picojson::value(-1.0), 0x28, "28 06 FF FF 00 00 00 00"},
    };
    for (const Row& row : rows) {
        // A fresh object for each row keeps one row's change out of the next.
        picojson::object bank = FullBank();
        bank[row.member] = row.value;
        Bytes list;
        std::string failed;
        // failed is printed with the row because it names the refused member when the call returns
        // false.
        ASSERT_TRUE(WriteCustomMedia(bank, list, failed)) << row.member << " " << failed;
        EXPECT_EQ(Hex(row.expected), RecordOf(list, row.id)) << row.member;
    }
}

TEST(CustomMediaParamK53Test, FixedIdsAndTheWholeList) {
    Bytes list;
    std::string failed;
    ASSERT_TRUE(WriteCustomMedia(FullBank(), list, failed));
    // Ids 38, 39 and 42 carry fixed values whatever the bank object holds.
    EXPECT_EQ("26 01 01", RecordOf(list, 0x26));
    EXPECT_EQ("27 00", RecordOf(list, 0x27));
    EXPECT_EQ("2A 00", RecordOf(list, 0x2A));
    // 25 records take 50 bytes of ids and lengths and 40 bytes of values, of which the name Paper
    // is 5.
    EXPECT_EQ(85u + 5u, list.size());
    // Table order, 30 before 29.
    std::vector<uint8_t> ids;
    // Steps over each record by its two leading bytes plus its length; the bound guarantees that
    // the length byte can be read.
    for (std::size_t at = 0; at + 1 < list.size(); at += 2 + list[at + 1]) {
        ids.push_back(list[at]);
    }
    const std::vector<uint8_t> order{0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x13, 0x19,
                                     0x1A, 0x1B, 0x1E, 0x1D, 0x1F, 0x20, 0x21, 0x22, 0x23,
                                     0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A};
    EXPECT_EQ(order, ids);
    // What was written reads back (ids 39 and 42 of length 0 included).
    const picojson::object record = Read(list);
    EXPECT_EQ("\"Paper\"", Member(record, "MediaName"));
    EXPECT_EQ("\"\"", Member(record, "IccProfile"));
    // The object held 9, but the record is written empty and missing bytes read as 0.
    EXPECT_EQ("0", Member(record, "MultiDutyFactorColor"));
}

TEST(CustomMediaParamK53Test, EmptyNameMakesTheWriteCommandOf97Bytes) {
    picojson::object bank = FullBank();
    bank["MediaName"] = picojson::value(std::string());
    Bytes list;
    std::string failed;
    ASSERT_TRUE(WriteCustomMedia(bank, list, failed));
    // One blank replaces the five letters of Paper, so the list is four bytes shorter than the 90
    // of the full one.
    EXPECT_EQ(86u, list.size());
    auto pack = PRCL::PrclCommandSpec().ex001B_00();
    // The results of both Set calls are not looked at here; a setting that was not taken would
    // show in the size and bytes below.
    pack.SendParams().Set(PRCL::PrclByte("m2"), 3);
    pack.SendParams().Set(PRCL::PrclArray("parameterField"), list);
    const Bytes command = pack.SendParams().CreateBinary().GetBytes();
    // The command puts 12 bytes in front of the 86-byte list, 98 in all.
    EXPECT_EQ(97u + 1u, command.size());
    // The length 5E 00 is 94: it counts what follows the first four bytes, 98 - 4. Byte 10 is the
    // m2 value 3, and the last two bytes compared are the start of the list.
    EXPECT_EQ(W("65 78 5E 00 00 00 00 00 1B 00 03 00 02 01"),
              Bytes(command.begin(), command.begin() + 14));
}

// Whole numbers may run from -2147483648 to 4294967295, the limits WriteTable accepts; one step
// below the minimum is refused, and so is 1e10. Strings and booleans do not count as numbers, nor
// a number as a name. A missing flag is refused although a null one is written as 00.
TEST(CustomMediaParamK53Test, RefusedMembersAreNamed) {
    struct Row {
        const char* member;
        picojson::value value;  // null with erase = true: the member is missing
        bool erase;
    } rows[] = {
        {"LegacyBaseMedia", picojson::value(), true},
        {"LegacyBaseMedia", picojson::value(std::string("1")), false},
        {"MediaID", picojson::value(1e10), false},
        {"MediaID", picojson::value(-2147483649.0), false},
        {"PlatenGap", picojson::value(1e300), false},
        {"PlatenGap", picojson::value(-1e300), false},
        {"RollPaperSuction", picojson::value(), true},
        {"RollMarginBackEnd", picojson::value(true), false},
        {"MediaName", picojson::value(3.0), false},
        {"MediaName", picojson::value(), true},
        {"AutoCutting", picojson::value(), true},
        {"RollPaper2FeedOffset", picojson::value(), true},
    };
    for (const Row& row : rows) {
        picojson::object bank = FullBank();
        // Erasing differs from storing null, which would leave the member present.
        if (row.erase) {
            bank.erase(row.member);
        } else {
            bank[row.member] = row.value;
        }
        Bytes list;
        std::string failed;
        EXPECT_FALSE(WriteCustomMedia(bank, list, failed)) << row.member;
        // The exact member is named even where several share one record, as RollPaperSuction and
        // RollPaper2FeedOffset do.
        EXPECT_EQ(row.member, failed);
    }
}

}  // namespace
}  // namespace PrinterLib
