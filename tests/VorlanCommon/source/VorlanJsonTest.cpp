/*
 * Checks the JSON helpers on small values, mostly parsed from text by one shared function.
 * Comparison, truth value and emptiness are driven by lists of inputs, while the setter is checked
 * by serializing the object it changed. picojson keeps object members in a sorted map, so the
 * expected texts list keys alphabetically whatever the order of insertion.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "VorlanCommon.h"

namespace {

// A parse error is recorded as a test failure but does not stop the test; the value is returned
// regardless, so a typo in a table shows up here with its text.
picojson::value Json(const std::string& text) {
    picojson::value v;
    const std::string err = picojson::parse(v, text);
    EXPECT_TRUE(err.empty()) << text;
    return v;
}

struct CompareCase {
    std::string a;
    std::string b;
    bool equal;
};

class CompareJsonValTest : public ::testing::TestWithParam<CompareCase> {};

// Both argument orders are compared, so a comparison that looks only at the members of its first
// object fails on {"a":1} against {"a":1,"b":2} in one of the two directions.
TEST_P(CompareJsonValTest, ComparesDeeplyToOneDecimal) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(Vorlan::CompareJsonVal(Json(c.a), Json(c.b)), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(Vorlan::CompareJsonVal(Json(c.b), Json(c.a)), c.equal) << c.b << " vs " << c.a;
}

// Numbers match when they agree after rounding to one decimal, halves away from zero: 0.95 becomes
// 1.0 and matches, 1.05 becomes 1.1 and does not, and -0.05 becomes -0.1, which differs from 0.
// Values of different types never match here, not even 1 and true or [] and {}. 1e308 times ten
// exceeds the double range, yet the value must still equal itself.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareJsonValTest,
    ::testing::Values(CompareCase{"0.95", "1.0", true}, CompareCase{"1.04", "1.0", true},
                      CompareCase{"1.05", "1.0", false}, CompareCase{"-0.05", "0", false},
                      CompareCase{"1", "true", false}, CompareCase{"null", "null", true},
                      CompareCase{"null", "false", false}, CompareCase{"true", "true", true},
                      CompareCase{"true", "false", false}, CompareCase{"\"a\"", "\"a\"", true},
                      CompareCase{"\"a\"", "\"A\"", false}, CompareCase{"\"1\"", "1", false},
                      CompareCase{"{\"a\":1,\"b\":2}", "{\"b\":2,\"a\":1}", true},
                      CompareCase{"{\"a\":1}", "{\"a\":1,\"b\":2}", false},
                      CompareCase{"{\"a\":1}", "{\"b\":1}", false},
                      CompareCase{"[1,2]", "[2,1]", false}, CompareCase{"[1,2]", "[1,2]", true},
                      CompareCase{"[1]", "[1,2]", false},
                      CompareCase{"{\"a\":[1.01,{\"b\":null}]}", "{\"a\":[1,{\"b\":null}]}", true},
                      CompareCase{"1e300", "2e300", false}, CompareCase{"1e308", "1e308", true},
                      CompareCase{"[]", "{}", false}));

struct BoolCase {
    std::string member;    // JSON value of member "m", or empty for a missing member
    const char* expected;  // "null", "true" or "false"
};

class GetJsonBoolTest : public ::testing::TestWithParam<BoolCase> {};

// A null pointer means the member is missing, while a member holding JSON null yields a pointer to
// false. Callers can therefore tell the two apart, and must test the pointer before reading
// through it.
TEST_P(GetJsonBoolTest, ReadsTheMemberAsABoolean) {
    const BoolCase& c = GetParam();
    picojson::object object;
    if (!c.member.empty()) {
        object["m"] = Json(c.member);
    }
    const bool* value = Vorlan::GetJson<bool>(object, "m");
    const std::string got = value == nullptr ? "null" : (*value ? "true" : "false");
    EXPECT_EQ(got, c.expected) << c.member;
}

// The value is judged by truthiness, as in JavaScript: null, false, 0 and the empty string are
// false. The string "0" and empty containers are true.
INSTANTIATE_TEST_SUITE_P(Table, GetJsonBoolTest,
                         ::testing::Values(BoolCase{"", "null"}, BoolCase{"null", "false"},
                                           BoolCase{"false", "false"}, BoolCase{"0", "false"},
                                           BoolCase{"\"\"", "false"}, BoolCase{"true", "true"},
                                           BoolCase{"2", "true"}, BoolCase{"\"0\"", "true"},
                                           BoolCase{"[]", "true"}, BoolCase{"{}", "true"}));

// Emptiness differs from being false: 0 and false count as content, and so does a container whose
// single element is 0 or null.
TEST(IsEmptyJsonTest, OnlyNullAndEmptyContainersAreEmpty) {
    for (const char* empty : {"null", "\"\"", "[]", "{}"}) {
        EXPECT_TRUE(Vorlan::IsEmptyJson(Json(empty))) << empty;
    }
    for (const char* full : {"0", "false", "\"a\"", "[0]", "{\"a\":null}"}) {
        EXPECT_FALSE(Vorlan::IsEmptyJson(Json(full))) << full;
    }
}

// The failing call on "m" must not leave a new member behind, which would happen if the slot were
// created before the number was checked. The old value of "n" must survive as well.
TEST(SetJsonTest, NonFiniteNumberThrowsAndLeavesTheObjectUnchanged) {
    picojson::object object;
    object["n"] = picojson::value(1.0);
    EXPECT_THROW(Vorlan::SetJson(object, "n", std::nan("")), std::overflow_error);
    EXPECT_THROW(Vorlan::SetJson(object, "m", std::numeric_limits<double>::infinity()),
                 std::overflow_error);
    EXPECT_EQ(picojson::value(object).serialize(), "{\"n\":1}");
}

TEST(SetJsonTest, NumberReplacesAnyValue) {
    picojson::object object;
    object["n"] = Json("[1,2]");
    Vorlan::SetJson(object, "n", 2.5);
    EXPECT_EQ(picojson::value(object).serialize(), "{\"n\":2.5}");
}

TEST(SetJsonTest, LiteralReplacesAnExistingArrayMember) {
    picojson::object object;
    object["unit"] = Json("[1]");
    Vorlan::SetJson(object, "unit", "cm");
    EXPECT_EQ(picojson::value(object).serialize(), "{\"unit\":\"cm\"}");
}

// The literal is a char array of six bytes with a NUL in the middle; the text is taken up to that
// NUL, not by the array's size.
TEST(SetJsonTest, LiteralStopsAtItsFirstNul) {
    picojson::object object;
    Vorlan::SetJson(object, "t", "ab\0cd");
    EXPECT_EQ(object["t"].get<std::string>(), "ab");
}

// A string literal converts implicitly to bool in C++, so ending up as text is not a matter of
// course. Literals of different lengths also have different array types; these run from 2 to 8
// characters.
TEST(SetJsonTest, EveryLiteralOfTheSequencesIsStoredAsAString) {
    picojson::object object;
    Vorlan::SetJson(object, "a", "user");
    Vorlan::SetJson(object, "b", "roll");
    Vorlan::SetJson(object, "c", "board");
    Vorlan::SetJson(object, "d", "official");
    Vorlan::SetJson(object, "e", "0.1mm");
    Vorlan::SetJson(object, "f", "0.01inch");
    Vorlan::SetJson(object, "g", "cm");
    Vorlan::SetJson(object, "h", "ft");
    Vorlan::SetJson(object, "i", "count");
    EXPECT_EQ(picojson::value(object).serialize(),
              "{\"a\":\"user\",\"b\":\"roll\",\"c\":\"board\",\"d\":\"official\","
              "\"e\":\"0.1mm\",\"f\":\"0.01inch\",\"g\":\"cm\",\"h\":\"ft\",\"i\":\"count\"}");
}

}  // namespace
