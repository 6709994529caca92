// A network printer that moves, followed by its hardware address through LNDP, against the
// simulated printer. One process: each search builds on the store of the one before.
#include <gtest/gtest.h>

#include "SearchTestSupport.h"
#include "SimPrinterFixture.h"

namespace {

using simtest::Sim;
using testsupport::LndpMac;
using testsupport::LndpReplyDatagram;

const char kMac[] = "0026AB010203";
const char kKey10[] = "192.0.2.10:RX-K5300W Series";
const char kKey11[] = "192.0.2.11:RX-K5300W Series";
const char kIdentity[] = "30201ab2600:RX-K5300W Series";

std::string State() {
    return (boost::filesystem::current_path() / "moving.json").string();
}

class SearchMovedPrinterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        piotest::StartLog();
        boost::system::error_code ec;
        boost::filesystem::create_directory_symlink(simtest::BinDir() + "/ZPTP.plugin",
                                                    "ZPTP.plugin", ec);
        searchtest::WriteSupportList();
        piotest::SupportFolder();
    }
    void SetUp() override {
        if (!searchtest::AddSourceAddresses({"192.0.2.10", "192.0.2.11"})) {
            GTEST_SKIP() << "no private network";
        }
    }
};

TEST_F(SearchMovedPrinterTest, AMovedPrinterIsReportedOnceUnderItsNewAddress) {
    ASSERT_EQ(0, Sim({"init", State(), "--serial", "MOVE1", "--kind", "net"}));
    ASSERT_EQ(0, Sim({"set", State(), "ipv4=\"192.0.2.10\""}));
    ASSERT_EQ(0, Sim({"set", State(), std::string("hardwareAddress=\"") + kMac + "\""}));
    ASSERT_EQ(0, Sim({"attach", State()}));
    // A stored address map makes every search wait for the whole discovery, so no reply is
    // lost to a discovery stopped early.
    ASSERT_EQ(0, piotest::WritePlistWithPython(piotest::StorePath(),
                                               R"({"QWAgencyInfoIP_MACAddress":
                                                   {"192.0.2.250": bytes.fromhex("0026AB0F0F0F")}})"));
    testsupport::LndpResponder responder({{"192.0.2.10", 0, LndpReplyDatagram(LndpMac(kMac))}});
    ASSERT_TRUE(responder.IsBound());

    // 1. Found at .10; its hardware address is learnt.
    const searchtest::Outcome first = searchtest::Search({"192.0.2.10"}, {}, false);
    ASSERT_EQ(OK, first.result);
    ASSERT_EQ(1u, searchtest::Count(first, kKey10));
    EXPECT_EQ(kIdentity, searchtest::Find(first, kKey10)->agentID.ToUTF8String());
    EXPECT_EQ(0, searchtest::CheckStoreWithPython(
                     "m = s['QWAgencyInfoIP_MACAddress']\n"
                     "assert m == {'192.0.2.10': bytes.fromhex('0026AB010203'),\n"
                     "             '192.0.2.250': bytes.fromhex('0026AB0F0F0F')}, m\n"
                     "assert '192.0.2.10:RX-K5300W Series' in s, s\n"));

    // 2. The printer moves to .11 and answers LNDP from there.
    ASSERT_EQ(0, Sim({"set", State(), "ipv4=\"192.0.2.11\""}));
    responder.SetScript({{"192.0.2.11", 0, LndpReplyDatagram(LndpMac(kMac))}});

    // 3. A search without addresses follows the hardware address to .11.
    const searchtest::Outcome moved = searchtest::Search({}, {}, false);
    ASSERT_EQ(OK, moved.result);
    EXPECT_EQ(1u, moved.found.size());
    ASSERT_EQ(1u, searchtest::Count(moved, kKey11));
    EXPECT_EQ(0u, searchtest::Count(moved, kKey10));
    EXPECT_EQ("192.0.2.11", searchtest::Find(moved, kKey11)->ipAddress.ToUTF8String());
    EXPECT_EQ(kIdentity, searchtest::Find(moved, kKey11)->agentID.ToUTF8String());
    EXPECT_EQ(
        0, searchtest::CheckStoreWithPython("assert '192.0.2.10:RX-K5300W Series' not in s, s\n"
                                            "assert '192.0.2.11:RX-K5300W Series' in s, s\n"
                                            "m = s['QWAgencyInfoIP_MACAddress']\n"
                                            "assert set(m) == {'192.0.2.10', '192.0.2.250'}, m\n"));

    // 4. A targeted search about .11 keeps only what it found.
    const searchtest::Outcome targeted = searchtest::Search({"192.0.2.11"}, {}, true);
    ASSERT_EQ(OK, targeted.result);
    EXPECT_EQ(1u, targeted.found.size());
    EXPECT_EQ(1u, searchtest::Count(targeted, kKey11));
    EXPECT_EQ(0, searchtest::CheckStoreWithPython(
                     "assert set(s) == {'192.0.2.11:RX-K5300W Series',\n"
                     "                  'QWAgencyInfoIP_MACAddress'}, s\n"
                     "m = s['QWAgencyInfoIP_MACAddress']\n"
                     "assert m == {'192.0.2.11': bytes.fromhex('0026AB010203')}, m\n"));
}

}  // namespace
