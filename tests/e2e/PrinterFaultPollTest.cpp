// The printer lost in the middle of a monitoring poll, then back, against the agent binary with
// monitoring on: its status record cannot be read once after the printer opened, or it cannot
// be opened. The agent publishes the offline copy of the last status, then the real status at a
// later poll, keeps serving, and leaves the printers row as it was. Each case waits for real poll
// intervals, so each runs as a program of its own (fault-printer.cmake).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <picojson.h>

#include "AgentHarness.h"

namespace {

using agente2e::AgentLog;
using agente2e::AgentProcess;
using agente2e::Broker;
using agente2e::RequestText;

// The next 10 s poll, then the 20 s poll that follows an offline status, with room.
constexpr std::chrono::milliseconds kPolls(45000);

picojson::object Member(const picojson::object& object, const std::string& name) {
    const auto it = object.find(name);
    return it != object.end() && it->second.is<picojson::object>()
               ? it->second.get<picojson::object>()
               : picojson::object();
}

picojson::object ParseObject(const std::string& text) {
    picojson::value value;
    picojson::parse(value, text);
    return value.is<picojson::object>() ? value.get<picojson::object>() : picojson::object();
}

double ResultOf(const std::string& reply) {
    const picojson::object body = Member(ParseObject(reply), "reply");
    const auto it = body.find("result");
    return it != body.end() && it->second.is<double>() ? it->second.get<double>() : 1e9;
}

// The "args" of an event text.
picojson::object EventArgs(const std::string& body) {
    return Member(Member(ParseObject(body), "event"), "args");
}

std::string Text(const picojson::object& object, const std::string& name) {
    const auto it = object.find(name);
    return it != object.end() ? it->second.serialize() : "<none>";
}

// Positions of the lines under `function` whose text starts with `prefix`.
std::vector<size_t> LinesStarting(const AgentLog& log, const std::string& function,
                                  const std::string& prefix) {
    std::vector<size_t> found;
    const std::vector<AgentLog::Line> lines = log.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].function == function && lines[i].text.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(i);
        }
    }
    return found;
}

class PrinterFaultPollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        agente2e::PrepareRoot();
        serial_ = "PF" + std::to_string(::getpid());
        agente2e::PrepareSimPrinter("P1", serial_);
        ASSERT_EQ(hostdb::Execute(hostdb::DefaultPath(), "UPDATE printers SET printer_id='" +
                                                             serial_ + "' WHERE name='P1'"),
                  "");
    }

    void TearDown() override {
        if (agent_ && agent_->Child().IsRunning()) {
            EXPECT_EQ(agent_->Stop(), 0);
        }
        if (agent_) {
            EXPECT_EQ(agent_->SanitizerReport(), "");
        }
        broker_.ExpectClean();
    }

    static std::string Query(const std::string& sql) {
        return hostdb::QueryText(hostdb::DefaultPath(), sql);
    }

    std::string Call(const std::string& type, const std::string& args = "{}") {
        return broker_.Call("P1", RequestText(type, args, "r" + std::to_string(++calls_), serial_));
    }

    // The bodies of the status notifications so far, in order.
    std::vector<picojson::object> Statuses() {
        std::vector<picojson::object> statuses;
        for (const auto& notification : broker_.Sim().Notifications()) {
            if (notification.topic == "NotifyStatus_P1") {
                statuses.push_back(EventArgs(notification.body));
            }
        }
        return statuses;
    }

    void StartMonitoring() {
        agent_ = std::make_unique<AgentProcess>(std::vector<std::string>{"P1", "0"});
        ASSERT_TRUE(broker_.Sim().WaitAnnouncements("P1", 1, agente2e::kWait));
        ASSERT_EQ(ResultOf(Call("StartPrinter")), 0);
        ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4"));
        rowid_ = Query("SELECT rowid FROM printers WHERE name='P1'");
    }

    // Still serving, from the cache the last poll left; the row neither lost nor duplicated
    // nor rewritten; a clean stop.
    void ExpectServingAndRowKept() {
        const std::string status = Call("GetStatus");
        EXPECT_EQ(ResultOf(status), 0) << status;
        EXPECT_NE(status.find("\"status\":\"Ready\""), std::string::npos) << status;
        EXPECT_EQ(ResultOf(Call("GetAttributes")), 0);
        EXPECT_EQ(Query("SELECT count(*) FROM printers"), "1");
        EXPECT_EQ(Query("SELECT rowid FROM printers WHERE name='P1'"), rowid_);
        EXPECT_EQ(Query("SELECT printer_id FROM printers WHERE name='P1'"), serial_);
        EXPECT_EQ(agent_->Stop(), 0);
    }

    std::string serial_;
    std::string rowid_;
    int calls_ = 0;
    Broker broker_;
    std::unique_ptr<AgentProcess> agent_;
};

TEST_F(PrinterFaultPollTest, StatusReadLostAfterTheOpenIsOfflineThenReadyAgain) {
    ASSERT_NO_FATAL_FAILURE(StartMonitoring());
    const size_t ready = broker_.CountNotifications("NotifyStatus_P1", "\"statusRaw\":4");

    // The next poll opens the printer and reads the status once; the read after fails.
    ASSERT_EQ(simtest::Sim({"fault", simtest::StatePath(),
                            R"({"on":"status","after":1,"times":1,"status":-65})"}),
              0);
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"status\":\"Offline\"", 1, kPolls));
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4", ready + 1, kPolls));

    // Ready, Offline, Ready: the offline status is the last one marked offline, and keeps what
    // the printer last reported.
    std::vector<picojson::object> statuses = Statuses();
    size_t offline = 0;
    while (offline < statuses.size() && Text(statuses[offline], "status") != "\"Offline\"") {
        ++offline;
    }
    ASSERT_GT(offline, 0u);
    ASSERT_LT(offline + 1, statuses.size());
    const picojson::object& before = statuses[offline - 1];
    const picojson::object& lost = statuses[offline];
    const picojson::object& back = statuses[offline + 1];
    EXPECT_EQ(Text(before, "status"), "\"Ready\"");
    EXPECT_EQ(Text(lost, "statusRaw"), "-65280");
    for (const char* kept : {"inkInfo", "tanks", "error", "warning", "inputPath", "mechaParam"}) {
        EXPECT_EQ(Text(lost, kept), Text(before, kept)) << kept;
    }
    EXPECT_EQ(Text(back, "status"), "\"Ready\"");
    EXPECT_EQ(Text(back, "statusRaw"), "4");
    EXPECT_EQ(Text(back, "inkInfo"), Text(before, "inkInfo"));
    EXPECT_EQ(broker_.CountNotifications("NotifyStatus_P1", "\"status\":\"Offline\""), 1u);

    const AgentLog log("P1");
    const long lostRead = log.Index("UpdatePrinterStatus", "status error: PIOErr::PrinterOffline");
    EXPECT_GE(lostRead, 0);
    EXPECT_EQ(log.Count("UpdatePrinterStatus", "status error: PIOErr::PrinterOffline"), 1u);
    EXPECT_EQ(log.Count("GetStatus", "error: -65"), 1u);  // the plug-in's status, as it came
    const std::vector<size_t> offlineLines =
        LinesStarting(log, "Update", "notify status: \"Offline\", statusRaw: -65280, error: ");
    ASSERT_EQ(offlineLines.size(), 1u);
    EXPECT_LT(lostRead, static_cast<long>(offlineLines[0]));
    const std::vector<size_t> readyLines =
        LinesStarting(log, "Update", "notify status: \"Ready\", statusRaw: 4, error: ");
    ASSERT_GE(readyLines.size(), 2u);
    EXPECT_LT(offlineLines[0], readyLines.back());

    ExpectServingAndRowKept();
}

// The next two polls cannot open the printer (its port answers busy): the first publishes the
// offline copy, the second finds the printer already offline and publishes nothing; the third
// opens it again.
TEST_F(PrinterFaultPollTest, OpenRefusedTwiceIsOfflineOnceThenReady) {
    ASSERT_NO_FATAL_FAILURE(StartMonitoring());
    const size_t ready = broker_.CountNotifications("NotifyStatus_P1", "\"statusRaw\":4");
    ASSERT_EQ(
        simtest::Sim({"fault", simtest::StatePath(), R"({"on":"open","times":2,"status":1})"}), 0);
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"status\":\"Offline\"", 1, kPolls));
    const AgentLog log("P1");
    ASSERT_TRUE(log.WaitFor("OpenPrinterFacade", "open failed: P1 error: PIOErr::PrinterOffline", 2,
                            kPolls));
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4", ready + 1, kPolls));

    std::vector<std::string> words;
    for (const picojson::object& status : Statuses()) {
        words.push_back(Text(status, "status") + " " + Text(status, "statusRaw"));
    }
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(words.end() - 3, words.end()),
              (std::vector<std::string>{"\"Ready\" 4", "\"Offline\" -65280", "\"Ready\" 4"}));

    // Each refusal is logged; only the first wrote a status.
    EXPECT_EQ(log.Count("OpenLibrary", "failed P1 error: 1"), 2u);
    EXPECT_EQ(log.Count("OpenPrinterFacade", "open failed: P1 error: PIOErr::PrinterOffline"), 2u);
    EXPECT_EQ(log.Count("PreUpdate", "status error: PIOErr::PrinterOffline"), 1u);
    EXPECT_EQ(
        LinesStarting(log, "Update", "notify status: \"Offline\", statusRaw: -65280, ").size(), 1u);
    EXPECT_EQ(simtest::ReadJson(simtest::StatePath())
                  .at("faults")
                  .get<picojson::array>()[0]
                  .get<picojson::object>()
                  .at("times")
                  .get<double>(),
              0.0);
    ExpectServingAndRowKept();
}

}  // namespace
