/*
 * Runs a table of texts, byte limits and suffixes through ResizeUTF8String and compares the whole
 * result, NUL and stray bytes included. The cases share no state, so a row can be added or moved
 * freely.
 */
#include <gtest/gtest.h>

#include "Utf8Resize.h"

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

// The limit counts bytes and includes the suffix: limit 4 with "..." leaves one byte of text,
// "a...". A limit of 3 would split the two-byte character after "ab", so it is dropped whole. A
// NUL ends the text early. A suffix longer than the limit is still returned in full, as limit 2
// shows.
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

}  // namespace
