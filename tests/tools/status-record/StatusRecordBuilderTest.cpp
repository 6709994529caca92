/*
 * Checks the exact bytes StatusRecordBuilder produces: an optional 10-byte header, a two-byte
 * length with the low byte first, then fields as tag, size and data. Most cases compare whole
 * records or sizes, so a change in order or length shows up directly.
 */
#include "StatusRecordBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using nuvel_test::StatusRecordBuilder;
using Bytes = StatusRecordBuilder::Bytes;

namespace {

const Bytes kHeader = {'@', 'B', 'D', 'C', ' ', 'S', 'T', '2', '\r', '\n'};

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(StatusRecordBuilderTest, HeaderLengthAndStatusFirst) {
    const Bytes record = StatusRecordBuilder().Field(0x19, {0x41}).Status(4).Build();
    // The length 6 covers two fields of 3 bytes each, and the status field comes first although it
    // was added last.
    EXPECT_EQ(Cat(kHeader, {0x06, 0x00, 0x01, 0x01, 0x04, 0x19, 0x01, 0x41}), record);
    const Bytes inOrder =
        StatusRecordBuilder().Field(0x19, {0x41}).Status(4).InOrder().WithoutHeader().Build();
    EXPECT_EQ((Bytes{0x06, 0x00, 0x19, 0x01, 0x41, 0x01, 0x01, 0x04}), inOrder);
    EXPECT_EQ(Cat(kHeader, {0x00, 0x00}), StatusRecordBuilder().Build());
}

TEST(StatusRecordBuilderTest, RawModeWritesWhatItIsTold) {
    const Bytes record = StatusRecordBuilder()
                             .Status(4)
                             .LyingField(0x19, 0x09, {0x00, 0x00})
                             .AppendRaw({0x40})
                             .SetLength(0x0102)
                             .WithoutHeader()
                             .Build();
    // The declared 0x0102 goes out low byte first although 8 bytes follow, and the second field
    // claims 9 data bytes but carries 2.
    EXPECT_EQ((Bytes{0x02, 0x01, 0x01, 0x01, 0x04, 0x19, 0x09, 0x00, 0x00, 0x40}), record);
}

TEST(StatusRecordBuilderTest, CheckedRecordStaysWithinLimit) {
    // 10 + 2 + (2 + 243) = 257 bytes: the largest checked record.
    EXPECT_EQ(257u, StatusRecordBuilder().Field(0x3F, Bytes(243, 0)).Build().size());
    EXPECT_THROW(StatusRecordBuilder().Field(0x3F, Bytes(244, 0)).Build(), std::length_error);
    // A field holds at most 255 data bytes.
    EXPECT_THROW(StatusRecordBuilder().WithoutHeader().Field(0x3F, Bytes(256, 0)).Body(),
                 std::length_error);
    // Raw() lifts the limit: 10 + 2 + (2 + 200) + (2 + 84) = 300.
    EXPECT_EQ(300u, StatusRecordBuilder()
                        .Field(0x3F, Bytes(200, 0))
                        .Field(0x40, Bytes(84, 0))
                        .Raw()
                        .Build()
                        .size());
}

}  // namespace
