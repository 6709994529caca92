/*
 * Checks how a status reply takes over a body from raw bytes or from another reply, and how status
 * codes and unit state bits turn into text and JSON. Most reply tests fill a body with FillBody,
 * call one form of SetReply, then compare the body and the result code, because a refused call
 * must leave both as they were. The parameterised test runs the byte form over a table of records,
 * while the copy and move forms have a test each, including the case where source and target are
 * the same object. The UNIT_STATE tests at the end need no reply.
 */
#include "IStatusReply.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "StatusReplyK53Light.h"
#include "StatusReplyTestUtil.h"
#include "UnitState.h"

using PrinterLib::IStatusReply;
using PrinterLib::StatusReplyK53Light;
using PrinterLib::UNIT_STATE;
using namespace nuvel_test;

namespace {

// The light reply uses the base SetReply forms unchanged.
using Reply = StatusReplyK53Light;

// Optional ten-byte prefix of a record. The body length follows it as two bytes, low byte first;
// without the prefix the record starts with that length.
const Bytes kHeader = {'@', 'B', 'D', 'C', ' ', 'S', 'T', '2', '\r', '\n'};

// Takes the first operand by value, so appending to it leaves the shared kHeader unchanged.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SetReplyCase {
    const char* name;
    Bytes bytes;
    bool ok;
    // Left empty in refused rows, where the test compares with the earlier body instead.
    Bytes body;  // expected body when ok
};

class IStatusReplySetReplyTest : public ::testing::TestWithParam<SetReplyCase> {};

TEST_P(IStatusReplySetReplyTest, BoundedRecordParsing) {
    const SetReplyCase& c = GetParam();
    Reply reply;
    // Give the reply a previous body so that a refused record shows it is kept.
    ASSERT_TRUE(FillBody(reply, {0x01, 0x01, 0x04}, PIOErr::PrinterBusy));
    // The size passed is the real number of bytes, which is the limit the length field is checked
    // against.
    const bool ok = reply.SetReply(c.bytes.data(), c.bytes.size(), PIOErr::OK);
    EXPECT_EQ(c.ok, ok);
    if (c.ok) {
        EXPECT_EQ(c.body, BodyOf(reply));
        EXPECT_EQ(PIOErr::OK, reply.GetResultCode());
        // A zero length is accepted, yet the reply then counts as not enabled, so the expectation
        // follows the body and not the return value.
        EXPECT_EQ(!c.body.empty(), reply.IsEnable());
    } else {
        EXPECT_EQ((Bytes{0x01, 0x01, 0x04}), BodyOf(reply));
        EXPECT_EQ(PIOErr::PrinterBusy, reply.GetResultCode());
    }
}

// A record is refused when its length field is incomplete or asks for more bytes than follow;
// extra bytes are ignored. An incomplete header is not recognised: '@' 'B' is read as length
// 0x4240, which is 16960, with one byte left. 0xFF 0xFF asks for 65535 bytes and is refused in the
// same way.
INSTANTIATE_TEST_SUITE_P(
    Records, IStatusReplySetReplyTest,
    ::testing::Values(
        SetReplyCase{"HeaderAndLength",
                     Cat(kHeader, {0x03, 0x00, 0x01, 0x01, 0x04}),
                     true,
                     {0x01, 0x01, 0x04}},
        SetReplyCase{"LengthOnly", {0x03, 0x00, 0x01, 0x01, 0x04}, true, {0x01, 0x01, 0x04}},
        SetReplyCase{"ZeroLength", {0x00, 0x00}, true, {}},
        SetReplyCase{"LengthBeyondBytes", {0x03, 0x00, 0x01, 0x01}, false, {}},
        SetReplyCase{"OneByte", {0x05}, false, {}}, SetReplyCase{"HeaderOnly", kHeader, false, {}},
        SetReplyCase{"HeaderAndOneByte", Cat(kHeader, {0x00}), false, {}},
        SetReplyCase{"TrailingBytesIgnored",
                     {0x03, 0x00, 0x01, 0x01, 0x04, 0xFF, 0xFF},
                     true,
                     {0x01, 0x01, 0x04}},
        SetReplyCase{"ShortHeaderPrefixIsReadAsLength", {'@', 'B', 0x00}, false, {}},
        SetReplyCase{"LongLengthRefused", Cat(kHeader, {0xFF, 0xFF, 0x01}), false, {}}),
    [](const ::testing::TestParamInfo<SetReplyCase>& info) { return info.param.name; });

TEST(IStatusReplyTest, NullBytesChangeNothing) {
    Reply reply;
    ASSERT_TRUE(FillBody(reply, {0x01, 0x01, 0x04}));
    // A null pointer is refused whatever the size, and the PrinterBusy passed along is not stored
    // either.
    EXPECT_FALSE(reply.SetReply(nullptr, 100, PIOErr::PrinterBusy));
    EXPECT_FALSE(reply.SetReply(nullptr, 0, PIOErr::PrinterBusy));
    EXPECT_EQ((Bytes{0x01, 0x01, 0x04}), BodyOf(reply));
    EXPECT_EQ(PIOErr::OK, reply.GetResultCode());
}

TEST(IStatusReplyTest, NewReplyIsEmpty) {
    Reply reply;
    EXPECT_FALSE(reply.IsEnable());
    EXPECT_EQ(nullptr, reply.GetPtr());
    EXPECT_EQ(0, reply.GetSize());
    // The result code before the first SetReply is Sequence, not OK, so an unused reply cannot be
    // taken for a successful one.
    EXPECT_EQ(PIOErr::Sequence, reply.GetResultCode());
    EXPECT_TRUE(reply.GetTime().hasMillisecond);
}

TEST(IStatusReplyTest, CopyFromEmptyEmptiesTargetAndKeepsResultCode) {
    Reply target, empty;
    ASSERT_TRUE(FillBody(target, {0x01, 0x01, 0x04}, PIOErr::PrinterBusy));
    // The cast selects the copy form. An empty source still returns true and empties the target,
    // but the OK passed here is not stored.
    EXPECT_TRUE(target.SetReply(static_cast<const IStatusReply&>(empty), PIOErr::OK));
    EXPECT_FALSE(target.IsEnable());
    EXPECT_EQ(PIOErr::PrinterBusy, target.GetResultCode());
}

TEST(IStatusReplyTest, CopyTakesBodyAndResultButNotTime) {
    Reply source;
    ASSERT_TRUE(FillBody(source, {0x01, 0x01, 0x04}));
    Reply target;
    EXPECT_TRUE(target.SetReply(static_cast<const IStatusReply&>(source), PIOErr::PrinterOffline));
    EXPECT_EQ(BodyOf(source), BodyOf(target));
    // Different pointers show that the body was duplicated, so neither reply depends on the
    // other's buffer. The target's result code comes from the argument, not from the source.
    EXPECT_NE(source.GetPtr(), target.GetPtr());
    EXPECT_EQ(PIOErr::PrinterOffline, target.GetResultCode());
    EXPECT_EQ(PIOErr::OK, source.GetResultCode());
}

TEST(IStatusReplyTest, CopyFromItselfOnlySetsResultCode) {
    Reply reply;
    ASSERT_TRUE(FillBody(reply, {0x01, 0x01, 0x04}));
    const IStatusReply& self = reply;
    // Source and target are one object, so emptying the target before copying would lose the body.
    EXPECT_TRUE(reply.SetReply(self, PIOErr::PrinterBusy));
    EXPECT_EQ((Bytes{0x01, 0x01, 0x04}), BodyOf(reply));
    EXPECT_EQ(PIOErr::PrinterBusy, reply.GetResultCode());
}

TEST(IStatusReplyTest, MoveTakesBodyAndEmptiesSource) {
    Reply source, target;
    ASSERT_TRUE(FillBody(source, {0x01, 0x01, 0x04}));
    // The cast to an rvalue selects the move form, which leaves the source without a body.
    EXPECT_TRUE(target.SetReply(static_cast<IStatusReply&&>(source), PIOErr::OK));
    EXPECT_EQ((Bytes{0x01, 0x01, 0x04}), BodyOf(target));
    EXPECT_FALSE(source.IsEnable());
}

TEST(IStatusReplyTest, SelfMoveKeepsBody) {
    Reply reply;
    ASSERT_TRUE(FillBody(reply, {0x01, 0x01, 0x04}));
    // Moving into itself must skip the step that empties the source, while the result code is
    // still stored.
    EXPECT_TRUE(reply.SetReply(static_cast<IStatusReply&&>(reply), PIOErr::PrinterBusy));
    EXPECT_EQ((Bytes{0x01, 0x01, 0x04}), BodyOf(reply));
    EXPECT_EQ(PIOErr::PrinterBusy, reply.GetResultCode());
}

// Values outside the enumeration, such as 20 and -1, give "assert" instead of failing, and the
// stream operator prints the same text as StatusCodeString.
TEST(IStatusReplyTest, StatusCodeStrings) {
    const struct {
        IStatusReply::STATUS_CODE code;
        const char* text;
    } cases[] = {
        {IStatusReply::Error, "STATUS_CODE::Error"},
        {IStatusReply::NWStandby, "STATUS_CODE::NWStandby"},
        {IStatusReply::Offline, "STATUS_CODE::Offline"},
        {IStatusReply::Undefined, "STATUS_CODE::Undefined"},
        {static_cast<IStatusReply::STATUS_CODE>(20), "assert"},
        {static_cast<IStatusReply::STATUS_CODE>(-1), "assert"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.text, PrinterLib::StatusCodeString(c.code));
        std::ostringstream os;
        os << c.code;
        EXPECT_EQ(c.text, os.str());
    }
    // Pins the numeric values: -65280 is 0xFFFF0100 when seen as 32 unsigned bits.
    EXPECT_EQ(-65280, static_cast<int32_t>(IStatusReply::Offline));
    EXPECT_EQ(0xFFFF1000u, static_cast<uint32_t>(IStatusReply::Undefined));
}

TEST(IStatusReplyTest, UiStatusTexts) {
    EXPECT_STREQ("Offline", IStatusReply::STATUS_CODE_UI::Offline);
    EXPECT_STREQ("Error", IStatusReply::STATUS_CODE_UI::Error);
    EXPECT_STREQ("Printing", IStatusReply::STATUS_CODE_UI::Printing);
    EXPECT_STREQ("Operating", IStatusReply::STATUS_CODE_UI::Operating);
    EXPECT_STREQ("Ready", IStatusReply::STATUS_CODE_UI::Ready);
    EXPECT_STREQ("Updating", IStatusReply::STATUS_CODE_UI::Updating);
    // The only one of these texts with a leading underscore; code that compares the text must
    // include it.
    EXPECT_STREQ("_Warning", IStatusReply::STATUS_CODE_UI::WarningNow);
    EXPECT_STREQ("Sleeping", IStatusReply::STATUS_CODE_UI::Sleeping);
}

// ---- UNIT_STATE --------------------------------------------------------------------------------

struct UnitStateCase {
    uint64_t bits;
    const char* key;  // the one key that is true, or null
    bool ok;
};

// Sets one bit at a time, from 0x1 to 0x400. The JSON has twelve keys in each row, eleven names
// plus "ok", so a cleared bit appears as false and not as a missing key. "ok" stays true for low,
// cleaning, plain, low2 and standby.
TEST(UnitStateTest, OneRowPerBit) {
    const UnitStateCase cases[] = {
        {0x0, nullptr, true},     {0x1, "low", true},           {0x2, "end", false},
        {0x4, "unlock", false},   {0x8, "unknown", false},      {0x10, "error", false},
        {0x20, "cleaning", true}, {0x40, "plain", true},        {0x80, "low2", true},
        {0x100, "standby", true}, {0x200, "nongenuine", false}, {0x400, "initializer", false},
    };
    const char* keys[] = {"low",   "end",  "unlock",  "unknown",    "error",      "cleaning",
                          "plain", "low2", "standby", "nongenuine", "initializer"};
    for (const UnitStateCase& c : cases) {
        SCOPED_TRACE(c.bits);
        const picojson::object json = UNIT_STATE(c.bits).ToJson();
        EXPECT_EQ(12u, json.size());
        for (const char* key : keys) {
            // Stops the test when a key is missing, since at() below would throw.
            ASSERT_TRUE(json.count(key)) << key;
            // The null check comes first because a std::string must not be built from a null
            // pointer.
            EXPECT_EQ(c.key != nullptr && std::string(c.key) == key, json.at(key).get<bool>())
                << key;
        }
        EXPECT_EQ(c.ok, json.at("ok").get<bool>());
    }
}

TEST(UnitStateTest, CombinedBits) {
    // 0x81 is 0x80 + 0x1, so two names are true at once, and "ok" holds because neither bit clears
    // it.
    picojson::object json = UNIT_STATE(0x81).ToJson();
    EXPECT_TRUE(json.at("low").get<bool>());
    EXPECT_TRUE(json.at("low2").get<bool>());
    EXPECT_TRUE(json.at("ok").get<bool>());
    json = UNIT_STATE(0x200).ToJson();
    EXPECT_TRUE(json.at("nongenuine").get<bool>());
    EXPECT_FALSE(json.at("ok").get<bool>());
    // Bits without a name change neither a key nor "ok".
    json = UNIT_STATE(0x800).ToJson();
    EXPECT_TRUE(json.at("ok").get<bool>());
}

TEST(UnitStateTest, AddAndRemove) {
    UNIT_STATE state;
    // The calls chain on the same object, so all three changes land in state. Removing Plain must
    // leave End set.
    state.Add(UNIT_STATE::Plain).Add(UNIT_STATE::End).Remove(UNIT_STATE::Plain);
    EXPECT_EQ(UNIT_STATE::End, state.Bits());
    EXPECT_TRUE(state.Has(UNIT_STATE::End));
    EXPECT_FALSE(state.Has(UNIT_STATE::Plain));
}

}  // namespace
