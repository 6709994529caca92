// Store lookups over a binary store written by python's plistlib.
#include "SearchedPrinterStore.h"

#include <gtest/gtest.h>

#include "PrinterIOFacade.h"
#include "PrinterIOTestSupport.h"

namespace {

using piotest::Port;
namespace store = printerIO::store;

// Each entry is one case for the lookups below: stored, missing and empty addresses, kinds of the
// wrong type or value, an entry that is no dictionary, and an address that is text instead of
// data. StoreSnapshotTest counts the eleven entries, so adding one here changes that number.
const char* kStore = R"({
    "USB1": {"InfoAddress": b"usb-1", "InfoIOXType": 1, "InfoTCPIPAddress": "192.0.2.7"},
    "1.2.3.4:PRN": {"InfoAddress": b"usb-2", "InfoIOXType": 1},
    "192.168.1.5:PRN": {"InfoAddress": b"net-0", "InfoIOXType": 4},
    "NET1": {"InfoAddress": b"net-1", "InfoIOXType": 4, "InfoPrinterName": "NUVEL RX",
             "InfoDeviceID": ""},
    "NET2": {"InfoAddress": b"net-2", "InfoIOXType": 4, "InfoTCPIPAddress": ""},
    "NET3": {"InfoIOXType": 4, "InfoTCPIPAddress": "198.51.100.3"},
    "TextKind": {"InfoAddress": b"t", "InfoIOXType": "1"},
    "RealKind": {"InfoAddress": b"r", "InfoIOXType": 1.0},
    "NegativeKind": {"InfoAddress": b"n", "InfoIOXType": -1},
    "NotADict": "text",
    "AddressAsText": {"InfoAddress": "not data", "InfoPrinterName": "x"},
})";

// Writes the store before the first test, since a process reads it only once. The plug-in bundle
// is needed as well, for lookups that have to ask the port.
class StoreEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        piotest::StartLog();
        ASSERT_EQ(0, piotest::WritePlistWithPython(piotest::StorePath(), kStore, true));
        piotest::InstallPluginBundle();
    }
};

const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new StoreEnvironment);

class SearchedPrinterStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Port()->Reset();
        piotest::Script([](TestPortScript& s) {
            s.addressInfoResult =
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>InfoIPAddressList"
                "</key><array><dict><key>IPv4</key><string>127.0.0.2</string></dict></array>"
                "</dict></plist>";
        });
    }

    // Turns a failed lookup into the text "none", so that one comparison covers both the result
    // and the address.
    static std::string Lookup(const std::string& name) {
        std::string address = "none";
        return store::GetIPAddress(name, &address) ? address : "none";
    }
};

// A stored InfoTCPIPAddress is used first, then an IPv4 prefix of the name unless the entry is
// USB, and last the plug-in. NET1 reaches the plug-in because it has neither a stored address nor
// an IPv4 name.
TEST_F(SearchedPrinterStoreTest, IPAddressLookupOrder) {
    EXPECT_EQ("192.0.2.7", Lookup("USB1"));
    EXPECT_EQ("none", Lookup("1.2.3.4:PRN")) << "a USB entry never uses its name";
    // The empty call list below must speak for the next lookup alone.
    piotest::ClearJournal();
    EXPECT_EQ("192.168.1.5", Lookup("192.168.1.5:PRN"));
    EXPECT_TRUE(piotest::CallNames().empty()) << "the name prefix asks no plug-in";
    EXPECT_EQ("192.0.2.9", Lookup("192.0.2.9:X")) << "no entry, but an IPv4 name";
    EXPECT_EQ("127.0.0.2", Lookup("NET1"));
    EXPECT_EQ("198.51.100.3", Lookup("NET3"));
    EXPECT_EQ("none", Lookup("Unknown"));
}

// Follows the plug-in through one lookup: it gets the InfoAddress bytes of the entry, its result
// is freed once and its instance released once, leaving no reference.
TEST_F(SearchedPrinterStoreTest, AddressInformationTalksToThePluginAndReleases) {
    EXPECT_EQ("127.0.0.2", Lookup("NET1"));
    auto executes = piotest::Calls("searchExecute");
    ASSERT_EQ(1u, executes.size());
    EXPECT_EQ(ZPT_EXECUTE_ADDRESS_INFO, executes[0].code);
    EXPECT_EQ(piotest::Text("net-1"), executes[0].in);
    EXPECT_EQ(1u, piotest::Calls("freeResult").size());
    EXPECT_EQ(1u, piotest::Calls("searchRelease").size());
    EXPECT_EQ(0, Port()->instanceRefs);

    Port()->Reset();
    // A failed call hands out no result, so nothing may be freed, yet the instance must still be
    // released.
    piotest::Script([](TestPortScript& s) { s.fixed["searchExecute"] = -65; });
    EXPECT_EQ("none", Lookup("NET2")) << "empty InfoTCPIPAddress and no plug-in answer";
    EXPECT_TRUE(piotest::Calls("freeResult").empty());
    EXPECT_EQ(1u, piotest::Calls("searchRelease").size());

    Port()->Reset();
    // The plist element is never closed, so the answer does not parse and the lookup ends without
    // an address.
    piotest::Script([](TestPortScript& s) { s.addressInfoResult = "<plist><dict/>"; });
    EXPECT_EQ("none", Lookup("NET2")) << "an unreadable answer";
}

TEST_F(SearchedPrinterStoreTest, FacadeReportsNotSupportedWithoutAddress) {
    // The caller's text is written only on success. The static form takes the printer name, and
    // the member form further down uses the name the facade was built with.
    nuvel::String text("unchanged");
    EXPECT_EQ(PrinterNotSupported,
              printerIO::PrinterIOFacade::GetIPAddressString(nuvel::String("Unknown"), &text));
    EXPECT_EQ("unchanged", text.ToUTF8String());
    EXPECT_EQ(OK, printerIO::PrinterIOFacade::GetIPAddressString(nuvel::String("USB1"), &text));
    EXPECT_EQ("192.0.2.7", text.ToUTF8String());
    printerIO::PrinterIOFacade facade(nuvel::String("NET1"));
    EXPECT_EQ(OK, facade.GetIPAddressString(&text));
    EXPECT_EQ("127.0.0.2", text.ToUTF8String());
}

// The value is compared as a number, so the real 1.0 counts as USB, while the string "1" and the
// number -1 do not. A missing entry or one that is no dictionary gives false.
TEST_F(SearchedPrinterStoreTest, UsbKindMustBeTheNumberOne) {
    EXPECT_TRUE(store::IsUSBPrinter("USB1"));
    EXPECT_TRUE(store::IsUSBPrinter("RealKind"));
    EXPECT_FALSE(store::IsUSBPrinter("TextKind")) << "a string is no number";
    EXPECT_FALSE(store::IsUSBPrinter("NegativeKind"));
    EXPECT_FALSE(store::IsUSBPrinter("NET1"));
    EXPECT_FALSE(store::IsUSBPrinter("NotADict"));
    EXPECT_FALSE(store::IsUSBPrinter("Unknown"));
}

TEST_F(SearchedPrinterStoreTest, AddressNameAndDeviceIDLookups) {
    std::vector<uint8_t> address;
    std::string name = "unchanged";
    // The result depends only on InfoAddress being data; the printer name is an extra.
    // AddressAsText has a name but fails because its address is text.
    EXPECT_TRUE(store::CopyPrinterAddress("NET1", &address, &name));
    EXPECT_EQ(piotest::Text("net-1"), address);
    EXPECT_EQ("NUVEL RX", name);
    name = "unchanged";
    EXPECT_TRUE(store::CopyPrinterAddress("USB1", &address, &name));
    EXPECT_EQ("unchanged", name) << "no InfoPrinterName: the text stays";
    EXPECT_FALSE(store::CopyPrinterAddress("AddressAsText", &address, &name));
    EXPECT_FALSE(store::CopyPrinterAddress("NotADict", &address, &name));
    // The name pointer may be null when the caller wants only the address.
    EXPECT_FALSE(store::CopyPrinterAddress("Unknown", &address, nullptr));

    std::string id = "unchanged";
    // The presence of InfoDeviceID decides, not its content: NET1 has an empty one and succeeds,
    // USB1 has none and fails.
    EXPECT_TRUE(store::GetDeviceIDFull("NET1", &id)) << "an empty device ID is found";
    EXPECT_EQ("", id);
    EXPECT_FALSE(store::GetDeviceIDFull("USB1", &id));
}

TEST(IPAddressFromPrinterNameTest, FourPartsOfAtMost255) {
    struct Case {
        const char* name;
        const char* address;
    };
    const Case cases[] = {
        {"192.168.1.5:9100", "192.168.1.5"},
        {"0.0.0.0:x", "0.0.0.0"},
        {"255.255.255.255:x:y", "255.255.255.255"},
        {"192.168.1:x", nullptr},
        {"192.168.1.256:x", nullptr},
        {"192.168.a.5:x", nullptr},
        {"1..2.3:x", nullptr},
        {"1.2.3.99999999999999999999:x", nullptr},
        {"1.2.3.4.5:x", nullptr},
        {".1.2.3:x", nullptr},
        {"1.2.3.4", nullptr},
        {"nocolon", nullptr},
        {":x", nullptr},
        {"1.2.3.-4:x", nullptr},
    };
    for (const Case& c : cases) {
        std::string address = "unchanged";
        const bool found = store::GetIPAddressFromPrinterName(c.name, &address);
        EXPECT_EQ(c.address != nullptr, found) << c.name;
        EXPECT_EQ(c.address != nullptr ? c.address : "unchanged", address) << c.name;
    }
}

// A reader keeps the snapshot it took; a replacement puts a new one in place without changing the
// old.
TEST(StoreSnapshotTest, ReplacedWholeAndNeverShared) {
    printerIO::plist::ValuePtr before = store::AllPrintersInfo();
    ASSERT_NE(nullptr, before->AsDict());
    EXPECT_EQ(11u, before->AsDict()->size());
    // A null value leaves an empty dictionary, not a null one, so readers can go on calling
    // AsDict() on the store.
    store::ReplaceAllPrintersInfo(nullptr);
    EXPECT_TRUE(store::AllPrintersInfo()->AsDict()->empty());
    EXPECT_EQ(11u, before->AsDict()->size()) << "an old snapshot stays intact for its readers";
    // The store is shared by the whole process, so the original goes back for tests that run after
    // this one.
    store::ReplaceAllPrintersInfo(before);
    EXPECT_TRUE(store::IsUSBPrinter("USB1"));
}

}  // namespace
