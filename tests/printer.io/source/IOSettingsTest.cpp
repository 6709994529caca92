/*
 * Checks how text becomes an SNMP enterprise number and a USB vendor ID, first through the two
 * parsers with tables of good and bad text, then through the getters' default values.
 */
#include "IOSettings.h"

#include <gtest/gtest.h>

namespace {

// Both ends are inclusive: 128 and 16383 pass, 127 and 16384 fail. A sign, a leading space, a hex
// prefix or a number too long for 32 bits must be refused, not trimmed or wrapped.
TEST(IOSettingsTest, EnterpriseIsDecimalInTheTwoByteRange) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t value;
    };
    const Case cases[] = {
        {"128", true, 128},   {"16383", true, 16383},
        {"1000", true, 1000}, {"127", false, 0},
        {"16384", false, 0},  {"", false, 0},
        {"12a4", false, 0},   {"-200", false, 0},
        {"0x200", false, 0},  {"999999999999999999999", false, 0},
        {" 200", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(c.valid, printerIO::ParseSnmpEnterprise(c.text, &value)) << c.text;
        if (c.valid) {
            EXPECT_EQ(c.value, value) << c.text;
        }
    }
    uint32_t value = 0;
    EXPECT_FALSE(printerIO::ParseSnmpEnterprise(nullptr, &value));
}

// The 0x or 0X prefix is optional and does not count toward the four digits, so "0x1234" passes
// and "12345" fails.
TEST(IOSettingsTest, VendorIdIsOneToFourHexDigits) {
    struct Case {
        const char* text;
        bool valid;
        uint16_t value;
    };
    const Case cases[] = {
        {"0x1234", true, 0x1234}, {"1234", true, 0x1234}, {"abCD", true, 0xABCD},
        {"0XF", true, 0xF},       {"0", true, 0},         {"", false, 0},
        {"0x", false, 0},         {"12345", false, 0},    {"12g4", false, 0},
        {"-1", false, 0},
    };
    for (const Case& c : cases) {
        uint16_t value = 0;
        EXPECT_EQ(c.valid, printerIO::ParseUsbVendorId(c.text, &value)) << c.text;
        if (c.valid) {
            EXPECT_EQ(c.value, value) << c.text;
        }
    }
}

TEST(IOSettingsTest, DefaultsArePlaceholdersWhenUnset) {
    const printerIO::SnmpSettings& settings = printerIO::GetSnmpSettings();
    EXPECT_TRUE(settings.enterpriseValid);
    // 16383 is also the largest value the parser accepts.
    EXPECT_EQ(16383u, settings.enterprise);
    EXPECT_EQ("public", settings.community);
    uint16_t vendor = 0;
    EXPECT_TRUE(printerIO::GetUsbVendorId(&vendor));
    EXPECT_EQ(0xFFFF, vendor);
}

}  // namespace
