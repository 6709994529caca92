/*
 * Checks the functions that trim, replace and classify printer model names, all of which compare
 * text exactly.
 */
#include <gtest/gtest.h>

#include "ModelID.h"

namespace {

// The prefix is the upper-case word together with its space. Other case, a missing space or the
// word alone leaves the name as it is.
TEST(ModelNameTest, FormatModelIDDropsOnlyTheExactMakerPrefix) {
    EXPECT_EQ(Vorlan::FormatModelID("NUVEL RX-K5300W Series"), "RX-K5300W Series");
    EXPECT_EQ(Vorlan::FormatModelID("nuvel X"), "nuvel X");
    EXPECT_EQ(Vorlan::FormatModelID("NUVELX"), "NUVELX");
    EXPECT_EQ(Vorlan::FormatModelID("NUVEL"), "NUVEL");
}

// Not a rule about trailing letters: K4200 becomes the different model K6200. Names outside the
// table, including other case, come back unchanged.
TEST(ModelNameTest, ReplaceNotPreparedQMFModelUsesTheFixedTable) {
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("RX-V71400A Series"), "RX-V71400 Series");
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("RX-V52400A Series"), "RX-V52400 Series");
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("RX-K4200 Series"), "RX-K6200 Series");
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("RX-N2700A Series"), "RX-N2700 Series");
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("RX-K6200 Series"), "RX-K6200 Series");
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel("rx-k4200 series"), "rx-k4200 series");
}

// The full name must match, so a name still carrying the maker prefix is refused.
TEST(ModelNameTest, IsSoloSupportModelIsExactCase) {
    EXPECT_TRUE(Vorlan::IsSoloSupportModel("RX-K5300W Series"));
    EXPECT_TRUE(Vorlan::IsSoloSupportModel("RX-J3900W Series"));
    EXPECT_TRUE(Vorlan::IsSoloSupportModel("RX-K4200 Series"));
    EXPECT_TRUE(Vorlan::IsSoloSupportModel("RX-K6200 Series"));
    EXPECT_FALSE(Vorlan::IsSoloSupportModel("rx-k5300w series"));
    EXPECT_FALSE(Vorlan::IsSoloSupportModel("NUVEL RX-K5300W Series"));
}

}  // namespace
