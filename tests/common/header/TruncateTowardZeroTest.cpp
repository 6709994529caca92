/*
 * Exercises a conversion from double to integer types that drops the fraction and reports by its
 * return value whether the result fits. A parameterised table covers int32_t, and a plain test
 * covers the limits of int64_t, uint8_t and uint32_t.
 */
#include "TruncateTowardZero.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Int32Case {
    double number;
    bool accepted;
    int32_t value;
};

class TruncateTowardZeroInt32 : public ::testing::TestWithParam<Int32Case> {};

TEST_P(TruncateTowardZeroInt32, CutsOrRefuses) {
    const Int32Case& c = GetParam();
    // The preset 12345 shows that a refused number leaves the output untouched; a row's value
    // counts only when accepted is true.
    int32_t out = 12345;
    EXPECT_EQ(nuvel::TruncateTowardZero(c.number, out), c.accepted) << c.number;
    EXPECT_EQ(out, c.accepted ? c.value : 12345) << c.number;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TruncateTowardZeroInt32,
    ::testing::Values(Int32Case{0.0, true, 0}, Int32Case{2.9, true, 2}, Int32Case{-2.9, true, -2},
                      Int32Case{-0.5, true, 0}, Int32Case{2147483647.0, true, 2147483647},
                      Int32Case{2147483647.9, true, 2147483647}, Int32Case{2147483648.0, false, 0},
                      Int32Case{-2147483648.0, true, INT32_MIN},
                      Int32Case{-2147483648.9, true, INT32_MIN}, Int32Case{-2147483649.0, false, 0},
                      Int32Case{1e300, false, 0}, Int32Case{-1e300, false, 0},
                      Int32Case{NAN, false, 0}, Int32Case{INFINITY, false, 0}));

TEST(TruncateTowardZero, WideAndUnsignedTypes) {
    int64_t wide = 0;
    EXPECT_TRUE(nuvel::TruncateTowardZero(-9223372036854775808.0, wide));
    EXPECT_EQ(wide, INT64_MIN);
    // 2^63 is exact as a double but one above INT64_MAX, which a double cannot hold exactly.
    EXPECT_FALSE(nuvel::TruncateTowardZero(9223372036854775808.0, wide));

    uint8_t byte = 7;
    EXPECT_TRUE(nuvel::TruncateTowardZero(255.5, byte));
    EXPECT_EQ(byte, 255);
    EXPECT_FALSE(nuvel::TruncateTowardZero(256.0, byte));
    // -0.7 cuts to 0, which fits an unsigned type; -1.0 stays below it.
    EXPECT_TRUE(nuvel::TruncateTowardZero(-0.7, byte));
    EXPECT_EQ(byte, 0);
    EXPECT_FALSE(nuvel::TruncateTowardZero(-1.0, byte));

    uint32_t word = 0;
    EXPECT_TRUE(nuvel::TruncateTowardZero(4294967295.0, word));
    EXPECT_EQ(word, 4294967295u);
    EXPECT_FALSE(nuvel::TruncateTowardZero(4294967296.0, word));
}

}  // namespace
