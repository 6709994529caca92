/*
 * Table-driven checks of string helpers: one shortens UTF-8 text to a byte limit, the others
 * normalise or look up model names. The resize rows run through one parameterised test, while the
 * name checks call their helper directly and share no state.
 */
#include <gtest/gtest.h>

#include "VorlanCommon.h"

namespace {

struct ResizeCase {
    std::string text;
    uint32_t limit;
    std::string suffix;
    std::string expected;
};

class ResizeUTF8StringTest : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeUTF8StringTest, CutsBetweenCharacters) {
    const ResizeCase& c = GetParam();
    EXPECT_EQ(Vorlan::ResizeUTF8String(c.text, c.limit, c.suffix), c.expected);
}

// The limit counts bytes and includes the suffix: "abcdef" at 4 with "..." keeps one letter, 1 + 3
// = 4. Text that fits gets no suffix, and a suffix longer than the limit comes back whole, 3 bytes
// for a limit of 2. A cut inside a character moves back to its start, an embedded NUL ends the
// text, and a stray continuation byte is kept in the middle but dropped at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeUTF8StringTest,
    ::testing::Values(ResizeCase{"abcdef", 4, "", "abcd"}, ResizeCase{"abcdef", 4, "...", "a..."},
                      ResizeCase{"abcdef", 6, "...", "abcdef"},
                      ResizeCase{"ab\xC3\xA9"
                                 "cd",
                                 3, "", "ab"},
                      ResizeCase{std::string("ab\0cdef", 7), 5, "", "ab"},
                      ResizeCase{"a\x80"
                                 "bcdef",
                                 4, "",
                                 "a\x80"
                                 "bc"},
                      ResizeCase{"abc\x80"
                                 "de",
                                 4, "", "abc"},
                      ResizeCase{"abcdef", 2, "...", "..."},
                      ResizeCase{"\xE2\x82\xAC\xE2\x82\xAC", 5, "", "\xE2\x82\xAC"}));

TEST(ModelNameTest, FormatModelIDDropsOnlyTheExactMakerPrefix) {
    EXPECT_EQ(Vorlan::FormatModelID("NUVEL RX-K5300W Series"), "RX-K5300W Series");
    // The match is case-sensitive and needs the space after the maker name, so these three come
    // back unchanged.
    EXPECT_EQ(Vorlan::FormatModelID("nuvel X"), "nuvel X");
    EXPECT_EQ(Vorlan::FormatModelID("NUVELX"), "NUVELX");
    EXPECT_EQ(Vorlan::FormatModelID("NUVEL"), "NUVEL");
}

TEST(ModelNameTest, ReplaceNotPreparedQMFModelUsesTheFixedTable) {
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("RX-V71400A Series"), "RX-V71400 Series");
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("RX-V52400A Series"), "RX-V52400 Series");
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("RX-K4200 Series"), "RX-K6200 Series");
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("RX-N2700A Series"), "RX-N2700 Series");
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("RX-K6200 Series"), "RX-K6200 Series");
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("rx-k4200 series"), "rx-k4200 series");
}

TEST(ModelNameTest, IsSoloSupportModelIsExactCase) {
    EXPECT_TRUE(Vorlan::IsSoloSupportModel("RX-K5300W Series"));
    EXPECT_TRUE(Vorlan::IsSoloSupportModel("RX-J3900W Series"));
    EXPECT_TRUE(Vorlan::IsSoloSupportModel("RX-K4200 Series"));
    EXPECT_TRUE(Vorlan::IsSoloSupportModel("RX-K6200 Series"));
    EXPECT_FALSE(Vorlan::IsSoloSupportModel("rx-k5300w series"));
    // The maker prefix is not stripped here, so a full name has to be shortened before the lookup.
    EXPECT_FALSE(Vorlan::IsSoloSupportModel("NUVEL RX-K5300W Series"));
}

}  // namespace
