// The device search's decisions that need no printer: the model-name table, the dummy-printer
// lines, and which found printers are opened, reported and checked.
#include <gtest/gtest.h>

#include "DeviceSearchRules.h"

namespace {

using namespace PrinterLib::device_search;

// Compares the whole map, so an added entry fails the test just as a missing or changed one does.
// The variant names place "PS" differently: before "Series" for the K4200 and K6200, and directly
// after it for the K5300W and J3900W.
TEST(DeviceSearchRulesTest, ModelTableMapsEveryVariantToItsFamily) {
    const std::unordered_map<std::string, std::string> expected = {
        {"NUVEL RX-K4200 Series", "NUVEL RX-K4200 Series"},
        {"NUVEL RX-K4200 PS Series", "NUVEL RX-K4200 Series"},
        {"NUVEL RX-K6200 Series", "NUVEL RX-K6200 Series"},
        {"NUVEL RX-K6200 PS Series", "NUVEL RX-K6200 Series"},
        {"NUVEL RX-K5300W Series", "NUVEL RX-K5300W Series"},
        {"NUVEL RX-K5300W SeriesPS", "NUVEL RX-K5300W Series"},
        {"NUVEL RX-J3900W Series", "NUVEL RX-J3900W Series"},
        {"NUVEL RX-J3900W SeriesPS", "NUVEL RX-J3900W Series"},
    };
    EXPECT_EQ(expected, SearchModelNames());
}

struct DummyLineCase {
    std::string line;
    bool skipped;
    DummyPrinterLine fields;  // when not skipped
};

TEST(DeviceSearchRulesTest, DummyLines) {
    // Missing fields repeat the last one found, and a trailing comma ends a field without starting
    // another: "a,b," has two fields and repeats "b", while "a,," has "a" and an empty second
    // field, which is what repeats. A ninth field is dropped, and spaces are kept.
    const DummyLineCase cases[] = {
        {"P1,RX-K5300W,SN1,1.00,10.0.0.2,,R1,TCP",
         false,
         {"P1", "RX-K5300W", "SN1", "1.00", "10.0.0.2", "", "R1", "TCP"}},
        {"a,b,c", false, {"a", "b", "c", "c", "c", "c", "c", "c"}},
        {"a,b,", false, {"a", "b", "b", "b", "b", "b", "b", "b"}},
        {"a", false, {"a", "a", "a", "a", "a", "a", "a", "a"}},
        {"a,,", false, {"a", "", "", "", "", "", "", ""}},
        {"1,2,3,4,5,6,7,8,9", false, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"P2,M,S2,1,,,R,TCP\r", false, {"P2", "M", "S2", "1", "", "", "R", "TCP"}},
        {" P4 , M ,S4,1,,,R, TCP", false, {" P4 ", " M ", "S4", "1", "", "", "R", " TCP"}},
        {"#x", true, {}},
        {"#x\r", true, {}},
        {"", true, {}},
        {"\r", true, {}},
    };
    for (const DummyLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line = WithoutCarriageReturn(c.line);
        // The carriage return goes before the skip check, so a line holding only "\r" becomes
        // empty and is skipped.
        ASSERT_EQ(c.skipped, IsDummyLineSkipped(line));
        if (c.skipped) {
            continue;
        }
        const DummyPrinterLine d = ParseDummyPrinterLine(line);
        // Collects the fields in line order into vectors, so one comparison covers all eight and a
        // mismatch prints both complete lines.
        const std::vector<std::string> got = {d.name, d.model, d.serial,   d.firmVersion,
                                              d.ipv4, d.ipv6,  d.regionID, d.connection};
        const DummyPrinterLine& e = c.fields;
        const std::vector<std::string> want = {e.name, e.model, e.serial,   e.firmVersion,
                                               e.ipv4, e.ipv6,  e.regionID, e.connection};
        EXPECT_EQ(want, got);
    }
    EXPECT_EQ("TCP\r", WithoutCarriageReturn("TCP\r\r")) << "one carriage return only";
}

// The comparison is exact and nothing is trimmed, so the " TCP" that parsing keeps from a line
// with a space after the comma gives 38. A carriage return left on the line would do the same.
TEST(DeviceSearchRulesTest, DummyWordIs21OnlyForExactlyTcp) {
    EXPECT_EQ(21u, DummyAttributeWord("TCP"));
    for (const char* other : {"", "tcp", "TCP ", " TCP", "USB", "TCP\r"}) {
        EXPECT_EQ(38u, DummyAttributeWord(other)) << other;
    }
}

TEST(DeviceSearchRulesTest, ProbeOpensAndReports) {
    struct Case {
        bool force;
        bool isNew;
        uint32_t word;
        bool opens;
    };
    // A printer is opened when the search is forced, when it is new, or when bit 0x20 of its word
    // is clear. 42 is 32 + 8 + 2 and has the bit; 9 and 10 don't.
    const Case opening[] = {
        {false, false, 9, true},   {false, false, 10, true}, {false, false, 42, false},
        {true, false, 42, true},   {false, true, 42, true},  {false, false, 0x20, false},
        {false, false, 0x8, true},
    };
    for (const Case& c : opening) {
        EXPECT_EQ(c.opens, IsProbeOpening(c.force, c.isNew, c.word))
            << c.force << c.isNew << " " << c.word;
    }
    // Reporting follows the same bit: 42 is held back unless the second argument is true.
    EXPECT_TRUE(IsProbeReporting(10, false));
    EXPECT_TRUE(IsProbeReporting(9, true));
    EXPECT_FALSE(IsProbeReporting(42, false));
    EXPECT_TRUE(IsProbeReporting(42, true));
}

TEST(DeviceSearchRulesTest, NameFilterAndAddressLists) {
    const std::vector<std::string> none;
    // The empty entry is deliberate: a plain string comparison would let an empty name match it,
    // and the checks below require that it doesn't.
    const std::vector<std::string> filter = {"NUVEL RX-K5300W Series", ""};
    // An empty filter accepts every name, even an empty one.
    EXPECT_TRUE(IsInNameFilter(none, nuvel::String("anything")));
    EXPECT_TRUE(IsInNameFilter(none, nuvel::String()));
    EXPECT_TRUE(IsInNameFilter(filter, nuvel::String("NUVEL RX-K5300W Series")));
    EXPECT_FALSE(IsInNameFilter(filter, nuvel::String("NUVEL RX-K5300W series")));
    EXPECT_FALSE(IsInNameFilter(filter, nuvel::String())) << "an empty name never passes";
    // A lone surrogate can't be converted to UTF-8. If the failed conversion were treated as an
    // empty name, it could match the filter's empty entry.
    EXPECT_FALSE(IsInNameFilter(filter, nuvel::String(std::wstring(1, L'\xD800'))))
        << "a name without a UTF-8 form matches nothing";

    // A match in either list is enough, and an empty address matches neither.
    const std::vector<std::string> first = {"192.0.2.10"};
    const std::vector<std::string> second = {"192.0.2.11"};
    EXPECT_TRUE(IsListedAddress(first, second, "192.0.2.10"));
    EXPECT_TRUE(IsListedAddress(first, second, "192.0.2.11"));
    EXPECT_FALSE(IsListedAddress(first, second, "192.0.2.12"));
    EXPECT_FALSE(IsListedAddress(first, second, ""));
}

}  // namespace
