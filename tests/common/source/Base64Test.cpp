/*
 * Checks Base64 encoding of a selected part of a byte vector and decoding back to bytes. One table
 * drives the encoder through offset, optional length and padding, a second feeds the decoder
 * complete, unpadded and oddly padded texts. Separate tests cover characters the decoder refuses
 * and a round trip that joins both directions.
 */
#include "Utility.h"

#include <gtest/gtest.h>

#include <boost/archive/iterators/dataflow_exception.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

struct EncodeCase {
    const char* name;
    std::string data;
    unsigned offset;
    // Decides whether the encoder gets a pointer to length or null; a null pointer leaves the
    // selection running to the end of the data.
    bool hasLength;
    unsigned length;
    bool pad;
    std::string expected;
    unsigned lengthAfter;
};

class EncodeToBase64Test : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeToBase64Test, Encodes) {
    const EncodeCase& c = GetParam();
    // The encoder writes the number of bytes it really took back through the pointer, so it works
    // on a copy of the const parameter.
    unsigned length = c.length;
    EXPECT_EQ(
        nuvel::EncodeToBase64(Bytes(c.data), c.offset, c.hasLength ? &length : nullptr, c.pad),
        c.expected);
    EXPECT_EQ(length, c.lengthAfter);
}

// With "abcd", offset 1 and length 10, three bytes remain: "bcd" gives "YmNk" and the length comes
// back as 3. In the last row no pointer is passed, so the 7 stays.
INSTANTIATE_TEST_SUITE_P(
    Selections, EncodeToBase64Test,
    ::testing::Values(
        EncodeCase{"Three", "abc", 0, false, 0, false, "YWJj", 0},
        EncodeCase{"TwoUnpadded", "ab", 0, false, 0, false, "YWI", 0},
        EncodeCase{"TwoPadded", "ab", 0, false, 0, true, "YWI=", 0},
        EncodeCase{"OneUnpadded", "a", 0, false, 0, false, "YQ", 0},
        EncodeCase{"OnePadded", "a", 0, false, 0, true, "YQ==", 0},
        EncodeCase{"EmptyPadded", "", 0, false, 0, true, "", 0},
        EncodeCase{"AllBits", std::string("\xff\xfe\x00", 3), 0, false, 0, false, "//4A", 0},
        EncodeCase{"LengthCutToAvailable", "abcd", 1, true, 10, false, "YmNk", 3},
        EncodeCase{"LengthSmaller", "abcd", 1, true, 2, false, "YmM", 2},
        EncodeCase{"OffsetAtEnd", "abcd", 4, true, 10, true, "", 0},
        // Past the end selects nothing instead of wrapping size - offset.
        EncodeCase{"OffsetPastEnd", "abcd", 5, true, 10, true, "", 0},
        EncodeCase{"OffsetPastEndNoLength", "abcd", 0xFFFFFFFFu, false, 7, false, "", 7}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

struct DecodeCase {
    std::string text;
    std::string bytes;
};

class DecodeFromBase64Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFromBase64Test, Decodes) {
    EXPECT_EQ(nuvel::DecodeFromBase64(GetParam().text), Bytes(GetParam().bytes));
}

// A '=' inside the text counts as six zero bits: "YW=j" is 24, 22, 0, 35, which regroups to the
// bytes 0x61, 0x60, 0x23. Bits that do not fill a byte are dropped, so "YWI" yields two bytes from
// 18 bits.
INSTANTIATE_TEST_SUITE_P(Texts, DecodeFromBase64Test,
                         ::testing::Values(DecodeCase{"YWJj", "abc"}, DecodeCase{"YWI=", "ab"},
                                           DecodeCase{"YWI", "ab"}, DecodeCase{"YQ==", "a"},
                                           DecodeCase{"YQ", "a"}, DecodeCase{"=", ""},
                                           DecodeCase{"==", ""}, DecodeCase{"", ""},
                                           DecodeCase{"YWJjZ", "abc"},  // lone 6 bits dropped
                                           DecodeCase{"//4A", std::string("\xff\xfe\x00", 3)},
                                           DecodeCase{"YW=j", "a`#"}));

TEST(DecodeFromBase64Test, CharacterOutsideTheAlphabetThrows) {
    // Line breaks are not skipped, and '-' from the URL-safe alphabet is refused too.
    for (const char* text : {"YW*j", "YW\nj", "YWJ-"}) {
        try {
            nuvel::DecodeFromBase64(text);
            ADD_FAILURE() << text;
        } catch (const boost::archive::iterators::dataflow_exception& e) {
            EXPECT_STREQ(e.what(), "attempt to decode a value not in base64 char set");
        }
    }
}

TEST(Base64RoundTripTest, EveryByteValue) {
    // 256 is 85 * 3 + 1, so the last group holds a single byte and the round trip also passes
    // through the short ending, the second time with "==".
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<uint8_t>(i));
    }
    EXPECT_EQ(nuvel::DecodeFromBase64(nuvel::EncodeToBase64(all)), all);
    EXPECT_EQ(nuvel::DecodeFromBase64(nuvel::EncodeToBase64(all, 0, nullptr, true)), all);
}

}  // namespace
