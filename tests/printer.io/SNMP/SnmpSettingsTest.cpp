// Runs with NUVEL_SNMP_ENTERPRISE=99999 (out of range) and NUVEL_SNMP_COMMUNITY=abc.
#include <gtest/gtest.h>

#include "ConvertSNMP.h"
#include "IOSettings.h"

TEST(SnmpSettingsTest, InvalidEnterpriseRefusesEveryRequest) {
    const printerIO::SnmpSettings& settings = printerIO::GetSnmpSettings();
    EXPECT_FALSE(settings.enterpriseValid);
    EXPECT_EQ("abc", settings.community);
    uint8_t command[] = {0x41, 0x42};
    std::vector<uint8_t> out;
    EXPECT_FALSE(
        printerIO::ConvertSNMP::CreateCommand(printerIO::ConvertSNMP::remote, command, 2, &out));
    EXPECT_TRUE(out.empty());
}
