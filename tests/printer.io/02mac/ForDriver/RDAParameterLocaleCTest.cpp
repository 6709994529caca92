// The driver parameter list of the fixture beside the program, with LANG=C: no locale, so the
// region entries stay as they are.

#include <gtest/gtest.h>

#include "RDAParameterForSDK.h"
#include "RDASystemEnvironmentForSDK.h"

namespace {

TEST(RDAParameterLocaleCTest, EntriesUnchangedWithoutCountry) {
    EXPECT_EQ(nullptr, printerIO::RDASystemEnvironmentForSDK::sharedManager());
    auto parameters = printerIO::RDAParameterForSDK::sharedManager();
    ASSERT_NE(nullptr, parameters);
    const auto before = parameters->parameter();
    auto entries = parameters->getRegionPopupButton();
    ASSERT_NE(nullptr, entries);
    ASSERT_NE(nullptr, entries->AsArray());
    std::vector<std::string> ids;
    for (const auto& entry : *entries->AsArray()) {
        const auto* id = printerIO::plist::Member(entry.get(), "ID");
        ids.push_back(id != nullptr && id->AsString() != nullptr ? *id->AsString() : "<none>");
    }
    EXPECT_EQ((std::vector<std::string>{"US", "EU", "JP", "XX"}), ids);
    EXPECT_EQ(before, parameters->parameter());
}

}  // namespace
