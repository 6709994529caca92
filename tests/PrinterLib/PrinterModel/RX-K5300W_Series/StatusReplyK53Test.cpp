/*
 * Feeds hand-built bodies to the model status reply and checks what each getter returns for
 * complete, short, empty and absent fields. A body passes through FillBody, which builds the index
 * of field codes that the getters look up; F and Cat assemble the bytes. Some answers combine
 * sources: ink and tank states mix their own field with the warnings of field 04 and the error
 * list from SetAllError, and paper values need UpdatePaperInformation after loading. Output
 * arguments start with odd values so that a getter that fails to reset them is noticed.
 */
#include "StatusReplyK53.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StatusReplyTestUtil.h"
#include "Utility.h"

using PrinterLib::IStatusReply;
using PrinterLib::StatusReply;
using PrinterLib::UNIT_STATE;
using namespace nuvel_test;

namespace {

// Bytes of field 19 that mean "job unknown".
const Bytes kUnknownJob = {0x00, 0x00, 0x00, 0x00, 0x00, 'u', 'n', 'k', 'n', 'o', 'w', 'n'};

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A field: code, length, data.
Bytes F(uint8_t code, const Bytes& data) {
    // The length is narrowed to one byte, so data longer than 255 bytes would get a wrong length
    // and shift the fields behind it.
    Bytes field = {code, static_cast<uint8_t>(data.size())};
    return Cat(field, data);
}

// One decoder under test, filled from a body.
class StatusReplyK53Test : public ::testing::Test {
  protected:
    // May be called repeatedly in one test; each call replaces the body. An ASSERT failing here
    // ends this helper and not the calling test. Values set from outside, such as the error list,
    // are not part of the body.
    void Load(const Bytes& body, PIOErr result = PIOErr::OK) {
        ASSERT_TRUE(FillBody(reply_, body, result));
    }
    StatusReply reply_;
};

// ---- filling and field index ---------------------------------------------------------------

TEST_F(StatusReplyK53Test, NewReplyDefaults) {
    // A reply that was not filled reports Sequence and Offline, with -1 for the bank and 0 for the
    // path. Several later tests rely on these defaults to show that a failed decode changed
    // nothing.
    EXPECT_FALSE(reply_.IsEnable());
    EXPECT_EQ(PIOErr::Sequence, reply_.GetResultCode());
    EXPECT_EQ("Offline", reply_.GetStatus4UI());
    EXPECT_EQ(-1, reply_.GetCurrentBankNo());
    EXPECT_EQ(0, reply_.GetPaperPath());
    EXPECT_EQ(0u, reply_.GetQMFID());
    EXPECT_TRUE(reply_.GetCurrentMedia().is<picojson::null>());
    EXPECT_EQ(0u, reply_.GetRemainingTimeToCleaning());
    EXPECT_EQ(0u, reply_.GetElapsedTime());
    EXPECT_EQ(IStatusReply::Offline, reply_.GetStatusCode());
    EXPECT_EQ(-65280, reply_.GetErrorCode());
    EXPECT_TRUE(reply_.GetTime().hasMillisecond);
}

// The header is optional on input and not part of the stored body, so both forms end up with the
// same bytes.
TEST_F(StatusReplyK53Test, RecordWithAndWithoutHeaderGiveSameBody) {
    const Bytes record = StatusRecordBuilder().Status(4).WithoutHeader().Build();
    ASSERT_TRUE(reply_.SetReply(record.data(), record.size(), PIOErr::OK));
    EXPECT_EQ(IStatusReply::Idle, reply_.GetStatusCode());
    StatusReply withHeader;
    ASSERT_TRUE(Fill(withHeader, StatusRecordBuilder().Status(4)));
    EXPECT_EQ(BodyOf(withHeader), BodyOf(reply_));
}

// The index keeps one entry per code and a later field overwrites it: status 2 is replaced by 4,
// which is Idle.
TEST_F(StatusReplyK53Test, LaterDuplicateFieldWins) {
    Load(Cat(F(0x01, {0x02}), F(0x01, {0x04})));
    EXPECT_EQ(IStatusReply::Idle, reply_.GetStatusCode());
}

TEST_F(StatusReplyK53Test, FieldRunningPastBodyIsNotIndexed) {
    // Field 19 claims 9 bytes but 2 follow. It is left out of the index, while the status field in
    // front of it stays usable.
    Load({0x01, 0x01, 0x04, 0x19, 0x09, 0x00, 0x00});
    EXPECT_EQ(IStatusReply::Idle, reply_.GetStatusCode());
    std::string name = "x";
    EXPECT_EQ(PIOErr::PrinterReply, reply_.GetJobName(name));
    EXPECT_EQ("", name);
    EXPECT_FALSE(reply_.IsPrinting());
}

TEST_F(StatusReplyK53Test, TrailingLoneCodeByteIsIgnored) {
    // The final 19 has no length byte after it, so the walk must stop before reading one.
    Load({0x01, 0x01, 0x04, 0x19});
    EXPECT_EQ(IStatusReply::Idle, reply_.GetStatusCode());
    EXPECT_FALSE(reply_.IsPrinting());
}

TEST_F(StatusReplyK53Test, WalkStopsAtFirstFieldThatDoesNotFit) {
    // The 02 field claims 5 bytes; what follows it is not read as fields either.
    Load({0x02, 0x05, 0x01, 0x01, 0x04});
    // The three bytes left after the bad length would read as a valid status 4 if the walk resumed
    // there. Offline proves that it did not.
    EXPECT_EQ(IStatusReply::Offline, reply_.GetStatusCode());
    EXPECT_EQ(-65280, reply_.GetErrorCode());
}

// A refused record leaves body and result code as they were but clears the index, so the status
// reads Offline even though the old bytes are still there. ParseReply rebuilds the index from the
// kept body and Idle comes back.
TEST_F(StatusReplyK53Test, RefusedRecordKeepsBodyAndEmptiesIndex) {
    Load(F(0x01, {0x04}));
    // The header announces a length of 40, more than the record holds, which is why SetReply
    // refuses it.
    const Bytes lying = StatusRecordBuilder().SetLength(40).Status(2).Build();
    EXPECT_FALSE(reply_.SetReply(lying.data(), lying.size(), PIOErr::PrinterBusy));
    EXPECT_EQ(F(0x01, {0x04}), BodyOf(reply_));
    EXPECT_EQ(PIOErr::OK, reply_.GetResultCode());
    EXPECT_EQ(IStatusReply::Offline, reply_.GetStatusCode());
    reply_.ParseReply();
    EXPECT_EQ(IStatusReply::Idle, reply_.GetStatusCode());
}

// ---- status, error, serial, warnings -------------------------------------------------------

struct StatusCodeCase {
    const char* name;
    Bytes body;
    PIOErr result;
    int32_t status;
    int32_t error;
};

class StatusReplyK53StatusCodeTest : public ::testing::TestWithParam<StatusCodeCase> {};

TEST_P(StatusReplyK53StatusCodeTest, Decodes) {
    const StatusCodeCase& c = GetParam();
    StatusReply reply;
    ASSERT_TRUE(FillBody(reply, c.body, c.result));
    EXPECT_EQ(c.status, reply.GetStatusCode());
    EXPECT_EQ(c.error, reply.GetErrorCode());
}

// -65280 is what both getters return when they have no value; for the status it equals Offline.
// PrinterOffline hides a status byte that is present, while PrinterBusy lets it through. An empty
// field counts as missing, and byte FF becomes 255, not a negative number.
INSTANTIATE_TEST_SUITE_P(
    Getters, StatusReplyK53StatusCodeTest,
    ::testing::Values(
        StatusCodeCase{"IdleNoError", F(0x01, {0x04}), PIOErr::OK, 4, -65280},
        StatusCodeCase{"ErrorSeven", Cat(F(0x01, {0x00}), F(0x02, {0x07})), PIOErr::OK, 0, 7},
        StatusCodeCase{"StatusByte255", F(0x01, {0xFF}), PIOErr::OK, 255, -65280},
        StatusCodeCase{"NoStatusField", F(0x02, {0x01}), PIOErr::OK, -65280, 1},
        StatusCodeCase{"EmptyStatusField", Cat(F(0x01, {}), F(0x02, {})), PIOErr::OK, -65280,
                       -65280},
        StatusCodeCase{"ResultOffline", F(0x01, {0x04}), PIOErr::PrinterOffline, -65280, -65280},
        StatusCodeCase{"ResultBusyStillDecodes", F(0x01, {0x04}), PIOErr::PrinterBusy, 4, -65280},
        StatusCodeCase{"EmptyBody", {}, PIOErr::OK, -65280, -65280}),
    [](const ::testing::TestParamInfo<StatusCodeCase>& info) { return info.param.name; });

struct SerialCase {
    const char* name;
    Bytes body;
    PIOErr result;
    std::string serial;
};

class StatusReplyK53SerialTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(StatusReplyK53SerialTest, Decodes) {
    const SerialCase& c = GetParam();
    StatusReply reply;
    ASSERT_TRUE(FillBody(reply, c.body));
    std::string serial = "stale";
    EXPECT_EQ(c.result, reply.GetSerialNo(serial));
    EXPECT_EQ(c.serial, serial);
}

// Field 40 is preferred and field 1F is used when 40 is absent or empty. The text ends at the
// first zero byte, so A, 0, B gives A. If neither field has data, the call fails and clears the
// string.
INSTANTIATE_TEST_SUITE_P(
    Getters, StatusReplyK53SerialTest,
    ::testing::Values(
        SerialCase{"FirstChoice", Cat(F(0x40, {'A', 'B', 'C', 0, 0}), F(0x1F, {'X', 'Y'})),
                   PIOErr::OK, "ABC"},
        SerialCase{"SecondChoice", F(0x1F, {'X', 'Y'}), PIOErr::OK, "XY"},
        SerialCase{"EmptyFirstFallsBack", Cat(F(0x40, {}), F(0x1F, {'X', 'Y'})), PIOErr::OK, "XY"},
        SerialCase{"StopsAtZero", F(0x40, {'A', 0, 'B'}), PIOErr::OK, "A"},
        SerialCase{"Neither", F(0x01, {0x04}), PIOErr::PrinterReply, ""},
        SerialCase{"BothEmpty", Cat(F(0x40, {}), F(0x1F, {})), PIOErr::PrinterReply, ""}),
    [](const ::testing::TestParamInfo<SerialCase>& info) { return info.param.name; });

TEST_F(StatusReplyK53Test, WarningsInOrderAndCached) {
    Load(F(0x04, {0x10, 0x11, 0x3B}));
    EXPECT_EQ((std::vector<int32_t>{0x10, 0x11, 0x3B}), reply_.GetWarning());
    // GetWarning returns a reference to a stored list. The same address on the second call shows
    // that the list is kept and not built anew in another place.
    const std::vector<int32_t>* first = &reply_.GetWarning();
    EXPECT_EQ(first, &reply_.GetWarning());
    EXPECT_EQ(3u, reply_.GetWarning().size());
}

TEST_F(StatusReplyK53Test, NoWarningField) {
    Load(F(0x01, {0x04}));
    EXPECT_TRUE(reply_.GetWarning().empty());
}

// ---- short fields ------------------------------------------------------------------------

TEST_F(StatusReplyK53Test, PaperPathField) {
    int a = 9, b = 9;
    Load(F(0x06, {0x01, 0x02}));
    EXPECT_EQ(PIOErr::OK, reply_.GetPaperPath(a, b));
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    // One byte is not enough for the pair. Both outputs go to 0 together, so the caller does not
    // get a half-filled result or the previous values.
    Load(F(0x06, {0x01}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.GetPaperPath(a, b));
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
}

// The value is two bytes, low byte first: 34 12 reads as 0x1234. The errors are told apart:
// Sequence before any body is loaded, BadArguments when the field is short or missing.
TEST_F(StatusReplyK53Test, ReplaceCartridgeInfo) {
    uint16_t value = 7;
    EXPECT_EQ(PIOErr::Sequence, reply_.GetReplaceCartridgeInfo(value));
    Load(F(0x0E, {0x34, 0x12}));
    EXPECT_EQ(PIOErr::OK, reply_.GetReplaceCartridgeInfo(value));
    EXPECT_EQ(0x1234, value);
    Load(F(0x0E, {0x34}));
    EXPECT_EQ(PIOErr::BadArguments, reply_.GetReplaceCartridgeInfo(value));
    EXPECT_EQ(0, value);
    Load(F(0x01, {0x04}));
    EXPECT_EQ(PIOErr::BadArguments, reply_.GetReplaceCartridgeInfo(value));
}

struct PaperRemainCase {
    const char* name;
    Bytes body;
    PIOErr result;
    int unit, first, second;
};

class StatusReplyK53PaperRemainTest : public ::testing::TestWithParam<PaperRemainCase> {};

TEST_P(StatusReplyK53PaperRemainTest, Decodes) {
    const PaperRemainCase& c = GetParam();
    StatusReply reply;
    ASSERT_TRUE(FillBody(reply, c.body));
    int unit = 9, first = 9, second = 9;
    EXPECT_EQ(c.result, reply.GetPaperRemain(unit, first, second));
    EXPECT_EQ(c.unit, unit);
    EXPECT_EQ(c.first, first);
    EXPECT_EQ(c.second, second);
}

// Five bytes are needed: the unit, then two 16-bit numbers with the low byte first, so 10 00 gives
// 16. FF FF must read as 65535 and not as -1. With four bytes the call fails and zeroes the
// outputs, including the unit that was present.
INSTANTIATE_TEST_SUITE_P(
    Getters, StatusReplyK53PaperRemainTest,
    ::testing::Values(PaperRemainCase{"Full", F(0x21, {0x01, 0x10, 0x00, 0x20, 0x00}), PIOErr::OK,
                                      1, 16, 32},
                      PaperRemainCase{"Max", F(0x21, {0x02, 0xFF, 0xFF, 0xFF, 0xFF}), PIOErr::OK, 2,
                                      65535, 65535},
                      PaperRemainCase{"FourBytes", F(0x21, {0x01, 0x10, 0x00, 0x20}),
                                      PIOErr::PrinterReply, 0, 0, 0},
                      PaperRemainCase{"Missing", F(0x01, {0x04}), PIOErr::PrinterReply, 0, 0, 0}),
    [](const ::testing::TestParamInfo<PaperRemainCase>& info) { return info.param.name; });

struct AmountCase {
    const char* name;
    Bytes body;
    PIOErr result;
    int unit, amount;
};

class StatusReplyK53MediaAmountTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(StatusReplyK53MediaAmountTest, Decodes) {
    const AmountCase& c = GetParam();
    StatusReply reply;
    ASSERT_TRUE(FillBody(reply, c.body));
    int unit = 9, amount = 9;
    EXPECT_EQ(c.result, reply.GetMediaAmountUsed(unit, amount));
    EXPECT_EQ(c.unit, unit);
    EXPECT_EQ(c.amount, amount);
}

// After the unit byte come up to four amount bytes, low byte first; further bytes are ignored, so
// 01 02 03 04 05 06 gives 0x04030201. The amount is returned as an int, which makes 0x7FFFFFFF the
// largest accepted value; 0x80000001 is rejected and clears unit and amount. A unit with a single
// amount byte is too short.
INSTANTIATE_TEST_SUITE_P(
    Getters, StatusReplyK53MediaAmountTest,
    ::testing::Values(
        AmountCase{"TwoBytes", F(0x49, {0x02, 0x34, 0x12}), PIOErr::OK, 2, 0x1234},
        AmountCase{"AboveIntMax", F(0x49, {0x02, 0x01, 0x00, 0x00, 0x80}), PIOErr::BadArguments, 0,
                   0},
        AmountCase{"IntMax", F(0x49, {0x02, 0xFF, 0xFF, 0xFF, 0x7F}), PIOErr::OK, 2, 0x7FFFFFFF},
        AmountCase{"AtMostFourBytes", F(0x49, {0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}),
                   PIOErr::OK, 2, 0x04030201},
        AmountCase{"TwoDataBytes", F(0x49, {0x02, 0x01}), PIOErr::PrinterReply, 0, 0},
        AmountCase{"Missing", F(0x01, {0x04}), PIOErr::PrinterReply, 0, 0}),
    [](const ::testing::TestParamInfo<AmountCase>& info) { return info.param.name; });

TEST_F(StatusReplyK53Test, OutsidePrintingArea) {
    int home = 9, full = 9;
    // Two 16-bit numbers, low byte first: 10 00 is 16 and 20 00 is 32. Dropping the last byte
    // fails the whole field, not just the second number.
    Load(F(0x57, {0x10, 0x00, 0x20, 0x00}));
    EXPECT_EQ(PIOErr::OK, reply_.GetOutsidePrintingArea(home, full));
    EXPECT_EQ(16, home);
    EXPECT_EQ(32, full);
    Load(F(0x57, {0x10, 0x00, 0x20}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.GetOutsidePrintingArea(home, full));
    EXPECT_EQ(0, home);
    EXPECT_EQ(0, full);
}

// The second byte can override the first: 05 FE gives the pair 254, 0, whereas 05 02 is passed on
// as 5, 2. A short or missing field gives 255, 0.
TEST_F(StatusReplyK53Test, PaperKind) {
    const struct {
        Bytes body;
        std::pair<int, int> kind;
    } cases[] = {
        {F(0x2D, {0x05, 0xFE}), {254, 0}},
        {F(0x2D, {0x05, 0x02}), {5, 2}},
        {F(0x2D, {0x05}), {255, 0}},
        {F(0x01, {0x04}), {255, 0}},
    };
    for (const auto& c : cases) {
        Load(c.body);
        EXPECT_EQ(c.kind, reply_.GetPaperKind());
    }
}

TEST_F(StatusReplyK53Test, OneByteCodes) {
    Load(Cat(F(0x13, {0x07}), F(0x27, {0x02})));
    EXPECT_EQ(7, reply_.GetCancelCode());
    EXPECT_EQ(2, reply_.GetBlackInkType());
    Load(F(0x01, {0x04}));
    EXPECT_EQ(-1, reply_.GetCancelCode());
    EXPECT_EQ(-1, reply_.GetBlackInkType());
    // A field of length 0 is in the body but has no byte to return, so it must give -1 like a
    // missing field and not read the byte that follows.
    Load(Cat(F(0x13, {}), F(0x27, {})));
    EXPECT_EQ(-1, reply_.GetCancelCode());
    EXPECT_EQ(-1, reply_.GetBlackInkType());
}

// ---- job ---------------------------------------------------------------------------------

struct JobCase {
    const char* name;
    Bytes body;
    PIOErr result;
    std::string jobName;
    bool printing;
};

class StatusReplyK53JobTest : public ::testing::TestWithParam<JobCase> {};

TEST_P(StatusReplyK53JobTest, Decodes) {
    const JobCase& c = GetParam();
    StatusReply reply;
    ASSERT_TRUE(FillBody(reply, c.body));
    std::string name = "stale";
    EXPECT_EQ(c.result, reply.GetJobName(name));
    EXPECT_EQ(c.jobName, name);
    EXPECT_EQ(c.printing, reply.IsPrinting());
}

// The first five bytes are skipped before the name is read. Too few bytes still give OK with an
// empty name and count as printing, so an empty name does not mean that no job exists. The marker
// must fill the field exactly to count as not printing: with an extra x the name stays empty but
// printing is true.
INSTANTIATE_TEST_SUITE_P(
    Getters, StatusReplyK53JobTest,
    ::testing::Values(
        JobCase{"Named", F(0x19, {0, 0, 0, 0, 0, 'A', 'B'}), PIOErr::OK, "AB", true},
        JobCase{"UnknownMarker", F(0x19, kUnknownJob), PIOErr::OK, "", false},
        JobCase{"MarkerWithMore", F(0x19, Cat(kUnknownJob, {'x'})), PIOErr::OK, "", true},
        JobCase{"EmptyField", F(0x19, {}), PIOErr::PrinterReply, "", false},
        JobCase{"StopsAtZero", F(0x19, {0, 0, 0, 0, 0, 'A', 0, 'B'}), PIOErr::OK, "A", true},
        JobCase{"FiveBytes", F(0x19, {0, 0, 0, 0, 0}), PIOErr::OK, "", true},
        JobCase{"ThreeBytes", F(0x19, {1, 2, 3}), PIOErr::OK, "", true},
        JobCase{"Missing", F(0x01, {0x04}), PIOErr::PrinterReply, "", false}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return info.param.name; });

// The whole name has to match, so neither the prefix A nor the longer ABC is accepted for job AB.
// A null name gives false, and the unknown-job marker does not match even an empty name.
TEST_F(StatusReplyK53Test, IsPrintingWithName) {
    Load(F(0x19, {0, 0, 0, 0, 0, 'A', 'B'}));
    EXPECT_TRUE(reply_.IsPrinting("AB"));
    EXPECT_FALSE(reply_.IsPrinting("A"));
    EXPECT_FALSE(reply_.IsPrinting("ABC"));
    EXPECT_FALSE(reply_.IsPrinting(nullptr));
    Load(F(0x19, kUnknownJob));
    EXPECT_FALSE(reply_.IsPrinting("x"));
    EXPECT_FALSE(reply_.IsPrinting(""));
}

// ---- option bits -------------------------------------------------------------------------

TEST_F(StatusReplyK53Test, PrinterUnitBits) {
    // 08 sets bit 3 of the first byte and 02 sets bit 1 of the second, which are the bits behind
    // GetPWmode and GetPSOption.
    Load(F(0x28, {0x08, 0x02}));
    EXPECT_TRUE(reply_.GetPWmode());
    EXPECT_TRUE(reply_.GetPSOption());
    EXPECT_FALSE(reply_.GetColorimetry());
    EXPECT_FALSE(reply_.GetWinder());
    EXPECT_FALSE(reply_.GetHDD());
    // 70 sets bits 4, 5 and 6, which serve the next three getters. The field now has one byte, so
    // the option kept in the second byte must read as false.
    Load(F(0x28, {0x70}));
    EXPECT_TRUE(reply_.GetColorimetry());
    EXPECT_TRUE(reply_.GetWinder());
    EXPECT_TRUE(reply_.GetHDD());
    EXPECT_FALSE(reply_.GetPSOption());  // no second byte
}

TEST_F(StatusReplyK53Test, PrinterUnitInfoArguments) {
    Load(F(0x28, {0xFF, 0xFF}));
    // 8 and -1 are the nearest values outside the valid bits 0 to 7. Such a bit throws, whereas a
    // byte number out of range merely returns false.
    for (const int bit : {8, -1}) {
        try {
            reply_.GetPrinterUnitInfo(1, bit);
            ADD_FAILURE() << "no throw for bit " << bit;
        } catch (const nuvel::implementation_error& e) {
            EXPECT_STREQ("Parameter is invalid", e.what());
            EXPECT_STREQ("GetPrinterUnitInfo", e.function());
        }
    }
    // Byte numbers start at 1: with two bytes of FF, byte 2 bit 7 is set, while bytes 0, -1 and 3
    // are outside the field and read as false.
    EXPECT_FALSE(reply_.GetPrinterUnitInfo(0, 3));
    EXPECT_FALSE(reply_.GetPrinterUnitInfo(-1, 3));
    EXPECT_FALSE(reply_.GetPrinterUnitInfo(3, 0));
    EXPECT_TRUE(reply_.GetPrinterUnitInfo(2, 7));
    // The bit is checked before anything else.
    StatusReply empty;
    EXPECT_THROW(empty.GetPrinterUnitInfo(1, 8), nuvel::implementation_error);
    EXPECT_FALSE(empty.GetPrinterUnitInfo(1, 0));
}

// ---- ink ---------------------------------------------------------------------------------

TEST_F(StatusReplyK53Test, InkEntriesAndBits) {
    // The first data byte is the entry size and the entries follow it. The count is the field
    // length divided by that size, here 7 / 3 = 2.
    Load(F(0x0F, {0x03, 0x01, 0x02, 0x64, 0x13, 0x05, 0x00}));
    EXPECT_EQ(2, reply_.GetInkCartridgeCount());
    std::vector<StatusReply::Ink_t> inks(5);  // stale entries are dropped
    ASSERT_EQ(PIOErr::OK, reply_.GetInkInfo(inks));
    ASSERT_EQ(2u, inks.size());
    EXPECT_EQ((std::array<int, 6>{1, 2, 100, 0, 0, 0}), inks[0].b);
    // The third byte of an entry is the ink level. 0x64 is 100 and gives Normal; the second entry
    // has level 0 and gets End, with Cleaning added on account of its first two bytes.
    EXPECT_EQ(UNIT_STATE::Normal, inks[0].state.Bits());
    EXPECT_EQ((std::array<int, 6>{0x13, 5, 0, 0, 0, 0}), inks[1].b);
    EXPECT_EQ(UNIT_STATE::Cleaning | UNIT_STATE::End, inks[1].state.Bits());
}

// Warning 11 adds NearEnd to the second ink and leaves the first as it was. Warnings 15, 0F and 16
// match neither ink, so NearEnd must not be set for just any warning.
TEST_F(StatusReplyK53Test, InkNearEndFromWarnings) {
    const Bytes ink = F(0x0F, {0x03, 0x01, 0x02, 0x64, 0x13, 0x05, 0x00});
    std::vector<StatusReply::Ink_t> inks;
    Load(Cat(ink, F(0x04, {0x11})));
    ASSERT_EQ(PIOErr::OK, reply_.GetInkInfo(inks));
    EXPECT_EQ(UNIT_STATE::Cleaning | UNIT_STATE::End | UNIT_STATE::NearEnd, inks[1].state.Bits());
    EXPECT_EQ(UNIT_STATE::Normal, inks[0].state.Bits());
    StatusReply other;
    ASSERT_TRUE(FillBody(other, Cat(ink, F(0x04, {0x15, 0x0F, 0x16}))));
    ASSERT_EQ(PIOErr::OK, other.GetInkInfo(inks));
    EXPECT_EQ(UNIT_STATE::Normal, inks[0].state.Bits());
    EXPECT_EQ(UNIT_STATE::Cleaning | UNIT_STATE::End, inks[1].state.Bits());
}

struct InkStateCase {
    const char* name;
    int level;
    bool error1A;
    uint64_t bits;
};

class StatusReplyK53InkStateTest : public ::testing::TestWithParam<InkStateCase> {};

TEST_P(StatusReplyK53InkStateTest, StateCodes) {
    const InkStateCase& c = GetParam();
    StatusReply reply;
    ASSERT_TRUE(FillBody(
        reply, Cat(F(0x01, {0x00}), F(0x0F, {0x03, 0x01, 0x02, static_cast<uint8_t>(c.level)}))));
    if (c.error1A) {
        // 1A is placed second so that the whole list has to be searched, not just its first entry.
        reply.SetAllError({0x05, 0x1A});
    }
    std::vector<StatusReply::Ink_t> inks;
    ASSERT_EQ(PIOErr::OK, reply.GetInkInfo(inks));
    ASSERT_EQ(1u, inks.size());
    EXPECT_EQ(c.bits, inks[0].state.Bits());
}

// Some values of the third byte are state codes and not levels; they give Plain plus a specific
// bit. Error 1A adds Unlock to Unknown for 69, but for 6E Unlock takes the place of Error. It
// changes nothing for 77 or for a plain level of 55. 255 is still an ordinary level.
INSTANTIATE_TEST_SUITE_P(
    Getters, StatusReplyK53InkStateTest,
    ::testing::Values(
        InkStateCase{"Nongenuine", 0x67, false, UNIT_STATE::Plain | UNIT_STATE::Nongenuine},
        InkStateCase{"Unknown", 0x69, false, UNIT_STATE::Plain | UNIT_STATE::Unknown},
        InkStateCase{"UnknownUnlock", 0x69, true,
                     UNIT_STATE::Plain | UNIT_STATE::Unknown | UNIT_STATE::Unlock},
        InkStateCase{"Error6E", 0x6E, false, UNIT_STATE::Plain | UNIT_STATE::Error},
        InkStateCase{"Unlock6E", 0x6E, true, UNIT_STATE::Plain | UNIT_STATE::Unlock},
        InkStateCase{"Error72", 0x72, false, UNIT_STATE::Plain | UNIT_STATE::Error},
        InkStateCase{"Error77", 0x77, true, UNIT_STATE::Plain | UNIT_STATE::Error},
        InkStateCase{"Initializer", 0x73, false, UNIT_STATE::Plain | UNIT_STATE::Initializer},
        InkStateCase{"Empty", 0, false, UNIT_STATE::End},
        InkStateCase{"Level", 55, true, UNIT_STATE::Normal},
        InkStateCase{"Level255", 255, false, UNIT_STATE::Normal}),
    [](const ::testing::TestParamInfo<InkStateCase>& info) { return info.param.name; });

// The unlock case needs two things together: status Error and 1A in the list given to SetAllError.
// The first half has the list with status 4, the second has status 0 with 1A in field 02 alone,
// and both stay at Error.
TEST_F(StatusReplyK53Test, InkUnlockNeedsErrorStatus) {
    // Error 1A in the list only counts while the status code is Error.
    Load(Cat(F(0x01, {0x04}), F(0x0F, {0x03, 0x01, 0x02, 0x6E})));
    reply_.SetAllError({0x1A});
    std::vector<StatusReply::Ink_t> inks;
    ASSERT_EQ(PIOErr::OK, reply_.GetInkInfo(inks));
    EXPECT_EQ(UNIT_STATE::Plain | UNIT_STATE::Error, inks[0].state.Bits());
    // Field 02 is not the error list.
    reply_.SetAllError({});
    Load(Cat(Cat(F(0x01, {0x00}), F(0x02, {0x1A})), F(0x0F, {0x03, 0x01, 0x02, 0x6E})));
    ASSERT_EQ(PIOErr::OK, reply_.GetInkInfo(inks));
    EXPECT_EQ(UNIT_STATE::Plain | UNIT_STATE::Error, inks[0].state.Bits());
}

TEST_F(StatusReplyK53Test, InkEntryPastFieldReadsZeros) {
    // Entry size 1 counts itself: the second entry lies past the field.
    Load(F(0x0F, {0x01, 0x05}));
    // The field length is 2 and the entry size 1, so 2 / 1 = 2 entries are counted although one
    // data byte follows the size.
    EXPECT_EQ(2, reply_.GetInkCartridgeCount());
    std::vector<StatusReply::Ink_t> inks;
    ASSERT_EQ(PIOErr::OK, reply_.GetInkInfo(inks));
    ASSERT_EQ(2u, inks.size());
    EXPECT_EQ((std::array<int, 6>{5, 0, 0, 0, 0, 0}), inks[0].b);
    // The second entry has no bytes left in the field. Its slots read 0 instead of running into
    // other memory, and level 0 then gives End.
    EXPECT_EQ((std::array<int, 6>{0, 0, 0, 0, 0, 0}), inks[1].b);
    EXPECT_EQ(UNIT_STATE::End, inks[0].state.Bits());
    EXPECT_EQ(UNIT_STATE::End, inks[1].state.Bits());
}

TEST_F(StatusReplyK53Test, InkEntryLargerThanSlotsKeepsSix) {
    // The entry has eight bytes but an Ink_t has six slots, so 7 and 8 are dropped and nothing is
    // written past the array.
    Load(F(0x0F, {0x08, 1, 2, 50, 4, 5, 6, 7, 8}));
    std::vector<StatusReply::Ink_t> inks;
    ASSERT_EQ(PIOErr::OK, reply_.GetInkInfo(inks));
    ASSERT_EQ(1u, inks.size());
    EXPECT_EQ((std::array<int, 6>{1, 2, 50, 4, 5, 6}), inks[0].b);
}

TEST_F(StatusReplyK53Test, InkEntryCutByFieldEnd) {
    // Entry size 4, two entries counted, the second has only two bytes in the field.
    Load(Cat(F(0x0F, {0x04, 1, 2, 50, 4, 9, 9, 0x99}), F(0x01, {0x04})));
    std::vector<StatusReply::Ink_t> inks;
    ASSERT_EQ(PIOErr::OK, reply_.GetInkInfo(inks));
    ASSERT_EQ(2u, inks.size());
    // Bytes 9, 9 and 99 are the last of the field. The fourth byte of this entry would be the code
    // 01 of the next field, so it must read as 0.
    EXPECT_EQ((std::array<int, 6>{9, 9, 0x99, 0, 0, 0}), inks[1].b);
}

// The list is emptied on failure, so old inks do not pass for current ones. The count tells the
// cases apart: -1 without a body, 0 for an entry size of 0, which must be caught before it is used
// as a divisor.
TEST_F(StatusReplyK53Test, InkFailures) {
    std::vector<StatusReply::Ink_t> inks(1);
    EXPECT_EQ(PIOErr::Sequence, reply_.GetInkInfo(inks));
    EXPECT_TRUE(inks.empty());
    EXPECT_EQ(-1, reply_.GetInkCartridgeCount());
    Load(F(0x01, {0x04}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.GetInkInfo(inks));
    Load(F(0x0F, {0x00, 0x01}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.GetInkInfo(inks));
    EXPECT_EQ(0, reply_.GetInkCartridgeCount());
    Load(F(0x0F, {}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.GetInkInfo(inks));
}

// ---- tanks and replaceable unit ----------------------------------------------------------

TEST_F(StatusReplyK53Test, TanksNeedExactlyThree) {
    // Two and four bytes are both refused: the getter wants exactly three tanks and does not cut
    // or pad the field.
    std::vector<StatusReply::UnitState_t> tanks;
    Load(F(0x0D, {0x00, 0x00}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.GetMaintenanceTankRemain(tanks));
    Load(F(0x0D, {0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.GetMaintenanceTankRemain(tanks));
    Load(F(0x01, {0x04}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.GetMaintenanceTankRemain(tanks));
    EXPECT_TRUE(tanks.empty());
}

TEST_F(StatusReplyK53Test, TankStateBytes) {
    Load(F(0x0D, {0x69, 0x00, 0x6E}));
    // The list starts with two entries and has to end with three, so the getter sizes it itself.
    std::vector<StatusReply::UnitState_t> tanks(2);
    ASSERT_EQ(PIOErr::OK, reply_.GetMaintenanceTankRemain(tanks));
    ASSERT_EQ(3u, tanks.size());
    EXPECT_EQ(0x69u, tanks[0].state);
    EXPECT_EQ(UNIT_STATE::Unknown, tanks[0].bits.Bits());
    EXPECT_EQ(UNIT_STATE::Normal, tanks[1].bits.Bits());
    EXPECT_EQ(UNIT_STATE::Error, tanks[2].bits.Bits());
}

// Each tank has its own warning and error codes, and a code has its meaning within its own list.
// 22 as an error marks the first tank as Unknown, but as a warning it leaves that tank alone.
// Looking both lists up in one table would mix the tanks up.
TEST_F(StatusReplyK53Test, TankBitsFromWarningsAndErrors) {
    const struct {
        std::vector<int32_t> warnings;
        std::vector<int32_t> errors;
        uint64_t bits[3];
    } cases[] = {
        {{0x3B}, {}, {UNIT_STATE::End, 0, 0}},
        {{0x20}, {}, {UNIT_STATE::NearEnd, 0, 0}},
        {{}, {0x22}, {UNIT_STATE::Unknown, 0, 0}},
        {{0x3D, 0x24}, {0x3A}, {0, UNIT_STATE::End | UNIT_STATE::NearEnd | UNIT_STATE::Unknown, 0}},
        {{0x22}, {0x2D, 0x2E}, {0, 0, UNIT_STATE::NearEnd | UNIT_STATE::Unknown | UNIT_STATE::End}},
    };
    for (const auto& c : cases) {
        StatusReply reply;
        Bytes warnings(c.warnings.begin(), c.warnings.end());
        // With no warnings this still adds a field 04 of length 0, which has to act like an empty
        // list. State byte 05 adds no bits of its own, while 72 and 77 each give Error.
        ASSERT_TRUE(FillBody(reply, Cat(F(0x0D, {0x05, 0x72, 0x77}), F(0x04, warnings))));
        reply.SetAllError(c.errors);
        std::vector<StatusReply::UnitState_t> tanks;
        ASSERT_EQ(PIOErr::OK, reply.GetMaintenanceTankRemain(tanks));
        EXPECT_EQ(c.bits[0], tanks[0].bits.Bits());
        // Error comes from the state byte and is combined with the bits from the lists; neither
        // source replaces the other.
        EXPECT_EQ(c.bits[1] | UNIT_STATE::Error, tanks[1].bits.Bits());
        EXPECT_EQ(c.bits[2] | UNIT_STATE::Error, tanks[2].bits.Bits());
    }
}

TEST_F(StatusReplyK53Test, ReplaceableUnit) {
    std::vector<StatusReply::UnitState_t> units(3);
    Load(F(0x01, {0x04}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.GetReplacementsInfo(units));
    EXPECT_TRUE(units.empty());

    // The state byte, the warnings and the errors are each tried alone, so every expected bit can
    // be traced to one source.
    const struct {
        uint8_t state;
        std::vector<int32_t> warnings, errors;
        uint64_t bits;
    } cases[] = {
        {0x00, {}, {}, UNIT_STATE::Normal},  {0x69, {}, {}, UNIT_STATE::Unknown},
        {0x6E, {}, {}, UNIT_STATE::Error},   {0x00, {0x48}, {}, UNIT_STATE::NearEnd},
        {0x00, {}, {0x51}, UNIT_STATE::End}, {0x00, {}, {0x52}, UNIT_STATE::Unknown},
    };
    for (const auto& c : cases) {
        StatusReply reply;
        Bytes warnings(c.warnings.begin(), c.warnings.end());
        ASSERT_TRUE(FillBody(reply, Cat(F(0x43, {c.state}), F(0x04, warnings))));
        reply.SetAllError(c.errors);
        // Two entries with another state and bits are put in first. They must be replaced by a
        // single new one, not appended to or partly kept.
        units.assign(2, StatusReply::UnitState_t{7, UNIT_STATE(UNIT_STATE::Plain)});
        ASSERT_EQ(PIOErr::OK, reply.GetReplacementsInfo(units));
        ASSERT_EQ(1u, units.size());
        EXPECT_EQ(c.state, units[0].state);
        EXPECT_EQ(c.bits, units[0].bits.Bits());
    }
}

// ---- paper information (field 3F) --------------------------------------------------------

// Field 3F data: one byte, then three 16-byte blocks; `flags` are the blocks' last bytes.
Bytes PaperInfo(std::size_t size, std::vector<uint8_t> flags = {}) {
    Bytes data(size, 0);
    // A block is written if its last byte, at index 16 * k + 16, lies inside the data. Size 49
    // holds three blocks; size 48 holds two, because the third would end at index 48.
    for (std::size_t k = 0; k < 3 && 1 + 16 * k + 15 < size; ++k) {
        // Block k: path k+1, bank 10+k.
        data[1 + 16 * k] = static_cast<uint8_t>(k + 1);
        data[1 + 16 * k + 9] = static_cast<uint8_t>(10 + k);
        if (k < flags.size()) {
            data[1 + 16 * k + 15] = flags[k];
        }
    }
    return F(0x3F, data);
}

// The first block whose flag is exactly 1 is used: flags 2, 1, 0 pick block 2 and flags 1, 1, 1
// pick block 1. If no block is flagged, the first one is taken. Bytes beyond the 49 needed do no
// harm.
TEST_F(StatusReplyK53Test, PaperBlockChoice) {
    const struct {
        Bytes field;
        int path;
    } cases[] = {
        {PaperInfo(49), 1},
        {PaperInfo(49, {0, 1, 0}), 2},
        {PaperInfo(49, {0, 0, 1}), 3},
        {PaperInfo(49, {2, 1, 0}), 2},
        {PaperInfo(49, {1, 1, 1}), 1},
        {PaperInfo(60, {0, 0, 1}), 3},
    };
    for (const auto& c : cases) {
        StatusReply reply;
        ASSERT_TRUE(FillBody(reply, c.field));
        ASSERT_EQ(PIOErr::OK, reply.UpdatePaperInformation());
        EXPECT_EQ(c.path, reply.GetPaperPath());
        // PaperInfo gives block k path k + 1 and bank 10 + k, so path and bank differ by 9 if both
        // come from the same block.
        EXPECT_EQ(9 + c.path, reply.GetCurrentBankNo());
    }
}

TEST_F(StatusReplyK53Test, PaperBlockValues) {
    Bytes data(49, 0);
    const Bytes block = {0x03, 0x01, 0x05, 0x02, 0x01, 0x90, 0x01, 0x2C,
                         0x01, 0x07, 0x01, 0x78, 0x56, 0x34, 0x12, 0x01};
    // Copied in behind the leading byte, as the first block; its last byte 01 is the flag that
    // selects it.
    std::copy(block.begin(), block.end(), data.begin() + 1);
    Load(F(0x3F, data));
    ASSERT_EQ(PIOErr::OK, reply_.UpdatePaperInformation());
    StatusReply::PaperInformation_t info;
    ASSERT_EQ(PIOErr::OK, reply_.GetPaperInformation_t(info));
    // The path is two bytes, low byte first: 03 01 is 3 + 256 = 259. Width 90 01 is 144 + 256 =
    // 400 and height 2C 01 is 44 + 256 = 300.
    EXPECT_EQ(259, info.paperPath);
    EXPECT_EQ(5, info.paperTypeID);
    EXPECT_EQ(2, info.paperSizeID);
    EXPECT_EQ(1, info.paperSizeUnit);
    EXPECT_EQ(400, info.paperWidth);
    EXPECT_EQ(300, info.paperHeight);
    EXPECT_EQ(7, info.currentBankNo);
    EXPECT_EQ(1, info.paperFeedStatus);
    // Four bytes at offsets 11 to 14 of the block, low byte first: 78 56 34 12.
    EXPECT_EQ(0x12345678u, info.qmfID);
    EXPECT_EQ(0x12345678u, reply_.GetQMFID());
    EXPECT_EQ(400, reply_.GetPaperWidth());
    EXPECT_EQ(300, reply_.GetPaperHeight());
    EXPECT_EQ(1, reply_.GetPaperFeedStatus());
}

TEST_F(StatusReplyK53Test, PaperInformationFailures) {
    EXPECT_EQ(PIOErr::PrinterReply, reply_.UpdatePaperInformation());
    StatusReply::PaperInformation_t info;
    // An arbitrary value that must survive the failed call: without a body the structure is left
    // untouched, unlike the getters above that zero their outputs.
    info.paperPath = 42;
    EXPECT_EQ(PIOErr::Sequence, reply_.GetPaperInformation_t(info));
    EXPECT_EQ(42, info.paperPath);
    // One byte short of three full blocks. The field is refused as a whole, although the two
    // complete blocks could be read, and the defaults stay in place.
    Load(PaperInfo(48, {0, 0}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.UpdatePaperInformation());
    EXPECT_EQ(-1, reply_.GetCurrentBankNo());
    EXPECT_EQ(0, reply_.GetPaperPath());
    Load(F(0x01, {0x04}));
    EXPECT_EQ(PIOErr::PrinterReply, reply_.UpdatePaperInformation());
    // Once a body is loaded this getter succeeds even if no paper information was decoded, so OK
    // alone does not mean that the values are real; the bank of -1 shows it.
    EXPECT_EQ(PIOErr::OK, reply_.GetPaperInformation_t(info));
    EXPECT_EQ(-1, info.currentBankNo);
}

TEST_F(StatusReplyK53Test, CleaningTimeRecord) {
    StatusReply::CleaningTime_t times;
    // Filled with nines to show that a call without a body changes none of the five values.
    times.value = {9, 9, 9, 9, 9};
    EXPECT_EQ(PIOErr::Sequence, reply_.GetCleaningTime_t(times));
    EXPECT_EQ((std::array<uint32_t, 5>{9, 9, 9, 9, 9}), times.value);
    Load(F(0x01, {0x04}));
    reply_.SetRemainingTimeToCleaning(120);
    reply_.SetElapsedTime(30);
    ASSERT_EQ(PIOErr::OK, reply_.GetCleaningTime_t(times));
    // Remaining and elapsed time come from the setters and not from the body; they go to index 1
    // and 2, and the other three values are 0.
    EXPECT_EQ((std::array<uint32_t, 5>{0, 120, 30, 0, 0}), times.value);
}

// The name is returned when the media value is an object whose MediaName is a string. A reply
// without media, a number under that key and a bare string in place of the object all give empty
// text, so the type has to be checked before each access.
TEST_F(StatusReplyK53Test, MediaName) {
    EXPECT_EQ("", reply_.GetMediaName());
    picojson::object media;
    media["MediaName"] = picojson::value("Glossy");
    reply_.SetCurrentMedia(picojson::value(media));
    EXPECT_EQ("Glossy", reply_.GetMediaName());
    media["MediaName"] = picojson::value(3.0);
    reply_.SetCurrentMedia(picojson::value(media));
    EXPECT_EQ("", reply_.GetMediaName());
    reply_.SetCurrentMedia(picojson::value("MediaName"));
    EXPECT_EQ("", reply_.GetMediaName());
}

}  // namespace
