// The media answers served from the caches alone: GetMediaInfoCache and the poll's lookups.

#include <gtest/gtest.h>

#include <string>

#include <picojson.h>

#include "PrinterInfo.h"
#include "TraceLines.h"
#include "VorlanSequence.h"

namespace PrinterLib {
namespace {

// picojson reports success as an empty error string. A typing mistake in a test's JSON therefore
// fails that test and shows the offending text.
picojson::value Json(const std::string& text) {
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << text << ": " << error;
    return value;
}

class VorlanSequenceMediaCacheTest : public ::testing::Test {
  protected:
    // s_MaxMediaCount is shared by the whole process and one test changes it, so it is reset on
    // both sides to keep the tests independent of their order.
    void SetUp() override { s_MaxMediaCount = 30; }
    void TearDown() override { s_MaxMediaCount = 30; }

    // Banks 1 to 30 go to the user cache and 31 to the genuine one. Bank 5 is left out to stand
    // for a gap, and 40 is placed in both, so that an answer reveals which cache was used.
    void Fill() {
        std::string user = "{";
        for (int bank = 1; bank <= 30; ++bank) {
            if (bank == 5) {
                continue;  // never read
            }
            user += "\"" + std::to_string(bank) + "\":{\"No\":" + std::to_string(bank) + "},";
        }
        // Each bank leaves a trailing comma, so the text appended here has to begin with another
        // member.
        user += R"("40":{"shadow":"user"},"user_min":1,"user_max":30})";
        SetObject("userMediaCache", user);
        SetObject("genuineMediaCache",
                  R"({"31":{"No":31,"LegacyBaseMedia":7},"40":{"shadow":"genuine"},
                      "genuine_min":31,"genuine_max":80})");
        info_.SetCache("mediaUpdateDate", std::string("2026-12-20 13:05:09.042"));
    }
    void SetObject(const std::string& key, const std::string& text) {
        picojson::object object = Json(text).get<picojson::object>();
        info_.SetCache(key, object);
    }
    // Result and out (as JSON text) of GetMediaInfoCache for args `args`, out starting as `out`.
    std::pair<int, std::string> Ask(const std::string& args, const std::string& out = "{}") {
        // The answer starts with the caller's members, which lets a test see whether a refusal
        // clears or keeps them. Members are serialized in name order, so comparing the text is
        // reliable.
        picojson::object answer = Json(out).get<picojson::object>();
        const int result =
            sequence_.GetMediaInfoCache(info_, Json(args).get<picojson::object>(), answer);
        return {result, picojson::value(answer).serialize()};
    }
    // Digits sort before letters, so these six members follow the bank numbers in the serialized
    // answer. The braces and the joining comma are left to the caller.
    static std::string Fixed() {
        return R"("genuine_max":80,"genuine_min":31,"user_max":30,"user_min":1,)"
               R"("utc":"2026-12-20 13:05:09.042","version":0)";
    }

    testsupport::TraceLines trace_;
    PrinterInfo info_{"CACHE0001"};
    VorlanSequence sequence_;
};

TEST_F(VorlanSequenceMediaCacheTest, AnswersTable) {
    Fill();
    // An unread bank such as 5 is null, not an error; a repeated bank yields one member; 1.9 is
    // cut to 1; and bank 40 comes from the user cache. One bad bank refuses the whole list, as
    // [1,81] shows. 257 would look like bank 1 if cut to eight bits, and 1e300 and 2147483648 do
    // not fit an int, so these rows guard the conversion.
    struct Row {
        const char* args;
        int result;
        std::string out;
    } rows[] = {
        {R"({"no":[1,31]})", 0,
         R"({"1":{"No":1},"31":{"LegacyBaseMedia":7,"No":31},)" + Fixed() + "}"},
        {R"({"no":[5]})", 0, R"({"5":null,)" + Fixed() + "}"},
        {R"({"no":[2,2]})", 0, R"({"2":{"No":2},)" + Fixed() + "}"},
        {R"({"no":[1.9]})", 0, R"({"1":{"No":1},)" + Fixed() + "}"},
        {R"({"no":[40]})", 0, R"({"40":{"shadow":"user"},)" + Fixed() + "}"},
        {R"({"no":[1,81]})", -1, "{}"},
        {R"({"no":[257]})", -1, "{}"},
        {R"({"no":[0]})", -1, "{}"},
        {R"({"no":[1e300]})", -1, "{}"},
        {R"({"no":[-1e300]})", -1, "{}"},
        {R"({"no":[2147483648]})", -1, "{}"},
        {R"({"no":[]})", -1, "{}"},
        {R"({"no":"All"})", -1, "{}"},
        {R"({"no":{}})", -1, "{}"},
        {R"({"no":null})", -1, "{}"},
        {R"({})", -1, "{}"},
        {R"({"no":["1"]})", -1, "{}"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(std::make_pair(row.result, row.out), Ask(row.args)) << row.args;
    }
}

TEST_F(VorlanSequenceMediaCacheTest, RefusedRequestsEmptyAnswersAlreadyWritten) {
    Fill();
    // Banks 1 and 2 are valid, but 81 refuses the request, and the answer is emptied completely,
    // the caller's x included.
    EXPECT_EQ(std::make_pair(-1, std::string("{}")), Ask(R"({"no":[1,2,81]})", R"({"x":1})"));
    EXPECT_EQ(std::make_pair(-1, std::string("{}")), Ask(R"({"no":[1,"2"]})", R"({"x":1})"));
    // A malformed request is logged and answered, never left to escape.
    size_t logged = 0;
    // The comparison adds 0 or 1 per line. Both requests above were refused, but only one leaves
    // an "error: " line: the out-of-range bank is not reported that way.
    for (const auto& line : trace_.Lines()) {
        logged += line.function == "GetMediaInfoCache" && line.text.rfind("error: ", 0) == 0;
    }
    EXPECT_EQ(1u, logged);
    // Refused before anything is written: a caller's members stay.
    EXPECT_EQ(std::make_pair(-1, std::string(R"({"x":1})")), Ask(R"({"no":"all "})", R"({"x":1})"));
}

TEST_F(VorlanSequenceMediaCacheTest, AllFollowsTheMediaCount) {
    Fill();
    const auto thirty = Ask(R"({"no":"all"})");
    EXPECT_EQ(0, thirty.first);
    const picojson::object out = Json(thirty.second).get<picojson::object>();
    // Bank 5 counts towards the 36, since it is present as null.
    EXPECT_EQ(36u, out.size()) << "1..30 and the six fixed members";
    EXPECT_TRUE(out.at("5").is<picojson::null>());
    // With a count of 81, "all" reaches a bank that is refused when asked for by number, so the
    // whole request is refused too.
    s_MaxMediaCount = 81;
    EXPECT_EQ(std::make_pair(-1, std::string("{}")), Ask(R"({"no":"all"})"));
}

TEST_F(VorlanSequenceMediaCacheTest, EmptyUserCacheAnswersNoDataBeforeLookingAtBanks) {
    // The order of the checks shows here: the shape of the request first (-1 for an empty list),
    // then the empty cache (-13), then the bank range. Hence 81 gives -13 and not -1, and -13
    // leaves the caller's members alone.
    EXPECT_EQ(std::make_pair(-13, std::string(R"({"x":1})")), Ask(R"({"no":[1]})", R"({"x":1})"));
    EXPECT_EQ(std::make_pair(-13, std::string("{}")), Ask(R"({"no":[81]})"));
    EXPECT_EQ(std::make_pair(-1, std::string("{}")), Ask(R"({"no":[]})")) << "-1 comes first";
}

TEST_F(VorlanSequenceMediaCacheTest, UtcIsEmptyWithoutAGathering) {
    // Only the user cache is set, without mediaUpdateDate. The request still succeeds, and utc is
    // an empty string rather than null or missing.
    SetObject("userMediaCache", R"({"1":{"No":1}})");
    const auto answer = Ask(R"({"no":[1]})");
    EXPECT_EQ(0, answer.first);
    EXPECT_EQ("\"\"", Json(answer.second).get<picojson::object>().at("utc").serialize());
}

TEST_F(VorlanSequenceMediaCacheTest, CurrentMediaLookups) {
    EXPECT_TRUE(GetMediaCache(info_, 1).is<picojson::null>()) << "empty cache";
    Fill();
    EXPECT_EQ(R"({"No":1})", GetMediaCache(info_, 1).serialize());
    EXPECT_EQ(R"({"No":30})", GetMediaCache(info_, 30).serialize());
    // Bank 40 does exist in the user cache, yet this lookup gives null for it, unlike
    // GetMediaInfoCache.
    for (int bank : {0, -1, 31, 40}) {
        EXPECT_TRUE(GetMediaCache(info_, bank).is<picojson::null>()) << bank;
    }
    EXPECT_TRUE(GetMediaCache(info_, 5).is<picojson::null>());

    // The genuine lookup goes by LegacyBaseMedia, not by member name. Both "100" and "40" match 7,
    // the latter once 7.8 is cut, and the first in name order wins.
    SetObject("genuineMediaCache", R"({"31":{"LegacyBaseMedia":3,"n":"31"},
        "40":{"LegacyBaseMedia":7.8,"n":"40"}, "100":{"LegacyBaseMedia":7,"n":"100"},
        "35":{"LegacyBaseMedia":"7","n":"35"}, "36":{"LegacyBaseMedia":1e300,"n":"36"},
        "genuine_min":7, "genuine_max":7})");
    EXPECT_EQ(R"({"LegacyBaseMedia":7,"n":"100"})", GetGeniueMediaCache(info_, 7).serialize())
        << "member-name order: \"100\" before \"40\"";
    EXPECT_EQ(R"({"LegacyBaseMedia":3,"n":"31"})", GetGeniueMediaCache(info_, 3).serialize());
    // With no match, the search has to get past the text "7", the 1e300 and the plain numbers
    // genuine_min and genuine_max, none of which may match or throw.
    EXPECT_TRUE(GetGeniueMediaCache(info_, 4).is<picojson::null>());
    EXPECT_TRUE(GetGeniueMediaCache(info_, 0).is<picojson::null>());
}

}  // namespace
}  // namespace PrinterLib
