// The request handlers of the agent object against the real facade, the simulated printer of
// SequenceFixture.h and the test broker: each case calls handlers the way a runner does and
// reads the reply the broker received (runs in a private network).

#include <gtest/gtest.h>
#include <picojson.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "BrokerSim.h"
#include "CancelledThread.h"
#include "HostDatabase.h"
#include "PrinterLibFacade.h"
#include "PrinterMonitor.h"
#include "SequenceFixture.h"
#include "SystemRoot.h"
#include "VorlanAgent.h"
#include "VorlanConsole.h"

namespace {

using std::chrono::milliseconds;
using Message = Vorlan::VorlanMessageFormat;
using Handler = PIOErr (VorlanAgent::*)(Message&&, ZMRequestInfo&&);

// Longest time a case waits for a reply or an event before it counts as absent.
constexpr milliseconds kWait(5000);
// Differs from the printer's name, so a topic or an address built from the name instead of the
// identity does not match.
const char kIdentity[] = "AG3";
const char kModel[] = "NUVEL RX-K5300W Series";

// Set by the environment before the first case and shared by all of them. TearDown stops the
// broker but does not delete it.
brokersim::BrokerSim* g_broker = nullptr;

// The support and MediaDock folders, the host database, the printers in the store, the
// printer library, the broker and both consoles, for the whole program.
class HandlersEnvironment : public seqtest::SequenceEnvironment {
  public:
    // Works from storage to network: the folders and the host database exist before the base
    // environment and the agent's Init run, and the broker is started before the console that
    // talks to it.
    void SetUp() override {
        boost::filesystem::create_directories(
            nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/"));
        boost::filesystem::create_directories(
            nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel MediaDock/"));
        ASSERT_EQ("", hostdb::Create(hostdb::DefaultPath()));
        seqtest::SequenceEnvironment::SetUp();
        VorlanAgent::Init();
        g_broker = new brokersim::BrokerSim();
        std::string error;
        ASSERT_TRUE(g_broker->Start(error)) << error;
        Vorlan::VorlanConsole::Start("HandlersTest");
    }
    // Runs against the order of SetUp: the console is quit and deleted while the broker is still
    // there to serve it.
    void TearDown() override {
        Vorlan::VorlanConsole::Quit();
        Vorlan::VorlanConsole::Delete();
        g_broker->Stop();
    }
};

// Text that does not parse, or a document that is not an object, ends as an empty object. Callers
// then find members absent instead of having to handle an exception.
picojson::object ParseObject(const std::string& text) {
    picojson::value value;
    picojson::parse(value, text);
    return value.is<picojson::object>() ? value.get<picojson::object>() : picojson::object();
}

// Gives each case its own agent and database row, while the broker and its record of replies and
// notifications are shared by the whole program. The helpers therefore tell cases apart by a
// unique reply tag and by the number of notifications present at the start.
class VorlanAgentHandlersTest : public seqtest::SequenceTest {
  protected:
    void SetUp() override {
        seqtest::SequenceTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the code below would go on with a half-prepared fixture.
        if (HasFatalFailure()) {
            return;
        }
        SetRow("x'1A'");
        // Taken before the agent is made, so whatever the new agent publishes counts for this
        // case.
        notificationMark_ = g_broker->Notifications().size();
        MakeAgent(printerName_);
    }

    // The agent goes first, then the monitors and facades it may have started, and the base
    // fixture last, so that none of them is still at work when the base fixture is taken down.
    void TearDown() override {
        agent_.reset();
        PrinterLib::PrinterMonitor::QuitAll();
        PrinterLib::PrinterLibFacade::Quit();
        seqtest::SequenceTest::TearDown();
    }

    // The printers row of the case's printer; mediaId as SQL (x'..').
    void SetRow(const std::string& mediaId, const std::string& model = kModel) {
        // Empties the table before the insert, so the database holds this one printer. The texts
        // are pasted between single quotes without escaping and must not contain a quote
        // themselves.
        ASSERT_EQ("", hostdb::Execute(hostdb::DefaultPath(),
                                      "DELETE FROM printers; INSERT INTO printers VALUES ('" +
                                          printerName_ + "', '" + serial_ + "', '" + model +
                                          "', 1, x'', " + mediaId + ");"));
    }
    void RemoveRow() {
        ASSERT_EQ("", hostdb::Execute(hostdb::DefaultPath(), "DELETE FROM printers;"));
    }

    // The old agent is destroyed and the facades are quit before the new agent is built, so the
    // new one does not start on facades left by the old one.
    void MakeAgent(const std::string& name) {
        agent_.reset();
        PrinterLib::PrinterLibFacade::Quit();
        agent_ = std::make_unique<VorlanAgent>(nuvel::String(name), nuvel::String(kIdentity), 0);
    }

    // {"request":{...}} of one request; the device names another printer on purpose.
    static std::string RequestText(const std::string& type, const std::string& args,
                                   const std::string& serial, const std::string& id = "\"r\"",
                                   const std::string& kind = "request") {
        // args and id are pasted in as raw JSON, so a text id must bring its own quotes. An empty
        // id leaves the member out, which is a different case from an id that is an empty text:
        // pass "\"\"" for that one.
        std::string text = "{\"" + kind + "\":{\"type\":\"" + type +
                           "\",\"device\":{\"printerID\":{\"serial\":\"" + serial +
                           "\",\"name\":\"Another\"}},\"args\":" + args;
        if (!id.empty()) {
            text += ",\"id\":" + id;
        }
        return text + "}}";
    }
    // Uses the serial number of the case's own printer, so the request is not refused for its
    // serial.
    std::string RequestText(const std::string& type, const std::string& args = "{}") const {
        return RequestText(type, args, serial_);
    }

    // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. After
    // a failed parse the message is still handed on, and the case is already marked as failed.
    static Message Decode(const std::string& text) {
        Message message;
        EXPECT_TRUE(message.Parse(text)) << text;
        return message;
    }

    // Runs `handler` on `text` as a runner does; the reply text the broker got ("" when none).
    std::string CallText(Handler handler, const std::string& text, PIOErr* returned = nullptr) {
        // The tag goes into the request's address and comes back with the reply. It is how
        // WaitReply finds the answer to this very call among the replies of earlier calls and
        // cases.
        const std::string tag = std::to_string(++calls_);
        const PIOErr result =
            (agent_.get()->*handler)(Decode(text), ZMRequestInfo(kIdentity, "c1", tag));
        if (returned != nullptr) {
            *returned = result;
        }
        brokersim::Reply reply;
        return g_broker->WaitReply("c1", tag, kWait, &reply) ? reply.text : std::string();
    }

    // The reply's body ({"reply":{...}}'s object), or {} when the reply was {}.
    picojson::object Call(Handler handler, const std::string& text) {
        // No reply at all and a bare {} both end as an empty object here. A case that has to tell
        // them apart uses CallText.
        const picojson::object document = ParseObject(CallText(handler, text));
        const auto body = document.find("reply");
        return body == document.end() || !body->second.is<picojson::object>()
                   ? picojson::object()
                   : body->second.get<picojson::object>();
    }

    // 1e9 stands for a reply without a numeric result. It equals none of the codes the cases
    // expect, so an equality check fails on it.
    static double Result(const picojson::object& reply) {
        const auto it = reply.find("result");
        return it != reply.end() && it->second.is<double>() ? it->second.get<double>() : 1e9;
    }
    static picojson::object Args(const picojson::object& reply) {
        const auto it = reply.find("args");
        return it != reply.end() && it->second.is<picojson::object>()
                   ? it->second.get<picojson::object>()
                   : picojson::object();
    }
    // Serializing and parsing again turns a printerID that is absent or not an object into an
    // empty object, so the lookup needs no further type check. "?" is the answer when the key is
    // absent or its value is not a text.
    static std::string Device(const picojson::object& reply, const std::string& key) {
        const picojson::object id = ParseObject(
            reply.count("printerID") != 0 ? reply.at("printerID").serialize() : std::string("{}"));
        return id.count(key) != 0 && id.at(key).is<std::string>() ? id.at(key).get<std::string>()
                                                                  : "?";
    }

    // Notifications published since the case began, with the topic of `event`.
    std::vector<brokersim::Notification> Published(const std::string& event) const {
        // A topic is the event's name and the agent's identity, such as NotifyStatus_AG3. Starting
        // at the mark relies on the broker keeping its notifications in order and not clearing
        // them between cases.
        std::vector<brokersim::Notification> found;
        const auto all = g_broker->Notifications();
        for (size_t i = notificationMark_; i < all.size(); ++i) {
            if (all[i].topic == event + "_" + kIdentity) {
                found.push_back(all[i]);
            }
        }
        return found;
    }
    // Polls, because an event may reach the broker after the reply did. The count is the total
    // since the case began, so a caller waiting for one more event passes the earlier count plus
    // one.
    bool WaitPublished(const std::string& event, size_t count) const {
        return testsupport::WaitUntil([&] { return Published(event).size() >= count; }, kWait);
    }

    std::unique_ptr<VorlanAgent> agent_;
    size_t notificationMark_ = 0;
    // Reply tags are unique in the program: the broker keeps every reply it got.
    static int calls_;
};

int VorlanAgentHandlersTest::calls_ = 0;

// ---- the request core ---------------------------------------------------------------------

TEST_F(VorlanAgentHandlersTest, ReplyBytesOfAnUnsupportedMaintenanceRequest) {
    const std::string text =
        CallText(&VorlanAgent::ChargeInk, RequestText("ChargeInk", "{}", serial_, "\"r1\""));
    // Pins the whole text. The members stand in alphabetical order because a picojson object is a
    // sorted map. The name is that of the agent's printer, not the "Another" that the request
    // carried.
    EXPECT_EQ(text, "{\"reply\":{\"args\":{},\"id\":\"r1\",\"printerID\":{\"name\":\"" +
                        printerName_ + "\",\"serial\":\"" + serial_ +
                        "\"},\"result\":-104,\"type\":\"ChargeInk\"}}");
    EXPECT_EQ(Logged("OperatePrinter", "Request: ChargeInk received"), 1u);
    EXPECT_EQ(Logged("OperatePrinter", "Request: ChargeInk result: PIOErr::PrinterNotSupported"),
              1u);
}

// -104 is PrinterNotSupported. The refusal is still a complete reply: it names the agent's own
// printer and serial number and has an empty args object.
TEST_F(VorlanAgentHandlersTest, OperationsTheServedModelDoesNotSupport) {
    struct Row {
        const char* type;
        Handler handler;
    };
    const std::vector<Row> rows = {
        {"SetMasterPC", &VorlanAgent::SetMasterPC},
        {"SetPrinterFriendlyName", &VorlanAgent::SetPrinterFriendlyName},
        {"SetCurrentMedia", &VorlanAgent::SetCurrentMedia},
        {"SetMediaUsage", &VorlanAgent::SetMediaUsage},
        {"SetMediaFeed", &VorlanAgent::SetMediaFeed},
        {"ChargeInk", &VorlanAgent::ChargeInk},
        {"CircurateInk", &VorlanAgent::CircurateInk},
        {"CheckNozzle", &VorlanAgent::CheckNozzle},
        {"PreheatHeater", &VorlanAgent::PreheatHeater},
    };
    for (const Row& row : rows) {
        const picojson::object reply = Call(row.handler, RequestText(row.type));
        EXPECT_EQ(Result(reply), -104) << row.type;
        EXPECT_TRUE(Args(reply).empty()) << row.type;
        EXPECT_EQ(Device(reply, "name"), printerName_) << row.type;
        EXPECT_EQ(Device(reply, "serial"), serial_) << row.type;
    }
}

// An absent id is replaced by "-", but an empty id is not accepted and the whole reply shrinks to
// {}. The last row parses as a message but is a reply, not a request, and gets the same bare
// answer.
TEST_F(VorlanAgentHandlersTest, IdsAndMessagesThatAreNotRequests) {
    struct Row {
        const char* what;
        std::string text;
        std::string expected;  // the reply text; "-" only checks for the id "-"
    };
    const std::vector<Row> rows = {
        {"no id", RequestText("ChargeInk", "{}", serial_, ""), "-"},
        {"empty id", RequestText("ChargeInk", "{}", serial_, "\"\""), "{}"},
        {"a reply typed ChargeInk",
         "{\"reply\":{\"type\":\"ChargeInk\",\"printerID\":{\"serial\":\"\",\"name\":\"\"},"
         "\"args\":{},\"id\":\"q\",\"result\":0}}",
         "{}"},
    };
    for (const Row& row : rows) {
        const std::string text = CallText(&VorlanAgent::ChargeInk, row.text);
        if (row.expected == "-") {
            EXPECT_NE(text.find("\"id\":\"-\""), std::string::npos) << row.what << ": " << text;
        } else {
            EXPECT_EQ(text, row.expected) << row.what;
        }
    }
    EXPECT_EQ(Logged("OperatePrinter", "Request: ChargeInk result: PIOErr::BadArguments"), 1u);
}

// The first three requests are bound to the serial and get -105, PrinterNotExists. The serial is
// checked before the arguments: SetTime without values would otherwise answer -1, and
// GatherPrinterInfo with a folder that does not exist -6. The other three get past the serial, and
// GetMediaInfo then answers -13 because nothing is cached yet.
TEST_F(VorlanAgentHandlersTest, AnotherSerialIsRefusedExceptWhereTheRequestIsNotBoundToIt) {
    struct Row {
        const char* type;
        Handler handler;
        std::string args;
        double expected;
    };
    const std::vector<Row> rows = {
        {"ChargeInk", &VorlanAgent::ChargeInk, "{}", -105},
        {"SetTime", &VorlanAgent::SetTime, "{}", -105},
        {"GatherPrinterInfo", &VorlanAgent::GatherPrinterInfo, "{\"filepath\":\"/nonexistent/x\"}",
         -105},
        {"GetMediaInfo", &VorlanAgent::GetMediaInfo, "{\"no\":[1]}", -13},
        {"GetAvailable3LayersMedia", &VorlanAgent::GetAvailable3LayersMedia, "{}", 0},
        {"Command", &VorlanAgent::Command, "{}", 0},
    };
    for (const Row& row : rows) {
        const picojson::object reply = Call(row.handler, RequestText(row.type, row.args, "OTHER"));
        EXPECT_EQ(Result(reply), row.expected) << row.type;
    }
    // GetMediaInfo names the printer's real serial number in its reply.
    const picojson::object media =
        Call(&VorlanAgent::GetMediaInfo, RequestText("GetMediaInfo", "{\"no\":[1]}", "OTHER"));
    EXPECT_EQ(Device(media, "serial"), serial_);
    // An empty serial is served everywhere.
    EXPECT_EQ(Result(Call(&VorlanAgent::ChargeInk, RequestText("ChargeInk", "{}", ""))), -104);
    EXPECT_EQ(Result(Call(&VorlanAgent::Command, RequestText("Command", "{}", ""))), 0);
}

// The requests carry an empty serial, which is served everywhere, so it cannot be the serial that
// refuses them. The list also holds requests that accept a foreign serial: the printer's name is
// required even there.
TEST_F(VorlanAgentHandlersTest, EmptyPrinterNameIsABadArgument) {
    MakeAgent("");
    const std::vector<std::pair<const char*, Handler>> rows = {
        {"ChargeInk", &VorlanAgent::ChargeInk},
        {"GetMediaInfo", &VorlanAgent::GetMediaInfo},
        {"GetStatus", &VorlanAgent::GetStatus},
        {"GetAvailable3LayersMedia", &VorlanAgent::GetAvailable3LayersMedia},
        {"Command", &VorlanAgent::Command},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Result(Call(row.second, RequestText(row.first, "{}", ""))), -1) << row.first;
    }
}

TEST_F(VorlanAgentHandlersTest, WithoutARowCommandAndForcedUpdatesRegisterThePrinter) {
    RemoveRow();
    // The agent from SetUp was made while the row still existed, so it is replaced by one that
    // starts without it.
    MakeAgent(printerName_);
    EXPECT_EQ(Result(Call(&VorlanAgent::GetAttributes, RequestText("GetAttributes"))), -105);
    EXPECT_EQ(Result(Call(&VorlanAgent::SetTime, RequestText("SetTime"))), -105);
    // The order matters: Command registers the printer, and only because of that does the
    // GetAttributes below answer 0 where the same request got -105 above.
    EXPECT_EQ(Result(Call(&VorlanAgent::Command, RequestText("Command"))), 0);
    EXPECT_EQ(Result(Call(&VorlanAgent::GetAttributes, RequestText("GetAttributes"))), 0);
    // A maintenance request's forced update registers it too: not supported, not missing.
    MakeAgent(printerName_);
    EXPECT_EQ(Result(Call(&VorlanAgent::ChargeInk, RequestText("ChargeInk"))), -104);
}

// ---- settings and maintenance -------------------------------------------------------------

TEST_F(VorlanAgentHandlersTest, SetTimeSendsTheClockToAReadyPrinter) {
    StoreIdle();
    Set({"status.code=4"});
    // Clears what the preparation sent, so the commands looked at below belong to the request.
    ClearJournal();
    const std::string clock =
        "{\"year\":2026,\"month\":12,\"day\":20,\"hour\":13,\"minute\":5,\"second\":9}";
    EXPECT_EQ(Result(Call(&VorlanAgent::SetTime, RequestText("SetTime", clock))), 0);
    bool sent = false;
    for (const std::string& name : Commands()) {
        // The simulated printer's journal lists the clock command under the name "ti".
        sent = sent || name == "ti";
    }
    EXPECT_TRUE(sent) << LogOf("");
    // The clock reports no change: no update follows.
    EXPECT_EQ(LoggedPrefix("Update", "notify attributes update"), 0u);
    EXPECT_TRUE(Published("NotifyStatus").empty());
}

// -1 is for the arguments and -103 for a printer that is not ready. The first two rows use a ready
// printer and the last one uses complete values, so each row has a single reason to be refused.
TEST_F(VorlanAgentHandlersTest, SetTimeRefusesMissingValuesAndABusyPrinter) {
    struct Row {
        const char* what;
        bool idle;
        std::string args;
        double expected;
    };
    const std::vector<Row> rows = {
        {"second missing", true, "{\"year\":2026,\"month\":12,\"day\":20,\"hour\":13,\"minute\":5}",
         -1},
        {"year a text", true,
         "{\"year\":\"2026\",\"month\":12,\"day\":20,\"hour\":13,\"minute\":5,\"second\":9}", -1},
        {"not ready", false,
         "{\"year\":2026,\"month\":12,\"day\":20,\"hour\":13,\"minute\":5,\"second\":9}", -103},
    };
    for (const Row& row : rows) {
        // Status 4 is the ready one and 2 is not. It is stored again for each row, since the
        // stored status would otherwise carry over from the row before.
        StoreStatus(nuvel_test::StatusRecordBuilder().Status(row.idle ? 4 : 2));
        EXPECT_EQ(Result(Call(&VorlanAgent::SetTime, RequestText("SetTime", row.args))),
                  row.expected)
            << row.what;
    }
}

TEST_F(VorlanAgentHandlersTest, CleanNozzleStartsOnlyOnAReadyPrinter) {
    struct Row {
        int status;
        double expected;
        bool sent;
    };
    for (const Row& row : {Row{4, 0, true}, Row{2, -103, false}}) {
        // The status is set in the simulated printer as well as in the stored record, so the
        // answer is the same whether the handler looks at the stored status or asks the printer.
        // The refused row must also leave no cleaning command in the journal: the check comes
        // before anything is sent.
        Set({"status.code=" + std::to_string(row.status)});
        StoreStatus(nuvel_test::StatusRecordBuilder().Status(static_cast<uint8_t>(row.status)));
        ClearJournal();
        EXPECT_EQ(Result(Call(&VorlanAgent::CleanNozzle, RequestText("CleanNozzle"))), row.expected)
            << row.status;
        bool cleaning = false;
        for (const std::string& name : Commands()) {
            // find(...) == 0 means that the name begins with the text, so whatever follows the
            // prefix may vary.
            cleaning = cleaning || name.find("remote 434804000000F00000") == 0 ||
                       name.find("remote 4348") == 0;
        }
        EXPECT_EQ(cleaning, row.sent) << row.status;
    }
}

// The index of the first trace line of `function` starting with `prefix`, from `from` on;
// -1 when none.
int LineIndex(const std::vector<testsupport::TraceLines::Line>& lines, const std::string& function,
              const std::string& prefix, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        // compare cuts the range at the end of the line, so a line shorter than the prefix is
        // simply unequal and needs no length check of its own.
        if (lines[i].function == function && lines[i].text.compare(0, prefix.size(), prefix) == 0) {
            return i;
        }
    }
    return -1;
}

// SetMedia answers first and updates afterwards, so the caller does not wait for the printer to be
// read again. The case proves the order by the position of two trace lines.
TEST_F(VorlanAgentHandlersTest, AChangedMediaBankIsFollowedByAForcedUpdateAfterTheReply) {
    UseValidBanks();
    Set({"status.code=4"});
    StoreIdle();
    EXPECT_EQ(
        Result(Call(&VorlanAgent::SetMedia, RequestText("SetMedia", "{\"3\":{\"reset\":true}}"))),
        0)
        << LogOf("");
    const auto lines = trace_.Lines();
    // LineIndex answers -1 when a line is absent, which fails both checks below. The second search
    // starts at the reply's line, so an update logged before the reply does not satisfy it.
    const int replied = LineIndex(lines, "OperatePrinter", "Request: SetMedia result: PIOErr::OK");
    ASSERT_GE(replied, 0);
    EXPECT_GT(LineIndex(lines, "Update", "notify attributes update", replied), replied)
        << LogOf("");
    EXPECT_TRUE(WaitPublished("NotifyAttributes", 1));
}

// A bank key that is not a number is answered with -1, and the agent must go on serving, which the
// ChargeInk request after it shows.
TEST_F(VorlanAgentHandlersTest, SetMediaBadParametersAreAnsweredAndLaterRequestsServed) {
    StoreIdle();
    EXPECT_EQ(Result(Call(&VorlanAgent::SetMedia,
                          RequestText("SetMedia", "{\"abc\":{\"MediaName\":\"x\"}}"))),
              -1);
    // The SetMedia handler is given a message of type SetMediaRemain here, and the bad key is
    // refused in the same way.
    EXPECT_EQ(Result(Call(&VorlanAgent::SetMedia, RequestText("SetMediaRemain", "{\"abc\":{}}"))),
              -1);
    EXPECT_EQ(Result(Call(&VorlanAgent::ChargeInk, RequestText("ChargeInk"))), -104);
    StoreStatus(nuvel_test::StatusRecordBuilder().Status(2));
    // The key "3" is a good bank number, so -103 comes from the stored status 2, a printer that is
    // not ready.
    EXPECT_EQ(Result(Call(&VorlanAgent::SetMedia, RequestText("SetMedia", "{\"3\":{}}"))), -103);
}

// ---- information --------------------------------------------------------------------------

TEST_F(VorlanAgentHandlersTest, HistoryKindsAndDefaultMedia) {
    struct Row {
        std::string args;
        double expected;
    };
    // "job" is served, "monitoring" is a known kind that this printer does not support (-104), and
    // an unknown or absent kind is a bad argument (-1).
    for (const Row& row :
         {Row{"{\"history\":\"job\"}", 0}, Row{"{\"history\":\"monitoring\"}", -104},
          Row{"{\"history\":\"other\"}", -1}, Row{"{}", -1}}) {
        EXPECT_EQ(
            Result(Call(&VorlanAgent::GetHistoryInfo, RequestText("GetHistoryInfo", row.args))),
            row.expected)
            << row.args;
    }
    EXPECT_EQ(Result(Call(&VorlanAgent::GetDefaultMediaInfo, RequestText("GetDefaultMediaInfo"))),
              -104);
    EXPECT_EQ(Logged("GetDefaultMediaInfoCache",
                     "GetDefaultMediaInfoCache error: PIOErr::PrinterNotSupported"),
              1u)
        << LogOf("");
}

TEST_F(VorlanAgentHandlersTest, GatherPrinterInfoWritesOnlyAFreshFile) {
    // The folder is emptied first: an info.bin left by an earlier run would turn the expected 0 of
    // the last row into -5.
    const std::string folder = (boost::filesystem::current_path() / "gather").string();
    boost::filesystem::remove_all(folder);
    boost::filesystem::create_directories(folder);
    std::ofstream(folder + "/exists") << "x";
    struct Row {
        std::string args;
        double expected;
    };
    // A path that is absent or not a text is a bad argument. An existing file is refused with -5
    // instead of being overwritten, and a folder that does not exist is not created but answered
    // with -6.
    const std::vector<Row> rows = {
        {"{}", -1},
        {"{\"filepath\":5}", -1},
        {"{\"filepath\":\"" + folder + "/exists\"}", -5},
        {"{\"filepath\":\"" + folder + "/missing/info.bin\"}", -6},
        {"{\"filepath\":\"" + folder + "/info.bin\"}", 0},
    };
    for (const Row& row : rows) {
        const picojson::object reply =
            Call(&VorlanAgent::GatherPrinterInfo, RequestText("GatherPrinterInfo", row.args));
        EXPECT_EQ(Result(reply), row.expected) << row.args << "\n" << LogOf("");
        EXPECT_TRUE(Args(reply).empty()) << row.args;
    }
    EXPECT_TRUE(boost::filesystem::exists(folder + "/info.bin"));
}

// The sheet set up under number 0 comes back under the key "00h". The check covers its presence,
// not its content.
TEST_F(VorlanAgentHandlersTest, GatherStatusSheetAnswersWithTheSheet) {
    Set({"statusSheet.0=\"0D06001122AABBCC\""});
    const picojson::object reply =
        Call(&VorlanAgent::GatherStatusSheet, RequestText("GatherStatusSheet"));
    EXPECT_EQ(Result(reply), 0) << LogOf("");
    EXPECT_EQ(Args(reply).count("00h"), 1u);
}

// ---- media --------------------------------------------------------------------------------

TEST_F(VorlanAgentHandlersTest, GetMediaInfoRefusesBadBankLists) {
    // "no" has to be the word "all" or an array with at least one element; another word, a bare
    // number, an empty array and an absent member are all refused.
    for (const std::string& args : {std::string("{}"), std::string("{\"no\":[]}"),
                                    std::string("{\"no\":\"some\"}"), std::string("{\"no\":5}")}) {
        const picojson::object reply =
            Call(&VorlanAgent::GetMediaInfo, RequestText("GetMediaInfo", args));
        EXPECT_EQ(Result(reply), -1) << args;
        EXPECT_TRUE(Args(reply).empty()) << args;
    }
    // One line for each of the four refusals. They are logged under GetMediaInfo, not under
    // OperatePrinter like the maintenance requests.
    EXPECT_EQ(Logged("GetMediaInfo", "Request: GetMediaInfo result: PIOErr::BadArguments"), 4u);
}

TEST_F(VorlanAgentHandlersTest, GetMediaInfoPollsFirstOnlyWhenAskedAndNotMonitoring) {
    // Makes opening the printer fail, so a request that polls gives itself away by an error, while
    // one served from the empty caches answers -13.
    Fault("{\"on\":\"open\",\"status\":1}");
    // "cache" absent or true: the caches answer without touching the printer.
    for (const std::string& cache : {std::string(""), std::string(",\"cache\":true")}) {
        EXPECT_EQ(Result(Call(&VorlanAgent::GetMediaInfo,
                              RequestText("GetMediaInfo", "{\"no\":\"all\"" + cache + "}"))),
                  -13)
            << cache;
    }
    // "cache" false-like: the failing poll's code, with empty args.
    for (const std::string& cache :
         {std::string("false"), std::string("0"), std::string("\"\""), std::string("null")}) {
        const picojson::object reply =
            Call(&VorlanAgent::GetMediaInfo,
                 RequestText("GetMediaInfo", "{\"no\":\"all\",\"cache\":" + cache + "}"));
        EXPECT_NE(Result(reply), 0) << cache;
        EXPECT_NE(Result(reply), -13) << cache;
        EXPECT_TRUE(Args(reply).empty()) << cache;
    }
}

TEST_F(VorlanAgentHandlersTest, GetMediaInfoWithEmptyCachesIsNoDataWhileNotMonitoring) {
    for (const char* type : {"GetMediaInfo", "GetMediaInfoISV"}) {
        // The conversion to std::string makes this a comparison of texts; two char pointers would
        // be compared by address.
        const Handler handler = std::string(type) == "GetMediaInfo" ? &VorlanAgent::GetMediaInfo
                                                                    : &VorlanAgent::GetMediaInfoISV;
        EXPECT_EQ(Result(Call(handler, RequestText(type, "{\"no\":\"all\"}"))), -13) << type;
        EXPECT_EQ(Logged("GetMediaInfo", std::string("Request: ") + type + " received"), 1u);
    }
    // Both types are logged under GetMediaInfo with their own type name, and must not be logged a
    // second time under OperatePrinter.
    EXPECT_EQ(Logged("OperatePrinter", "Request: GetMediaInfoISV received"), 0u);
}

TEST_F(VorlanAgentHandlersTest, GetMediaInfoAnswersTheGatheredBanks) {
    UseValidBanks();
    ASSERT_EQ(Result(Call(&VorlanAgent::GetStatus, RequestText("GetStatus"))), 0);  // gathers
    const picojson::object reply =
        Call(&VorlanAgent::GetMediaInfo, RequestText("GetMediaInfo", "{\"no\":[3]}"));
    ASSERT_EQ(Result(reply), 0) << LogOf("");
    const picojson::object media = Args(reply);
    for (const char* key :
         {"3", "genuine_min", "genuine_max", "user_min", "user_max", "version", "utc"}) {
        EXPECT_EQ(media.count(key), 1u) << key << ": " << picojson::value(media).serialize();
    }
    // Bank 4 was not asked for, so it must not appear even though the request before gathered the
    // banks.
    EXPECT_EQ(media.count("4"), 0u);
    // Bad elements are refused inside the operation, which goes on serving.
    for (const std::string& no :
         {std::string("[\"x\"]"), std::string("[81]"), std::string("[0]")}) {
        // The list is an array and not empty, so it passes the first check; it is the element that
        // is refused, "x" for not being a number and 81 and 0 for being no bank number.
        EXPECT_EQ(Result(Call(&VorlanAgent::GetMediaInfo,
                              RequestText("GetMediaInfo", "{\"no\":" + no + "}"))),
                  -1)
            << no;
    }
    EXPECT_EQ(
        Result(Call(&VorlanAgent::GetMediaInfo, RequestText("GetMediaInfo", "{\"no\":\"all\"}"))),
        0);
}

// A row with an empty model or an empty mediaId is answered like no row at all, with -105. The
// request needs both values from the database.
TEST_F(VorlanAgentHandlersTest, ThreeLayersMediaNeedsAModelAndARegion) {
    struct Row {
        const char* what;
        bool row;
        std::string mediaId;
        std::string model;
        double expected;
    };
    const std::vector<Row> rows = {
        {"row with region", true, "x'1A'", kModel, 0},
        {"row without region", true, "x''", kModel, -105},
        {"row without model", true, "x'1A'", "", -105},
        {"no row", false, "", "", -105},
    };
    for (const Row& row : rows) {
        // The agent is not rebuilt between the rows, so the answer has to follow the database as
        // it stands when the request arrives.
        if (row.row) {
            SetRow(row.mediaId, row.model);
        } else {
            RemoveRow();
        }
        const picojson::object reply =
            Call(&VorlanAgent::GetAvailable3LayersMedia, RequestText("GetAvailable3LayersMedia"));
        EXPECT_EQ(Result(reply), row.expected) << row.what;
        if (row.expected == 0) {
            EXPECT_EQ(Args(reply).at("Available3LayersMedia").serialize(), "true");
        }
    }
}

// ---- status and attributes ----------------------------------------------------------------

TEST_F(VorlanAgentHandlersTest, CachedStatusBeforeAnyUpdateIsOffline) {
    // true, 1 and a text that is not empty all ask for the cache. Nothing has been cached yet, and
    // the handler must answer -102 instead of polling the printer, which is why no event is
    // published either.
    for (const std::string& cache : {std::string("true"), std::string("1"), std::string("\"x\"")}) {
        const picojson::object reply =
            Call(&VorlanAgent::GetStatus, RequestText("GetStatus", "{\"cache\":" + cache + "}"));
        EXPECT_EQ(Result(reply), -102) << cache;
        EXPECT_TRUE(Args(reply).empty()) << cache;
    }
    EXPECT_TRUE(Published("NotifyStatus").empty());
    EXPECT_EQ(Logged("GetStatus", "notify status"), 0u);
}

TEST_F(VorlanAgentHandlersTest, StatusWithoutMonitoringRefreshesUnlessTheCacheIsAskedFor) {
    for (const std::string& cache :
         {std::string(""), std::string("\"cache\":false"), std::string("\"cache\":0"),
          std::string("\"cache\":\"\""), std::string("\"cache\":null")}) {
        // Counted anew in each round, because the rounds before have already published. The count
        // after the call is read without waiting, so the update's event has to reach the broker
        // ahead of the reply.
        const size_t before = Published("NotifyStatus").size();
        const picojson::object reply =
            Call(&VorlanAgent::GetStatus, RequestText("GetStatus", "{" + cache + "}"));
        EXPECT_EQ(Result(reply), 0) << cache;
        EXPECT_EQ(Args(reply).count("status"), 1u) << cache;
        EXPECT_GT(Published("NotifyStatus").size(), before) << cache;  // by the update
    }
    // This line is logged when GetStatus itself publishes the cached status again. Here the event
    // comes from the update, so the line must not appear.
    EXPECT_EQ(Logged("GetStatus", "notify status"), 0u);
}

TEST_F(VorlanAgentHandlersTest, StatusOfALostPrinterIsAnsweredFromTheCacheAndRepublished) {
    // Fills the cache while the printer still answers. Without this request there would be no
    // status to fall back on once opening fails.
    ASSERT_EQ(Result(Call(&VorlanAgent::GetStatus, RequestText("GetStatus"))), 0);
    const size_t before = Published("NotifyStatus").size();
    Fault("{\"on\":\"open\",\"status\":1}");
    const picojson::object reply = Call(&VorlanAgent::GetStatus, RequestText("GetStatus"));
    // A failed refresh does not fail the request: the cached status is answered with 0.
    // GetMediaInfo differs, as its failing poll does become the result.
    EXPECT_EQ(Result(reply), 0) << LogOf("");
    EXPECT_EQ(Logged("GetStatus", "notify status"), 1u);
    // Fatal, because back() on an empty list below would be undefined.
    ASSERT_TRUE(WaitPublished("NotifyStatus", before + 1));
    const picojson::object event = ParseObject(Published("NotifyStatus").back().body);
    const picojson::object body = event.at("event").get<picojson::object>();
    // The event holds the status under event.args.status. It must be the same word that the reply
    // carried, since both are taken from the cache.
    EXPECT_EQ(Args(body).at("status").serialize(), Args(reply).at("status").serialize());
    EXPECT_EQ(Device(body.at("device").get<picojson::object>(), "serial"), serial_);
}

TEST_F(VorlanAgentHandlersTest, WhileMonitoringStatusAndMediaAreAnsweredFromTheCaches) {
    // StartPrinter takes the runner by reference, so it has to be running before the call and stay
    // alive until monitoring has ended; hence EndPrinter comes before Quit at the end of the case.
    Vorlan::AgentRequestRunner runner;
    runner.Start();
    ASSERT_EQ(agent_->StartPrinter(Decode(RequestText("StartPrinter")),
                                   ZMRequestInfo(kIdentity, "c1", "start"), runner),
              PIOErr::OK);
    // Waits for the first update of the monitor, because the caches are empty until then and the
    // status request below would have nothing to answer with.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return LoggedPrefix("Update", "notify attributes update") >= 1; },
        std::chrono::seconds(20)))
        << LogOf("");
    // Drops the commands of the monitor's first update, so the journal checked below starts out
    // empty.
    ClearJournal();
    const size_t before = Published("NotifyStatus").size();

    const picojson::object status =
        Call(&VorlanAgent::GetStatus, RequestText("GetStatus", "{\"cache\":false}"));
    // The request says "cache":false, which would force a refresh without monitoring. While the
    // monitor runs, the cache is used all the same and its status is published again.
    EXPECT_EQ(Result(status), 0);
    EXPECT_EQ(Args(status).count("status"), 1u);
    EXPECT_EQ(Logged("GetStatus", "notify status"), 1u);
    EXPECT_TRUE(WaitPublished("NotifyStatus", before + 1));
    // The default banks cannot be gathered, so the user cache stays empty: busy while the
    // monitor is expected to fill it, no data once it is stopped.
    EXPECT_EQ(Result(Call(&VorlanAgent::GetMediaInfo,
                          RequestText("GetMediaInfo", "{\"no\":\"all\",\"cache\":false}"))),
              -11);
    EXPECT_TRUE(Commands().empty());  // no printer I/O for either request

    EXPECT_EQ(agent_->EndPrinter(Decode(RequestText("EndPrinter")),
                                 ZMRequestInfo(kIdentity, "c1", "end")),
              PIOErr::OK);
    EXPECT_EQ(
        Result(Call(&VorlanAgent::GetMediaInfo, RequestText("GetMediaInfo", "{\"no\":\"all\"}"))),
        -13);
    runner.Quit();
}

TEST_F(VorlanAgentHandlersTest, AttributesComeFromTheFacadeOrElseFromTheCache) {
    {
        // Busy before anything was cached: nothing to answer with, and no waiting.
        PrinterLib::FacadeHandle held =
            PrinterLib::PrinterLibFacade::GetInstance(nuvel::String(printerName_));
        // Holding the handle keeps the facade in use, so the handler finds it busy. The end of the
        // block releases it, which is what lets the next request reach the facade.
        ASSERT_TRUE(held);
        EXPECT_EQ(Result(Call(&VorlanAgent::GetAttributes, RequestText("GetAttributes"))), -105);
    }
    const picojson::object fresh =
        Call(&VorlanAgent::GetAttributes, RequestText("GetAttributes", "{}", "OTHER"));
    EXPECT_EQ(Result(fresh), 0);
    const picojson::object attributes = Args(fresh);
    for (const char* key : {"allowAutoMonitoring", "monitoring", "monitoringRawBit"}) {
        EXPECT_EQ(attributes.count(key), 1u) << key;
    }
    EXPECT_EQ(Device(fresh, "serial"), serial_);  // the facade's, not the request's
    EXPECT_EQ(Device(fresh, "name"), printerName_);
    // Waits for the event of this request first, so that the later wait for two counts the cached
    // answer's own event.
    ASSERT_TRUE(WaitPublished("NotifyAttributes", 1));
    {
        PrinterLib::FacadeHandle held =
            PrinterLib::PrinterLibFacade::GetInstance(nuvel::String(printerName_));
        const picojson::object cached =
            Call(&VorlanAgent::GetAttributes, RequestText("GetAttributes"));
        EXPECT_EQ(Result(cached), 0);
        // Compares the serialized texts. The sorted members make equal objects give equal text, so
        // the cached attributes must match the fresh ones completely.
        EXPECT_EQ(picojson::value(Args(cached)).serialize(),
                  picojson::value(attributes).serialize());
    }
    ASSERT_TRUE(WaitPublished("NotifyAttributes", 2));
    // Three requests were made, but the one before anything was cached ended with -105, so two
    // lines report OK.
    EXPECT_EQ(Logged("GetAttributes", "Request: GetAttributes result: PIOErr::OK"), 2u);
    EXPECT_EQ(Logged("GetAttributes", "Request: GetAttributes received"), 0u);
}

// ---- raw commands and errors --------------------------------------------------------------

TEST_F(VorlanAgentHandlersTest, CommandOpensThePrinterOrAnswersTheOpenError) {
    for (const std::string type : {"Command", "S-Command"}) {
        // One handler serves both types, and the log line takes the type from the message.
        const picojson::object reply = Call(&VorlanAgent::Command, RequestText(type));
        EXPECT_EQ(Result(reply), 0) << type;
        EXPECT_TRUE(Args(reply).empty()) << type;
        EXPECT_EQ(Logged("Command", "Request: " + type + " result: PIOErr::OK"), 1u) << type;
        EXPECT_EQ(trace_.CountRaw("Request: " + type + " received"), 0u) << type;
    }
    // Set after two commands have succeeded: the handler has to open the printer for each request,
    // or the fault would go unnoticed.
    Fault("{\"on\":\"open\",\"status\":1}");
    const picojson::object refused = Call(&VorlanAgent::Command, RequestText("Command"));
    EXPECT_NE(Result(refused), 0);
    EXPECT_TRUE(Args(refused).empty());
}

// The code in the reply is the error's, -12 for BadCommand or -9 for Timeout, while the handler
// itself returns OK because the error has been answered. With nothing cached, the expired request
// cannot be reported as ServerBusy.
TEST_F(VorlanAgentHandlersTest, ErrorAnswersCarryTheirCode) {
    struct Row {
        const char* what;
        Handler handler;
        std::string text;
        std::string expected;  // reply text fragment, or "{}" for the whole text
        std::string logged;
    };
    const std::vector<Row> rows = {
        {"bad command", &VorlanAgent::BadCommandError, RequestText("Foo", "{}", serial_, "\"x\""),
         "\"result\":-12", "Request: Foo error: PIOErr::BadCommand"},
        {"bad command without type", &VorlanAgent::BadCommandError,
         RequestText("", "{}", serial_, "\"y\""), "\"result\":-12",
         "Request:  error: PIOErr::BadCommand"},
        {"timeout with nothing cached", &VorlanAgent::TimeoutError,
         RequestText("SetTime", "{}", serial_, "\"z\""), "\"result\":-9",
         "Request: SetTime error: PIOErr::Timeout"},
        {"not a request", &VorlanAgent::BadCommandError,
         RequestText("Foo", "{}", serial_, "\"e\"", "event"), "{}",
         "Request: Foo error: PIOErr::BadCommand"},
    };
    for (const Row& row : rows) {
        // Starts as a failure, so the check for OK below proves that the handler's return value
        // was really stored.
        PIOErr returned = PIOErr::Fatal;
        const std::string text = CallText(row.handler, row.text, &returned);
        EXPECT_EQ(returned, PIOErr::OK) << row.what;
        // A message that is not a request cannot be given a proper reply, so the whole text is {}
        // and carries no printer name to look for. The error is logged nevertheless.
        if (row.expected == "{}") {
            EXPECT_EQ(text, "{}") << row.what;
        } else {
            EXPECT_NE(text.find(row.expected), std::string::npos) << row.what << ": " << text;
            EXPECT_NE(text.find("\"name\":\"" + printerName_ + "\""), std::string::npos)
                << row.what;
        }
        EXPECT_GE(Logged("Error", row.logged), 1u) << row.what;
    }
}

TEST_F(VorlanAgentHandlersTest, TestSendsNoReply) {
    // Takes a tag by hand, because CallText would wait the full time for a reply that is not
    // supposed to come.
    const std::string tag = std::to_string(++calls_);
    EXPECT_EQ(agent_->Test(Decode(RequestText("Test")), ZMRequestInfo(kIdentity, "c1", tag)), 0);
    // This later request does get a reply. Once that has arrived, a reply from Test, sent before
    // it, would be there too, so the check below needs no waiting time.
    EXPECT_EQ(Result(Call(&VorlanAgent::ChargeInk, RequestText("ChargeInk"))), -104);
    brokersim::Reply reply;
    EXPECT_FALSE(g_broker->WaitReply("c1", tag, milliseconds(0), &reply));
}

// ---- the handler guard --------------------------------------------------------------------

TEST_F(VorlanAgentHandlersTest, GuardAnswersWhatEscapesAHandler) {
    struct Row {
        const char* what;
        std::function<void()> thrower;
        double expected;
        std::string logged;
    };
    const std::vector<Row> rows = {
        {"thrown long", [] { throw -2L; }, -2, "error: #-2"},
        {"thrown PIOErr", [] { throw PIOErr::PrinterReply; }, -101, "error: #-101"},
        {"empty sequence function", [] { std::function<void()>()(); }, -100000,
         "error: bad_function_call"},
        {"picojson type error",
         [] {
             picojson::value text("x");
             (void)text.get<double>();
         },
         -1, ""},
        {"unknown", [] { throw 7; }, -100000, "unknown error occurred."},
    };
    for (const Row& row : rows) {
        const std::string tag = std::to_string(++calls_);
        // Guard is called directly with a body that throws, since that is the way to raise each
        // kind of exception at will. The body gets the message, the address and a flag that says
        // whether it has already replied.
        const PIOErr returned = agent_->Guard("OperatePrinter", Decode(RequestText("ChargeInk")),
                                              ZMRequestInfo(kIdentity, "c1", tag),
                                              [&](Message&, ZMRequestInfo&, bool&) -> PIOErr {
                                                  row.thrower();
                                                  return PIOErr::OK;
                                              });
        EXPECT_EQ(returned, row.expected) << row.what;
        brokersim::Reply reply;
        ASSERT_TRUE(g_broker->WaitReply("c1", tag, kWait, &reply)) << row.what;
        const picojson::object body = ParseObject(reply.text)["reply"].get<picojson::object>();
        EXPECT_EQ(Result(body), row.expected) << row.what;
        EXPECT_EQ(Device(body, "name"), printerName_) << row.what;
        // The picojson row has no text to look for, because that message is worded by the library.
        if (!row.logged.empty()) {
            EXPECT_GE(Logged("OperatePrinter", row.logged), 1u) << row.what << "\n"
                                                                << LogOf("OperatePrinter");
        }
    }
}

TEST_F(VorlanAgentHandlersTest, GuardDoesNotAnswerTwice) {
    const std::string tag = std::to_string(++calls_);
    // The body replies, sets the flag and then throws, as an update that fails after the reply
    // would. Guard must still log and return the error's code, but it may not send a second reply.
    const PIOErr returned = agent_->Guard(
        "OperatePrinter", Decode(RequestText("SetMedia")), ZMRequestInfo(kIdentity, "c1", tag),
        [](Message& message, ZMRequestInfo& address, bool& replied) -> PIOErr {
            Message reply;
            reply.SetReply(message, PIOErr::OK);
            // The address is moved into the reply, so it is no longer there for Guard to use. The
            // flag set on the next line is what tells Guard so.
            Vorlan::VorlanConsole::ReplyJson(std::move(address), reply.Assemble());
            replied = true;
            throw std::runtime_error("update failed");
        });
    EXPECT_EQ(returned, PIOErr::BadArguments);
    // Pushes one more reply through to the broker, so that a second answer to the first request
    // would have arrived before the replies are counted.
    EXPECT_EQ(Result(Call(&VorlanAgent::ChargeInk, RequestText("ChargeInk"))), -104);
    size_t answers = 0;
    for (const brokersim::Reply& reply : g_broker->Replies()) {
        // envelope2 is the part of the reply's address that holds the tag.
        answers += reply.envelope2 == tag ? 1 : 0;
    }
    EXPECT_EQ(answers, 1u);
    EXPECT_EQ(Logged("OperatePrinter", "error: update failed"), 1u);
    EXPECT_EQ(Logged("OperatePrinter", "Request: SetMedia result: PIOErr::BadArguments"), 1u);
}

// With glibc, cancelling a thread unwinds its stack like an exception that passes through catch
// (...). A handler that swallows it instead of rethrowing makes the process abort, so Guard has to
// let it through without turning it into a reply.
TEST_F(VorlanAgentHandlersTest, GuardLetsAForcedUnwindPass) {
    bool reached = false;
    const bool cancelled = testsupport::RunWithPendingCancel([&] {
        agent_->Guard("OperatePrinter", Decode(RequestText("ChargeInk")),
                      ZMRequestInfo(kIdentity, "c1", "cancel"),
                      [&](Message&, ZMRequestInfo&, bool&) -> PIOErr {
                          reached = true;
                          // The cancellation is already pending when the body starts and takes
                          // effect at this call, inside Guard.
                          pthread_testcancel();
                          return PIOErr::OK;
                      });
    });
    // Shows that the cancellation struck within the body and not before Guard was entered, where
    // the case would prove nothing.
    EXPECT_TRUE(reached);
    EXPECT_TRUE(cancelled);
}

}  // namespace

// The program has its own main because the environment must be registered before the cases run.
// GoogleTest takes ownership of the object and deletes it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new HandlersEnvironment);
    return RUN_ALL_TESTS();
}
