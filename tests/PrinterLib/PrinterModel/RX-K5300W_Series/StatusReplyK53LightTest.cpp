/*
 * Loads the same body bytes into the light status reply and the model reply and pins where their
 * serial numbers agree and where they differ. Each table row holds a body and the result and text
 * expected from either decoder. The plain tests then cover the light reply's field search and its
 * answers for status and error. A body is a run of fields, each a code byte, a length byte and
 * that many data bytes.
 */
#include "StatusReplyK53Light.h"

#include <gtest/gtest.h>

#include <string>

#include "StatusReplyK53.h"
#include "StatusReplyTestUtil.h"

using PrinterLib::IStatusReply;
using PrinterLib::StatusReply;
using PrinterLib::StatusReplyK53Light;
using namespace nuvel_test;

namespace {

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SerialCase {
    const char* name;
    Bytes body;
    PIOErr lightResult;
    std::string lightSerial;
    PIOErr modelResult;
    std::string modelSerial;
};

class StatusReplyK53LightSerialTest : public ::testing::TestWithParam<SerialCase> {};

TEST_P(StatusReplyK53LightSerialTest, AgainstModelReply) {
    const SerialCase& c = GetParam();
    StatusReplyK53Light light;
    ASSERT_TRUE(FillBody(light, c.body));
    // Starts from old text so that a failed call has to clear the string, not just leave it alone.
    std::string serial = "stale";
    EXPECT_EQ(c.lightResult, light.GetSerialNo(serial));
    EXPECT_EQ(c.lightSerial, serial);

    StatusReply model;
    ASSERT_TRUE(FillBody(model, c.body));
    serial = "stale";
    EXPECT_EQ(c.modelResult, model.GetSerialNo(serial));
    EXPECT_EQ(c.modelSerial, serial);
}

const Bytes kSerialABC = {0x40, 0x05, 'A', 'B', 'C', 0x00, 0x00};
const Bytes kSerialXY = {0x1F, 0x02, 'X', 'Y'};

// EmptyFirst separates the decoders: a field 40 of length 0 satisfies the light reply with an
// empty serial, while the model reply goes on to field 1F and returns XY.
INSTANTIATE_TEST_SUITE_P(
    Records, StatusReplyK53LightSerialTest,
    ::testing::Values(
        SerialCase{"BothFields", Cat(kSerialABC, kSerialXY), PIOErr::OK, "ABC", PIOErr::OK, "ABC"},
        SerialCase{"SecondFieldFirst", Cat(kSerialXY, kSerialABC), PIOErr::OK, "ABC", PIOErr::OK,
                   "ABC"},
        SerialCase{"OnlySecond", kSerialXY, PIOErr::OK, "XY", PIOErr::OK, "XY"},
        SerialCase{"EmptyFirst", Cat({0x40, 0x00}, kSerialXY), PIOErr::OK, "", PIOErr::OK, "XY"},
        SerialCase{"FirstRunsPastBody", Cat({0x01, 0x01, 0x04}, {0x40, 0x09, 'A', 'B'}),
                   PIOErr::PrinterReply, "", PIOErr::PrinterReply, ""},
        SerialCase{"SecondBehindBrokenField", Cat({0x02, 0x09, 0x00}, kSerialXY),
                   PIOErr::PrinterReply, "", PIOErr::PrinterReply, ""},
        // The light walk takes the first duplicate, the model reply the last.
        SerialCase{"Duplicates", Cat(kSerialABC, {0x40, 0x02, 'D', 'E'}), PIOErr::OK, "ABC",
                   PIOErr::OK, "DE"},
        SerialCase{"None", {0x01, 0x01, 0x04}, PIOErr::PrinterReply, "", PIOErr::PrinterReply, ""},
        SerialCase{"EmptyBody", {}, PIOErr::PrinterReply, "", PIOErr::PrinterReply, ""}),
    [](const ::testing::TestParamInfo<SerialCase>& info) { return info.param.name; });

TEST(StatusReplyK53LightTest, SearchStatusField) {
    StatusReplyK53Light light;
    EXPECT_EQ(nullptr, light.SearchStatusField(0x01));
    ASSERT_TRUE(FillBody(light, {0x01, 0x01, 0x04, 0x19, 0x02, 0x41}));
    const uint8_t* field = light.SearchStatusField(0x01);
    ASSERT_NE(nullptr, field);
    // The result points at the field's code byte, so the data begins at index 2, after code and
    // length.
    EXPECT_EQ(light.GetPtr(), field);
    EXPECT_EQ(0x04, field[2]);
    EXPECT_EQ(nullptr, light.SearchStatusField(0x19));  // runs past the body
    EXPECT_EQ(nullptr, light.SearchStatusField(0x40));
}

// Both fields are well formed, yet neither value is reported. IsEnable is still true because a
// body was loaded.
TEST(StatusReplyK53LightTest, StatusAndErrorAreNotDecoded) {
    StatusReplyK53Light light;
    ASSERT_TRUE(FillBody(light, {0x01, 0x01, 0x04, 0x02, 0x01, 0x07}));
    EXPECT_EQ(IStatusReply::Undefined, light.GetStatusCode());
    EXPECT_EQ(-65280, light.GetErrorCode());
    EXPECT_FALSE(light.IsOnline());
    EXPECT_TRUE(light.IsEnable());
}

}  // namespace
