// Queue name to plug-in address through the fake connection-address framework.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "FakeKnoSupport.h"
#include "PrinterIDConverter.h"

namespace {

using printerIO::PrinterIDConverter;

// RTLD_NOLOAD finds the framework only if it is already loaded; dlclose gives back the reference
// this lookup added, which would otherwise keep it mapped.
bool IsMapped() {
    void* handle = dlopen(fakekno::Executable().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
        return true;
    }
    return false;
}

std::string TextOf(const printerIO::plist::Data& data) {
    return std::string(data.begin(), data.end());
}

class PrinterIDConverterTest : public ::testing::Test {
  protected:
    // Without this, a framework or calls left by an earlier test would change the results.
    void SetUp() override {
        fakekno::Remove();
        fakekno::ClearCalls();
    }
};

TEST_F(PrinterIDConverterTest, MissingFrameworkGivesNothing) {
    PrinterIDConverter converter;
    EXPECT_EQ(-1, converter.getKNOSupportFramework());
    EXPECT_FALSE(converter.GetZPTAddress("Q1"));
}

TEST_F(PrinterIDConverterTest, FrameworkWithoutTheFunctionIsUnloaded) {
    fakekno::Install("KNOSupportNoSymbol");
    PrinterIDConverter converter;
    EXPECT_EQ(-1, converter.getKNOSupportFramework());
    // The converter is still alive here, so the unloading has to happen in the failed call and
    // cannot wait for the destructor.
    EXPECT_FALSE(IsMapped());
    EXPECT_FALSE(converter.GetZPTAddress("Q1"));
}

TEST_F(PrinterIDConverterTest, AddressesComeBackAndTheFrameworkGoesWithTheConverter) {
    fakekno::Install();
    fakekno::WriteMap({{"Q1", "sim:/x/state.json"}, {"Büro 1", "sim:/büro"}, {"Empty", ""}});
    {
        // The block ends the converter's life before the check that the framework is unmapped.
        PrinterIDConverter converter;
        EXPECT_EQ(0, converter.getKNOSupportFramework());
        // Asking again with the framework already loaded succeeds as well.
        EXPECT_EQ(0, converter.getKNOSupportFramework());
        EXPECT_TRUE(IsMapped());
        auto address = converter.GetZPTAddress("Q1");
        ASSERT_TRUE(address);
        EXPECT_EQ("sim:/x/state.json", TextOf(*address));
        auto office = converter.GetZPTAddress("Büro 1");
        ASSERT_TRUE(office);
        EXPECT_EQ("sim:/büro", TextOf(*office));
        EXPECT_FALSE(converter.GetZPTAddress("Unknown"));
        EXPECT_FALSE(converter.GetZPTAddress("Empty"));  // a length of 0 is no address
    }
    EXPECT_FALSE(IsMapped());
    // The name reached the framework as its UTF-8 bytes.
    EXPECT_EQ((std::vector<std::string>{"Q1", "B\xC3\xBCro 1", "Unknown", "Empty"}),
              fakekno::Calls());
}

}  // namespace
