// Each packet-channel request of the served model's command set, sent as literal bytes to the
// simulated printer through the I/O facade, with the exact answer expected.

#include <string>

#include "ByteNotation.h"
#include "SimPrinterFixture.h"

namespace simtest {
namespace {

using testsupport::Wire;

// The default printer-information blob: byte i is i % 251.
std::string InfoBytes(int from, int count) {
    std::string notation;
    for (int i = from; i < from + count; ++i) {
        // Room for two hex digits, the space and the terminating zero. The remainder is at most
        // 250, or FA, so the digits never exceed two.
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02X ", (i % 251));
        notation += hex;
    }
    return notation;
}

// The request and the answer are written in the notation that Wire turns into bytes: hex pairs,
// quoted text, the short forms H and T, and a repeat such as 00*261.
struct Row {
    const char* name;
    std::vector<std::string> setup;  // printer-sim set assignments
    std::string request;
    std::string answer;
};

const std::string kDeviceId =
    "MFG:NUVEL;CMD:GENNV,REMOTE1;MDL:RX-K5300W Series;CLS:PRINTER;"
    "DES:NUVEL RX-K5300W Series;CID:NUVEL_K53;RID:20;DDS:0001;";

// These are 32 bytes, 10 to 2F, and the answer that uses them states that length as 20 00.
// Changing the list means changing the count in that row.
const std::string kBank1Params =
    "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E "
    "2F";

// A request is two letters, a little-endian count and that many bytes. In ex001B_00_bad_count the
// count says 0B but only 10 bytes follow, so it is refused, while ti_short has a correct count and
// a time that lacks its last byte. In ex0140_two the answer gives the number of errors, 02, and
// then the codes 02 and 11, decimal 17.
std::vector<Row> Rows() {
    // The ex0136 rows read a blob of 600 bytes, stated as 58 02 00 00, in pieces of up to FE, or
    // 254. At offset FC 01, which is 508, only 600 - 508 = 92 bytes remain, so the answer says 5C
    // 00. An offset of 4096 lies past the end and gives a count of zero with no data, not an
    // error.
    return {
        {"vi", {}, "76 69 01 00 00", "H \"vi:00:1.00\" T"},
        {"vi_without_header",
         {"firmwareHeader=false", "firmware=\"2.10\""},
         "76 69 01 00 00",
         "\"vi:00:2.10\" T"},
        {"di", {}, "64 69 01 00 01", "\"@NJL\" 20 \"ID\" 0D 0A \"" + kDeviceId + "\" T"},
        {"ex0140_none", {}, "65 78 06 00 01 00 00 00 40 00", "H \"ex:00\" 00"},
        {"ex0140_two", {"errors=[2,17]"}, "65 78 06 00 01 00 00 00 40 00", "H \"ex:00\" 02 02 11"},
        {"ex011B_C0",
         {},
         "65 78 08 00 01 00 00 00 1B 00 00 C0",
         "H \"ex:\" 00 00 C0 0E 01 00 00 01 00 00 00 00 01 01 00*261 T"},
        {"ex011B_00",
         {},
         "65 78 08 00 01 00 00 00 1B 00 01 00",
         "H \"ex:\" 00 01 00 20 00 " + kBank1Params + " T"},
        {"ex011B_00_empty_bank",
         {},
         "65 78 08 00 01 00 00 00 1B 00 05 00",
         "H \"ex:\" 00 05 00 00 00 T"},
        {"ex011B_00_no_bank", {}, "65 78 08 00 01 00 00 00 1B 00 1F 00", "\"ex:NA\" T"},
        {"ex001B_00", {}, "65 78 0A 00 00 00 00 00 1B 00 03 00 AA BB", "\"ex:OK\" T"},
        {"ex001B_00_bad_count", {}, "65 78 0B 00 00 00 00 00 1B 00 03 00 AA BB", "\"ex:NA\" T"},
        {"ex001E", {}, "65 78 07 00 00 00 00 00 1E 00 83", "\"ex:OK\" T"},
        {"ex001E_no_bank", {}, "65 78 07 00 00 00 00 00 1E 00 03", "\"ex:NA\" T"},
        {"ex0136_10_first",
         {},
         "65 78 0C 00 01 00 00 00 36 10 FE 00 00 00 00 00",
         "H \"ex:\" 00 58 02 00 00 00 00 00 00 FE 00 3A " + InfoBytes(0, 254)},
        {"ex0136_10_last",
         {},
         "65 78 0C 00 01 00 00 00 36 10 FE 00 FC 01 00 00",
         "H \"ex:\" 00 58 02 00 00 FC 01 00 00 5C 00 3A " + InfoBytes(508, 92)},
        {"ex0136_10_past_end",
         {},
         "65 78 0C 00 01 00 00 00 36 10 FE 00 00 10 00 00",
         "H \"ex:\" 00 58 02 00 00 00 10 00 00 00 00 3A"},
        {"ex_unknown", {}, "65 78 06 00 01 00 00 00 41 00", "\"ex:NA\" T"},
        {"ti", {}, "74 69 08 00 00 07 E8 05 06 07 08 09", "\"ti:OK\" T"},
        {"ti_short", {}, "74 69 07 00 00 07 E8 05 06 07 08", "\"ti:NA\" T"},
        {"ss", {}, "73 73 02 00 01 01", "H \"ss:\" 01 01 06 00 \"SHEET1\" T"},
        {"ss_without_data", {}, "73 73 02 00 01 09", "\"ss:NA\" T"},
        {"other_letters", {}, "7A 7A 01 00 00", "\"zz:NA\" T"},
    };
}

// The fixture already is a googletest test class, so only the parameter interface is added;
// TestWithParam would bring in the test base a second time.
class SimPacketChannelTest : public SimPrinterTest, public ::testing::WithParamInterface<Row> {};

TEST_P(SimPacketChannelTest, AnswersExactly) {
    const Row& row = GetParam();
    // Rows without assignments run against the state as the fixture leaves it, so their answers
    // also pin down the default values.
    if (!row.setup.empty()) {
        std::vector<std::string> args{"set", StatePath()};
        args.insert(args.end(), row.setup.begin(), row.setup.end());
        ASSERT_EQ(0, Sim(args));
    }
    Bytes reply;
    ASSERT_EQ(0, Packet(Wire(row.request), &reply));
    EXPECT_EQ(Wire(row.answer), reply);
}

INSTANTIATE_TEST_SUITE_P(Requests, SimPacketChannelTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

using SimPacketStateTest = SimPrinterTest;

// Unlike the packet's count, the year is big-endian: 07 E8 is 7 * 256 + 232 = 2024. Month, day,
// hour, minute and second follow as one byte each.
TEST_F(SimPacketStateTest, ClockIsStored) {
    Bytes reply;
    ASSERT_EQ(0, Packet(Wire("74 69 08 00 00 07 E8 05 06 07 08 09"), &reply));
    EXPECT_EQ("2024-05-06 07:08:09", ReadJson(StatePath()).at("clock").get<std::string>());
}

TEST_F(SimPacketStateTest, ResetEmptiesTheBankAndCountsTheChange) {
    Bytes reply;
    // The bank number is sent with its high bit set, so 81 means bank 1. The row ex001E_no_bank
    // shows that a number without that bit is refused.
    ASSERT_EQ(0, Packet(Wire("65 78 07 00 00 00 00 00 1E 00 81"), &reply));
    ASSERT_EQ(0, Packet(Wire("65 78 08 00 01 00 00 00 1B 00 01 00"), &reply));
    EXPECT_EQ(Wire("H \"ex:\" 00 01 00 00 00 T"), reply);
    ASSERT_EQ(0, Packet(Wire("65 78 08 00 01 00 00 00 1B 00 00 C0"), &reply));
    // Compared with the untouched record in Rows, the byte at offset 7 has gone from 01 to 02, and
    // the bytes at offsets 2 and 8 have gone from 01 to 00. The length stays 0E 01, which is 270 =
    // 9 + 261.
    EXPECT_EQ(Wire("H \"ex:\" 00 00 C0 0E 01 00 00 00 00 00 00 00 02 00 00*261 T"), reply);
}

TEST_F(SimPacketStateTest, CounterWrapsAt256) {
    // Sets the counter, the byte at offset 7 of the record, to FF, so that the single write below
    // takes it over the edge.
    ASSERT_EQ(0, Sim({"set", StatePath(), "banks.0.record=\"00000100000000FF01\""}));
    Bytes reply;
    ASSERT_EQ(0, Packet(Wire("65 78 09 00 00 00 00 00 1B 00 01 00 01"), &reply));
    ASSERT_EQ(0, Packet(Wire("65 78 08 00 01 00 00 00 1B 00 00 C0"), &reply));
    // The index skips 9 header bytes, 6 for "ex:" and the three bytes after it, and 2 for the
    // length, then goes 7 into the record. FF plus one has to read 00 there, with no carry into a
    // neighbour.
    EXPECT_EQ(0x00, reply[9 + 6 + 2 + 7]);
}

// The same record must come back by both routes. Nothing changes the state between the two calls,
// so the bytes can be compared directly.
TEST_F(SimPacketStateTest, StatusRequestAnswersTheRecord) {
    Bytes reply, record;
    ASSERT_EQ(0, Packet(Wire("73 74 01 00 01"), &reply));
    ASSERT_EQ(0, ReadStatus(&record));
    EXPECT_EQ(record, reply);
}

TEST_F(SimPacketStateTest, ReplyNeverExceedsTheCapacityAndWrongLengthsAreReported) {
    // The fault changes only the length the plug-in reports, not the answer it produces.
    ASSERT_EQ(0, Sim({"fault", StatePath(), R"({"on":"controlExchange","replyLength":5000})"}));
    Bytes reply;
    ASSERT_EQ(0, Packet(Wire("76 69 01 00 00"), &reply));
    // The agent clamps the reported length to its 1024-byte buffer.
    EXPECT_EQ(1024u, reply.size());
    bool journaled = false;
    for (const picojson::object& line : Journal()) {
        if (Call(line) == "controlExchange") {
            // The journal holds the real answer and not the 5000 bytes claimed, so the fault stays
            // recognisable as a wrong length.
            EXPECT_EQ(ToHexForTest(Wire("H \"vi:00:1.00\" T")), Field(line, "out"));
            journaled = true;
        }
    }
    EXPECT_TRUE(journaled);
}

}  // namespace
}  // namespace simtest

// The plain environment is enough here, since these tests use only the printer at StatePath().
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new simtest::SimPrinterEnvironment);
    return RUN_ALL_TESTS();
}
