/*
 * Builds printer replies from hand-made status records, turns them into a JSON object with
 * Status2Json and compares members or the whole text with expected values. Records go in through
 * Fill, or through FillPaper where a paper field is needed, which also runs UpdatePaperInformation
 * so that the path data reaches the reply. Serialise yields the full text for the two golden
 * tests, while Json and PathOf hand over the object or its first path for checks of single rules.
 * Each test makes its own replies, so the tests share no state and can run in any order.
 */
#include "StatusReplyK53Json.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "StatusReplyK53.h"
#include "StatusReplyTestUtil.h"

using PrinterLib::IStatusReply;
using PrinterLib::Status2Json;
using PrinterLib::StatusReply;
using namespace nuvel_test;

namespace {

// Serialised status object with "utc" checked for its form and then masked.
std::string Serialise(const StatusReply& reply) {
    // EXPECT is used rather than ASSERT because gtest's fatal macros need a function returning
    // void. The later check against end() therefore guards the access when "utc" is missing.
    picojson::object out;
    EXPECT_EQ(PIOErr::OK, Status2Json(reply, out));
    const auto utc = out.find("utc");
    EXPECT_NE(out.end(), utc);
    if (utc != out.end()) {
        EXPECT_TRUE(std::regex_match(utc->second.get<std::string>(),
                                     std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")))
            << utc->second.get<std::string>();
        utc->second = picojson::value("*");
    }
    return picojson::value(out).serialize();
}

// Drops the result code, so a failed conversion shows up in the member checks of the caller: at()
// throws on a missing key and gtest reports that as a failure.
picojson::object Json(const StatusReply& reply) {
    picojson::object out;
    Status2Json(reply, out);
    return out;
}

// The result refers into the argument. A temporary such as PathOf(Json(reply)) lives to the end of
// the full expression, so chaining at() and serialize() works, but a reference kept for later
// lines needs a named object.
const picojson::object& PathOf(const picojson::object& json) {
    return json.at("inputPath")
        .get<picojson::object>()
        .at("paths")
        .get<picojson::array>()
        .at(0)
        .get<picojson::object>();
}

// Field 3F whose chosen block (block 1) has the given path, type ID, size unit, width, bank.
Bytes PaperField(int path, int typeId = 0, int sizeUnit = 0, int width = 0, int bank = 1) {
    // Numbers of two bytes are stored low byte first: path 259 is 0x0103 and gives data[1] = 3 and
    // data[2] = 1, width 1118 is 0x045E and gives 0x5E and 0x04. Type ID, size unit and bank get
    // one byte each here, so values above 255 would be cut. Bytes not set stay 0.
    Bytes data(49, 0);
    data[1] = static_cast<uint8_t>(path & 0xFF);
    data[2] = static_cast<uint8_t>(path >> 8);
    data[3] = static_cast<uint8_t>(typeId);
    data[5] = static_cast<uint8_t>(sizeUnit);
    data[6] = static_cast<uint8_t>(width & 0xFF);
    data[7] = static_cast<uint8_t>(width >> 8);
    data[10] = static_cast<uint8_t>(bank);
    return data;
}

// Takes the builder by value, so the paper field is added to a copy and the caller's builder stays
// as it was. UpdatePaperInformation must follow Fill, since it works on the record that Fill has
// just put in.
void FillPaper(StatusReply& reply, StatusRecordBuilder builder, int path, int typeId = 0,
               int sizeUnit = 0, int width = 0, int bank = 1) {
    ASSERT_TRUE(Fill(reply, builder.Field(0x3F, PaperField(path, typeId, sizeUnit, width, bank))));
    ASSERT_EQ(PIOErr::OK, reply.UpdatePaperInformation());
}

// A reply that never got a record still yields one path entry with id 0 and media id -1, and empty
// arrays rather than missing ones. "totalPrint" and "eventMark" are absent, as is "remain" in the
// path.
TEST(StatusReplyK53JsonTest, GoldenEmptyReply) {
    StatusReply reply;
    EXPECT_EQ(
        R"({"error":[],"info":[],"inkInfo":[],"inputPath":{"current":0,"paths":[{"id":0,)"
        R"("media":{"id":-1,"name":"","unit":"user"},"size":{"unit":"0.1mm","w":0},"type":null}]},)"
        R"("jobName":null,"mechaParam":null,"printerInfo":{"CISS":false,"PSOption":false,)"
        R"("PWEnabled":false,"hddEnabled":false},"status":"Offline","statusRaw":-65280,)"
        R"("tanks":[],"utc":"*","warning":[]})",
        Serialise(reply));
}

// One record that fills nearly every member, compared as text. The keys come out sorted because
// picojson::object is a std::map, and capitals sort before small letters, hence "CISS" before
// "hddEnabled". The serial text in field 40 has no counterpart in the JSON. In field 0F the first
// byte, 4, is the entry size, so two inks follow; the second has level 0x2D = 45, which becomes
// 50.
TEST(StatusReplyK53JsonTest, GoldenFullRecord) {
    StatusReply reply;
    const Bytes job = {0, 0, 0, 0, 0, 'J', 'o', 'b', '1'};
    StatusRecordBuilder builder;
    builder.Status(2)
        .Field(0x02, {0x00})
        .Field(0x04, {0x11, 0x20})
        .Field(0x0D, {0x00, 0x69, 0x6E})
        .Field(0x0F, {0x04, 0x01, 0x0A, 0x00, 0x50, 0x02, 0x0B, 0x2D, 0x50})
        .Field(0x19, job)
        .Field(0x21, {0x00, 0x64, 0x00, 0xC8, 0x00})
        .Field(0x28, {0x48, 0x02})
        .Field(0x40, {'S', 'N', '1', 0})
        .Field(0x49, {0x02, 0x10, 0x27})
        .Field(0x57, {0x0A, 0x00, 0x14, 0x00});
    // Path 259 is a roll that takes the second number of field 21, 0x00C8 = 200. Bank 3 is not
    // zero, so the media id is 3 with unit "user" and the type ID 7 does not appear.
    FillPaper(reply, builder, 259, 7, 1, 1118, 3);
    // 0x22 comes out as 34 in "error". The warnings 17 and 32 come from field 04 of the record
    // instead.
    reply.SetAllError({0x22});
    picojson::object media;
    media["MediaName"] = picojson::value("Gloss");
    media["Heater"] = picojson::value(40.0);
    reply.SetCurrentMedia(picojson::value(media));
    EXPECT_EQ(
        R"({"error":[34],"eventMark":{"full":20,"home":10},"info":[],)"
        R"("inkInfo":[{"capacity":80,"color":10,"colorName":1,"remain":1,)"
        R"("state":{"cleaning":false,"end":true,"error":false,"initializer":false,"low":false,)"
        R"("low2":false,"nongenuine":false,"ok":false,"plain":false,"standby":false,)"
        R"("unknown":false,"unlock":false}},)"
        R"({"capacity":80,"color":11,"colorName":2,"remain":50,)"
        R"("state":{"cleaning":false,"end":false,"error":false,"initializer":false,"low":true,)"
        R"("low2":false,"nongenuine":false,"ok":true,"plain":false,"standby":false,)"
        R"("unknown":false,"unlock":false}}],)"
        R"("inputPath":{"current":0,"paths":[{"id":259,"media":{"id":3,"name":"Gloss",)"
        R"("unit":"user"},"remain":{"unit":"cm","value":200},"size":{"unit":"0.01inch",)"
        R"("w":1118},"type":"roll"}]},"jobName":"Job1",)"
        R"("mechaParam":{"Heater":40,"MediaName":"Gloss"},)"
        R"("printerInfo":{"CISS":false,"PSOption":true,"PWEnabled":true,"hddEnabled":true},)"
        R"("status":"Printing","statusRaw":2,)"
        R"("tanks":[{"name":null,"remain":0,"state":{"cleaning":false,"end":false,"error":false,)"
        R"("initializer":false,"low":true,"low2":false,"nongenuine":false,"ok":false,)"
        R"("plain":false,"standby":false,"unknown":true,"unlock":false}},)"
        R"({"name":null,"remain":105,"state":{"cleaning":false,"end":false,"error":false,)"
        R"("initializer":false,"low":false,"low2":false,"nongenuine":false,"ok":false,)"
        R"("plain":false,"standby":false,"unknown":true,"unlock":false}},)"
        R"({"name":null,"remain":110,"state":{"cleaning":false,"end":false,"error":true,)"
        R"("initializer":false,"low":false,"low2":false,"nongenuine":false,"ok":false,)"
        R"("plain":false,"standby":false,"unknown":false,"unlock":false}}],)"
        R"("totalPrint":{"unit":"count","value":10000},"utc":"*","warning":[17,32]})",
        Serialise(reply));
}

// Levels up to 100 are rounded to the nearest ten, halves upwards, but never below 1: 14 gives 10,
// 15 gives 20, and 4 gives 1 instead of 0. Values above 100 pass unchanged, so 101 must not become
// 100. The cases sit on both sides of each of these borders.
TEST(StatusReplyK53JsonTest, InkRemainRule) {
    const struct {
        int level;
        int remain;
    } cases[] = {{0, 1},    {3, 1},     {4, 1},     {5, 10},    {14, 10},   {15, 20},
                 {95, 100}, {100, 100}, {101, 101}, {105, 105}, {110, 110}, {255, 255}};
    for (const auto& c : cases) {
        StatusReply reply;
        // The leading 3 is the entry size; the entry itself is colour name 1, colour 2 and the
        // level under test.
        ASSERT_TRUE(Fill(reply, StatusRecordBuilder().Status(4).Field(
                                    0x0F, {0x03, 0x01, 0x02, static_cast<uint8_t>(c.level)})));
        const picojson::object json = Json(reply);
        const picojson::object& ink =
            json.at("inkInfo").get<picojson::array>().at(0).get<picojson::object>();
        EXPECT_EQ(c.remain, ink.at("remain").get<double>()) << c.level;
        EXPECT_EQ(0, ink.at("capacity").get<double>());  // entries of 3 bytes have none
        EXPECT_EQ(2, ink.at("color").get<double>());
        EXPECT_EQ(1, ink.at("colorName").get<double>());
    }
}

// The low byte alone does not decide the type: 2, 258 (0x0102) and 32770 (0x8002) are manual, yet
// 514 (0x0202) is board. For rolls the high byte picks the remaining length: path 3 takes the
// first number, 259 the second, and 32771 has none although it is a roll. The two numbers differ,
// 100 and 200, so that a mix-up would show.
TEST(StatusReplyK53JsonTest, PathTypeAndRemain) {
    const Bytes remainField = {0x00, 0x64, 0x00, 0xC8, 0x00};
    const struct {
        int path;
        const char* type;  // null: JSON null
        int remain;        // -1: no "remain"
    } cases[] = {
        {2, "manual", -1},  {258, "manual", -1}, {32770, "manual", -1},
        {3, "roll", 100},   {259, "roll", 200},  {32771, "roll", -1},
        {514, "board", -1}, {0, nullptr, -1},    {1, nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        StatusReply reply;
        FillPaper(reply, StatusRecordBuilder().Status(4).Field(0x21, remainField), c.path);
        const picojson::object json = Json(reply);
        const picojson::object& path = PathOf(json);
        EXPECT_EQ(c.path, path.at("id").get<double>());
        // The null case needs its own branch, since comparing a null char pointer with a
        // std::string is undefined.
        if (c.type == nullptr) {
            EXPECT_TRUE(path.at("type").is<picojson::null>());
        } else {
            EXPECT_EQ(c.type, path.at("type").get<std::string>());
        }
        if (c.remain < 0) {
            EXPECT_EQ(0u, path.count("remain"));
        } else {
            EXPECT_EQ(R"({"unit":"cm","value":)" + std::to_string(c.remain) + "}",
                      path.at("remain").serialize());
        }
    }
}

// An unknown unit and a short field end differently: unit 3 keeps "remain" as an empty object,
// whereas a field that is too short leaves the member out.
TEST(StatusReplyK53JsonTest, RemainUnits) {
    const struct {
        uint8_t unit;
        const char* json;
    } cases[] = {{0, R"({"unit":"cm","value":100})"},
                 {1, R"({"unit":"ft","value":100})"},
                 {2, R"({"unit":"count","value":100})"},
                 {3, "{}"}};
    for (const auto& c : cases) {
        StatusReply reply;
        FillPaper(reply, StatusRecordBuilder().Status(4).Field(0x21, {c.unit, 0x64, 0, 0, 0}), 3);
        EXPECT_EQ(c.json, PathOf(Json(reply)).at("remain").serialize());
    }
    // Four bytes hold the unit and the complete first number, which is the one path 3 uses, but
    // the field counts as a whole and needs all five.
    StatusReply shortField;
    FillPaper(shortField, StatusRecordBuilder().Status(4).Field(0x21, {0, 0x64, 0, 0}), 3);
    EXPECT_EQ(0u, PathOf(Json(shortField)).count("remain"));
}

// Bank 0 means official media, and the id is then the type ID, 42. With any other bank tried here
// the id is the bank itself, 9, and the unit is "user". The size unit is independent of this and
// only labels the width, which stays 100 in both cases.
TEST(StatusReplyK53JsonTest, MediaUnit) {
    StatusReply official;
    FillPaper(official, StatusRecordBuilder().Status(4), 3, 42, 0, 100, 0);
    EXPECT_EQ(R"({"id":42,"name":"","unit":"official"})",
              PathOf(Json(official)).at("media").serialize());
    EXPECT_EQ(R"({"unit":"0.1mm","w":100})", PathOf(Json(official)).at("size").serialize());
    StatusReply user;
    FillPaper(user, StatusRecordBuilder().Status(4), 3, 42, 1, 100, 9);
    EXPECT_EQ(R"({"id":9,"name":"","unit":"user"})", PathOf(Json(user)).at("media").serialize());
    EXPECT_EQ(R"({"unit":"0.01inch","w":100})", PathOf(Json(user)).at("size").serialize());
}

// Values are read low byte first, so 0x34, 0x12 is 0x1234 = 4660. A job field with its five
// leading bytes and no text gives a null name, not an empty string.
TEST(StatusReplyK53JsonTest, OptionalMembers) {
    StatusReply with;
    ASSERT_TRUE(Fill(with, StatusRecordBuilder()
                               .Status(4)
                               .Field(0x49, {0x02, 0x34, 0x12})
                               .Field(0x57, {0x10, 0x00, 0x20, 0x00})
                               .Field(0x19, {0, 0, 0, 0, 0})));
    picojson::object json = Json(with);
    EXPECT_EQ(R"({"unit":"count","value":4660})", json.at("totalPrint").serialize());
    EXPECT_EQ(R"({"full":32,"home":16})", json.at("eventMark").serialize());
    EXPECT_TRUE(json.at("jobName").is<picojson::null>());

    // Both fields are present but give no member: the four value bytes of field 49 make
    // 0x80000001, above the signed 32-bit range, and field 57 has three bytes where two numbers
    // need four. "tanks" and "printerInfo" appear even though the record has no field for them.
    StatusReply without;
    ASSERT_TRUE(Fill(without, StatusRecordBuilder()
                                  .Status(4)
                                  .Field(0x49, {0x02, 0x01, 0x00, 0x00, 0x80})
                                  .Field(0x57, {0x10, 0x00, 0x20})));
    json = Json(without);
    EXPECT_EQ(0u, json.count("totalPrint"));
    EXPECT_EQ(0u, json.count("eventMark"));
    EXPECT_EQ(1u, json.count("tanks"));
    EXPECT_EQ(1u, json.count("printerInfo"));
}

// Media that is not a JSON object becomes null rather than being copied. Setting it again on the
// same reply replaces the earlier value.
TEST(StatusReplyK53JsonTest, MechaParamOnlyForObjects) {
    StatusReply reply;
    reply.SetCurrentMedia(picojson::value("text"));
    EXPECT_TRUE(Json(reply).at("mechaParam").is<picojson::null>());
    picojson::object media;
    media["a"] = picojson::value(1.0);
    reply.SetCurrentMedia(picojson::value(media));
    EXPECT_EQ(R"({"a":1})", Json(reply).at("mechaParam").serialize());
}

// Status2Json writes into the given object without clearing it, so a caller that reuses one can
// carry an optional member over from an earlier reply. "status" is replaced even though its old
// value has another type.
TEST(StatusReplyK53JsonTest, ReplacesOwnMembersAndKeepsOthers) {
    StatusReply reply;
    ASSERT_TRUE(Fill(reply, StatusRecordBuilder().Status(4).Field(0x57, {1, 0, 2, 0})));
    picojson::object out;
    out["other"] = picojson::value("kept");
    out["status"] = picojson::value(1.0);
    out["totalPrint"] = picojson::value("stale");  // not written for this reply: stays
    ASSERT_EQ(PIOErr::OK, Status2Json(reply, out));
    EXPECT_EQ("kept", out.at("other").get<std::string>());
    EXPECT_EQ("Ready", out.at("status").get<std::string>());
    EXPECT_EQ("stale", out.at("totalPrint").get<std::string>());
    EXPECT_EQ(4, out.at("statusRaw").get<double>());
}

// SetOffline takes over the three tank entries of the earlier reply but not its status 4. The raw
// status is the same -65280 that a fresh reply shows.
TEST(StatusReplyK53JsonTest, OfflineCopyKeepsLastValues) {
    StatusReply previous;
    ASSERT_TRUE(Fill(previous, StatusRecordBuilder().Status(4).Field(0x0D, {0, 0, 0})));
    StatusReply offline;
    offline.SetOffline(previous, IStatusReply::Offline);
    const picojson::object json = Json(offline);
    EXPECT_EQ(-65280, json.at("statusRaw").get<double>());
    EXPECT_EQ("Offline", json.at("status").get<std::string>());
    EXPECT_EQ(3u, json.at("tanks").get<picojson::array>().size());
}

}  // namespace
