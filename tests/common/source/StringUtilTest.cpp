/*
 * Checks the string helpers: joining mixed values into one text, comparing while folding only
 * ASCII letters, and printf-style formatting into narrow and wide strings. Most checks are
 * table-driven: a row struct holds the input and the expected result, a parameterized fixture
 * passes one row to the TEST_P body, and the INSTANTIATE call supplies the rows. Rows that call a
 * function with arguments of their own types carry a lambda, which runs in the test body and not
 * while the table is built.
 */
#include "Utility.h"

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <functional>
#include <string>

#include "PIOErr.h"

namespace {

using nuvel::String;
using nuvel::string_util::JoinString;
using nuvel::string_util::str_equal_i;

// ---- JoinString ----

struct JoinCase {
    const char* name;
    // Wrapped in a callable because the rows differ in the number and types of their arguments.
    std::function<std::string()> join;
    std::string expected;
};

class JoinStringTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinStringTest, WritesEachKind) {
    EXPECT_EQ(GetParam().join(), GetParam().expected);
}

// Bytes are joined as numbers, so uint8_t{10} gives "10" and no line feed. A std::string keeps its
// inner NUL: "a" and three characters make four. The lone surrogate 0xD800 has no UTF-8 form and
// becomes "?". A path is quoted with & as the escape, so a"&b becomes "a&"&&b" between its quotes.
// The last lambda turns the row's name into the test name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JoinStringTest,
    ::testing::Values(
        JoinCase{"LeadOnly", [] { return JoinString("x="); }, "x="},
        JoinCase{"Numbers", [] { return JoinString("x=", -5, ", y=", 4000000000u); },
                 "x=-5, y=4000000000"},
        JoinCase{"ByteZero", [] { return JoinString("", static_cast<unsigned char>(0)); }, "0"},
        JoinCase{"ByteLineFeedIsANumber", [] { return JoinString("", uint8_t{10}); }, "10"},
        JoinCase{"ByteMax", [] { return JoinString("", uint8_t{255}); }, "255"},
        JoinCase{"Long", [] { return JoinString("", -1L); }, "-1"},
        JoinCase{"StdStringWithNul", [] { return JoinString("a", std::string("b\0c", 3)); },
                 std::string("ab\0c", 4)},
        JoinCase{"StringAsUtf8", [] { return JoinString("", String(L"\u00E9")); }, "\xC3\xA9"},
        JoinCase{"StringUnencodable",
                 [] { return JoinString("", String(std::wstring(1, wchar_t(0xD800)))); }, "?"},
        JoinCase{"PathQuotedWithAmpersand",
                 [] { return JoinString("", boost::filesystem::path("a\"&b")); }, "\"a&\"&&b\""},
        JoinCase{"EmptyPath", [] { return JoinString("", boost::filesystem::path()); }, "\"\""},
        JoinCase{"PIOErrOK", [] { return JoinString("", PIOErr(0)); }, "PIOErr::OK"},
        JoinCase{"PIOErrTimeout", [] { return JoinString("r: ", Timeout); }, "r: PIOErr::Timeout"},
        JoinCase{"PIOErrUnnamed", [] { return JoinString("", PIOErr(12345)); },
                 "Implementation error"}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return info.param.name; });

TEST(JoinToStreamTest, ReturnsEverythingInTheStream) {
    std::stringstream stream;
    stream << "before:";
    // The text already in the stream is part of the result, not just what this call adds.
    EXPECT_EQ(nuvel::string_util::JoinToStream(stream, "a", 1, uint8_t{2}), "before:a12");
}

TEST(JoinToStreamTest, WideJoin) {
    EXPECT_EQ(JoinString(L"n=", 3, L" ", String(L"\u00E9")), L"n=3 \u00E9");
}

// ---- str_equal_i ----

struct EqualCase {
    std::wstring a;
    std::wstring b;
    // Zero compares the strings in full: exit and exitx differ with 0 but match with 4, the length
    // of their shared part. A count of 6, beyond both ends, still finds the difference.
    size_t count;
    bool equal;
};

class StrEqualITest : public ::testing::TestWithParam<EqualCase> {};

TEST_P(StrEqualITest, FoldsOnlyAsciiLetters) {
    const EqualCase& c = GetParam();
    EXPECT_EQ(str_equal_i(c.a, c.b, c.count), c.equal);
    // Swapped arguments must give the same answer, which matters when one string is a prefix of
    // the other.
    EXPECT_EQ(str_equal_i(c.b, c.a, c.count), c.equal);
    // The narrow form for the ASCII rows.
    if (c.a.find_first_not_of(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
            std::wstring::npos &&
        c.b.find_first_not_of(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
            std::wstring::npos) {
        // Copying each wchar_t into a char keeps its value only because the condition let nothing
        // but ASCII letters through. The row of two empty strings passes the condition too.
        const std::string a(c.a.begin(), c.a.end());
        const std::string b(c.b.begin(), c.b.end());
        EXPECT_EQ(str_equal_i(a, b, c.count), c.equal);
    }
}

// The codes of @ and [ lie just outside A to Z, and ` and { are the same codes plus 0x20, so a
// fold that merely set that bit would call them equal.
INSTANTIATE_TEST_SUITE_P(
    Pairs, StrEqualITest,
    ::testing::Values(EqualCase{L"EXIT", L"exit", 0, true}, EqualCase{L"exit", L"exitx", 0, false},
                      EqualCase{L"exit", L"exitx", 4, true}, EqualCase{L"exit", L"exitx", 6, false},
                      EqualCase{L"", L"", 0, true}, EqualCase{L"exit", L"exot", 0, false},
                      EqualCase{L"\u00C9", L"\u00E9", 0, false},
                      EqualCase{L"@[", L"`{", 0, false}));

// ---- Formatters ----

TEST(StringFormatTest, NarrowFormats) {
    EXPECT_EQ(nuvel::stringFormatA("%d-%s", 7, "ab"), "7-ab");
    EXPECT_EQ(nuvel::stringFormatA("a%cb", 0), "a");  // a formatted NUL ends the result
    EXPECT_EQ(nuvel::stringFormatA("%s", ""), "");
}

struct WideFormatCase {
    const char* name;
    std::function<std::wstring()> format;
    size_t length;
};

class StringFormatWTest : public ::testing::TestWithParam<WideFormatCase> {};

TEST_P(StringFormatWTest, Length) {
    EXPECT_EQ(GetParam().format().size(), GetParam().length);
}

// The width 524287 pads the number to that many characters, and one more gives an empty string.
// 524288 is 2 to the 19th, so the longest result and its terminator fill exactly that many wide
// characters.
INSTANTIATE_TEST_SUITE_P(
    Lengths, StringFormatWTest,
    ::testing::Values(
        WideFormatCase{"SevenFitsFirstTry", [] { return nuvel::stringFormatW(L"%s", "abcdefg"); },
                       7},
        WideFormatCase{"EightNeedsARetry", [] { return nuvel::stringFormatW(L"%ls", L"abcdefgh"); },
                       8},
        WideFormatCase{"EmbeddedNulKept", [] { return nuvel::stringFormatW(L"a%lcb", L'\0'); }, 3},
        WideFormatCase{"LargestThatFits", [] { return nuvel::stringFormatW(L"%524287d", 1); },
                       524287},
        // In the C locale a non-ASCII narrow text cannot be converted at any capacity.
        WideFormatCase{"UnconvertibleGivesEmpty",
                       [] { return nuvel::stringFormatW(L"%s", "\xC3\xA9"); }, 0},
        WideFormatCase{"TooLongGivesEmpty", [] { return nuvel::stringFormatW(L"%524288d", 1); },
                       0}),
    [](const ::testing::TestParamInfo<WideFormatCase>& info) { return info.param.name; });

TEST(StringFormatTest, WideContent) {
    EXPECT_EQ(nuvel::stringFormatW(L"%d-%ls", 7, L"ab"), L"7-ab");
    EXPECT_EQ(nuvel::stringFormatW(L"%ls", L"abcdefgh"), L"abcdefgh");
    // The length 3 is given because a wstring built from the pointer alone would stop at the inner
    // NUL.
    EXPECT_EQ(nuvel::stringFormatW(L"a%lcb", L'\0'), std::wstring(L"a\0b", 3));
}

}  // namespace
