// No store file at the first lookup; one written later is not seen in this process.
#include <gtest/gtest.h>

#include "PrinterIOFacade.h"
#include "PrinterIOTestSupport.h"
#include "SearchedPrinterStore.h"

namespace {

class MissingStoreTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        piotest::StartLog();
        piotest::SupportFolder();
        piotest::InstallPluginBundle();
    }
};

TEST_F(MissingStoreTest, EveryLookupFailsAndALaterStoreIsNotSeen) {
    printerIO::PrinterIOFacade facade(nuvel::String("P"));
    EXPECT_EQ(NotOpen, facade.Open());
    nuvel::String text;
    EXPECT_EQ(PrinterNotSupported,
              printerIO::PrinterIOFacade::GetIPAddressString(nuvel::String("P"), &text));
    EXPECT_EQ(PrinterReply,
              printerIO::PrinterIOFacade::GetDeviceIDString(nuvel::String("P"), &text));
    EXPECT_FALSE(printerIO::PrinterIOFacade::IsBusy(nuvel::String("SIM0001:RX")));
    // A name with an IPv4 prefix still answers from the name.
    EXPECT_EQ(OK,
              printerIO::PrinterIOFacade::GetIPAddressString(nuvel::String("192.0.2.1:P"), &text));

    ASSERT_EQ(0, piotest::WritePlistWithPython(
                     piotest::StorePath(), R"({"P": {"InfoAddress": b"a", "InfoIOXType": 4}})"));
    facade.Close();
    EXPECT_EQ(NotOpen, facade.Open()) << "the store is read once per process";
    std::vector<uint8_t> address;
    EXPECT_FALSE(printerIO::store::CopyPrinterAddress("P", &address, nullptr));
}

}  // namespace
