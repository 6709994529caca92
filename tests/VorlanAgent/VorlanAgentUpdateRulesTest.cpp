// The update's pure rules: announcement texts, interface type and row upkeep.

#include <gtest/gtest.h>
#include <picojson.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VorlanAgentUpdateRules.h"

namespace {

using namespace Vorlan::update_rules;
using Row = VorlanDB::PrinterTable::Data;
using Bytes = std::vector<uint8_t>;

// Both announcements open with this text, so the cases list only what follows the serial tag.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><serial>";

// The input must be a JSON object: a failed EXPECT_TRUE does not stop the test, and get() would
// then be asked for a type the value does not hold.
picojson::object Parse(const std::string& json) {
    picojson::value value;
    const std::string error = picojson::parse(value, json);
    EXPECT_TRUE(error.empty()) << json;
    return value.get<picojson::object>();
}

// The expected text leaves out kHead. It stays empty where sent is false, since no text is
// compared then.
struct TextCase {
    const char* serial;
    const char* object;
    bool sent;
    const char* text;
};

TEST(UpdateRulesTest, CurrentBankDatagram) {
    // Fractions are cut toward zero, so 2.9 gives 2 and -0.5 gives a plain 0. The lowest 32-bit
    // integer still passes, while 1e10 is out of range and is refused like a string, a null or a
    // missing key.
    const TextCase cases[] = {
        {"S1", R"({"currentBank":5})", true, "S1</serial><currentBankNo>5</currentBankNo></data>"},
        {"S1", R"({"currentBank":2.9})", true,
         "S1</serial><currentBankNo>2</currentBankNo></data>"},
        {"S1", R"({"currentBank":-0.5})", true,
         "S1</serial><currentBankNo>0</currentBankNo></data>"},
        {"S1", R"({"currentBank":-2147483648})", true,
         "S1</serial><currentBankNo>-2147483648</currentBankNo></data>"},
        {"A&B<1>", R"({"currentBank":1})", true,
         "A&amp;B&lt;1&gt;</serial><currentBankNo>1</currentBankNo></data>"},
        {"S1", R"({"currentBank":"5"})", false, ""},
        {"S1", R"({"currentBank":null})", false, ""},
        {"S1", R"({})", false, ""},
        {"S1", R"({"currentBank":1e10})", false, ""},
        {"S1", R"({"currentBank":-1e10})", false, ""},
    };
    for (const TextCase& c : cases) {
        // The marker shows that a refused object leaves the output parameter as it was, neither
        // cleared nor half written.
        std::string text = "untouched";
        EXPECT_EQ(CurrentBankText(c.serial, Parse(c.object), text), c.sent) << c.object;
        EXPECT_EQ(text, c.sent ? kHead + c.text : "untouched") << c.object;
    }
}

TEST(UpdateRulesTest, UpdatedMediaDatagram) {
    // One bad element refuses the whole list: [3,"x"] does not shrink to "3". An empty list is
    // still announced, with an empty element, whereas a missing key, an object or a bare number is
    // refused.
    const TextCase cases[] = {
        {"S1", R"({"media":[3,7]})", true,
         "S1</serial><updatedMediaNo>3,7</updatedMediaNo></data>"},
        {"S1", R"({"media":[]})", true, "S1</serial><updatedMediaNo></updatedMediaNo></data>"},
        {"S1", R"({"media":[2.9,-3.7]})", true,
         "S1</serial><updatedMediaNo>2,-3</updatedMediaNo></data>"},
        {"S1", R"({"media":[-0.2]})", true, "S1</serial><updatedMediaNo>0</updatedMediaNo></data>"},
        {"A&B<1>", R"({"media":[1]})", true,
         "A&amp;B&lt;1&gt;</serial><updatedMediaNo>1</updatedMediaNo></data>"},
        {"S1", R"({"media":[3,"x"]})", false, ""},
        {"S1", R"({"media":[3,1e12]})", false, ""},
        {"S1", R"({})", false, ""},
        {"S1", R"({"media":{}})", false, ""},
        {"S1", R"({"media":3})", false, ""},
    };
    for (const TextCase& c : cases) {
        std::string text = "untouched";
        EXPECT_EQ(UpdatedMediaText(c.serial, Parse(c.object), text), c.sent) << c.object;
        EXPECT_EQ(text, c.sent ? kHead + c.text : "untouched") << c.object;
    }
}

TEST(UpdateRulesTest, WellFormedSerialIsNotEscaped) {
    EXPECT_EQ(EscapeXmlText("SIM0001-x_y.z"), "SIM0001-x_y.z");
    // Every character is escaped exactly once; escaping the ampersand after the brackets would
    // turn "&lt;" into "&amp;lt;".
    EXPECT_EQ(EscapeXmlText("&&<>"), "&amp;&amp;&lt;&gt;");
}

TEST(UpdateRulesTest, InterfaceType) {
    struct Case {
        uint32_t attributes;
        const char* ipv4;
        const char* ipv6;
        int type;
    } const cases[] = {
        {0x1, "", "", 0},  {0x2, "192.0.2.7", "", 0},  {0x2, "", "fe80::1", 0},
        {0x21, "", "", 0}, {0x22, "", "", 2},          {0x2, "", "", 1},
        {0, "", "", 1},    {0x22, "192.0.2.7", "", 0},
    };
    for (const Case& c : cases) {
        PrinterLib::PrinterInfoValue info;
        info.IP = c.ipv4;
        info.IPv6 = c.ipv6;
        EXPECT_EQ(InterfaceType(c.attributes, info), c.type)
            << std::hex << c.attributes << " " << c.ipv4 << " " << c.ipv6;
    }
}

// The option bytes are deliberately not empty, so that a rule which dropped or overwrote them
// would show.
Row MakeRow(const char* printerId, int type, Bytes mediaId) {
    Row row;
    row.name = "P1";
    row.printer_id = printerId;
    row.model = "NUVEL RX-K5300W Series";
    row.interface_type = type;
    row.option = {0x01, 0x02};
    row.media_id = std::move(mediaId);
    return row;
}

// ApplyLearntValues changes the row in place and returns whether it now differs and has to be
// written. Each case checks both, because a wrong true would cost a needless rewrite and a wrong
// false would lose a change.
TEST(UpdateRulesTest, RowNeedsWriting) {
    struct Case {
        const char* what;
        Row row;
        const char* serial;
        int type;
        // The region is hexadecimal text and concerns only the first byte of media_id: "1B" turns
        // 0A 11 22 into 1B 11 22, and an empty media_id grows to one byte. Case, a missing leading
        // zero or a " 0x" prefix make no difference, and unreadable or empty text keeps the stored
        // byte.
        const char* region;
        bool write;
        const char* printerId;  // expected afterwards
        Bytes mediaId;          // expected afterwards
    } const cases[] = {
        {"new serial", MakeRow("A1", 0, {0x0A}), "B2", 0, "0A", true, "B2", {0x0A}},
        {"nothing new", MakeRow("B2", 0, {0x0A}), "B2", 0, "0A", false, "B2", {0x0A}},
        {"first region", MakeRow("B2", 0, {}), "B2", 0, "0A", true, "B2", {0x0A}},
        {"region byte only",
         MakeRow("B2", 0, {0x0A, 0x11, 0x22}),
         "B2",
         0,
         "1B",
         true,
         "B2",
         {0x1B, 0x11, 0x22}},
        {"lower case region", MakeRow("B2", 0, {0x0A}), "B2", 0, "0a", false, "B2", {0x0A}},
        {"one-digit region", MakeRow("B2", 0, {0x0A}), "B2", 0, "a", false, "B2", {0x0A}},
        {"prefixed region", MakeRow("B2", 0, {0x0A}), "B2", 0, " 0x0A", false, "B2", {0x0A}},
        {"unreadable region", MakeRow("B2", 0, {0x0A}), "B2", 0, "zz", false, "B2", {0x0A}},
        {"new type", MakeRow("B2", 1, {0x0A}), "B2", 0, "0A", true, "B2", {0x0A}},
        {"nothing learnt", MakeRow("B2", 1, {0x0A}), "", 1, "", false, "B2", {0x0A}},
    };
    for (const Case& c : cases) {
        // The call works on a copy, so c.row keeps the original option and model for the
        // comparisons below.
        Row row = c.row;
        EXPECT_EQ(ApplyLearntValues(row, c.serial, c.type, c.region), c.write) << c.what;
        EXPECT_EQ(row.printer_id, c.printerId) << c.what;
        // The type has no "not learnt" value, unlike the empty serial and region, so the row
        // always ends with the type passed in. The "nothing learnt" case therefore passes the
        // stored 1 to stay unwritten.
        EXPECT_EQ(row.interface_type, c.type) << c.what;
        EXPECT_EQ(row.media_id, c.mediaId) << c.what;
        EXPECT_EQ(row.option, c.row.option) << c.what;
        EXPECT_EQ(row.model, c.row.model) << c.what;
    }
}

}  // namespace
