// The printer lost in the middle of a monitoring poll or of its media gathering, then back,
// against the agent binary with monitoring on. A poll whose status cannot be read, or whose
// printer cannot be opened, publishes the offline copy of the last status, and a later poll the
// real status again. A gathering that loses a bank keeps the media caches as they were, and the
// next one reads the banks again. Throughout the agent keeps serving and leaves the printers row
// as it was. The cases wait for real poll intervals, so each group runs as a program of its own
// (fault-printer.cmake).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <picojson.h>

#include "AgentHarness.h"

namespace {

using agente2e::AgentLog;
using agente2e::AgentProcess;
using agente2e::Broker;
using agente2e::ReplyResult;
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

// The "args" of an event text.
picojson::object EventArgs(const std::string& body) {
    return Member(Member(ParseObject(body), "event"), "args");
}

std::string Text(const picojson::object& object, const std::string& name) {
    const auto it = object.find(name);
    return it != object.end() ? it->second.serialize() : "<none>";
}

picojson::object ReplyArgs(const std::string& reply) {
    return Member(Member(ParseObject(reply), "reply"), "args");
}

// The packet-channel command that reads one custom-media bank.
std::string BankCommand(int bank) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%02X00", bank);
    return std::string("65780800010000001B00") + hex;
}

// "[first,...,last]" as the agent writes a bank list.
std::string BankList(int first, int last) {
    std::string list = "[";
    for (int bank = first; bank <= last; ++bank) {
        list += (bank == first ? "" : ",") + std::to_string(bank);
    }
    return list + "]";
}

// The media answer of `bank` holds the complete custom media that the simulator's bank
// `written` was made with ("init --valid-banks"), under its own number.
void ExpectCustomBank(const picojson::object& args, int bank, int written) {
    const picojson::object record = Member(args, std::to_string(bank));
    char name[32];
    std::snprintf(name, sizeof(name), "\"Custom %02d\"", written);
    EXPECT_EQ(Text(record, "No"), std::to_string(bank)) << bank;
    EXPECT_EQ(Text(record, "MediaName"), name) << bank;
    EXPECT_EQ(Text(record, "MediaID"), std::to_string(5000 + written)) << bank;
    EXPECT_EQ(record.size(), 31u) << bank;  // every parameter of a bank, and "No"
}

// Packet-channel exchanges of the simulator that carried `command`.
size_t Exchanges(const std::string& command) {
    size_t n = 0;
    for (const picojson::object& line : simtest::Journal()) {
        n += simtest::Call(line) == "controlExchange" &&
             simtest::Field(line, "in").compare(0, command.size(), command) == 0;
    }
    return n;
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

class PrinterFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        serial_ = agente2e::PrepareServedPrinter("PF");
        // A journal of its own, should cases share a process.
        ASSERT_EQ(simtest::Sim({"journal", simtest::StatePath(), "--clear"}), 0);
    }

    void TearDown() override {
        agente2e::ExpectStoppedCleanly(agent_);
        broker_.ExpectClean();
    }

    static std::string Query(const std::string& sql) {
        return hostdb::QueryText(hostdb::DefaultPath(), sql);
    }

    std::string Call(const std::string& type, const std::string& args = "{}") {
        return broker_.Call(
            "P1", RequestText(type, args, "r" + std::to_string(++calls_), serial_, name_));
    }

    // The status objects published so far, in order.
    std::vector<picojson::object> Statuses() {
        std::vector<picojson::object> statuses;
        for (const auto& notification : broker_.Sim().Notifications()) {
            if (notification.topic == "NotifyStatus_P1") {
                statuses.push_back(EventArgs(notification.body));
            }
        }
        return statuses;
    }

    // The printer under the name the searched-printer store gives a USB printer, "serial:model",
    // which the agent's busy check of the USB bus reads; the identity (and so the topics) stays
    // "P1".
    void NameAsUsbPrinter() {
        name_ = serial_ + ":RX-K5300W Series";
        ASSERT_EQ(simtest::Sim({"register", simtest::StatePath(), "--name", name_}), 0);
        ASSERT_EQ(hostdb::Execute(hostdb::DefaultPath(),
                                  "UPDATE printers SET name='" + name_ + "' WHERE name='P1'"),
                  "");
    }

    void StartMonitoring() {
        std::string encoded = name_;
        for (std::string::size_type at; (at = encoded.find_first_of(": ")) != std::string::npos;) {
            encoded.replace(at, 1, encoded[at] == ':' ? "%3A" : "%20");
        }
        agent_ = std::make_unique<AgentProcess>(std::vector<std::string>{encoded, "0", "P1"});
        ASSERT_TRUE(broker_.Sim().WaitAnnouncements("P1", 1, agente2e::kWait));
        ASSERT_EQ(ReplyResult(Call("StartPrinter")), 0);
        ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4"));
        rowid_ = Query("SELECT rowid FROM printers WHERE name='" + name_ + "'");
    }

    // Still serving, from the cache the last poll left; the row neither lost nor duplicated
    // nor rewritten; a clean stop.
    void ExpectServingAndRowKept() {
        const std::string status = Call("GetStatus");
        EXPECT_EQ(ReplyResult(status), 0) << status;
        EXPECT_NE(status.find("\"status\":\"Ready\""), std::string::npos) << status;
        EXPECT_EQ(ReplyResult(Call("GetAttributes")), 0);
        EXPECT_EQ(Query("SELECT count(*) FROM printers"), "1");
        EXPECT_EQ(Query("SELECT rowid FROM printers WHERE name='" + name_ + "'"), rowid_);
        EXPECT_EQ(Query("SELECT printer_id FROM printers WHERE name='" + name_ + "'"), serial_);
        EXPECT_EQ(agent_->Stop(), 0);
    }

    std::string serial_;
    std::string name_ = "P1";
    std::string rowid_;
    int calls_ = 0;
    Broker broker_;
    std::unique_ptr<AgentProcess> agent_;
};

TEST_F(PrinterFaultTest, StatusReadLostAfterTheOpenIsOfflineThenReadyAgain) {
    ASSERT_NO_FATAL_FAILURE(StartMonitoring());
    const size_t ready = broker_.CountNotifications("NotifyStatus_P1", "\"statusRaw\":4");

    // The next poll opens the printer and reads the status once; the read after fails.
    ASSERT_EQ(simtest::Sim({"fault", simtest::StatePath(),
                            R"({"on":"status","after":1,"times":1,"status":-65})"}),
              0);
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"status\":\"Offline\"", 1, kPolls));
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4", ready + 1, kPolls));

    // Ready, Offline, Ready: the offline copy keeps everything else the printer last reported.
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
TEST_F(PrinterFaultTest, OpenRefusedTwiceIsOfflineOnceThenReady) {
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

// The first gathering loses the third bank's exchange: nothing of it is cached (the two banks
// read before are dropped with it), the media answer says busy while monitoring runs, and the
// next poll reads all 30 banks again.
TEST_F(PrinterFaultTest, MediaFirstGatheringLosesTheThirdBankThenAllAreRead) {
    ASSERT_EQ(simtest::Sim({"fault", simtest::StatePath(),
                            R"({"on":"controlExchange","match":")" + BankCommand(3) +
                                R"(","times":1,"status":-1})"}),
              0);
    ASSERT_NO_FATAL_FAILURE(StartMonitoring());
    const AgentLog log("P1");
    ASSERT_TRUE(log.WaitFor("GatherUserMediaInfo", "GetChangedMediaInfo error: PIOErr::Fatal"));
    const std::string lost = Call("GetMediaInfo", R"({"no":"all"})");
    EXPECT_EQ(ReplyResult(lost), -11) << lost;
    EXPECT_EQ(picojson::value(ReplyArgs(lost)).serialize(), "{}");
    EXPECT_EQ(broker_.CountNotifications("NotifyMedia_P1"), 0u);
    EXPECT_EQ(Exchanges(BankCommand(4)), 0u);  // the banks after the lost one are not asked

    ASSERT_TRUE(
        broker_.WaitNotification("NotifyMedia_P1", "\"media\":" + BankList(1, 30), 1, kPolls));
    const std::string media = Call("GetMediaInfo", R"({"no":"all"})");
    EXPECT_EQ(ReplyResult(media), 0) << media;
    const picojson::object args = ReplyArgs(media);
    for (int bank = 1; bank <= 30; ++bank) {
        ExpectCustomBank(args, bank, bank);
    }
    EXPECT_NE(Text(args, "utc"), "\"\"");
    EXPECT_EQ(Exchanges(BankCommand(2)), 2u);
    EXPECT_EQ(Exchanges(BankCommand(3)), 2u);
    EXPECT_EQ(Exchanges(BankCommand(4)), 1u);

    EXPECT_EQ(log.Count("SendRecvD4", "error: -1"), 1u);
    EXPECT_EQ(log.Count("GatherChangedMediaInfo", "error PIOErr::Fatal"), 1u);
    EXPECT_EQ(log.Count("GatherUserMediaInfo", "GetChangedMediaInfo error: PIOErr::Fatal"), 1u);
    EXPECT_EQ(log.Count("Update", "notify media update: " + BankList(1, 30)), 1u);
    ExpectServingAndRowKept();
}

// The next poll cannot open the printer because another process holds it (its port answers
// busy while the USB device is present): the busy copy of the status is published; the poll
// after opens it again.
TEST_F(PrinterFaultTest, OpenRefusedWhileHeldIsOperatingThenReady) {
    ASSERT_NO_FATAL_FAILURE(NameAsUsbPrinter());
    ASSERT_NO_FATAL_FAILURE(StartMonitoring());
    const size_t ready = broker_.CountNotifications("NotifyStatus_P1", "\"statusRaw\":4");
    ASSERT_EQ(simtest::Sim({"usb", simtest::StatePath(), "on"}), 0);
    ASSERT_EQ(
        simtest::Sim({"fault", simtest::StatePath(), R"({"on":"open","times":1,"status":1})"}), 0);
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"status\":\"Operating\"", 1, kPolls));
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4", ready + 1, kPolls));

    std::vector<std::string> words;
    for (const picojson::object& status : Statuses()) {
        words.push_back(Text(status, "status") + " " + Text(status, "statusRaw"));
    }
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(words.end() - 3, words.end()),
              (std::vector<std::string>{"\"Ready\" 4", "\"Operating\" -65280", "\"Ready\" 4"}));

    const AgentLog log(name_);
    EXPECT_EQ(log.Count("IsBusy", name_ + " is opend by other proc."), 1u);
    EXPECT_EQ(log.Count("SetOffline", "printer is busy."), 1u);
    EXPECT_EQ(log.Count("PreUpdate", "status error: PIOErr::PrinterOffline"), 1u);
    EXPECT_EQ(
        LinesStarting(log, "Update", "notify status: \"Operating\", statusRaw: -65280, ").size(),
        1u);
    ExpectServingAndRowKept();
}

// A bank answer that goes wrong, and the trace lines it leaves.
struct BankAnswer {
    const char* name;
    const char* effect;             // of the fault rule on bank 3's exchange
    std::vector<std::string> logs;  // under "GatherChangedMediaInfo", each a text's start
    const char* result;             // of the custom gathering
};

class PrinterFaultMediaTest : public PrinterFaultTest,
                              public ::testing::WithParamInterface<BankAnswer> {};

// Banks 2 to 4 change on the printer, and the gathering that reads them gets a bad answer for
// bank 3: the caches keep the three old banks (bank 2's new answer is not mixed in), and the
// next gathering reads all three anew.
TEST_P(PrinterFaultMediaTest, ChangedBanksLoseTheThirdAnswerKeepTheCachedBanks) {
    const BankAnswer& answer = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartMonitoring());
    ASSERT_TRUE(broker_.WaitNotification("NotifyMedia_P1", "\"media\":" + BankList(1, 30)));
    const std::string before = Call("GetMediaInfo", R"({"no":[1,2,3,4,5]})");
    ASSERT_EQ(ReplyResult(before), 0) << before;
    for (int bank = 1; bank <= 5; ++bank) {
        ExpectCustomBank(ReplyArgs(before), bank, bank);
    }

    // Armed first: the fault can only strike once the banks have changed.
    ASSERT_EQ(simtest::Sim({"fault", simtest::StatePath(),
                            R"({"on":"controlExchange","match":")" + BankCommand(3) +
                                R"(","times":1,)" + answer.effect + "}"}),
              0);
    // Banks 2 to 4 now hold bank 10's settings, their change counters moved on.
    const picojson::array banks =
        simtest::ReadJson(simtest::StatePath()).at("banks").get<picojson::array>();
    const std::string params = banks[9].get("params").to_str();
    std::vector<std::string> change{"set", simtest::StatePath()};
    for (int index = 1; index <= 3; ++index) {
        std::string record = banks[index].get("record").to_str();
        ASSERT_EQ(record.substr(14, 2), "01");
        record.replace(14, 2, "02");
        change.push_back("banks." + std::to_string(index) + ".params=\"" + params + "\"");
        change.push_back("banks." + std::to_string(index) + ".record=\"" + record + "\"");
    }
    ASSERT_EQ(simtest::Sim(change), 0);

    const AgentLog log("P1");
    ASSERT_TRUE(log.WaitFor("GatherUserMediaInfo",
                            std::string("GetChangedMediaInfo error: ") + answer.result, 1, kPolls));
    const std::string kept = Call("GetMediaInfo", R"({"no":[1,2,3,4,5]})");
    EXPECT_EQ(ReplyResult(kept), 0) << kept;
    EXPECT_EQ(picojson::value(ReplyArgs(kept)), picojson::value(ReplyArgs(before))) << kept;
    EXPECT_EQ(broker_.CountNotifications("NotifyMedia_P1"), 1u);

    ASSERT_TRUE(broker_.WaitNotification("NotifyMedia_P1", "\"media\":[2,3,4]", 1, kPolls));
    const std::string after = Call("GetMediaInfo", R"({"no":[1,2,3,4,5]})");
    EXPECT_EQ(ReplyResult(after), 0) << after;
    const picojson::object args = ReplyArgs(after);
    ExpectCustomBank(args, 1, 1);
    for (int bank = 2; bank <= 4; ++bank) {
        ExpectCustomBank(args, bank, 10);
    }
    ExpectCustomBank(args, 5, 5);
    EXPECT_NE(Text(args, "utc"), Text(ReplyArgs(before), "utc"));

    for (const std::string& text : answer.logs) {
        EXPECT_EQ(LinesStarting(log, "GatherChangedMediaInfo", text).size(), 1u) << text;
    }
    EXPECT_EQ(log.Count("Update", "notify media update: [2,3,4]"), 1u);
    ExpectServingAndRowKept();
}

// A cut answer still matches its form (the reply field takes what there is) and lacks
// parameters; an answer of another command matches no form.
INSTANTIATE_TEST_SUITE_P(
    Answers, PrinterFaultMediaTest,
    ::testing::Values(
        BankAnswer{"Cut", R"("replyLength":40)", {"error printer reply: "}, "PIOErr::PrinterReply"},
        BankAnswer{"Foreign",
                   R"("reply":"404244432050530D0A76693A4E413B0C")",
                   {"Parse error ReplyResult FAILED. Request: ", "error request: Parse"},
                   "PIOErr::BadArguments"}),
    [](const ::testing::TestParamInfo<BankAnswer>& info) { return std::string(info.param.name); });

}  // namespace
