/*
 * Checks the JSON key constants and the status code table by comparing them with literal text and
 * by using them as keys of picojson objects. Inserting under several keys and then counting the
 * entries shows which constants name the same member and which stay apart. The whole key list is
 * also expanded through a macro, so its totals change when a key is added or removed. The cases
 * share no mutable state and can run in any order.
 */
#include "VorlanDataKey.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace PrinterLib;

TEST(VorlanDataKeyTest, SharedLiteralsNameOneMember) {
    const std::pair<const std::string*, const std::string*> pairs[] = {
        {&KEY_STATUS_UI, &KEY_STATUS},
        {&KEY_CLEANING_OPERATION_TIME, &KEY_OPERATION_TOTAL_TIME},
        {&KEY_CLEANING_ELAPSED_TIME, &KEY_OPERATION_ELAPSED_TIME},
        {&KEY_MEDIA_TYPE, &KEY_BASE_MEDIA},
    };
    for (const auto& p : pairs) {
        // Both writes must land in one member: 1.0 goes in through the first key, 2.0 replaces it
        // through the second, and reading by the first key gives 2.0.
        picojson::object json;
        json[*p.first] = picojson::value(1.0);
        json[*p.second] = picojson::value(2.0);
        ASSERT_EQ(1u, json.size()) << *p.first;
        EXPECT_EQ(2.0, json.at(*p.first).get<double>());
    }
    EXPECT_EQ("status", KEY_STATUS);
    EXPECT_EQ(KEY_CLEANING_INFO, KEY_STATUS_CODES.at(0x0C));
}

TEST(VorlanDataKeyTest, CaseDistinctLiteralsAreDistinctMembers) {
    picojson::object json;
    json[KEY_NO] = picojson::value(1.0);
    json[KEY_MEDIA_NO] = picojson::value(2.0);
    json[KEY_DEFAULT_MEDIA] = picojson::value(3.0);
    json[KEY_BASE_MEDIA] = picojson::value(4.0);
    // This entry takes its key from the table, so "heater" must stay apart from "Heater" for the
    // count to reach six.
    json[KEY_STATUS_CODES.at(0x2E)] = picojson::value(5.0);
    json[KEY_HEATER] = picojson::value(6.0);
    EXPECT_EQ(6u, json.size());
    EXPECT_EQ("no", KEY_NO);
    EXPECT_EQ("No", KEY_MEDIA_NO);
    EXPECT_EQ("baseMedia", KEY_DEFAULT_MEDIA);
    EXPECT_EQ("heater", KEY_STATUS_CODES.at(0x2E));
    EXPECT_EQ("Heater", KEY_HEATER);
}

TEST(VorlanDataKeyTest, SpellingsKeptExactly) {
    EXPECT_EQ("PlatenHeaterTemperature", KEY_PLATEN_HEATER_TEMPERTURE);
    EXPECT_EQ("CarriageMovement", KEY_CARRIAGE_MOVEMNT);
    EXPECT_EQ("ColorShadingReducation", KEY_COLOR_SHADING_REDUCATION);
    EXPECT_EQ("DryTimeforPage", KEY_DRY_TIME_FOR_PAGE);
    EXPECT_EQ("RollCoreSize", KEY_ROLL_CORE_DIAMETER);
    EXPECT_EQ("C&R", KEY_CHARGE_RESERVE);
    EXPECT_EQ("CD-REnabled", KEY_CD_R);
    EXPECT_EQ("filepath", KEY_FILE_PATH);
    EXPECT_EQ("w", KEY_WIDTH);
    EXPECT_EQ("Available3LayersMedia", KEY_AVAILABLE_3LAYERS_MEDIA);
}

TEST(VorlanDataKeyTest, AllLiteralsPrintableAndCounted) {
    // Holds addresses, so constants with equal text still count separately: 214 constants less 4
    // repeats leave 210 distinct strings.
    const std::vector<const std::string*> keys = {
#define KEY(name, literal) &name,
#include "VorlanDataKeyList.h"
#undef KEY
    };
    EXPECT_EQ(214u, keys.size());
    std::set<std::string> distinct;
    for (const std::string* key : keys) {
        // An empty key would pass the character loop unchecked.
        ASSERT_FALSE(key->empty());
        for (const char c : *key) {
            // The range leaves out space (0x20) and DEL (0x7F); bytes above 0x7F fail whether char
            // is signed or not.
            EXPECT_TRUE(c >= 0x21 && c <= 0x7E) << *key;
        }
        distinct.insert(*key);
    }
    // Four literals are shared by two constants each.
    EXPECT_EQ(210u, distinct.size());
}

TEST(VorlanDataKeyTest, StatusCodeTable) {
    EXPECT_EQ(21u, KEY_STATUS_CODES.size());
    // Codes have gaps, so absence is tested with count, since at would throw.
    EXPECT_EQ(0u, KEY_STATUS_CODES.count(3));
    EXPECT_EQ(0u, KEY_STATUS_CODES.count(0x41));
    EXPECT_EQ("statusRaw", KEY_STATUS_CODES.at(0x01));
    EXPECT_EQ("error", KEY_STATUS_CODES.at(0x02));
    EXPECT_EQ("warning", KEY_STATUS_CODES.at(0x04));
    EXPECT_EQ("tanks", KEY_STATUS_CODES.at(0x0D));
    EXPECT_EQ("inkInfo", KEY_STATUS_CODES.at(0x0F));
    EXPECT_EQ("jobName", KEY_STATUS_CODES.at(0x19));
    EXPECT_EQ("serial", KEY_STATUS_CODES.at(0x40));
    EXPECT_EQ("mediaAmountUsed", KEY_STATUS_CODES.at(0x49));
}

TEST(VorlanDataKeyTest, NullValueSerialisesAsNull) {
    picojson::object json;
    json["x"] = NULL_VALUE;
    EXPECT_EQ(R"({"x":null})", picojson::value(json).serialize());
    EXPECT_TRUE(NULL_VALUE.is<picojson::null>());
}

}  // namespace
