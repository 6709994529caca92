// The simulated printer on a network port (SNMP carriage, address information) and the port
// lock that catches two open ports of one printer.

#include <atomic>
#include <string>
#include <thread>

#include "SimPrinterFixture.h"

namespace simtest {
namespace {

using printerIO::CommandVO;

// The part before the colon is the serial given to init for this printer. The facade finds the
// printer by this whole text, so the two must be changed together.
const char kNetName[] = "NET0001:RX-K5300W Series";
const char kAliasName[] = "ALIAS:RX-K5300W Series";

// The path is made absolute because the plug-in refuses a state address with a relative path.
std::string NetStatePath() {
    return (boost::filesystem::current_path() / "net1.json").string();
}

// Both printers go into the store before the first lookup of the process.
class SimNetworkEnvironment : public SimPrinterEnvironment {
  public:
    void SetUp() override {
        // The base class goes first. A fatal failure in this set-up makes googletest skip the
        // tests altogether, so they never run against a half-filled store.
        SimPrinterEnvironment::SetUp();
        ASSERT_EQ(0, Sim({"init", NetStatePath(), "--serial", "NET0001", "--kind", "net"}));
        ASSERT_EQ(0, Sim({"register", NetStatePath()}));
        // The USB printer once more, under another name.
        ASSERT_EQ(0, Sim({"register", StatePath(), "--name", kAliasName}));
    }
};

std::vector<picojson::object> NetJournal() {
    return Journal(NetStatePath());
}

class SimNetworkTest : public SimPrinterTest {
  protected:
    void SetUp() override {
        SimPrinterTest::SetUp();
        // Starting from a fresh state keeps a fault or a changed community of one test out of the
        // next. The journal is emptied last, so the counts in the tests cover only their own
        // calls. The registration is not repeated, as the environment has already made it.
        ASSERT_EQ(0, Sim({"init", NetStatePath(), "--serial", "NET0001", "--kind", "net"}));
        ASSERT_EQ(0, Sim({"journal", NetStatePath(), "--clear"}));
    }

    // If the port cannot be opened, the error is returned and *reply keeps its old content. Once
    // opened, *reply is overwritten even when Send fails, so callers must look at the result
    // first.
    PIOErr SendNet(const Bytes& bytes, CommandVO::Attributes attributes, Bytes* reply) {
        printerIO::PrinterIOFacade facade{nuvel::String(kNetName)};
        PIOErr opened = facade.Open();
        if (opened != 0) {
            return opened;
        }
        CommandVO answer;
        PIOErr result = facade.Send(CommandVO(bytes, CommandVO::Remote, attributes), &answer);
        *reply = answer.GetBytes();
        return result;
    }
};

// The count 04 00 covers the 01 byte and the three letters; the expected answer carries only the
// letters.
const Bytes kEcho{0x3F, 0x3F, 0x04, 0x00, 0x01, 'a', 'b', 'c'};

TEST_F(SimNetworkTest, BgjcCommandTravelsBySnmp) {
    Bytes reply;
    ASSERT_EQ(0, SendNet(kEcho, CommandVO::bgjc | CommandVO::hasReply, &reply));
    EXPECT_EQ("@BDC PS\r\n??:abc;\f", std::string(reply.begin(), reply.end()));
    int snmp = 0;
    // The reply text is the same over either route, so the journal has to show which one was
    // taken: no write at all, and one control call with code 6.
    for (const picojson::object& line : NetJournal()) {
        EXPECT_NE("write", Call(line));
        if (Call(line) == "control" && Field(line, "code") == "6") {
            ++snmp;
            // The community is masked in both directions.
            EXPECT_EQ(std::string::npos, Field(line, "in").find(ToHexForTest({'p', 'u', 'b'})));
            // 2A is the asterisk; six of them stand where the six letters of the community were.
            EXPECT_NE(std::string::npos, Field(line, "in").find("2A2A2A2A2A2A"));
            EXPECT_EQ(std::string::npos, Field(line, "out").find(ToHexForTest({'p', 'u', 'b'})));
        }
    }
    // Exactly one exchange, so a repeated request would fail the test too.
    EXPECT_EQ(1, snmp);
}

Bytes FromHexForTest(const std::string& hex) {
    Bytes bytes;
    // Takes two digits at a time, so "3F04" gives 3F and 04. The bound i + 1 < size leaves out a
    // single digit at the end instead of reading past it.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

TEST_F(SimNetworkTest, JournaledRequestPassesTheIndependentDecoder) {
    Bytes reply;
    ASSERT_EQ(0, SendNet(kEcho, CommandVO::bgjc | CommandVO::hasReply, &reply));
    Bytes request;
    for (const picojson::object& line : NetJournal()) {
        if (Call(line) == "control" && Field(line, "code") == "6") {
            request = FromHexForTest(Field(line, "in"));
        }
    }
    // Without a journaled request, the decoder would be given an empty file and its failure would
    // hide the real cause.
    ASSERT_FALSE(request.empty());
    const std::string path = "journaled-request.ber";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the Python process opens it; a named stream would need an explicit close.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(request.data()),
               static_cast<std::streamsize>(request.size()));
    const char* source = std::getenv("NUVEL_SOURCE_DIR");
    // The variable has to be checked before the path is built, because a std::string must not be
    // made from a null pointer. In the command, the single quotes around the asterisks keep the
    // shell from expanding them as a file pattern.
    ASSERT_NE(nullptr, source);
    // The masked community ("public" as six "*") keeps the message's layout; the agent's
    // default enterprise number is 16383.
    const std::string command =
        "/usr/bin/python3 " +
        Quote(std::string(source) + "/tests/printer.io/SNMP/snmp_get_request_check.py") + " " +
        path + " remote '******' 16383 " + ToHexForTest(kEcho);
    // std::system returns a wait status, not the exit code. WEXITSTATUS has a meaning only after
    // WIFEXITED has confirmed a normal exit, hence the order of the two tests.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

TEST_F(SimNetworkTest, CommandWithoutReplyGivesOK) {
    Bytes reply;
    // The command has a count of zero and is sent without the hasReply flag. The caller still
    // receives the two letters OK rather than an empty answer.
    ASSERT_EQ(0, SendNet({0x41, 0x42, 0x00, 0x00}, CommandVO::bgjc, &reply));
    EXPECT_EQ("OK", std::string(reply.begin(), reply.end()));
}

TEST_F(SimNetworkTest, SnmpErrorStatusIsAFailedReply) {
    // The fault is tied to control calls with code 6, the SNMP exchange, so opening the port is
    // not affected by it.
    ASSERT_EQ(0,
              Sim({"fault", NetStatePath(), R"({"on":"control","code":6,"snmpErrorStatus":2})"}));
    Bytes reply;
    EXPECT_EQ(PIOErr(-101), SendNet(kEcho, CommandVO::bgjc | CommandVO::hasReply, &reply));
}

TEST_F(SimNetworkTest, WrongCommunityIsOffline) {
    // The assigned value is JSON, which is why the quotes belong to the argument. The agent keeps
    // sending its own community, which no longer matches the state's. The result is -102, whereas
    // an SNMP error status gives -101.
    ASSERT_EQ(0, Sim({"set", NetStatePath(), "community=\"secret\""}));
    Bytes reply;
    EXPECT_EQ(PIOErr(-102), SendNet(kEcho, CommandVO::bgjc | CommandVO::hasReply, &reply));
}

// The same command and the same answer as in the bgjc test, with only that flag left out. The
// three writes in the journal prove the other route.
TEST_F(SimNetworkTest, WithoutBgjcTheEnvelopeIsUsed) {
    Bytes reply;
    ASSERT_EQ(0, SendNet(kEcho, CommandVO::hasReply, &reply));
    EXPECT_EQ("@BDC PS\r\n??:abc;\f", std::string(reply.begin(), reply.end()));
    int writes = 0;
    for (const picojson::object& line : NetJournal()) {
        writes += Call(line) == "write" ? 1 : 0;
    }
    EXPECT_EQ(3, writes);
}

TEST_F(SimNetworkTest, AddressInformationGivesTheStateAddress) {
    nuvel::String address;
    ASSERT_EQ(0, printerIO::PrinterIOFacade::GetIPAddressString(nuvel::String(kNetName), &address));
    EXPECT_EQ("127.0.0.2", address.ToSystemString());
    // The address comes back in a result that has to be released through the plug-in, so a
    // freeResult line must appear somewhere in the journal.
    bool freed = false;
    for (const picojson::object& line : NetJournal()) {
        freed = freed || Call(line) == "freeResult";
    }
    EXPECT_TRUE(freed);
}

TEST_F(SimNetworkTest, DeviceIdIsReadFromThePort) {
    printerIO::PrinterIOFacade facade{nuvel::String(kNetName)};
    ASSERT_EQ(0, facade.Open());
    nuvel::String region;
    ASSERT_EQ(0, facade.GetDeviceRegionString(&region));
    EXPECT_EQ("20", region.ToSystemString());
    // Counts over Open and the region query together: the device ID may be fetched only once
    // between them.
    int reads = 0;
    for (const picojson::object& line : NetJournal()) {
        reads += Call(line) == "control" && Field(line, "code") == "8" ? 1 : 0;
    }
    EXPECT_EQ(1, reads);
}

// The journal lines of one port object of this process, by position in the journal.
std::vector<std::size_t> LinesOfPort(const std::vector<picojson::object>& lines,
                                     const std::string& port) {
    // Positions are collected in ascending order, so front() is the port's first call and back()
    // its last.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Field(lines[i], "port") == port) {
            positions.push_back(i);
        }
    }
    return positions;
}

TEST_F(SimNetworkTest, IoLockMakesASecondOpenWaitForTheClose) {
    // Each status call takes at least 50 ms, so the three calls below leave the second thread
    // ample time to get through if the lock did not hold it.
    ASSERT_EQ(0, Sim({"fault", StatePath(), R"({"on":"status","delayMs":50})"}));
    printerIO::PrinterIOFacade a{nuvel::String(kPrinterName)};
    ASSERT_EQ(0, a.Open());
    // Written by the second thread while this one reads it, so it has to be atomic.
    std::atomic<bool> bOpened{false};
    std::thread b([&] {
        printerIO::PrinterIOFacade facade{nuvel::String(kPrinterName)};
        EXPECT_EQ(0, facade.Open());
        bOpened = true;
    });
    CommandVO status;
    // Only EXPECT is used while the thread runs. A failing ASSERT would return from the test and
    // destroy a joinable std::thread, which ends the whole process.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, a.GetStatus(&status));
        EXPECT_FALSE(bOpened);
    }
    // Must come before the join: the other thread is waiting for this lock, so joining first would
    // never return.
    a.Close();
    b.join();
    const std::vector<picojson::object> lines = Journal();
    // A had opened before the thread was started, so the first execute line names A's port and a
    // later one names B's.
    std::string aPort, bPort;
    for (const picojson::object& line : lines) {
        if (Call(line) == "execute") {
            (aPort.empty() ? aPort : bPort) = Field(line, "port");
        }
    }
    ASSERT_FALSE(bPort.empty());
    const std::vector<std::size_t> ofA = LinesOfPort(lines, aPort);
    const std::vector<std::size_t> ofB = LinesOfPort(lines, bPort);
    ASSERT_FALSE(ofA.empty());
    ASSERT_FALSE(ofB.empty());
    EXPECT_LT(ofA.back(), ofB.front()) << "every call of A comes before B's first";
    int busy = 0;
    // An open with status 1 is how the journal shows a port refused as busy. None may occur, since
    // the lock must make B wait before it reaches the plug-in.
    for (const picojson::object& line : lines) {
        busy += Call(line) == "open" && Field(line, "status") == "1" ? 1 : 0;
    }
    EXPECT_EQ(0, busy) << "never two open ports";
}

TEST_F(SimNetworkTest, IoLockRefusesTryOpenAtOnceAndLeavesOtherPrintersAlone) {
    printerIO::PrinterIOFacade a{nuvel::String(kPrinterName)};
    ASSERT_EQ(0, a.Open());
    // Taken after A's open. The second printer writes to the journal of its own state, so its
    // calls do not disturb the comparison at the end.
    const std::size_t before = Journal().size();
    std::atomic<bool> bDone{false};
    std::thread b([&] {
        printerIO::PrinterIOFacade same{nuvel::String(kPrinterName)};
        EXPECT_EQ(PIOErr(-103), same.TryOpen());
        printerIO::PrinterIOFacade other{nuvel::String(kNetName)};
        EXPECT_EQ(0, other.Open());
        CommandVO status;
        EXPECT_EQ(0, other.GetStatus(&status));
        bDone = true;
    });
    // A is still open here. If either open in the thread waited for A's lock, the test would hang
    // at this join instead of reporting a failure.
    b.join();
    EXPECT_TRUE(bDone) << "done while A still holds its printer";
    EXPECT_EQ(before, Journal().size()) << "a refused TryOpen calls no plug-in entry";
}

TEST_F(SimNetworkTest, FacadeOpenedTwiceKeepsOneLockAndOnePort) {
    printerIO::PrinterIOFacade a{nuvel::String(kPrinterName)};
    ASSERT_EQ(0, a.Open());
    // The facade already holds the lock of this name, so a second Open must not wait for it, or it
    // would block on itself.
    ASSERT_EQ(0, a.Open()) << "the earlier port is closed before the new one opens";
    ASSERT_EQ(0, a.TryOpen());
    printerIO::PrinterIOFacade other{nuvel::String(kPrinterName)};
    EXPECT_EQ(PIOErr(-103), other.TryOpen());
    // One Close undoes all three opens: the lock is not counted, and the other facade gets it
    // straight away.
    a.Close();
    EXPECT_EQ(0, other.TryOpen());
}

TEST_F(SimNetworkTest, SecondOpenPortOfOnePrinterIsBusy) {
    printerIO::PrinterIOFacade first{nuvel::String(kPrinterName)};
    ASSERT_EQ(0, first.Open());
    // Another name for the same printer passes the agent's I/O lock, but not the port's.
    printerIO::PrinterIOFacade second{nuvel::String(kAliasName)};
    // Here the refusal comes from the port, with -102; a refusal by the agent's lock gives -103.
    EXPECT_EQ(PIOErr(-102), second.Open());
    second.Close();  // a failed open keeps the agent's lock of that name
    // Both closes are needed before the third open: second's frees the lock on the alias and
    // first's frees the port itself.
    first.Close();
    printerIO::PrinterIOFacade third{nuvel::String(kAliasName)};
    EXPECT_EQ(0, third.Open());
    int busy = 0;
    for (const picojson::object& line : Journal()) {
        busy += Call(line) == "open" && Field(line, "status") == "1" ? 1 : 0;
    }
    // Both names lead to the same state file, so one journal shows every open. Only the second
    // facade's attempt may be busy.
    EXPECT_EQ(1, busy);
}

}  // namespace
}  // namespace simtest

// A main of its own is needed to add the environment before the tests run. Googletest takes
// ownership of the environment object, so it is not deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new simtest::SimNetworkEnvironment);
    return RUN_ALL_TESTS();
}
