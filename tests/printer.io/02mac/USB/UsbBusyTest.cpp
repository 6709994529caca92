// The USB busy probe over a fake sysfs tree; runs with NUVEL_USB_VENDOR_ID=0x1234.
#include <gtest/gtest.h>

#include <fstream>

#include "PrinterIOFacade.h"
#include "PrinterIOTestSupport.h"

namespace {

namespace fs = boost::filesystem;
using printerIO::PrinterIOFacade;

// The part before the colon is matched against the device's serial file, the part after it against
// the product text once the maker prefix is removed.
const char* kName = "SIM0001:RX-K5300W Series";

// The entries separate the reasons for a refusal: the second is a USB printer whose name has no
// colon, and the third has a well-formed name but a network type.
const char* kStore = R"({
    "SIM0001:RX-K5300W Series": {"InfoAddress": b"usb", "InfoIOXType": 1},
    "SIM0001": {"InfoAddress": b"usb", "InfoIOXType": 1},
    "SIM0009:RX-K5300W Series": {"InfoAddress": b"net", "InfoIOXType": 4},
})";

struct Device {
    const char* vendor;
    const char* product;  // null: no file
    const char* serial;   // null: no file
};

class UsbBusyTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        piotest::StartLog();
        ASSERT_EQ(0, piotest::WritePlistWithPython(piotest::StorePath(), kStore));
    }

    // Each test starts without a device tree, which is also the whole setup of the missing-tree
    // test.
    void SetUp() override { fs::remove_all(Root()); }

    static std::string Root() { return nuvel::SystemPath("/sys/bus/usb/devices"); }

    // The newline imitates sysfs, where attribute files end in one; a match therefore also shows
    // that the probe does not compare it.
    static void Write(const fs::path& file, const char* text) {
        std::ofstream(file.string()) << text << "\n";
    }

    // One device folder plus an interface folder without idVendor, as sysfs lists them.
    static void MakeTree(const Device& device) {
        const fs::path folder = fs::path(Root()) / "1-1";
        fs::create_directories(folder);
        fs::create_directories(fs::path(Root()) / "1-1:1.0");
        Write(fs::path(Root()) / "1-1:1.0" / "bInterfaceClass", "07");
        Write(folder / "idVendor", device.vendor);
        Write(folder / "manufacturer", "NUVEL");
        Write(folder / "bDeviceClass", "00");
        Write(folder / "bDeviceSubClass", "00");
        if (device.product != nullptr) {
            Write(folder / "product", device.product);
        }
        if (device.serial != nullptr) {
            Write(folder / "serial", device.serial);
        }
    }

    static bool Busy(const char* name) { return PrinterIOFacade::IsBusy(nuvel::String(name)); }
};

TEST_F(UsbBusyTest, PresentDeviceOfTheVendorIsBusy) {
    MakeTree({"1234", "NUVEL RX-K5300W Series", "SIM0001"});
    EXPECT_TRUE(Busy(kName));
    EXPECT_TRUE(piotest::HasLogLine("IsBusy", std::string(kName) + " is opend by other proc."));
    PrinterIOFacade facade{nuvel::String(kName)};
    EXPECT_TRUE(facade.IsBusy()) << "needs no open port";
}

TEST_F(UsbBusyTest, OnlyAnExactMatchIsBusy) {
    // Each row departs from the matching device in one value: another vendor, a product with no
    // model after the maker, a missing serial, a missing product, another serial, and a vendor
    // that is not hex.
    const Device others[] = {
        {"abcd", "NUVEL RX-K5300W Series", "SIM0001"}, {"1234", "NUVEL", "SIM0001"},
        {"1234", "NUVEL RX-K5300W Series", nullptr},   {"1234", nullptr, "SIM0001"},
        {"1234", "NUVEL RX-K5300W Series", "SIM0002"}, {"zz", "NUVEL RX-K5300W Series", "SIM0001"},
    };
    for (const Device& device : others) {
        // MakeTree does not delete files for null fields. Without this removal the third row would
        // inherit the serial SIM0001 written by the second and look like a full match.
        fs::remove_all(Root());
        MakeTree(device);
        EXPECT_FALSE(Busy(kName)) << device.vendor << " "
                                  << (device.product ? device.product : "(none)") << " "
                                  << (device.serial ? device.serial : "(none)");
    }
}

TEST_F(UsbBusyTest, MakerPrefixIsSixCodePoints) {
    // The first letter is one code point stored in two bytes, so the prefix with its space is 6
    // code points but 7 bytes. Cutting 6 bytes would leave a space before the model and the
    // comparison would fail.
    MakeTree({"1234", "\xC3\x91UVEL RX-K5300W Series", "SIM0001"});
    EXPECT_TRUE(Busy(kName));
}

TEST_F(UsbBusyTest, NamesThatCannotMatch) {
    // A matching device is present, so each false below is caused by the name or its store entry,
    // not by an empty tree.
    MakeTree({"1234", "NUVEL RX-K5300W Series", "SIM0001"});
    EXPECT_FALSE(Busy("SIM0001")) << "a USB name without ':'";
    EXPECT_FALSE(Busy("SIM0009:RX-K5300W Series")) << "a network printer";
    EXPECT_FALSE(Busy("SIM0001:RX-K5300W")) << "not in the store";
}

TEST_F(UsbBusyTest, MissingTreeIsNotBusy) {
    EXPECT_FALSE(Busy(kName));
}

}  // namespace
