// A store entry, but no plug-in bundle in the start directory.
#include <gtest/gtest.h>

#include "PrinterIOFacade.h"
#include "PrinterIOTestSupport.h"

namespace {

// Opens a facade whose printer is in the store while the plug-in cannot be loaded: the loader
// status -1 goes to the log, Open answers PrinterOffline, and a later Send answers Fatal.
TEST(NoPluginTest, OpenIsRefusedWithTheLoaderStatus) {
    piotest::StartLog();
    ASSERT_EQ(0, piotest::WritePlistWithPython(
                     piotest::StorePath(), R"({"P": {"InfoAddress": b"a", "InfoIOXType": 4}})"));
    printerIO::PrinterIOFacade facade(nuvel::String("P"));
    EXPECT_EQ(PrinterOffline, facade.Open());
    EXPECT_TRUE(piotest::HasLogLine("OpenLibrary", "failed P error: -1"));
    printerIO::CommandVO reply;
    EXPECT_EQ(Fatal, facade.Send(printerIO::CommandVO({0x41}, printerIO::CommandVO::Remote,
                                                      printerIO::CommandVO::plain),
                                 &reply));
}

}  // namespace
