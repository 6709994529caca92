// The simulated printer's own pieces: the remote-mode stream parser, the SNMP reader and
// writer, record faults, and the JSON parse of states, values and rules.

#include <gtest/gtest.h>

#include "SimJson.h"
#include "SimRemoteStream.h"
#include "SimSnmp.h"
#include "SimStatusRecord.h"
#include "SimWire.h"

namespace printersim {
namespace {

// Copies the start sequence into a Bytes value so that the tests can join it with commands through
// Append.
Bytes Start() {
    return Bytes(std::begin(CMD_REMOTE_START), std::end(CMD_REMOTE_START));
}

// Fed one byte per call, the parser has to carry a half-received start sequence and a
// half-received command from one Feed to the next. The events vector is appended to across the
// calls, so it ends up holding the whole run in order.
TEST(SimRemoteStreamTest, CommandSplitAcrossWritesIsTakenWhole) {
    RemoteStream stream;
    std::vector<RemoteEvent> events;
    Bytes all = {0x50, 0x51};  // spooler data first
    Append(all, Start());
    // After the two command letters, 04 00 is a little-endian count of the bytes that follow, here
    // 01 'a' 'b' 'c'. The closing 1B 00 00 00 ends remote mode and is reported as Leave, not as a
    // command.
    Append(all, Bytes{0x3F, 0x3F, 0x04, 0x00, 0x01, 'a', 'b', 'c', 0x1B, 0x00, 0x00, 0x00});
    for (uint8_t b : all) {
        stream.Feed(&b, 1, &events);
    }
    // Each spooler byte goes out as soon as it cannot begin the start sequence; the 1B that
    // begins it waits for the rest.
    ASSERT_EQ(5u, events.size());
    EXPECT_EQ(RemoteEvent::Spooler, events[0].kind);
    EXPECT_EQ((Bytes{0x50}), events[0].bytes);
    EXPECT_EQ(RemoteEvent::Spooler, events[1].kind);
    EXPECT_EQ((Bytes{0x51}), events[1].bytes);
    EXPECT_EQ(RemoteEvent::Enter, events[2].kind);
    ASSERT_EQ(RemoteEvent::Command, events[3].kind);
    // The event carries the complete command with its letters and count, because
    // AnswerRemoteCommand takes it in that form.
    EXPECT_EQ((Bytes{0x3F, 0x3F, 0x04, 0x00, 0x01, 'a', 'b', 'c'}), events[3].bytes);
    EXPECT_EQ(RemoteEvent::Leave, events[4].kind);
}

// Both commands arrive in a single Feed, so the parser must cut them apart by their counts: 3
// bytes after the first header, 4 after the second. With Enter and Leave that makes four events,
// and the commands are events 1 and 2.
TEST(SimRemoteStreamTest, EchoAndCleaningAnswers) {
    RemoteStream stream;
    std::vector<RemoteEvent> events;
    Bytes all = Start();
    Append(all, Bytes{0x3F, 0x3F, 0x03, 0x00, 0x01, 'h', 'i'});
    Append(all, Bytes{0x43, 0x48, 0x04, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00});
    stream.Feed(all.data(), all.size(), &events);
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(RemoteEvent::Leave, events[3].kind);
    EXPECT_FALSE(stream.IsInRemoteMode());
    picojson::object state;
    RemoteAnswer echo = AnswerRemoteCommand(events[1].bytes, state);
    ASSERT_TRUE(echo.hasReply);
    // The answer repeats the two command letters and the text after the 01 byte; the 01 itself
    // does not come back.
    EXPECT_EQ("@BDC PS\r\n??:hi;\f", std::string(echo.reply.begin(), echo.reply.end()));
    RemoteAnswer cleaning = AnswerRemoteCommand(events[2].bytes, state);
    EXPECT_FALSE(cleaning.hasReply);
    // A command that alters the printer hands back a change function. The state takes the new
    // value when the caller runs that function on it, which is why cleaningLeft is read only after
    // the call.
    ASSERT_TRUE(cleaning.change);
    ASSERT_TRUE(cleaning.change(state));
    EXPECT_EQ(3.0, state["cleaningLeft"].get<double>());
}

// A GetRequest as the agent builds it for command 41 42 (enterprise bytes C1 C2 stand for E).
Bytes Request(const std::string& community) {
    // The requested command forms the last two bytes of the object identifier. Both are below
    // 0x80, so each fits one byte of the base-128 encoding; a larger byte would need two.
    Bytes oid{0x2B, 0x06, 0x01, 0x04, 0x01, 0xC1, 0x42, 0x01, 0x02, 0x02,
              0x28, 0x01, 0x01, 0x02, 0x05, 0x08, 0x00, 0x02, 0x41, 0x42};
    // The message is built from the inside out, since each header needs the size of what it
    // encloses. For "public" the object identifier has 20 bytes, the binding 24, the PDU contents
    // 37 and the outer contents 50. Every length must stay below 128 for this one-byte form to
    // hold.
    Bytes bind{0x06, static_cast<uint8_t>(oid.size())};
    Append(bind, oid);
    Append(bind, Bytes{0x05, 0x00});
    Bytes list{0x30, static_cast<uint8_t>(bind.size())};
    Append(list, bind);
    Bytes seq{0x30, static_cast<uint8_t>(list.size())};
    Append(seq, list);
    // Three INTEGERs: request id 2, error status 0 and error index 0. The decoding test expects
    // that same id.
    Bytes pdu{0x02, 0x01, 0x02, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00};
    Append(pdu, seq);
    Bytes body{0x02, 0x01, 0x00, 0x04, static_cast<uint8_t>(community.size())};
    Append(body, community);
    body.push_back(0xA0);
    body.push_back(static_cast<uint8_t>(pdu.size()));
    Append(body, pdu);
    Bytes message{0x30, static_cast<uint8_t>(body.size())};
    Append(message, body);
    return message;
}

TEST(SimSnmpTest, RequestDecodesAndResponseEchoesIt) {
    SnmpGetRequest request;
    std::string error;
    ASSERT_TRUE(DecodeGetRequest(Request("public"), &request, &error)) << error;
    EXPECT_EQ(ToBytes("public"), request.community);
    EXPECT_EQ(2, request.requestId);
    EXPECT_EQ((Bytes{0x41, 0x42}), request.command);
    const Bytes response = EncodeGetResponse(request, 2, ToBytes("@BDC PS\r\nxx"));
    EXPECT_EQ(0x30, response[0]);
    // The second byte is the length of everything after the two header bytes. This check works
    // only while the response is short enough for a one-byte length.
    EXPECT_EQ(response.size(), 2u + response[1]);
    // The mask puts one asterisk in place of each community byte, so the lengths inside the
    // message stay right and it can still be decoded.
    const Bytes masked = MaskCommunity(response, ToBytes("public"));
    EXPECT_EQ(std::string::npos, std::string(masked.begin(), masked.end()).find("public"));
    EXPECT_NE(std::string::npos, std::string(masked.begin(), masked.end()).find("******"));
}

TEST(SimSnmpTest, MalformedRequestsAreRefused) {
    SnmpGetRequest request;
    std::string error;
    // The outer length still covers only the original message, so the extra byte lies outside it.
    Bytes trailing = Request("public");
    trailing.push_back(0x00);
    EXPECT_FALSE(DecodeGetRequest(trailing, &request, &error));
    // Overwriting a byte in place leaves every length correct, so the refusal must come from
    // comparing the content of the identifier.
    Bytes badHeader = Request("public");
    badHeader[badHeader.size() - 6] = 0x09;  // the 08 of the command header
    EXPECT_FALSE(DecodeGetRequest(badHeader, &request, &error));
    // The opposite of the trailing byte: the outer length promises 50 bytes, but only 47 remain.
    Bytes cut = Request("public");
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(DecodeGetRequest(cut, &request, &error));
}

TEST(SimStatusRecordTest, BodyTooLongIsRefusedAndFaultsDistort) {
    picojson::object state;
    state["serial"] = picojson::value(std::string("S1"));
    Bytes record;
    std::string error;
    ASSERT_TRUE(BuildStatusRecord(state, 4, kMaxStatusBody, &record, &error)) << error;
    // After the ten header bytes comes the little-endian body length 07 00. The body holds a field
    // 01 of one byte, with the 4 passed above, and a field 40 of two bytes with the serial: 3 + 4
    // = 7.
    EXPECT_EQ((Bytes{'@', 'B', 'D', 'C', ' ', 'S', 'T', '2', 0x0D, 0x0A, 0x07, 0x00, 0x01, 0x01,
                     0x04, 0x40, 0x02, 'S', '1'}),
              record);
    // The limit applies to the body, and 5 is less than the 7 bytes this state needs.
    EXPECT_FALSE(BuildStatusRecord(state, 4, 5, &record, &error));

    ASSERT_TRUE(BuildStatusRecord(state, 4, kMaxStatusBody, &record, &error));
    picojson::object fault;
    // The three faults act independently: offset puts three zero bytes in front, lengthDelta turns
    // the stated length 7 into 0 without removing any of the body, and firstField replaces 01 01
    // 04 with 02 01 AA.
    fault["offset"] = picojson::value(3.0);
    fault["lengthDelta"] = picojson::value(-7.0);
    fault["firstField"] = picojson::value(std::string("0201AA"));
    const Bytes distorted = DistortRecord(record, fault);
    EXPECT_EQ((Bytes{0,    0,    0,    '@',  'B',  'D',  'C',  ' ',  'S',  'T', '2',
                     0x0D, 0x0A, 0x00, 0x00, 0x02, 0x01, 0xAA, 0x40, 0x02, 'S', '1'}),
              distorted);
}

// The inner text counts as one level, so Nested(1) is {} and Nested(3) is {"a":{"a":{}}}. levels
// must be at least 1, because levels - 1 becomes an unsigned repeat count.
std::string Nested(int levels, const std::string& inner = "{}") {
    std::string text;
    for (int i = 1; i < levels; ++i) {
        text += "{\"a\":";
    }
    return text + inner + std::string(static_cast<std::size_t>(levels - 1), '}');
}

struct JsonRow {
    // Becomes part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    std::string text;
    bool accepted;
    std::string reason;  // refused: a text of the reason; accepted: the value serialized
};

class SimJsonTest : public ::testing::TestWithParam<JsonRow> {};

TEST_P(SimJsonTest, WholeTextIsOneJsonValue) {
    const JsonRow& row = GetParam();
    // A marker value: on a refused text it must still be there afterwards, which shows that
    // ParseJson writes its result only on success.
    picojson::value value(std::string("untouched"));
    std::string error;
    ASSERT_EQ(row.accepted, ParseJson(row.text, &value, &error)) << error;
    if (row.accepted) {
        EXPECT_EQ(row.reason, value.serialize());
    } else {
        EXPECT_NE(std::string::npos, error.find(row.reason)) << error;
        EXPECT_EQ("\"untouched\"", value.serialize());
    }
}

// The limit rows are built from kMaxNesting, but the reason "deeper than 100" and the 101 brackets
// are written out, so a new limit needs those changed as well. Accepted numbers come back in the
// serializer's own form, for example 1e3 as 1000 and 2E-2 as 0.02.
INSTANTIATE_TEST_SUITE_P(
    Texts, SimJsonTest,
    ::testing::Values(
        JsonRow{"text", "\"0102\"", true, "\"0102\""},
        JsonRow{"blanks_around", " \t7\r\n", true, "7"},
        JsonRow{"numbers_as_json_writes_them", "[0,-0.5,1e3,2E-2,10]", true,
                "[0,-0.5,1000,0.02,10]"},
        JsonRow{"digits_inside_a_text", "{\"007\":\"0A0B\"}", true, "{\"007\":\"0A0B\"}"},
        JsonRow{"brackets_inside_a_text", "\"[[{{\\\"\"", true, "\"[[{{\\\"\""},
        JsonRow{"hex_without_quotes", "0A0B", false, "text after the JSON value"},
        JsonRow{"trailing_word", "2 junk", false, "text after the JSON value"},
        JsonRow{"second_value", "{}{}", false, "text after the JSON value"},
        JsonRow{"leading_zeros", "007", false, "not a JSON number: 007"},
        JsonRow{"leading_zero_inside", "[1,01]", false, "not a JSON number: 01"},
        JsonRow{"bare_point", "1.", false, "not a JSON number"},
        JsonRow{"plus_exponent_without_digits", "1e+", false, "not"},
        JsonRow{"too_large", "1e999", false, "out of range"},
        JsonRow{"not_json", "{\"serial\":", false, "not JSON"},
        JsonRow{"empty", "", false, "not JSON"},
        JsonRow{"at_the_limit", Nested(kMaxNesting), true, Nested(kMaxNesting)},
        JsonRow{"one_level_over", Nested(kMaxNesting + 1), false, "nested deeper than 100"},
        JsonRow{"arrays_over", std::string(101, '[') + std::string(101, ']'), false,
                "nested deeper than 100"},
        JsonRow{"deep_objects", Nested(60000), false, "nested deeper than 100"}),
    [](const ::testing::TestParamInfo<JsonRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace printersim
