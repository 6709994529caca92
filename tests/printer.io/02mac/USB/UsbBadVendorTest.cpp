// The busy probe with an invalid vendor setting; runs with NUVEL_USB_VENDOR_ID=12345.
#include <gtest/gtest.h>

#include <fstream>

#include "IOSettings.h"
#include "PrinterIOFacade.h"
#include "PrinterIOTestSupport.h"

namespace {

namespace fs = boost::filesystem;

TEST(UsbBadVendorTest, InvalidVendorSettingMatchesNoDevice) {
    piotest::StartLog();
    ASSERT_EQ(0, piotest::WritePlistWithPython(
                     piotest::StorePath(),
                     R"({"SIM0001:RX-K5300W Series": {"InfoAddress": b"usb", "InfoIOXType": 1}})"));
    uint16_t vendor = 0;
    EXPECT_FALSE(printerIO::GetUsbVendorId(&vendor));
    // Neither a cut-down reading of the setting nor the placeholder default may match.
    const char* vendors[] = {"2345", "1234", "3039", "ffff"};
    for (const char* id : vendors) {
        const fs::path folder = fs::path(nuvel::SystemPath("/sys/bus/usb/devices")) / id;
        fs::create_directories(folder);
        std::ofstream((folder / "idVendor").string()) << id << "\n";
        std::ofstream((folder / "product").string()) << "NUVEL RX-K5300W Series\n";
        std::ofstream((folder / "serial").string()) << "SIM0001\n";
    }
    EXPECT_FALSE(printerIO::PrinterIOFacade::IsBusy(nuvel::String("SIM0001:RX-K5300W Series")));
}

}  // namespace
