// The served model's status sheet read from the simulated printer through the real I/O path:
// the 19 exchanges, the item tables, and the answers that leave a category out.
#include "StatusSheetK53.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PrclCommandSetK53.h"
#include "SimPrinterFixture.h"
#include "TraceLines.h"

namespace {

using PrinterLib::StatusSheet;
using PrinterLib::StatusSheetK53;
using simtest::Sim;
using simtest::StatePath;

// "@BDC PS\r\n" and ";\f" in hexadecimal, for fault replies.
const std::string kHeader = "404244432050530D0A";
const std::string kEnd = "3B0C";

// The order matters: the first test compares this list, turned into requests, with the journal
// element by element. Its size is also the expected number of exchanges, so a category added to
// the model's table has to be added here at the same position.
const std::vector<int> kTableOrder = {0x00, 0x03, 0x04, 0x07, 0x0A, 0x0B, 0x0C, 0x0D, 0x0F, 0x10,
                                      0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};

std::string Hex(const std::string& text) {
    return simtest::ToHexForTest(simtest::Bytes(text.begin(), text.end()));
}

// Gives the request bytes as hexadecimal, the form the journal uses. Request(0x00) is
// 737302000100, which is the c3MCAAEA seen in Base64 in the trace text.
std::string Request(int category) {
    return "7373020001" + simtest::ToHexForTest({static_cast<uint8_t>(category)});
}

class StatusSheetK53Test : public simtest::SimPrinterTest {
  protected:
    // Category number -> item records in hexadecimal, as the printer holds them.
    void SetSheet(const std::map<int, std::string>& categories) {
        // The keys become decimal text, so category 0x0A is stored under "10". The item records
        // stay hexadecimal: id, length, then data.
        picojson::object sheet;
        for (const auto& category : categories) {
            sheet[std::to_string(category.first)] = picojson::value(category.second);
        }
        // A failed ASSERT here returns from SetSheet only; the calling test still runs on, but is
        // marked failed.
        ASSERT_EQ(0,
                  Sim({"set", StatePath(), "statusSheet=" + picojson::value(sheet).serialize()}));
    }

    // The effect is a raw piece of JSON spliced into the rule, so callers pass a complete member,
    // closing quote included, without braces or a trailing comma. The match on one category's
    // request and the limit of one use leave the other categories' exchanges alone.
    void Fault(int category, const std::string& effect) {
        ASSERT_EQ(0, Sim({"fault", StatePath(),
                          R"({"on":"controlExchange","match":")" + Request(category) + "\"," +
                              effect + R"(,"times":1})"}));
    }

    // Each call opens its own connection and asks for all categories. The result is returned
    // unchecked because some tests expect a failure.
    PIOErr Gather(picojson::object& out) {
        printerIO::PrinterIOFacade io{nuvel::String(simtest::kPrinterName)};
        EXPECT_EQ(0, io.Open());
        std::unique_ptr<PRCL::PrclCommandSpec> spec =
            PRCL::PrclCommandSpecFactory::Create("NUVEL RX-K5300W Series");
        return StatusSheetK53().GatherStatusSheetInfo(io, *spec, out, StatusSheet::ALL_CATEGORIES);
    }

    // The category's member as JSON text; "absent" when the gather left it out.
    static std::string Member(const picojson::object& out, const std::string& key) {
        // Serialized JSON text would carry quotes around a string, so the bare word cannot be
        // confused with a real member.
        const auto it = out.find(key);
        return it == out.end() ? "absent" : it->second.serialize();
    }

    static std::vector<std::string> Exchanges() {
        std::vector<std::string> requests;
        // The journal holds other calls too; only the control exchanges are kept, in the order
        // they were made.
        for (const picojson::object& line : simtest::Journal()) {
            if (simtest::Call(line) == "controlExchange") {
                requests.push_back(simtest::Field(line, "in"));
            }
        }
        return requests;
    }

    testsupport::TraceLines trace_;
};

// No sheet is set, so each category is answered with "ss:NA". When not one category can be read,
// the gather as a whole returns PrinterReply.
TEST_F(StatusSheetK53Test, EveryCategoryNotAvailableGathersNothing) {
    picojson::object out;
    EXPECT_EQ(PrinterReply, Gather(out));
    EXPECT_TRUE(out.empty());
    std::vector<std::string> expected;
    for (const int category : kTableOrder) {
        expected.push_back(Request(category));
    }
    EXPECT_EQ(expected, Exchanges());
    EXPECT_EQ(1u, trace_.Count("GetCategoryInfo",
                               "Parse error ReplyResult NA. Request: c3MCAAEA Reply: c3M6TkE7DA"));
    std::size_t parseErrors = 0;
    // Calling rfind with position 0 tests whether the text starts with the prefix, so the request
    // and reply that follow may differ per category.
    for (const auto& line : trace_.Lines()) {
        if (line.function == "GetCategoryInfo" &&
            line.text.rfind("Parse error ReplyResult NA. Request: ", 0) == 0) {
            ++parseErrors;
        }
    }
    EXPECT_EQ(kTableOrder.size(), parseErrors);
}

TEST_F(StatusSheetK53Test, OkReplyWithAnEmptyFieldGivesAnEmptyCategory) {
    // After "ss:" come 01, the category 0A and a zero length, with no records. That counts as a
    // successful read, so "0Ah" is present but empty, and this one success turns the overall
    // result into OK although the other categories are not available.
    Fault(0x0A, R"("reply":")" + kHeader + Hex("ss:") + "010A0000" + kEnd + "\"");
    picojson::object out;
    EXPECT_EQ(OK, Gather(out));
    EXPECT_EQ("{}", Member(out, "0Ah"));
    EXPECT_EQ(1u, out.size());
}

TEST_F(StatusSheetK53Test, UnlistedItemIsNullAndTheFirstRecordOfAnIdWins) {
    // Item 04 appears twice with length 1: the data 07 is kept and 08 is ignored. Item 09 has two
    // data bytes, AABB, which survive as rawValue while value is null.
    SetSheet({{0x0A,
               "040107"
               "040108"
               "0902AABB"}});
    picojson::object out;
    EXPECT_EQ(OK, Gather(out));
    EXPECT_EQ(R"({"04h":{"rawValue":"07","value":7},"09h":{"rawValue":"AABB","value":null}})",
              Member(out, "0Ah"));
}

TEST_F(StatusSheetK53Test, HistoryCategoryListsLastFirst) {
    // Length 0x12 is 18 characters, split into two entries of nine. Only value is reversed, newest
    // position first; rawValue keeps the order of the record, as 010203 against [3,2,1] shows.
    SetSheet({{0x04, "0112" + Hex("AAAAAAAAABBBBBBBBB") + "0403010203"}});
    picojson::object out;
    EXPECT_EQ(OK, Gather(out));
    EXPECT_EQ(
        R"({"01h":{"rawValue":")" + Hex("AAAAAAAAABBBBBBBBB") +
            R"(","value":["BBBBBBBBB","AAAAAAAAA"]},"04h":{"rawValue":"010203","value":[3,2,1]}})",
        Member(out, "04h"));
}

TEST_F(StatusSheetK53Test, UnitCategoriesPairOfCounters) {
    // Two bytes, 05 and 06, convert to [5,6]. The three-byte record does not fit a pair, so its
    // value is null, but the category is still reported.
    SetSheet({{0x10, "0A020506"}, {0x19, "0A03050607"}});
    picojson::object out;
    EXPECT_EQ(OK, Gather(out));
    EXPECT_EQ(R"({"0Ah":{"rawValue":"0506","value":[5,6]}})", Member(out, "10h"));
    EXPECT_EQ(R"({"0Ah":{"rawValue":"050607","value":null}})", Member(out, "19h"));
}

TEST_F(StatusSheetK53Test, AddressCategory) {
    // The records are stored as 0D, 03, 07 but expected as 03h, 07h, 0Dh, since a picojson object
    // sorts its members by name. Octets are padded to three digits, so 0A prints as 010, and the
    // nine-character item has no converted value.
    SetSheet({{0x00,
               "0D06001122AABBCC"
               "0309" +
                   Hex("ABCDEFGHI") + "0704C0A8000A"}});
    picojson::object out;
    EXPECT_EQ(OK, Gather(out));
    EXPECT_EQ(R"({"03h":{"rawValue":")" + Hex("ABCDEFGHI") +
                  R"(","value":null},"07h":{"rawValue":"C0A8000A","value":"192.168.000.010"},)"
                  R"("0Dh":{"rawValue":"001122AABBCC","value":"00:11:22:AA:BB:CC"}})",
              Member(out, "00h"));
}

TEST_F(StatusSheetK53Test, SendFailureLeavesOnlyThatCategoryOut) {
    // Category 07 is given real data, so its absence can only come from the injected status. Item
    // 03 of category 03 also shows the byte order: 01000000 is read low byte first, as 1.
    SetSheet({{0x03, "030401000000"}, {0x07, "010401000200"}});
    Fault(0x07, R"("status":-65)");
    picojson::object out;
    EXPECT_EQ(OK, Gather(out));
    EXPECT_EQ("absent", Member(out, "07h"));
    EXPECT_EQ(R"({"03h":{"rawValue":"01000000","value":1}})", Member(out, "03h"));
    EXPECT_EQ(1u, trace_.Count("GetCategoryInfo", "error PIOErr::PrinterOffline"));
    EXPECT_EQ(kTableOrder.size(), Exchanges().size()) << "no retry";
}

// Only the bare "ss:NA" is the not-available form; anything else that no form matches fails.
TEST_F(StatusSheetK53Test, UnmatchedRepliesFail) {
    // Both categories hold valid data that the faulty replies replace. With the rest not
    // available, nothing is gathered and the result is PrinterReply.
    SetSheet({{0x03, "030401000000"}, {0x0A, "040107"}});
    Fault(0x03, R"("reply":")" + kHeader + Hex("ss:NA") + kEnd + "\"");
    // The length bytes 1000 announce more than the three bytes that follow, in either byte order,
    // so the reply does not match the OK form.
    Fault(0x0A, R"("reply":")" + kHeader + Hex("ss:") + "010A1000040107" + kEnd + "\"");
    picojson::object out;
    EXPECT_EQ(PrinterReply, Gather(out));
    EXPECT_TRUE(out.empty());
    std::size_t failed = 0;
    for (const auto& line : trace_.Lines()) {
        if (line.function == "GetCategoryInfo" &&
            line.text.rfind("Parse error ReplyResult FAILED. Request: ", 0) == 0) {
            ++failed;
        }
    }
    EXPECT_EQ(2u, failed);
}

// A record cut short by the end of the field ends the walk; the items before it are kept.
TEST_F(StatusSheetK53Test, TruncatedLastRecordKeepsTheItemsBefore) {
    // In 0A the last record is an id with no length. In 0D the only record announces three bytes
    // and has one, which leaves an empty category rather than an absent one.
    SetSheet({{0x0A,
               "040107"
               "05"},
              {0x0D,
               "0003"
               "01"}});
    picojson::object out;
    EXPECT_EQ(OK, Gather(out));
    EXPECT_EQ(R"({"04h":{"rawValue":"07","value":7}})", Member(out, "0Ah"));
    EXPECT_EQ("{}", Member(out, "0Dh"));
}

// The model's fetch with a table whose item 01h of category 0Ah cannot be converted.
class UnconvertibleSheet : public StatusSheetK53 {
  public:
    const CategoryList& CategotyDefinitionList() const override {
        using Item = StatusSheet::ItemDefinition_t;
        // The list is returned by reference, so it must outlive the call; being static, it is
        // built once and kept.
        static const CategoryList list = {
            {0x0A, {{0x01, Item::BIT_FLAGS, Item::AUTO, 1, 0}, {0x04, Item::UINT_LE, 1, 1, 0}}},
            {0x0D, {{0x00, Item::UINT_LE, 1, 1, 0}}}};
        return list;
    }
};

TEST_F(StatusSheetK53Test, UnconvertibleItemDropsItsWholeCategory) {
    // Item 04 comes first and would convert to 7, yet it is lost with item 01, because the failure
    // discards the whole category. Category 0D still arrives, so the result stays OK.
    SetSheet({{0x0A,
               "040107"
               "010100"},
              {0x0D, "000105"}});
    // Gather() is tied to StatusSheetK53, so the connection and command set are prepared here
    // again for the derived class.
    printerIO::PrinterIOFacade io{nuvel::String(simtest::kPrinterName)};
    ASSERT_EQ(0, io.Open());
    std::unique_ptr<PRCL::PrclCommandSpec> spec =
        PRCL::PrclCommandSpecFactory::Create("NUVEL RX-K5300W Series");
    picojson::object out;
    EXPECT_EQ(OK, UnconvertibleSheet().GatherStatusSheetInfo(io, *spec, out,
                                                             StatusSheet::ALL_CATEGORIES));
    EXPECT_EQ(R"({"0Dh":{"00h":{"rawValue":"05","value":5}}})", picojson::value(out).serialize());
}

}  // namespace

// The environment must be registered before RUN_ALL_TESTS, which sets it up ahead of the first
// test. GoogleTest takes ownership of it, so it is not deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new simtest::SimPrinterEnvironment);
    return RUN_ALL_TESTS();
}
