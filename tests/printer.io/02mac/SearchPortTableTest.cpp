// One search over scripted plug-in ports: attribute words, identities and addresses, then
// later searches of the same process building on its store.
#include <gtest/gtest.h>

#include "SearchTestSupport.h"
#include "SearchedPrinterStore.h"

namespace {

using piotest::Port;
using testsupport::LndpMac;
using testsupport::LndpReplyDatagram;

const char* const kNone = "\x01";

// The cases script a fake plug-in port, run real searches against it, and compare both the
// printers handed to the callback and the store file left on disk.
class SearchPortTableTest : public ::testing::Test {
  protected:
    // A search needs the plug-in bundle and the supported-model list in place, so both are set up
    // before the first one. The scripted port is not set here, because SetUp resets it.
    static void SetUpTestSuite() {
        piotest::StartLog();
        piotest::InstallPluginBundle();
        searchtest::WriteSupportList();
    }
    void SetUp() override {
        if (!searchtest::AddSourceAddresses({"192.0.2.10", "192.0.2.20"})) {
            GTEST_SKIP() << "no private network";
        }
        piotest::Port()->Reset();
    }

    // Checks one printer of an outcome by its store key. The count must be exactly one, so a
    // printer reported twice fails as well as a missing one. New marks and queue names are
    // expected for none of the printers here.
    static void ExpectPrinter(const searchtest::Outcome& outcome, const std::string& key,
                              uint32_t attributes, const std::string& agentID,
                              const std::string& ip) {
        // This fatal check leaves the helper before p is dereferenced, but the calling test goes
        // on with its next line.
        ASSERT_EQ(1u, searchtest::Count(outcome, key)) << key;
        const printerIO::PrinterVO* p = searchtest::Find(outcome, key);
        EXPECT_EQ(attributes, p->attributes) << key;
        EXPECT_EQ(agentID, p->agentID.ToUTF8String()) << key;
        EXPECT_EQ(ip, p->ipAddress.ToUTF8String()) << key;
        EXPECT_FALSE(p->isNew) << key;
        EXPECT_TRUE(p->queueNames.empty()) << key;
    }
};

// The store is read once per process and each search builds on the last one's, so the
// scenarios run in order in one case.
TEST_F(SearchPortTableTest, PortsIdentitiesAndEarlierEntries) {
    ASSERT_EQ(0, piotest::WritePlistWithPython(
                     piotest::StorePath(),
                     R"({"QWAgencyInfoIP_MACAddress": {"192.0.2.12": bytes.fromhex("0026AB0A0B0C")},
                         "192.0.2.99:GONE": {"InfoAddress": b"gone", "InfoIOXType": 4,
                             "InfoPrinterName": "NUVEL GONE", "InfoTCPIPAddress": "192.0.2.99",
                             "QWAgencyInfoPrinterAttributes": 9,
                             "QWAgencyInfoPrinterAgentID": "abc:GONE"},
                         "lan1:L6": {"InfoTCPIPAddress": "192.0.2.66"},
                         "U1:RX": {"InfoTCPIPAddress": "192.0.2.77"}})"));
    piotest::Script([](TestPortScript& s) {
        // Each row gives address, name, kind and device ID, where kind 4 is a network port and 1 a
        // USB port. The words expected below add up from these: 8 for every printer, 1 more for
        // network, 2 more for USB, and 32 more for USB when the device ID has no GENNV in its CMD
        // field. U2 has it inside a longer word and gets 8 + 2 = 10; U3 has it only under DES, U4
        // under a lower-case key and U5 has no device ID, so they get 42.
        s.localPorts = searchtest::ListXml({
            {"192.0.2.5:9100", "L5", 4},
            {"lan1", "L6", 4},
            {"U1", "RX", 1, "MFG:NUVEL;CMD:GENNV,REMOTE1;"},
            {"U2", "RX", 1, "CMD:XGENNVX;"},
            {"U3", "RX", 1, "CMD:REMOTE1;DES:GENNV;"},
            {"U4", "RX", 1, "cmd:GENNV;"},
            {"U5", "RX", 1},
            {"K", "NOKIND"},
        });
        // These ports answer only when their own address is probed; the local list above does not
        // contain them.
        s.addressPorts["192.0.2.10"] = searchtest::PortAnswer({"192.0.2.10", "PRN", 4});
        s.addressPorts["192.0.2.12"] = searchtest::PortAnswer({"192.0.2.12", "PRN2", 4});
        s.addressPorts["192.0.2.13"] = searchtest::PortAnswer({"192.0.2.13", "P3", 4});
        // The answer to an address question to the plug-in. Only lan1 ends up with it, since the
        // other network ports have an IPv4 address at the start of their names.
        s.addressInfoResult =
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>InfoIPAddressList</key>"
            "<array><dict><key>IPv4</key><string>192.0.2.6</string></dict></array></dict>"
            "</plist>";
    });
    testsupport::LndpResponder responder(
        {{"192.0.2.10", 0, LndpReplyDatagram(LndpMac("0026AB010203"))}});
    ASSERT_TRUE(responder.IsBound());

    const searchtest::Outcome first =
        searchtest::Search({"192.0.2.10", "192.0.2.12", "192.0.2.13"}, {}, false);
    ASSERT_EQ(OK, first.result);
    EXPECT_EQ(1, first.callbacks);
    ExpectPrinter(first, "192.0.2.10:PRN", 9, "30201ab2600:PRN", "192.0.2.10");
    ExpectPrinter(first, "192.0.2.12:PRN2", 9, "c0b0aab2600:PRN2", "192.0.2.12");
    ExpectPrinter(first, "192.0.2.13:P3", 9, "192.0.2.13:P3", "192.0.2.13");
    ExpectPrinter(first, "192.0.2.5:9100:L5", 9, "192.0.2.5:9100:L5", "192.0.2.5");
    ExpectPrinter(first, "lan1:L6", 9, "lan1:L6", "192.0.2.6");
    ExpectPrinter(first, "U1:RX", 10, "U1:RX", "");
    ExpectPrinter(first, "U2:RX", 10, "U2:RX", "");
    ExpectPrinter(first, "U3:RX", 42, "U3:RX", "");
    ExpectPrinter(first, "U4:RX", 42, "U4:RX", "");
    ExpectPrinter(first, "U5:RX", 42, "U5:RX", "");
    ExpectPrinter(first, "K:NOKIND", 8, "K:NOKIND", "");
    // The earlier printer not found again is reported from the store, with one "NUVEL ".
    ExpectPrinter(first, "192.0.2.99:GONE", 9, "abc:GONE", "192.0.2.99");
    EXPECT_EQ("NUVEL GONE", searchtest::Find(first, "192.0.2.99:GONE")->printerName.ToUTF8String());
    EXPECT_EQ("NUVEL PRN", searchtest::Find(first, "192.0.2.10:PRN")->printerName.ToUTF8String());
    // Three probed addresses, eight listed ports and the one printer known only from the store.
    // The entries for lan1:L6 and U1:RX merge with their ports, and the address map does not count
    // as a printer.
    EXPECT_EQ(12u, first.found.size());
    // The plug-in received the supported-model list with the plug-in path.
    ASSERT_FALSE(Port()->enumerationInputs.empty());
    EXPECT_NE(std::string::npos, Port()->enumerationInputs[0].find("InfoZPTPluginPath"));
    EXPECT_NE(std::string::npos, Port()->enumerationInputs[0].find("SupportModels"));

    EXPECT_EQ(0,
              searchtest::CheckStoreWithPython(
                  "m = s['QWAgencyInfoIP_MACAddress']\n"
                  "assert m == {'192.0.2.12': bytes.fromhex('0026AB0A0B0C'),\n"
                  "             '192.0.2.10': bytes.fromhex('0026AB010203')}, m\n"
                  "assert all(type(v) is bytes and len(v) == 6 for v in m.values()), m\n"
                  "l6 = s['lan1:L6']\n"
                  "assert l6['InfoTCPIPAddress'] == '192.0.2.6', l6\n"
                  "assert s['U1:RX']['InfoTCPIPAddress'] == '192.0.2.77', s['U1:RX']\n"
                  "u = s['U3:RX']\n"
                  "assert u['InfoIOXType'] == 1 and u['QWAgencyInfoPrinterAttributes'] == 42, u\n"
                  "assert 'InfoTCPIPAddress' not in u, u\n"
                  "assert s['192.0.2.99:GONE']['QWAgencyInfoPrinterAgentID'] == 'abc:GONE'\n"
                  "assert type(s['192.0.2.10:PRN']['QWAgencyInfoPrinterAttributes']) is int\n"));

    // A duplicate address (second list, and a key of the address map) gives one printer.
    piotest::Port()->Reset();
    // After the reset no local port is listed, so the other eleven printers of the count below can
    // come only from the store.
    piotest::Script([](TestPortScript& s) {
        s.addressPorts["192.0.2.12"] = searchtest::PortAnswer({"192.0.2.12", "PRN2", 4});
    });
    const searchtest::Outcome duplicate = searchtest::Search({}, {"192.0.2.12"}, false);
    ASSERT_EQ(OK, duplicate.result);
    size_t probesOf12 = 0;
    for (const std::string& input : Port()->enumerationInputs) {
        probesOf12 += input.find("<string>192.0.2.12</string>") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(2u, probesOf12) << "the second list and the address map's follow-up";
    ExpectPrinter(duplicate, "192.0.2.12:PRN2", 9, "c0b0aab2600:PRN2", "192.0.2.12");
    // Not targeted: every earlier printer is still reported.
    EXPECT_EQ(12u, duplicate.found.size());

    // Targeted: only the printers found, and only the first list in the address map.
    piotest::Port()->Reset();
    piotest::Script([](TestPortScript& s) {
        s.addressPorts["192.0.2.10"] = searchtest::PortAnswer({"192.0.2.10", "PRN", 4});
    });
    const searchtest::Outcome targeted = searchtest::Search({"192.0.2.10"}, {}, true);
    ASSERT_EQ(OK, targeted.result);
    ASSERT_EQ(1u, targeted.found.size());
    ExpectPrinter(targeted, "192.0.2.10:PRN", 9, "30201ab2600:PRN", "192.0.2.10");
    EXPECT_EQ(0, searchtest::CheckStoreWithPython(
                     "assert set(s) == {'192.0.2.10:PRN', 'QWAgencyInfoIP_MACAddress'}, s\n"
                     "m = s['QWAgencyInfoIP_MACAddress']\n"
                     "assert m == {'192.0.2.10': bytes.fromhex('0026AB010203')}, m\n"));

    // Targeted with an empty first list: the address map empties.
    piotest::Port()->Reset();
    // The store is still written: the map stays as an empty dictionary instead of disappearing.
    const searchtest::Outcome none = searchtest::Search({}, {}, true);
    ASSERT_EQ(OK, none.result);
    EXPECT_TRUE(none.found.empty());
    EXPECT_EQ(
        0, searchtest::CheckStoreWithPython("assert s == {'QWAgencyInfoIP_MACAddress': {}}, s\n"));
}

}  // namespace
