/*
 * Drives an IOHandler against a test plug-in that records each call in a journal and answers from
 * a script. A test scripts the answers first, then creates the port, opens it if needed, clears
 * the journal and checks the calls that follow. Together the tests fix what is allowed before
 * initialisation, before Open and after Close, how the mode read in Open steers later calls, and
 * the order of the teardown.
 */
#include "IOHandler.h"

#include <gtest/gtest.h>

#include "PrinterIOTestSupport.h"

namespace {

using piotest::B;
using piotest::Bytes;
using piotest::Port;

// Hands the status back unchanged; the tests check only that a callback reached the plug-in, not
// its result.
int32_t Callback(void*, int32_t status, const char*) {
    return status;
}

class IOHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override { Port()->Reset(); }

    std::unique_ptr<printerIO::IOHandler> MakePort() {
        // This record is gone when MakePort returns, while address_ and context_ are fixture
        // members and outlive the port of a test body.
        NvData data{address_, sizeof(address_)};
        return std::make_unique<printerIO::IOHandler>(&data, &Callback, &context_,
                                                      TEST_PORT_BUNDLE);
    }

    // Six characters without a terminating NUL; the length travels beside them.
    uint8_t address_[6] = {'p', 'o', 'r', 't', '-', '1'};
    uint64_t context_ = 0;
};

TEST_F(IOHandlerTest, InitRecordCarriesAddressCallbackContextAndPath) {
    auto port = MakePort();
    ASSERT_TRUE(port->IsInitialised());
    ASSERT_EQ(1u, Port()->inits.size());
    const TestPortInit& init = Port()->inits[0];
    EXPECT_EQ(piotest::Text("port-1"), init.address);
    EXPECT_TRUE(init.zeroWords);
    EXPECT_TRUE(init.hasCallback);
    EXPECT_EQ(&context_, init.context);
    EXPECT_EQ(TEST_PORT_BUNDLE, init.pluginPath);
    EXPECT_EQ(ZPT_EXECUTE_INIT, piotest::Calls("execute").at(0).code);
}

TEST_F(IOHandlerTest, FailedInitialisationLeavesThePortUnusable) {
    // The plug-in's own code -50 does not come through: callers see -1. Even IOCTL, which works on
    // an initialised port that is not open, is refused.
    piotest::Script([](TestPortScript& s) { s.fixed["execute"] = -50; });
    auto port = MakePort();
    EXPECT_FALSE(port->IsInitialised());
    EXPECT_EQ(-1, port->Open());
    int32_t word = 0;
    EXPECT_EQ(-1, port->IOCTL(ZPT_CONTROL_GET_MODE, &word));
}

TEST_F(IOHandlerTest, ModeThreeRoutesStatusThroughTheStCommand) {
    piotest::Script([](TestPortScript& s) {
        s.mode = 3;
        s.controlReply = piotest::StatusRecord(4);
    });
    auto port = MakePort();
    ASSERT_EQ(0, port->Open());
    EXPECT_TRUE(piotest::Calls("control").size() == 1) << "no 115 for mode 3";
    // Drops the calls made by creation and Open, so the empty journal below proves that Write and
    // Read were refused without reaching the plug-in.
    piotest::ClearJournal();
    uint8_t bytes[2] = {1, 2};
    int64_t length = 2;
    EXPECT_EQ(-1, port->Write(bytes, &length));
    uint8_t buffer[1024];
    length = sizeof(buffer);
    EXPECT_EQ(-1, port->Read(buffer, &length));
    EXPECT_TRUE(piotest::CallNames().empty());

    uint8_t status[257] = {};
    EXPECT_EQ(0, port->Status(status));
    auto exchanges = piotest::Calls("controlExchange");
    ASSERT_EQ(1u, exchanges.size());
    // The command starts with the ASCII letters "st". It goes out as a control exchange, and the
    // plug-in's own status call is not used.
    EXPECT_EQ(B({0x73, 0x74, 0x01, 0x00, 0x01}), exchanges[0].in);
    EXPECT_EQ(256, exchanges[0].number);
    EXPECT_TRUE(piotest::Calls("status").empty());
}

TEST_F(IOHandlerTest, ModeZeroSetsControl115ToThree) {
    piotest::Script([](TestPortScript& s) { s.mode = 0; });
    auto port = MakePort();
    ASSERT_EQ(0, port->Open());
    auto controls = piotest::Calls("control");
    // Open makes both calls: it reads the mode and, finding 0, sets it to 3.
    ASSERT_EQ(2u, controls.size());
    EXPECT_EQ(ZPT_CONTROL_GET_MODE, controls[0].code);
    EXPECT_EQ(ZPT_CONTROL_SET_MODE, controls[1].code);
    EXPECT_EQ(3, controls[1].number);
    // The mode stays 0: writes still go to the plug-in.
    uint8_t bytes[1] = {7};
    int64_t length = 1;
    EXPECT_EQ(0, port->Write(bytes, &length));
    EXPECT_EQ(1u, piotest::Calls("write").size());
}

TEST_F(IOHandlerTest, NoControl115WhenTheModeReadFails) {
    piotest::Script([](TestPortScript& s) {
        s.mode = 0;
        // Mode 0 would normally bring a second control call. When the read fails that call is left
        // out, yet Open still succeeds.
        s.fixed["control:203"] = -50;
    });
    auto port = MakePort();
    ASSERT_EQ(0, port->Open());
    EXPECT_EQ(1u, piotest::Calls("control").size());
}

TEST_F(IOHandlerTest, RefusalsBeforeOpen) {
    auto port = MakePort();
    uint8_t bytes[4] = {};
    int64_t length = 4;
    uint8_t status[257];
    NvZPTXInfo info{};
    // The arguments are all usable buffers, so each -1 comes from the port not being open.
    NvControlElement element{bytes, 4, bytes, 4};
    EXPECT_EQ(-1, port->Write(bytes, &length));
    EXPECT_EQ(-1, port->Read(bytes, &length));
    EXPECT_EQ(-1, port->Flush(0));
    EXPECT_EQ(-1, port->Tab());
    EXPECT_EQ(-1, port->Status(status));
    EXPECT_EQ(-1, port->GetInfo(&info));
    EXPECT_EQ(-1, port->Control(&element));
    // Cancel and IOCTL need only the initialised state.
    EXPECT_EQ(0, port->Cancel());
    int32_t word = 0;
    EXPECT_EQ(0, port->IOCTL(ZPT_CONTROL_GET_MODE, &word));
}

TEST_F(IOHandlerTest, DestroyingAnOpenPortClosesTerminatesAndReleasesInOrder) {
    auto port = MakePort();
    ASSERT_EQ(0, port->Open());
    piotest::ClearJournal();
    port.reset();
    // The order matters: the port is closed before it is terminated, and the references go last.
    // Both counts at 0 without an underflow mean that none was leaked or given back twice.
    EXPECT_EQ((std::vector<std::string>{"close", "terminate", "release", "Release"}),
              piotest::CallNames());
    EXPECT_EQ(0, Port()->instanceRefs);
    EXPECT_EQ(0, Port()->portRefs);
    EXPECT_FALSE(Port()->underflow);
}

TEST_F(IOHandlerTest, ClosedPortIsNotClosedAgainOnDestruction) {
    auto port = MakePort();
    ASSERT_EQ(0, port->Open());
    EXPECT_EQ(0, port->Close());
    // Closing a closed port succeeds, and destruction then starts at terminate without another
    // close.
    EXPECT_EQ(0, port->Close());
    piotest::ClearJournal();
    port.reset();
    EXPECT_EQ((std::vector<std::string>{"terminate", "release", "Release"}), piotest::CallNames());
}

}  // namespace
