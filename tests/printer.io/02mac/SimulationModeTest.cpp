// Port kind 1000: replies come from "/Users/Shared/PrinterReply.plist", written here by
// python's plistlib.
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "IOHandler.h"
#include "PrinterIOFacade.h"
#include "PrinterIOTestSupport.h"

namespace {

using piotest::B;
using piotest::Bytes;
using piotest::Port;
using printerIO::CommandVO;
using printerIO::PrinterIOFacade;

// The initialiser runs before main, so the environment is registered before any test starts.
// GoogleTest owns the object and deletes it; the pointer exists just to force the call.
const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new piotest::StandardEnvironment);

// A Python literal, one dictionary per command kind. Each key is the command's bytes in upper-case
// hex, so 41 42 is looked up as "4142". The 2000-byte entry is there to exceed the read capacity.
const char* kReplies = R"({
    "Remote": {"4142": b"remote reply", "45": b"x" * 2000},
    "D4": {"7669010000": b"vi:00:1.00", "FFFFFF9A7F": b"high byte"},
})";

std::string ReplyPath() {
    return nuvel::SystemPath("/Users/Shared/PrinterReply.plist");
}

class SimulationModeTest : public ::testing::Test {
  protected:
    // The port kind has to be scripted before Open, and the reply file is in place by then as
    // well.
    void SetUp() override {
        Port()->Reset();
        piotest::Script([](TestPortScript& s) {
            s.portKind = ZPT_PORT_KIND_SIMULATION;
            s.statusBuffer = piotest::StatusRecord(4);
        });
        // The symlink test leaves a link at this path. Removing it first makes the write create a
        // regular file instead of going through the link to its target.
        boost::filesystem::remove(ReplyPath());
        ASSERT_EQ(0, piotest::WritePlistWithPython(ReplyPath(), kReplies));
        facade_ = std::make_unique<PrinterIOFacade>(nuvel::String("P"));
        ASSERT_EQ(OK, facade_->Open());
        // Drops the calls made by Open, so the empty-journal checks in the tests speak for Send
        // alone.
        piotest::ClearJournal();
    }

    // D4 commands are sent as plain, yet the tests still expect the reply object to be filled; the
    // Remote helper below asks for a reply explicitly.
    PIOErr SendD4(const Bytes& bytes, CommandVO* reply) {
        return facade_->Send(CommandVO(bytes, CommandVO::D4, CommandVO::plain), reply);
    }

    PIOErr SendRemote(const Bytes& bytes, CommandVO* reply) {
        return facade_->Send(CommandVO(bytes, CommandVO::Remote, CommandVO::hasReply), reply);
    }

    std::unique_ptr<PrinterIOFacade> facade_;
};

TEST_F(SimulationModeTest, RepliesComeFromTheFileWithTheirRealLength) {
    CommandVO reply;
    // The bytes 41 42 become the key "4142" in the Remote dictionary. Comparing whole byte vectors
    // also checks the length: a reply padded to the buffer size would not be equal.
    EXPECT_EQ(OK, SendRemote(B({0x41, 0x42}), &reply));
    EXPECT_EQ(piotest::Text("remote reply"), reply.GetBytes());
    EXPECT_EQ(OK, SendD4(B({0x76, 0x69, 0x01, 0x00, 0x00}), &reply));
    EXPECT_EQ(piotest::Text("vi:00:1.00"), reply.GetBytes());
    // Bytes of 0x80 and above are keyed as sign-extended: 9A -> FFFFFF9A.
    EXPECT_EQ(OK, SendD4(B({0x9A, 0x7F}), &reply));
    EXPECT_EQ(piotest::Text("high byte"), reply.GetBytes());
    // Served without the plug-in's own entries.
    EXPECT_TRUE(piotest::Calls("write").empty());
    EXPECT_TRUE(piotest::Calls("read").empty());
    EXPECT_TRUE(piotest::Calls("controlExchange").empty());
}

TEST_F(SimulationModeTest, NothingServedGivesNoFileAndAnEmptyReply) {
    // Starts with a byte in the reply, so a Send that failed without clearing it would be caught
    // by the empty check.
    CommandVO reply(B({0xEE}), CommandVO::Reply, CommandVO::plain);
    EXPECT_EQ(NoFile, SendD4(B({0x01, 0x02}), &reply)) << "no key";
    EXPECT_TRUE(reply.GetBytes().empty()) << "not 1024 zero bytes";
    EXPECT_EQ(NoFile, SendRemote(B({0x01}), &reply));
    EXPECT_EQ(NoFile, SendRemote(B({0x45}), &reply)) << "a reply above the read capacity";

    // The facade stays open while the file changes beneath it, so each of the following answers
    // depends on the file being read again for the call.
    ASSERT_EQ(0, piotest::WritePlistWithPython(ReplyPath(), R"({"Remote": {}})"));
    EXPECT_EQ(NoFile, SendD4(B({0x76, 0x69, 0x01, 0x00, 0x00}), &reply)) << "no D4 dictionary";
    EXPECT_TRUE(reply.GetBytes().empty());

    // A valid list whose root is an array: there is no dictionary to look the key up in, and the
    // answer is the same as for a missing key.
    ASSERT_EQ(0, piotest::WritePlistWithPython(ReplyPath(), R"(["not", "a", "dictionary"])"));
    EXPECT_EQ(NoFile, SendD4(B({0x76, 0x69, 0x01, 0x00, 0x00}), &reply));

    boost::filesystem::remove(ReplyPath());
    EXPECT_EQ(NoFile, SendD4(B({0x76, 0x69, 0x01, 0x00, 0x00}), &reply)) << "no file";
    EXPECT_TRUE(reply.GetBytes().empty());
}

TEST_F(SimulationModeTest, AnEditBetweenTwoCallsIsSeen) {
    CommandVO reply;
    EXPECT_EQ(OK, SendD4(B({0x76, 0x69, 0x01, 0x00, 0x00}), &reply));
    // The second version is written as a binary list, so this covers both the fresh read and the
    // other file format.
    ASSERT_EQ(0,
              piotest::WritePlistWithPython(ReplyPath(), R"({"D4": {"7669010000": b"vi:00:2.00"}})",
                                            /*binary=*/true));
    EXPECT_EQ(OK, SendD4(B({0x76, 0x69, 0x01, 0x00, 0x00}), &reply));
    EXPECT_EQ(piotest::Text("vi:00:2.00"), reply.GetBytes());
}

TEST_F(SimulationModeTest, ASymlinkedReplyFileIsRefused) {
    const std::string real = nuvel::SystemPath("/elsewhere/replies.plist");
    // The link's target holds a matching entry for the command, so NoFile can come just from the
    // refusal of the link.
    ASSERT_EQ(0, piotest::WritePlistWithPython(real, kReplies));
    boost::filesystem::remove(ReplyPath());
    boost::filesystem::create_symlink(real, ReplyPath());
    CommandVO reply;
    EXPECT_EQ(NoFile, SendD4(B({0x76, 0x69, 0x01, 0x00, 0x00}), &reply));
    EXPECT_TRUE(reply.GetBytes().empty());
}

// A FIFO would block the open while the printer's I/O mutex is held; a NUL inside a string
// would abort inside libplist. Each answers at once like a missing file.
TEST_F(SimulationModeTest, AReplyFileThatIsNoListAnswersLikeAMissingOne) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0600)); }},
        {"folder", [](const std::string& p) { boost::filesystem::create_directories(p); }},
        {"XML NUL value",
         [](const std::string& p) {
             // The explicit count of 18 is 8 for the opening tag, 1 for the NUL and 9 for the
             // closing tag. Without it the string would end at the NUL and the case would test a
             // merely cut file.
             std::ofstream(p, std::ios::binary) << std::string("<string>\0</string>", 18);
         }},
    };
    for (const auto& [what, plant] : cases) {
        // The previous case may have left a FIFO or a folder here, and the next one needs the path
        // free: mkfifo fails on an existing name.
        boost::filesystem::remove_all(ReplyPath());
        plant(ReplyPath());
        CommandVO reply;
        EXPECT_EQ(NoFile, SendD4(B({0x76, 0x69, 0x01, 0x00, 0x00}), &reply)) << what;
        EXPECT_TRUE(reply.GetBytes().empty()) << what;
    }
    boost::filesystem::remove_all(ReplyPath());
}

// Drives IOHandler directly, because the test has to place Close between the write and the read.
// The callback hands back the status it is given, so it does not turn a failure into success.
TEST_F(SimulationModeTest, PendingReplyOutlivesCloseAndIsServedOnce) {
    int32_t (*callback)(void*, int32_t, const char*) = [](void*, int32_t s, const char*) {
        return s;
    };
    const uint8_t address[] = {'s'};
    NvData data{address, 1};
    printerIO::IOHandler port(&data, callback, nullptr, TEST_PORT_BUNDLE);
    ASSERT_EQ(0, port.Open());
    const uint8_t command[] = {0x41, 0x42};
    int64_t length = 2;
    EXPECT_EQ(0, port.Write(command, &length));
    length = 2;
    const uint8_t other[] = {0x45};
    EXPECT_EQ(0, port.Write(other, &length)) << "a write never fails in simulation";
    port.Close();
    uint8_t buffer[64] = {};
    // The length goes in as the buffer's capacity and comes back as the number of bytes delivered,
    // so it must be set again before each Read.
    length = sizeof(buffer);
    EXPECT_EQ(0, port.Read(buffer, &length)) << "kind 1000 survives Close";
    EXPECT_EQ(12, length);
    EXPECT_EQ(0, std::memcmp(buffer, "remote reply", 12)) << "the first pending reply stays";
    length = sizeof(buffer);
    // The first Read used up the pending reply. The next one answers -43 and sets the length to 0,
    // even though the buffer still has room for 64 bytes.
    EXPECT_EQ(-43, port.Read(buffer, &length));
    EXPECT_EQ(0, length);
}

}  // namespace
