// The driver parameter list of the fixture beside the program, with LANG=de_DE.UTF-8.

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RDAParameterForSDK.h"
#include "RDASystemEnvironmentForSDK.h"

namespace {

using printerIO::RDAParameterForSDK;
using printerIO::plist::ValuePtr;

std::string Text(const ValuePtr& entry, const char* key) {
    const printerIO::plist::Value* member = printerIO::plist::Member(entry.get(), key);
    return member != nullptr && member->AsString() != nullptr ? *member->AsString() : "<none>";
}

// Null or a value that is not an array gives an empty list, so callers can pass a lookup result
// unchecked.
std::vector<std::string> Ids(const ValuePtr& entries) {
    std::vector<std::string> ids;
    if (entries != nullptr && entries->AsArray() != nullptr) {
        for (const ValuePtr& entry : *entries->AsArray()) {
            ids.push_back(Text(entry, "ID"));
        }
    }
    return ids;
}

TEST(RDAParameterTest, SharedManagerFromSeveralThreadsIsOneInstance) {
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so the test needs no lock. The two getters are called in the threads so that they
    // also run concurrently on the shared instance.
    std::vector<std::shared_ptr<RDAParameterForSDK>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] {
            seen[i] = RDAParameterForSDK::sharedManager();
            seen[i]->getRegionPopupButton();
            seen[i]->getModels();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_NE(nullptr, seen[0]);
    for (const auto& instance : seen) {
        EXPECT_EQ(seen[0], instance);
    }
}

TEST(RDAParameterTest, LocaleCodes) {
    // Both codes come from LANG=de_DE.UTF-8: "de" before the underscore, "DE" after it.
    auto environment = printerIO::RDASystemEnvironmentForSDK::sharedManager();
    ASSERT_NE(nullptr, environment);
    EXPECT_EQ("DE", environment->countryCode());
    EXPECT_EQ("de", environment->languageCode());
}

TEST(RDAParameterTest, RegionLivingEntriesTakeTheCountryAndStayChanged) {
    auto parameters = RDAParameterForSDK::sharedManager();
    ASSERT_NE(nullptr, parameters);
    // With LANG=C the same list reads US, EU, JP, XX. Here the first and third entries take the
    // country DE, while EU and XX stay.
    EXPECT_EQ((std::vector<std::string>{"DE", "EU", "DE", "XX"}),
              Ids(parameters->getRegionPopupButton()));
    // The lookup by name returns the changed entries as well. The instance is shared by the whole
    // program, so the result must not depend on which test asked first.
    EXPECT_EQ((std::vector<std::string>{"DE", "EU", "DE", "XX"}),
              Ids(parameters->getPopupButtonInfo("RegionPopupButton")));
    EXPECT_EQ((std::vector<std::string>{"NV"}), Ids(parameters->getVendorPopupButton()));
    EXPECT_EQ((std::vector<std::string>{"R"}), Ids(parameters->getTypePopupButton()));
    EXPECT_EQ(nullptr, parameters->getPopupButtonInfo("NoSuchButton"));
}

TEST(RDAParameterTest, ModelLookupsCompareExactlyAndTheLastModelWins) {
    auto parameters = RDAParameterForSDK::sharedManager();
    ASSERT_NE(nullptr, parameters);
    ValuePtr range = parameters->getInkDutyRange("RX-K5300W");
    ASSERT_NE(nullptr, range);
    ASSERT_NE(nullptr, range->AsDict());
    EXPECT_EQ(2u, range->AsDict()->size());
    // The range is returned as whatever type the list holds, a dictionary for one model and a
    // string for this one, so a caller has to check the type.
    ValuePtr other = parameters->getInkDutyRange("RX-J3900W");
    ASSERT_NE(nullptr, other);
    ASSERT_NE(nullptr, other->AsString());
    EXPECT_EQ("other", *other->AsString());
    // The beginning of a listed model name is not a match.
    EXPECT_EQ(nullptr, parameters->getInkDutyRange("RX-K5300"));
    EXPECT_EQ(nullptr, parameters->getInkDutyRange(""));

    EXPECT_EQ("Category_Photo_Second",
              parameters->getMediaCategoryNameKey("RX-K5300W", "2").value_or("-"));
    EXPECT_EQ("Category_Plain",
              parameters->getMediaCategoryNameKey("RX-K5300W", "1").value_or("-"));
    // An unknown category, an empty model and a model without that category give no value at all,
    // not an empty string.
    EXPECT_FALSE(parameters->getMediaCategoryNameKey("RX-K5300W", "3"));
    EXPECT_FALSE(parameters->getMediaCategoryNameKey("", "1"));
    EXPECT_FALSE(parameters->getMediaCategoryNameKey("RX-J3900W", "1"));
}

}  // namespace
