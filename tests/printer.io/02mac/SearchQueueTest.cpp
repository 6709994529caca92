// The search's queue step against the simulated printer, a private print scheduler
// (tests/support/private-cupsd) and the fake connection-address framework: print queues of the
// table's models are attached to the printer of the same serial.
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FakeKnoSupport.h"
#include "PrinterIOFacade.h"
#include "PrivateCupsd.h"
#include "SearchTestSupport.h"
#include "SimPrinterFixture.h"

namespace {

namespace fs = boost::filesystem;
using simtest::Sim;

// The model table is keyed by the full printer name with its "NUVEL " prefix, while the store keys
// below join the serial and the model without it.
const char kModel[] = "NUVEL RX-K5300W Series";
const char kKeyA[] = "SN-A:RX-K5300W Series";
const char kKeyOther[] = "SN-O:RX-OTHER Series";

std::string State(const std::string& name) {
    return (fs::current_path() / (name + ".json")).string();
}

// NUVEL_SOURCE_DIR must be set to the root of the source tree, because the tests run in another
// directory.
std::string Ppd() {
    return std::string(std::getenv("NUVEL_SOURCE_DIR")) +
           "/tests/printer.io/02mac/ForDriver/fixtures/k5300-absent.ppd";
}

privatecupsd::Scheduler* g_scheduler = nullptr;
// 0 means the scheduler runs and 77 that it cannot run here, which skips the tests. The initial -1
// and other values fail them in the fixture's SetUp.
int g_schedulerStatus = -1;

// One scheduler with its two queues serves all tests of the process. HOME is moved into its
// private root before it starts.
class SchedulerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        fs::create_directories(privatecupsd::Root() + "/home");
        ::setenv("HOME", (privatecupsd::Root() + "/home").c_str(), 1);
        g_scheduler = new privatecupsd::Scheduler();
        g_schedulerStatus = g_scheduler->Start();
        // No failure is raised here; the status is left for the fixture, which decides between
        // skipping and failing.
        if (g_schedulerStatus != 0) {
            return;
        }
        // "Good" leads to printer SN-A, "Elsewhere" to a printer of another serial.
        ASSERT_EQ(0, g_scheduler->AddQueue("Good", Ppd(), "Good Queue"));
        ASSERT_EQ(0, g_scheduler->AddQueue("Elsewhere", Ppd(), "Elsewhere Queue"));
    }
    void TearDown() override {
        delete g_scheduler;
        g_scheduler = nullptr;
    }
};

// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SchedulerEnvironment);

bool JournalHasOpen(const std::string& state) {
    for (const picojson::object& line : simtest::Journal(state)) {
        if (simtest::Call(line) == "open") {
            return true;
        }
    }
    return false;
}

// Every test gets fresh printer states: SN-A and SN-O are attached, while SN-B exists only as the
// target of a queue.
class SearchQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (g_schedulerStatus == 77) {
            GTEST_SKIP() << "no private scheduler can run here";
        }
        ASSERT_EQ(0, g_schedulerStatus);
        if (!searchtest::AddSourceAddresses({"192.0.2.20"})) {
            GTEST_SKIP() << "no private network";
        }
        piotest::StartLog();
        boost::system::error_code ec;
        // The link may be left from the test before; ec takes that error so that it does not
        // throw.
        fs::create_directory_symlink(simtest::BinDir() + "/ZPTP.plugin", "ZPTP.plugin", ec);
        searchtest::WriteSupportList();
        piotest::SupportFolder();
        // Printers attached by an earlier test must go first, or they would show up in this search
        // too.
        fs::remove_all("printer-sim/attached");
        for (const char* serial : {"SN-A", "SN-O", "SN-B"}) {
            ASSERT_EQ(0, Sim({"init", State(serial), "--serial", serial, "--kind", "usb"}));
        }
        // A different MDL gives this printer the key SN-O:RX-OTHER Series and keeps it out of the
        // model table set below.
        ASSERT_EQ(0, Sim({"set", State("SN-O"),
                          "deviceID=\"MFG:NUVEL;CMD:GENNV;MDL:RX-OTHER Series;\""}));
        ASSERT_EQ(0, Sim({"attach", State("SN-A")}));
        ASSERT_EQ(0, Sim({"attach", State("SN-O")}));
        fakekno::Install();
        // Tells the fake framework where each queue leads. Elsewhere points to SN-B, which is not
        // attached, so its serial matches no printer found.
        fakekno::WriteMap(
            {{"Good", "sim:" + State("SN-A")}, {"Elsewhere", "sim:" + State("SN-B")}});
        printerIO::PrinterIOFacade::SetSearchPrintersModelName({{kModel, "x"}});
    }
};

TEST_F(SearchQueueTest, QueuesOfTheSameSerialAreAttached) {
    testsupport::LndpResponder responder({searchtest::QuickReply()});
    // Cleared so that an open in the journal can only come from the search below.
    ASSERT_EQ(0, Sim({"journal", State("SN-O"), "--clear"}));
    const searchtest::Outcome outcome = searchtest::Search({}, {}, false);
    ASSERT_EQ(OK, outcome.result);
    const printerIO::PrinterVO* a = searchtest::Find(outcome, kKeyA);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(kModel, a->printerName.ToUTF8String());
    // The queue is reported by its description, "Good Queue", and not by its scheduler name,
    // "Good".
    EXPECT_EQ(std::vector<std::string>{"Good Queue"}, a->queueNames)
        << "the queue of another serial is not attached";
    const printerIO::PrinterVO* other = searchtest::Find(outcome, kKeyOther);
    ASSERT_NE(nullptr, other);
    EXPECT_TRUE(other->queueNames.empty());
    EXPECT_FALSE(JournalHasOpen(State("SN-O"))) << "a model not in the table opens no port";
}

TEST_F(SearchQueueTest, ABusyPortGivesNoQueuesAndTheSearchSucceeds) {
    testsupport::LndpResponder responder({searchtest::QuickReply()});
    // The child reports through ready that it holds the lock, and the parent lets it go through
    // release. Without the first pipe the search could run before the port is busy.
    int ready[2];
    int release[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(release));
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // The child locks the port file of SN-A and then blocks in read, so the lock lasts for the
    // whole search. It leaves through _exit, which skips the exit handlers and static destructors
    // inherited from the test process.
    if (holder == 0) {
        const int fd = ::open((State("SN-A") + ".port").c_str(), O_RDWR | O_CREAT, 0644);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char byte = 0;
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(1, ::read(ready[0], &ok, 1));
    ASSERT_EQ('y', ok);
    const searchtest::Outcome outcome = searchtest::Search({}, {}, false);
    (void)!::write(release[1], "x", 1);
    // The child is released and reaped before the outcome is checked, so a failed check does not
    // leave it waiting with the lock.
    int status = 0;
    ::waitpid(holder, &status, 0);
    ASSERT_EQ(OK, outcome.result);
    const printerIO::PrinterVO* a = searchtest::Find(outcome, kKeyA);
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->queueNames.empty());
}

}  // namespace
