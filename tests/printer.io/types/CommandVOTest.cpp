/*
 * Checks a value record that holds a byte vector, a type and a set of attribute bits. Each test
 * builds its own records, so no state is shared and the order of the tests does not matter.
 * Expected numbers are written as literals, so a changed constant fails here even where the code
 * still compiles.
 */
#include "CommandVO.h"

#include <gtest/gtest.h>

namespace {

using printerIO::CommandVO;

TEST(CommandVOTest, DefaultRecordIsEmptyReplyWithoutAttributes) {
    CommandVO vo;
    EXPECT_TRUE(vo.GetBytes().empty());
    EXPECT_EQ(vo.GetType(), CommandVO::Reply);
    EXPECT_TRUE(vo.GetAttributes().none());
}

TEST(CommandVOTest, ConstantsAndTypesHaveTheirFixedValues) {
    EXPECT_EQ(CommandVO::plain.to_ulong(), 0u);
    EXPECT_EQ(CommandVO::character.to_ulong(), 0x01u);
    EXPECT_EQ(CommandVO::graphic.to_ulong(), 0x02u);
    EXPECT_EQ(CommandVO::hasReply.to_ulong(), 0x10u);
    EXPECT_EQ(CommandVO::save.to_ulong(), 0x20u);
    EXPECT_EQ(CommandVO::bgjc.to_ulong(), 0x40u);
    EXPECT_EQ(static_cast<int32_t>(CommandVO::Reply), 0);
    EXPECT_EQ(static_cast<int32_t>(CommandVO::Spooler), 1);
    EXPECT_EQ(static_cast<int32_t>(CommandVO::Remote), 2);
    EXPECT_EQ(static_cast<int32_t>(CommandVO::D4), 3);
}

// One attribute word and the answers expected for the two bits tested. 0x50 is 0x10 | 0x40, so
// both are true; 0x20 is save alone, so both are false.
struct BitCase {
    unsigned long attributes;
    bool hasReply;
    bool bgjc;
};

TEST(CommandVOTest, AttributeBitsAreTestedIndependently) {
    const BitCase cases[] = {
        {0x50, true, true},  {0x20, false, false}, {0x10, true, false},
        {0x40, false, true}, {0x00, false, false},
    };
    for (const auto& c : cases) {
        CommandVO vo({0x1B}, CommandVO::Remote, CommandVO::Attributes(c.attributes));
        EXPECT_EQ(vo.HasAttribute(CommandVO::hasReply), c.hasReply) << std::hex << c.attributes;
        EXPECT_EQ(vo.HasAttribute(CommandVO::bgjc), c.bgjc) << std::hex << c.attributes;
    }
}

TEST(CommandVOTest, FillingReplyKeepsTypeAndAttributes) {
    CommandVO vo({0x01, 0x02}, CommandVO::D4, CommandVO::hasReply);
    // Three bytes replace two, so a setter that kept the old length would fail the comparison
    // below.
    vo.SetBytes({0xAA, 0xBB, 0xCC});
    EXPECT_EQ(vo.GetBytes(), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(vo.GetType(), CommandVO::D4);
    EXPECT_EQ(vo.GetAttributes(), CommandVO::hasReply);
}

TEST(CommandVOTest, CopyAndMoveCarryAllFields) {
    CommandVO a({0x10, 0x00, 0xFF}, CommandVO::Spooler, CommandVO::save);
    CommandVO b = a;
    EXPECT_EQ(b.GetBytes(), a.GetBytes());
    EXPECT_EQ(b.GetType(), CommandVO::Spooler);
    EXPECT_EQ(b.GetAttributes(), CommandVO::save);
    // b is not read after this; a, untouched by the move, supplies the expected bytes.
    CommandVO c = std::move(b);
    EXPECT_EQ(c.GetBytes(), a.GetBytes());
    EXPECT_EQ(c.GetType(), CommandVO::Spooler);
}

}  // namespace
