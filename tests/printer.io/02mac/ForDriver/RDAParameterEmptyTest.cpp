// A driver parameter list that is an empty dictionary: initialisation fails and is retried.

#include <gtest/gtest.h>

#include "RDAParameterForSDK.h"

namespace {

TEST(RDAParameterEmptyTest, EmptyDictionaryGivesNoInstanceTwice) {
    EXPECT_EQ(nullptr, printerIO::RDAParameterForSDK::sharedManager());
    EXPECT_EQ(nullptr, printerIO::RDAParameterForSDK::sharedManager());
}

}  // namespace
