// Runs with NUVEL_SNMP_ENTERPRISE=99999 (out of range) and NUVEL_SNMP_COMMUNITY=abc.
#include <gtest/gtest.h>

#include "ConvertSNMP.h"
#include "IOSettings.h"
#include "PrinterIOFacade.h"
#include "PrinterIOTestSupport.h"

namespace {

// Registered during static initialisation, so the environment is in place before RUN_ALL_TESTS
// sets anything up. googletest takes ownership of the pointer, so nothing here may delete it.
const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new piotest::StandardEnvironment);

}  // namespace

TEST(SnmpSettingsTest, InvalidEnterpriseRefusesEveryRequest) {
    const printerIO::SnmpSettings& settings = printerIO::GetSnmpSettings();
    EXPECT_FALSE(settings.enterpriseValid);
    EXPECT_EQ("abc", settings.community);
    uint8_t command[] = {0x41, 0x42};
    std::vector<uint8_t> out;
    EXPECT_FALSE(
        printerIO::ConvertSNMP::CreateCommand(printerIO::ConvertSNMP::remote, command, 2, &out));
    // A refusal must also leave the output empty, so that no half-built request is left behind in
    // it.
    EXPECT_TRUE(out.empty());
}

TEST(SnmpSettingsTest, InvalidEnterpriseMakesTheNetworkExchangeABadArgument) {
    piotest::Port()->Reset();
    piotest::Script([](TestPortScript& s) {
        s.portKind = ZPT_PORT_KIND_NETWORK;
        s.statusBuffer = piotest::StatusRecord(4);
    });
    printerIO::PrinterIOFacade facade(nuvel::String("P"));
    ASSERT_EQ(OK, facade.Open());
    // Open() may journal calls of its own. Dropping them here makes the two checks for empty call
    // lists below speak about Send() alone.
    piotest::ClearJournal();
    printerIO::CommandVO reply;
    EXPECT_EQ(BadArguments,
              facade.Send(printerIO::CommandVO({0x41, 0x42}, printerIO::CommandVO::Remote,
                                               printerIO::CommandVO::bgjc),
                          &reply));
    EXPECT_TRUE(piotest::Calls("control").empty()) << "nothing is carried";
    EXPECT_TRUE(piotest::Calls("write").empty()) << "and the envelope is not taken instead";
}
