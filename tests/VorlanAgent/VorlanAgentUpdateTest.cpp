// The monitoring update in process, through the real facade and the simulated printer of this
// build tree, a real host database and a real UDP listener inside the test's private network.

#include <gtest/gtest.h>
#include <net/if.h>
#include <picojson.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

#include "CheckerFixture.h"
#include "HostDatabase.h"
#include "PrinterLibFacade.h"
#include "PrinterMonitor.h"
#include "SimPrinterFixture.h"
#include "SystemRoot.h"
#include "TraceLines.h"
#include "UdpListener.h"
#include "VorlanAgent.h"
#include "VorlanDBAccessor.h"
#include "VorlanRequest.h"

namespace {

using simtest::Sim;
using testsupport::TraceLines;

const char kName[] = "SIM0001:RX-K5300W Series";  // the store key of SimPrinterEnvironment
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><serial>";

// The texts that begin with `lead`.
std::vector<std::string> Starting(const std::vector<std::string>& texts, const std::string& lead) {
    std::vector<std::string> found;
    for (const std::string& text : texts) {
        if (text.compare(0, lead.size(), lead) == 0) {
            found.push_back(text);
        }
    }
    return found;
}

class AgentEnvironment : public simtest::SimPrinterEnvironment {
  public:
    void SetUp() override {
        boost::filesystem::create_directories(
            nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/"));
        boost::filesystem::create_directories(
            nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel MediaDock/"));
        simtest::SimPrinterEnvironment::SetUp();
        VorlanAgent::Init();
    }
};

class UpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without the veth pair the broadcast fails with ENETUNREACH and proves nothing.
        ASSERT_NE(if_nametoindex("nv0"), 0u) << "no test network";
        ASSERT_TRUE(listener_.IsBound());
        static int cases = 0;
        serial_ = "UPD" + std::to_string(++cases);
        ASSERT_EQ(0, Sim({"init", simtest::StatePath(), "--serial", serial_, "--valid-banks"}));
        db_ = hostdb::DefaultPath();
        boost::filesystem::remove(db_);
        ASSERT_EQ(hostdb::Create(db_), "");
        ASSERT_EQ(hostdb::Execute(db_, std::string("UPDATE printers SET name = '") + kName +
                                           "', printer_id = 'OLD', interface_type = 2, "
                                           "option = x'0102', media_id = x''"),
                  "");
    }
    void TearDown() override {
        PrinterLib::PrinterMonitor::QuitAll();
        PrinterLib::PrinterLibFacade::Quit();
    }

    std::string Row() {
        return hostdb::QueryText(
            db_,
            "SELECT printer_id || '|' || model || '|' || interface_type || '|' || hex(option) "
            "|| '|' || length(media_id) FROM printers");
    }
    std::string RowId() { return hostdb::QueryText(db_, "SELECT rowid FROM printers"); }

    // Every datagram that arrives within a second of the last one.
    std::vector<std::string> Datagrams() {
        std::vector<std::string> texts;
        std::string text;
        while (listener_.Receive(text) >= 0) {
            texts.push_back(text);
        }
        return texts;
    }

    testsupport::Listener listener_{"0.0.0.0", 30559};
    std::string serial_;
    std::string db_;
};

TEST_F(UpdateTest, ForcedFirstUpdateThenOnlyWhatChanged) {
    TraceLines trace;
    VorlanAgent agent(kName, "id1", 0);
    Vorlan::PrinterID printerID;
    int interval = 10;
    ASSERT_EQ(agent.Update(printerID, interval, true), PIOErr::OK);
    EXPECT_EQ(printerID.serial, nuvel::String(serial_));
    EXPECT_EQ(printerID.name, nuvel::String(kName));

    const std::vector<std::string> status = Starting(trace.Texts("Update"), "notify status: ");
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0], "notify status: \"Updating\", statusRaw: -65280, error: [], warning: []");
    EXPECT_EQ(status[1].find("notify status: \"Updating\""), std::string::npos) << status[1];
    EXPECT_EQ(Starting(trace.Texts("Update"), "notify attributes update: ").size(), 1u);

    // The first real poll always announces the bank in use.
    const std::vector<std::string> first = Datagrams();
    const std::vector<std::string> banks =
        Starting(first, kHead + serial_ + "</serial><currentBankNo>");
    EXPECT_EQ(banks.size(), 1u);
    EXPECT_EQ(Row(), serial_ + "|NUVEL RX-K5300W Series|1|0102|1");

    // Nothing changed: nothing announced, the row not rewritten.
    const std::string rowid = RowId();
    TraceLines quiet;
    EXPECT_EQ(agent.Update(printerID, interval, false), PIOErr::OK);
    EXPECT_TRUE(Starting(Datagrams(), kHead).empty());
    EXPECT_TRUE(Starting(quiet.Texts("Update"), "notify media update: ").empty());
    EXPECT_EQ(RowId(), rowid);

    // Bank 3's change counter moves: NotifyMedia and its datagram.
    ASSERT_EQ(0, Sim({"set", simtest::StatePath(), "banks.2.record=\"000001000000000201\""}));
    TraceLines media;
    EXPECT_EQ(agent.Update(printerID, interval, false), PIOErr::OK);
    EXPECT_EQ(media.Count("Update", "notify media update: [3]"), 1u);
    EXPECT_EQ(Starting(Datagrams(), kHead),
              std::vector<std::string>{kHead + serial_ +
                                       "</serial><updatedMediaNo>3</updatedMediaNo></data>"});
    EXPECT_EQ(RowId(), rowid);
}

TEST_F(UpdateTest, WithoutARowNothingIsWrittenAndTheFacadeIsCreated) {
    ASSERT_EQ(hostdb::Execute(db_, "DELETE FROM printers"), "");
    VorlanAgent agent(kName, "id1", 0);
    EXPECT_FALSE(PrinterLib::PrinterLibFacade::TryGetInstance(kName));
    Vorlan::PrinterID printerID;
    int interval = 10;
    EXPECT_EQ(agent.Update(printerID, interval, true), PIOErr::OK);
    EXPECT_TRUE(PrinterLib::PrinterLibFacade::TryGetInstance(kName));
    EXPECT_EQ(hostdb::QueryText(db_, "SELECT count(*) FROM printers"), "0");
}

// As at shutdown: the monitors stop before their runner goes, which they queue on.
void StopMonitoring(Vorlan::AgentRequestRunner& runner) {
    runner.Quit();
    PrinterLib::PrinterMonitor::QuitAll();
}

Vorlan::VorlanMessageFormat Request(const char* type) {
    Vorlan::VorlanMessageFormat request;
    EXPECT_TRUE(request.Parse(std::string("{\"request\":{\"type\":\"") + type +
                              "\",\"device\":{\"printerID\":{\"name\":\"\",\"serial\":\"\"}},"
                              "\"args\":{},\"id\":\"r1\"}}"));
    return request;
}

TEST_F(UpdateTest, MonitoringRunsForcedFirstUpdateOnTheRunner) {
    TraceLines trace;
    VorlanAgent agent(kName, "id1", 0);
    Vorlan::AgentRequestRunner runner;
    runner.Start();
    EXPECT_EQ(agent.StartPrinter(Request("StartPrinter"), ZMRequestInfo(), runner), PIOErr::OK);
    EXPECT_TRUE(trace.WaitFor(
        "Update", "notify status: \"Updating\", statusRaw: -65280, error: [], warning: []", 1,
        std::chrono::seconds(20)));
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Starting(trace.Texts("Update"), "notify attributes update: ").size() >= 1; },
        std::chrono::seconds(20)));

    // A running monitor refuses a second start.
    EXPECT_EQ(agent.StartPrinter(Request("StartPrinter"), ZMRequestInfo(), runner),
              PIOErr::BadArguments);
    EXPECT_EQ(trace.Count("StartPrinter", std::string("monitoring object create failed: ") + kName),
              1u);

    // Stopped, also when stopped already, and started again.
    EXPECT_EQ(agent.EndPrinter(Request("EndPrinter"), ZMRequestInfo()), PIOErr::OK);
    EXPECT_EQ(agent.EndPrinter(Request("EndPrinter"), ZMRequestInfo()), PIOErr::OK);
    EXPECT_EQ(agent.StartPrinter(Request("StartPrinter"), ZMRequestInfo(), runner), PIOErr::OK);
    StopMonitoring(runner);
}

// A coordinated USB printer (bit 0x20) whose polling the other monitoring program's stand-in
// decides. The printer is not in the store: only the permission matters here.
class CoordinatedTest : public monitortest::CheckerFixture {
  protected:
    void TearDown() override {
        PrinterLib::PrinterMonitor::QuitAll();
        PrinterLib::PrinterLibFacade::Quit();
        monitortest::CheckerFixture::TearDown();
    }
    // Registers the coordinated facade under `name` before the agent sees it.
    static void Register(const std::string& name, const monitortest::CaseNames& names) {
        const nuvel::String model(names.modelName);
        const nuvel::String serial(names.serial);
        PrinterLib::FacadeHandle facade =
            PrinterLib::PrinterLibFacade::CreateInstance(name, &model, &serial, 0);
        ASSERT_TRUE(facade);
        ASSERT_EQ(facade->GetAttributes() & 0x22u, 0x22u);
    }
};

TEST_F(CoordinatedTest, PollHeldByTheOtherProgramIsRefusedUnlessForced) {
    const monitortest::CaseNames names = Prepare(monitortest::LockFile::Regular, true, 0);
    Register("COORD1", names);
    VorlanAgent agent("COORD1", "id1", 0);
    TraceLines trace;
    Vorlan::PrinterID printerID;
    int interval = 10;
    EXPECT_EQ(agent.Update(printerID, interval, false), PIOErr::PrinterBusy);
    EXPECT_TRUE(trace.Texts("Update").empty());
    // A forced update does not ask: it goes on to open the printer.
    EXPECT_NE(agent.Update(printerID, interval, true), PIOErr::PrinterBusy);
}

TEST_F(CoordinatedTest, CheckThatForbidsPublishesTheAttributesAtOnce) {
    const monitortest::CaseNames names = Prepare(monitortest::LockFile::Regular, true, 1);
    Register("COORD2", names);
    VorlanAgent agent("COORD2", "id1", 0);
    TraceLines trace;
    Vorlan::AgentRequestRunner runner;
    runner.Start();
    EXPECT_EQ(agent.StartPrinter(Request("StartPrinter"), ZMRequestInfo(), runner), PIOErr::OK);
    // Allowed at first: the first update is forced and publishes the attributes.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Starting(trace.Texts("Update"), "notify attributes update: ").size() >= 1; },
        std::chrono::seconds(20)));
    EXPECT_TRUE(trace.Texts("operator()").empty());

    // Taken back by the other program: the next check publishes, monitoring bit cleared.
    ASSERT_EQ("ok", Sim().Do("unlock"));
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return !Starting(trace.Texts("operator()"), "notify attributes update: ").empty(); },
        std::chrono::seconds(20)));
    const std::vector<std::string> published =
        Starting(trace.Texts("operator()"), "notify attributes update: ");
    ASSERT_EQ(published.size(), 1u);
    const unsigned long word = std::stoul(published[0].substr(26));
    EXPECT_EQ(word & 0x10u, 0u) << published[0];
    EXPECT_EQ(word & 0x20u, 0x20u) << published[0];
    StopMonitoring(runner);
}

// Last in the program: VorlanAgent::Quit refuses every later StartPrinter of the process.
class QuitTest : public UpdateTest {};

TEST_F(QuitTest, NothingRestartsAMonitorOnceTheAgentQuits) {
    VorlanAgent agent(kName, "id1", 0);
    Vorlan::AgentRequestRunner runner;
    runner.Start();
    VorlanAgent::Quit();
    EXPECT_EQ(agent.StartPrinter(Request("StartPrinter"), ZMRequestInfo(), runner),
              PIOErr::BadArguments);
    const boost::shared_ptr<PrinterLib::PrinterMonitor> monitor =
        PrinterLib::PrinterMonitor::GetMonitor(kName);
    ASSERT_TRUE(monitor);
    EXPECT_FALSE(monitor->Running());
    runner.Quit();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new AgentEnvironment);
    return RUN_ALL_TESTS();
}
