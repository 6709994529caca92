/*
 * Checks how VorlanMessageFormat turns JSON text into a request, reply or event and back. Parse
 * fills the fields and sets the kind, SetReply and SetEvent build messages in code, and Assemble
 * produces the JSON object that the tests compare as text. A message whose kind is none assembles
 * to {}. The order of keys in the expected texts is alphabetical because picojson stores objects
 * in a sorted map. Separate tables cover which texts decode, how results are narrowed to 32 bits,
 * and how the printer identity is read.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "VorlanMessageFormat.h"

namespace {

using Vorlan::VorlanMessageFormat;

// 8-4-4-4-12 lower-case hex digits, version 4, variant 1.
bool IsUuidV4Text(const std::string& text) {
    // The length is settled first, so the fixed positions read below always exist.
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Position 14 opens the third group and holds the version. Position 19 opens the fourth; its
    // top two bits must be binary 10, which leaves the digits 8, 9, a and b.
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

// Takes the message by non-const reference because Assemble may store a newly made id in it.
std::string Text(VorlanMessageFormat& message) {
    return message.Assemble().serialize();
}

// Three levels are used up by the outer object, "request" and "args", so Nested(100) writes 97
// brackets. A depth below 3 would make the count negative.
std::string Nested(int depth) {
    // depth counts the outermost brace: {"request":{"type":"T","args":{"n":[[...]]}}}
    const int inner = depth - 3;
    return "{\"request\":{\"type\":\"T\",\"args\":{\"n\":" + std::string(inner, '[') +
           std::string(inner, ']') + "}}}";
}

TEST(VorlanMessageFormatTest, RequestAssemblesToTheExactText) {
    VorlanMessageFormat request;
    ASSERT_TRUE(request.Parse(
        R"({"request":{"type":"GetStatus","device":{"printerID":{"serial":"S","name":"P"}},"args":{},"id":"abc"}})"));
    EXPECT_EQ(request.kind, Vorlan::MESSAGE_REQUEST);
    EXPECT_EQ(
        Text(request),
        R"({"request":{"args":{},"device":{"printerID":{"name":"P","serial":"S"}},"id":"abc","type":"GetStatus"}})");
}

// The request has no id, which Parse records as "-", and the reply echoes that. It has no device
// either, so the name comes from SetName and the serial stays empty.
TEST(VorlanMessageFormatTest, ReplyEchoesTheRequestWithItsResult) {
    VorlanMessageFormat request;
    ASSERT_TRUE(request.Parse(R"({"request":{"type":"Foo","args":{}}})"));
    request.SetName(nuvel::String("P1"));
    VorlanMessageFormat reply;
    reply.SetReply(request, -12);
    EXPECT_EQ(
        Text(reply),
        R"({"reply":{"args":{},"id":"-","printerID":{"name":"P1","serial":""},"result":-12,"type":"Foo"}})");
}

// The output object becomes the reply's args; the request's own {"x":1} is not repeated. 0.1 is
// written with 17 significant digits, enough to read back the identical double.
TEST(VorlanMessageFormatTest, ReplyCarriesTheOutputObject) {
    VorlanMessageFormat request;
    ASSERT_TRUE(request.Parse(R"({"request":{"type":"Echo","args":{"x":1},"id":"r1"}})"));
    VorlanMessageFormat reply;
    picojson::object output;
    output["v"] = picojson::value(0.1);
    reply.SetReply(request, 0, std::move(output));
    EXPECT_EQ(
        Text(reply),
        R"({"reply":{"args":{"v":0.10000000000000001},"id":"r1","printerID":{"name":"","serial":""},"result":0,"type":"Echo"}})");
}

// Setting the type does not make a message a request. SetReply goes by the kind, which is still
// none here, and leaves the reply untouched.
TEST(VorlanMessageFormatTest, SetReplyFromANonRequestChangesNothing) {
    VorlanMessageFormat notRequest;
    notRequest.type = "GetStatus";
    VorlanMessageFormat reply;
    reply.SetReply(notRequest, -1);
    EXPECT_EQ(reply.kind, Vorlan::MESSAGE_NONE);
    EXPECT_EQ(Text(reply), "{}");
}

// An empty identity makes the event carry a "devices" list in place of "device". The id is 36
// characters long, so the text around it can be checked exactly. Assembling again must give the
// same id, while a second event with equal content differs, which only its id can cause.
TEST(VorlanMessageFormatTest, EventGetsOneNewRandomIdThatIsKept) {
    VorlanMessageFormat event;
    event.SetEvent("NotifyStatus", Vorlan::PrinterID(), picojson::object());
    const std::string first = Text(event);
    const std::string prefix = R"({"event":{"args":{},"devices":[],"id":")";
    const std::string suffix = R"(","type":"NotifyStatus"}})";
    ASSERT_EQ(first.size(), prefix.size() + 36 + suffix.size()) << first;
    EXPECT_EQ(first.substr(0, prefix.size()), prefix);
    EXPECT_EQ(first.substr(prefix.size() + 36), suffix);
    const std::string id = first.substr(prefix.size(), 36);
    EXPECT_TRUE(IsUuidV4Text(id)) << id;
    EXPECT_EQ(event.id, id);
    EXPECT_EQ(Text(event), first);
    VorlanMessageFormat other;
    other.SetEvent("NotifyStatus", Vorlan::PrinterID(), picojson::object());
    EXPECT_NE(Text(other), first);
}

TEST(VorlanMessageFormatTest, EventDeviceTakesTheExtraMembers) {
    Vorlan::PrinterID identity;
    identity.serial = nuvel::String("S");
    identity.name = nuvel::String("P");
    VorlanMessageFormat event;
    event.SetEvent("NotifyAttributes", identity, picojson::object());
    event.deviceExtra["attr"] = picojson::value(3.0);
    // A fixed id replaces the random one, which makes the whole text predictable.
    event.id = "e";
    EXPECT_EQ(
        Text(event),
        R"({"event":{"args":{},"device":{"attr":3,"printerID":{"name":"P","serial":"S"}},"id":"e","type":"NotifyAttributes"}})");
    // The extra members win over the identity: one called "printerID" replaces the object built
    // from serial and name.
    event.deviceExtra["printerID"] = picojson::value("x");
    EXPECT_EQ(
        Text(event),
        R"({"event":{"args":{},"device":{"attr":3,"printerID":"x"},"id":"e","type":"NotifyAttributes"}})");
}

TEST(VorlanMessageFormatTest, EventWithoutIdentityWritesItsDeviceList) {
    VorlanMessageFormat event;
    event.SetEvent("NotifyStatus", Vorlan::PrinterID(), picojson::object());
    event.devices.push_back(picojson::value("d"));
    // This member must not appear in the text: without an identity there is no "device" object for
    // it to go into.
    event.deviceExtra["attr"] = picojson::value(1.0);
    event.id = "e";
    EXPECT_EQ(Text(event),
              R"({"event":{"args":{},"devices":["d"],"id":"e","type":"NotifyStatus"}})");
}

// An id that is present but empty is kept as empty by Parse, unlike a missing one, which becomes
// "-". The first Assemble then creates an id and stores it in the message, so the second gives the
// same text.
TEST(VorlanMessageFormatTest, RequestWithEmptyIdGetsANewOne) {
    VorlanMessageFormat request;
    ASSERT_TRUE(request.Parse(R"({"request":{"type":"T","args":{},"id":""}})"));
    EXPECT_TRUE(request.id.empty());
    const std::string first = Text(request);
    EXPECT_EQ(request.id.size(), 36u);
    EXPECT_EQ(Text(request), first);
}

TEST(VorlanMessageFormatTest, KindNoneAssemblesEmpty) {
    VorlanMessageFormat message;
    EXPECT_EQ(Text(message), "{}");
}

// Decode table.
struct DecodeCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    std::string text;
    bool decodes;
    // 1 for a request, 2 for a reply, 3 for an event and 0 for a text that is refused.
    int32_t kind;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesOrRefuses) {
    const DecodeCase& c = GetParam();
    VorlanMessageFormat message;
    EXPECT_EQ(message.Parse(c.text), c.decodes) << c.text;
    EXPECT_EQ(message.kind, c.kind) << c.text;
}

// Requests are read more leniently than the others: a numeric or missing id is accepted there, but
// refused in a reply, and a numeric one in an event too. When both are present, the request wins
// over the reply. Text after the first complete value is ignored. Nesting is allowed up to 100
// levels, counting brackets outside strings only, so 200 of them inside the type do no harm.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeTest,
    ::testing::Values(
        DecodeCase{"RequestTypeAndArgsOnly", R"({"request":{"type":"T","args":{}}})", true, 1},
        DecodeCase{"RequestNumericId", R"({"request":{"type":"T","args":{},"id":5}})", true, 1},
        DecodeCase{
            "ReplyNumericId",
            R"({"reply":{"type":"T","printerID":{"serial":"s"},"result":0,"args":{},"id":5}})",
            false, 0},
        DecodeCase{"EventNumericId", R"({"event":{"type":"T","devices":[],"args":{},"id":5}})",
                   false, 0},
        DecodeCase{"EventWithoutDevice", R"({"event":{"type":"T","args":{},"id":"x"}})", false, 0},
        DecodeCase{"EventWithDevices", R"({"event":{"type":"T","devices":[],"args":{},"id":"x"}})",
                   true, 3},
        DecodeCase{
            "Reply",
            R"({"reply":{"type":"T","printerID":{"serial":"s"},"result":0,"args":{},"id":"x"}})",
            true, 2},
        DecodeCase{"ReplyWithoutId",
                   R"({"reply":{"type":"T","printerID":{"serial":"s"},"result":0,"args":{}}})",
                   false, 0},
        DecodeCase{
            "RequestAndReplyDecodeAsRequest",
            R"({"reply":{"type":"R","printerID":{"serial":"s"},"result":0,"args":{},"id":"x"},"request":{"type":"T","args":{}}})",
            true, 1},
        DecodeCase{"RequestWithoutArgs", R"({"request":{"type":"T"}})", false, 0},
        DecodeCase{"ArgsNotAnObject", R"({"request":{"type":"T","args":[]}})", false, 0},
        DecodeCase{"TypeNotAString", R"({"request":{"type":1,"args":{}}})", false, 0},
        DecodeCase{"Array", R"([{"request":{"type":"T","args":{}}}])", false, 0},
        DecodeCase{"String", R"("request")", false, 0}, DecodeCase{"Empty", "", false, 0},
        DecodeCase{"SyntaxError", R"({"request":)", false, 0},
        DecodeCase{"LeadingSpaceAndTrailingText",
                   "  \n{\"request\":{\"type\":\"T\",\"args\":{}}} trailing", true, 1},
        DecodeCase{"LargeNumber", R"({"request":{"type":"T","args":{"n":1e300}}})", true, 1},
        DecodeCase{"Depth100", Nested(100), true, 1}, DecodeCase{"Depth101", Nested(101), false, 0},
        DecodeCase{"BracketsInsideStringsDoNotCount",
                   "{\"request\":{\"type\":\"" + std::string(200, '[') + "\",\"args\":{}}}", true,
                   1},
        DecodeCase{"DeepObjects",
                   [] {
                       // 100000 nested objects would take a recursive parser deep enough to risk
                       // exhausting the stack. The text must be refused with a plain false, not by
                       // a crash.
                       std::string t;
                       for (int i = 0; i < 100000; ++i)
                           t += "{\"a\":";
                       return t + "1" + std::string(100000, '}');
                   }(),
                   false, 0}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// A numeric id is treated like a missing one and is not converted to "5".
TEST(VorlanMessageFormatTest, MissingIdBecomesADash) {
    VorlanMessageFormat request;
    ASSERT_TRUE(request.Parse(R"({"request":{"type":"T","args":{},"id":5}})"));
    EXPECT_EQ(request.id, "-");
}

// The numeric serial makes the identity invalid, but that does not fail the request. Decoding
// falls back to the "devices" list and leaves the printer identity empty.
TEST(VorlanMessageFormatTest, DevicesAreTakenWhenDeviceHasNoValidIdentity) {
    VorlanMessageFormat request;
    ASSERT_TRUE(request.Parse(
        R"({"request":{"type":"T","device":{"printerID":{"serial":1}},"devices":[{"k":1}],"args":{}}})"));
    EXPECT_TRUE(request.printerID.Empty());
    ASSERT_EQ(request.devices.size(), 1u);
    EXPECT_EQ(request.devices[0].serialize(), R"({"k":1})");
}

// The empty id is copied into the reply, and a reply does not get a new one when assembled as a
// request does. The result is {} rather than a reply nobody could match to its request.
TEST(VorlanMessageFormatTest, EmptyRequestIdAssemblesAnEmptyReply) {
    VorlanMessageFormat request;
    ASSERT_TRUE(request.Parse(R"({"request":{"type":"T","args":{},"id":""}})"));
    VorlanMessageFormat reply;
    reply.SetReply(request, 0);
    EXPECT_EQ(Text(reply), "{}");
}

// The type is stored before the missing args are noticed. After a failed Parse the fields may be
// partly filled, and the kind is what tells whether the message is valid.
TEST(VorlanMessageFormatTest, FailedDecodeKeepsTheTypeRead) {
    VorlanMessageFormat request;
    EXPECT_FALSE(request.Parse(R"({"request":{"type":"GetStatus"}})"));
    EXPECT_EQ(request.type, "GetStatus");
    EXPECT_EQ(request.kind, Vorlan::MESSAGE_NONE);
}

// 1e400 does not fit a double. This leaves Parse as an exception instead of a false return, so
// callers have to handle both. The 1e300 in the decode table still fits and is accepted.
TEST(VorlanMessageFormatTest, NumberBeyondTheDoubleRangeThrowsWithAnEmptyText) {
    VorlanMessageFormat request;
    try {
        request.Parse(R"({"request":{"type":"T","args":{"n":1e400}}})");
        FAIL() << "no exception";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

struct ResultCase {
    std::string number;
    int32_t stored;
};

class ReplyResultTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ReplyResultTest, TruncatesTowardZeroWithinThe32BitRange) {
    VorlanMessageFormat reply;
    ASSERT_TRUE(reply.Parse(R"({"reply":{"type":"T","printerID":{"serial":"s"},"result":)" +
                            GetParam().number + R"(,"args":{},"id":"x"}})"));
    EXPECT_EQ(reply.result, GetParam().stored);
}

// The fraction is cut off before the range is judged: 2147483647.9 and -2147483648.5 still fit
// after truncation, while 2147483648 does not and is stored as -1. A stored -1 can therefore also
// mean a result out of range. The minimum is written as a subtraction because 2147483648 itself
// does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Table, ReplyResultTest,
                         ::testing::Values(ResultCase{"2.9", 2}, ResultCase{"-2.9", -2},
                                           ResultCase{"2147483647.9", 2147483647},
                                           ResultCase{"-2147483648", -2147483647 - 1},
                                           ResultCase{"-2147483648.5", -2147483647 - 1},
                                           ResultCase{"2147483648", -1}, ResultCase{"-1e20", -1}));

// A missing name leaves the old one in place, so reading into a used object mixes old and new
// values. When the serial is not a string, nothing is changed, not even the name, although "new"
// would be valid.
TEST(PrinterIDTest, NameIsKeptWhenMissingAndSerialMustBeAString) {
    Vorlan::PrinterID id;
    id.name = nuvel::String("old");
    picojson::value v;
    picojson::parse(v, R"({"printerID":{"serial":"S"}})");
    EXPECT_TRUE(id.FromJson(v.get<picojson::object>()));
    EXPECT_EQ(id.serial.ToUTF8String(), "S");
    EXPECT_EQ(id.name.ToUTF8String(), "old");
    picojson::parse(v, R"({"printerID":{"serial":5,"name":"new"}})");
    EXPECT_FALSE(id.FromJson(v.get<picojson::object>()));
    EXPECT_EQ(id.serial.ToUTF8String(), "S");
    EXPECT_EQ(id.name.ToUTF8String(), "old");
}

// Valid UTF-8 passes unchanged. One invalid byte changes how the whole serial is read: the three
// bytes after "A" each become "?", including the two that formed a valid character before.
TEST(PrinterIDTest, SerialBytesDecodeLeniently) {
    VorlanMessageFormat request;
    ASSERT_TRUE(
        request.Parse("{\"request\":{\"type\":\"T\",\"device\":{\"printerID\":{\"serial\":"
                      "\"A\xC3\xA9\"}},\"args\":{}}}"));
    EXPECT_EQ(request.printerID.serial.ToUTF8String(), "A\xC3\xA9");
    ASSERT_TRUE(
        request.Parse("{\"request\":{\"type\":\"T\",\"device\":{\"printerID\":{\"serial\":"
                      "\"A\xC3\xA9\xFF\"}},\"args\":{}}}"));
    EXPECT_EQ(request.printerID.serial.ToUTF8String(), "A???");
}

// ToJson wraps the identity in a "printerID" member, the same shape that CreateFromJson reads. An
// object without that member gives an empty identity and no error.
TEST(PrinterIDTest, CreateFromJsonAndEmpty) {
    picojson::value v;
    picojson::parse(v, R"({"printerID":{"serial":"S","name":"N"}})");
    const Vorlan::PrinterID id = Vorlan::PrinterID::CreateFromJson(v.get<picojson::object>());
    EXPECT_FALSE(id.Empty());
    EXPECT_EQ(picojson::value(id.ToJson()).serialize(),
              R"({"printerID":{"name":"N","serial":"S"}})");
    EXPECT_TRUE(Vorlan::PrinterID::CreateFromJson(picojson::object()).Empty());
}

}  // namespace
