// The found-printer value: the constructor's argument order, and member-wise copy and move.
#include "PrinterVO.h"

#include <gtest/gtest.h>

namespace {

using printerIO::PrinterVO;

// The four single texts all differ, so two swapped constructor arguments of the same type show up
// as a wrong field.
PrinterVO Sample() {
    return PrinterVO(nuvel::String("key"), nuvel::String("NUVEL P"), {"Q1", "Q2"}, 42, true,
                     nuvel::String("192.0.2.1"), nuvel::String("id"));
}

TEST(PrinterVOTest, ConstructorOrderCopyAndMove) {
    const PrinterVO p = Sample();
    EXPECT_EQ("key", p.targetName.ToUTF8String());
    EXPECT_EQ("NUVEL P", p.printerName.ToUTF8String());
    EXPECT_EQ((std::vector<std::string>{"Q1", "Q2"}), p.queueNames);
    EXPECT_EQ(42u, p.attributes);
    EXPECT_TRUE(p.isNew);
    EXPECT_EQ("192.0.2.1", p.ipAddress.ToUTF8String());
    EXPECT_EQ("id", p.agentID.ToUTF8String());

    PrinterVO copy = p;
    EXPECT_EQ("key", copy.targetName.ToUTF8String());
    EXPECT_EQ(p.queueNames, copy.queueNames);

    // The checks below read the source after the move: emptied texts and an empty list show that
    // the contents were transferred, not copied.
    PrinterVO moved = std::move(copy);
    EXPECT_EQ("id", moved.agentID.ToUTF8String());
    EXPECT_EQ("", copy.targetName.ToUTF8String()) << "a move empties the source's texts";
    EXPECT_EQ("", copy.agentID.ToUTF8String());
    EXPECT_TRUE(copy.queueNames.empty()) << "and its queue list";

    // Built empty first, so the next line runs move assignment; an initialiser here would run the
    // move constructor again.
    PrinterVO assigned;
    assigned = std::move(moved);
    EXPECT_EQ("NUVEL P", assigned.printerName.ToUTF8String());
    EXPECT_TRUE(moved.queueNames.empty());
}

}  // namespace
