// The agent binary serving requests from the test broker against the simulated printer, each
// case with a broker, a printer and an agent of its own.

#include <gtest/gtest.h>
#include <net/if.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <picojson.h>

#include "AgentHarness.h"
#include "FullBankJson.h"
#include "UdpListener.h"

namespace {

using agente2e::AgentLog;
using agente2e::AgentProcess;
using agente2e::Broker;
using agente2e::ReplyResult;
using agente2e::RequestText;

// The parser's error text is ignored, and a value that is not an object becomes an empty one. A
// later at() on a missing member then throws, which fails the case.
picojson::object ParseObject(const std::string& text) {
    picojson::value value;
    picojson::parse(value, text);
    return value.is<picojson::object>() ? value.get<picojson::object>() : picojson::object();
}

// The "reply" member of a reply text.
picojson::object ReplyOf(const std::string& text) {
    const picojson::object document = ParseObject(text);
    const auto it = document.find("reply");
    return it != document.end() && it->second.is<picojson::object>()
               ? it->second.get<picojson::object>()
               : picojson::object();
}

using testsupport::kFullBank;

// Each case first changes the store or the simulated printer as it needs, then calls StartAgent,
// then sends requests. TearDown judges the agent and the broker for every case, so a case need not
// stop its agent itself.
class AgentServingTest : public ::testing::Test {
  protected:
    // The returned serial goes into the requests, so they address the printer that was just
    // prepared.
    void SetUp() override { serial_ = agente2e::PrepareServedPrinter("AG"); }

    void TearDown() override {
        // Some cases have already stopped the agent or closed its input, so this check has to cope
        // with a process that has ended. The broker is checked last, when the agent can no longer
        // send.
        agente2e::ExpectStoppedCleanly(agent_);
        broker_.ExpectClean();
    }

    // A failed ASSERT returns from this helper only; the calling case is marked as failed but runs
    // on.
    static void Db(const std::string& sql) {
        ASSERT_EQ(hostdb::Execute(hostdb::DefaultPath(), sql), "") << sql;
    }
    static std::string Query(const std::string& sql) {
        return hostdb::QueryText(hostdb::DefaultPath(), sql);
    }

    // Not part of SetUp, because many cases must change the store first. Waiting for the
    // announcement ensures that the agent is reachable before the first request.
    void StartAgent() {
        agent_ = std::make_unique<AgentProcess>(std::vector<std::string>{"P1", "0"});
        ASSERT_TRUE(broker_.Sim().WaitAnnouncements("P1", 1, agente2e::kWait));
    }

    // Addresses the request to serial_. Cases that need a request without a serial call the broker
    // directly.
    std::string Call(const std::string& type, const std::string& args = "{}",
                     const std::string& id = "r1") {
        return broker_.Call("P1", RequestText(type, args, id, serial_));
    }

    // StartPrinter, answered, and its first real status published.
    void StartMonitoring() {
        EXPECT_EQ(ReplyResult(Call("StartPrinter")), 0);
        ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4"));
    }

    std::string serial_;
    // Members are destroyed in reverse order, so the agent goes before the broker that it is
    // connected to.
    Broker broker_;
    std::unique_ptr<AgentProcess> agent_;
};

// broker -> receiver -> parser -> status runner -> handler -> replier and publisher.
TEST_F(AgentServingTest, RequestRoadCarriesTheReturnAddress) {
    StartAgent();
    // Sent with a client and request number of its own, so that the frames of the acknowledgement
    // and the reply can be compared with known values.
    broker_.Sim().SendRequest("P1", RequestText("GetAttributes", "{}", "r1", serial_), "c1", "r1");
    ASSERT_TRUE(broker_.Sim().WaitAck("P1", "c1", "r1", agente2e::kWait));
    brokersim::Reply reply;
    ASSERT_TRUE(broker_.Sim().WaitReply("c1", "r1", agente2e::kWait, &reply));
    bool acknowledged = false;
    // All messages are searched because the announcement arrives on the same channel.
    for (const auto& message : broker_.Sim().RequestMessages()) {
        acknowledged |= message.frames == brokersim::Frames{"P1", "c1", "r1", "{ \"ack\": null }"};
    }
    EXPECT_TRUE(acknowledged);
    EXPECT_EQ(reply.identity, "P1");
    // The full text can be compared because picojson keeps an object's members in a sorted map, so
    // they are written in alphabetical order.
    EXPECT_EQ(reply.text,
              "{\"reply\":{\"args\":{\"allowAutoMonitoring\":true,\"monitoring\":false,"
              "\"monitoringRawBit\":2},\"id\":\"r1\",\"printerID\":{\"name\":\"P1\",\"serial\":\"" +
                  serial_ + "\"},\"result\":0,\"type\":\"GetAttributes\"}}");
    EXPECT_TRUE(broker_.WaitNotification("NotifyAttributes_P1", "monitoringRawBit"));
}

// Without a printers row nothing registers the facade until a Command creates it.
TEST_F(AgentServingTest, WithoutARowTheFacadeComesWithTheFirstCommand) {
    Db("DELETE FROM printers WHERE name='P1'");
    StartAgent();
    EXPECT_EQ(ReplyResult(Call("GetAttributes")), -105);
    EXPECT_EQ(ReplyResult(Call("Command")), 0);
    EXPECT_EQ(ReplyResult(Call("GetAttributes")), 0);
    // The facade exists only in the agent's memory; serving the requests has not added a row.
    EXPECT_EQ(Query("SELECT count(*) FROM printers"), "0");
}

TEST_F(AgentServingTest, WithoutADatabaseRequestsAreStillServed) {
    boost::filesystem::remove(hostdb::DefaultPath());
    StartAgent();
    EXPECT_EQ(ReplyResult(Call("Command")), 0);
    EXPECT_EQ(ReplyResult(Call("GetAttributes")), 0);
    // The agent must not create the missing store as a side effect of looking for it.
    EXPECT_FALSE(boost::filesystem::exists(hostdb::DefaultPath()));
}

TEST_F(AgentServingTest, MonitoringStartPublishesInOrderAndUpdatesTheRow) {
    // The row is made out of date on purpose: serial and interface type must be corrected, while
    // the option bytes must survive the rewrite.
    Db("UPDATE printers SET printer_id='OLD', interface_type=0, option=x'0102' WHERE name='P1'");
    // The call returns 0 when there is no interface of that name.
    const bool veth = ::if_nametoindex("nv0") != 0;
    ASSERT_TRUE(veth) << "the test namespace has no veth pair: a UDP case proves nothing";
    // Bound before the agent starts, so that no datagram is sent while nobody listens.
    testsupport::Listener listener("0.0.0.0", 30559);
    ASSERT_TRUE(listener.IsBound());
    StartAgent();
    const std::string reply = Call("StartPrinter");
    EXPECT_EQ(ReplyResult(reply), 0) << reply;
    EXPECT_EQ(ReplyOf(reply).at("args").serialize(), "{}");
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4"));
    ASSERT_TRUE(broker_.WaitNotification("NotifyAttributes_P1", "\"monitoring\":true"));

    // Order by sequence number: Updating, the real status, then the attributes.
    std::vector<std::string> topics;
    std::vector<std::string> bodies;
    for (const auto& notification : broker_.Sim().Notifications()) {
        topics.push_back(notification.topic);
        bodies.push_back(notification.body);
    }
    // Guards the indexed reads below, which would run past the end of a shorter list.
    ASSERT_GE(topics.size(), 3u);
    EXPECT_EQ(topics[0], "NotifyStatus_P1");
    EXPECT_NE(bodies[0].find("\"status\":\"Updating\""), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[0].find("\"statusRaw\":-65280"), std::string::npos) << bodies[0];
    EXPECT_EQ(topics[1], "NotifyStatus_P1");
    EXPECT_NE(bodies[1].find("\"statusRaw\":4"), std::string::npos) << bodies[1];
    // Taken from the end and not from index 2, because further status notifications may come in
    // between.
    EXPECT_EQ(topics.back(), "NotifyAttributes_P1");

    std::string datagram;
    bool bank = false;
    // Other datagrams may arrive first, so up to 20 receives are tried; one that brings nothing
    // uses up a try as well.
    for (int i = 0; i < 20 && !bank; ++i) {
        bank =
            listener.Receive(datagram) > 0 &&
            datagram.find("<serial>" + serial_ + "</serial><currentBankNo>") != std::string::npos;
    }
    EXPECT_TRUE(bank) << datagram;

    // Polled, because the notifications awaited above do not prove that the row has been written.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Query("SELECT printer_id FROM printers WHERE name='P1'") == serial_; },
        agente2e::kWait));
    EXPECT_EQ(Query("SELECT interface_type FROM printers WHERE name='P1'"), "1");
    EXPECT_EQ(Query("SELECT model FROM printers WHERE name='P1'"), "NUVEL RX-K5300W Series");
    // Bytes 01 02 read back as "0102": a rewrite has to carry over columns that it does not
    // change.
    EXPECT_EQ(Query("SELECT hex(option) FROM printers WHERE name='P1'"), "0102");
    // Still one row, so the new serial replaced OLD and did not add a second entry.
    EXPECT_EQ(Query("SELECT count(*) FROM printers"), "1");
}

// A row already up to date is not written again (a REPLACE would give it a new rowid).
TEST_F(AgentServingTest, UnchangedRowIsNotRewritten) {
    StartAgent();
    StartMonitoring();
    const std::string rowid = Query("SELECT rowid FROM printers WHERE name='P1'");
    EXPECT_EQ(ReplyResult(Call("EndPrinter")), 0);
    // Asks for the status once more after monitoring has ended, which gives the agent another
    // occasion to write the row.
    EXPECT_EQ(ReplyResult(Call("GetStatus")), 0);
    EXPECT_EQ(Query("SELECT rowid FROM printers WHERE name='P1'"), rowid);
}

// The reply is queued before the forced update that announces the changed bank.
TEST_F(AgentServingTest, SetMediaAnswersThenAnnouncesTheChangedBank) {
    ASSERT_NE(::if_nametoindex("nv0"), 0u) << "no veth pair: a UDP case proves nothing";
    testsupport::Listener listener("0.0.0.0", 30559);
    ASSERT_TRUE(listener.IsBound());
    StartAgent();
    StartMonitoring();
    // The key "3" is the media number, which comes back as [3] in the log and as updatedMediaNo in
    // the datagram.
    const std::string reply = Call("SetMedia", std::string(R"({"3":)") + kFullBank + "}");
    EXPECT_EQ(ReplyResult(reply), 0) << reply;
    const AgentLog log("P1");
    // Once the update is logged, the line for the reply must already be there, so both positions
    // can be read without further waiting.
    ASSERT_TRUE(log.WaitFor("Update", "notify media update: [3]"));
    const long answered = log.Index("OperatePrinter", "Request: SetMedia result: PIOErr::OK");
    // A negative position must not pass the comparison below as "earlier".
    EXPECT_GE(answered, 0);
    EXPECT_LT(answered, log.Index("Update", "notify media update: [3]"));
    std::string datagram;
    bool announced = false;
    for (int i = 0; i < 20 && !announced; ++i) {
        announced = listener.Receive(datagram) > 0 &&
                    datagram.find("<updatedMediaNo>3</updatedMediaNo>") != std::string::npos;
    }
    EXPECT_TRUE(announced) << datagram;
}

// An empty printer_id registers the facade without a serial; it binds once the printer opens.
TEST_F(AgentServingTest, RowWithoutSerialBindsWhenThePrinterOpens) {
    Db("UPDATE printers SET printer_id='' WHERE name='P1'");
    StartAgent();
    // Sent without a serial, since the agent does not know one yet.
    const std::string before = broker_.Call("P1", RequestText("GetAttributes"));
    EXPECT_EQ(ReplyResult(before), 0) << before;
    EXPECT_EQ(ReplyOf(before).at("printerID").get("serial").to_str(), "") << before;
    // Carrying out a Command opens the printer, and that is when the serial becomes known.
    EXPECT_EQ(ReplyResult(broker_.Call("P1", RequestText("Command"))), 0);
    const std::string after = broker_.Call("P1", RequestText("GetAttributes"));
    EXPECT_EQ(ReplyOf(after).at("printerID").get("serial").to_str(), serial_) << after;
}

// Without a row the first monitoring update creates the facade; nothing is written.
TEST_F(AgentServingTest, WithoutARowMonitoringStillRuns) {
    Db("DELETE FROM printers WHERE name='P1'");
    StartAgent();
    // Passes only if a real status is published, so the missing row did not hold up the
    // monitoring.
    StartMonitoring();
    EXPECT_EQ(ReplyResult(Call("GetAttributes")), 0);
    EXPECT_EQ(Query("SELECT count(*) FROM printers"), "0");
}

// While the printer cannot be opened the agent reports it offline, and the real status again
// once it can.
TEST_F(AgentServingTest, LostPrinterIsReportedOfflineUntilItAnswersAgain) {
    StartAgent();
    StartMonitoring();
    // Monitoring ends first, so that the single fault set below is left for the GetStatus request
    // and not used up by a poll.
    EXPECT_EQ(ReplyResult(Call("EndPrinter")), 0);
    ASSERT_EQ(
        simtest::Sim({"fault", simtest::StatePath(), R"({"on":"open","status":-1,"times":1})"}), 0);
    const std::string lost = Call("GetStatus");
    EXPECT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"status\":\"Offline\""));
    // The second occurrence is required because the "Updating" status at the start of monitoring
    // carries the same raw value.
    EXPECT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":-65280", 2)) << lost;
    // Counted before the next request, so that ready + 1 can only be met by a new notification and
    // not by the one from the start.
    const size_t ready = broker_.CountNotifications("NotifyStatus_P1", "\"statusRaw\":4");
    EXPECT_EQ(ReplyResult(Call("GetStatus")), 0);
    EXPECT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4", ready + 1));
}

TEST_F(AgentServingTest, SetTimeAfterAPollSetsTheClock) {
    StartAgent();
    StartMonitoring();
    // The index of the first notification published after this point, where the loop below begins.
    const size_t before = broker_.Sim().Notifications().size();
    EXPECT_EQ(
        ReplyResult(Call("SetTime",
                         R"({"year":2026,"month":12,"day":20,"hour":13,"minute":5,"second":9})")),
        0);
    // Read from the simulated printer's state, so it shows that the time reached the printer and
    // was not merely accepted. Single digits come out padded: 5 and 9 become 05 and 09.
    EXPECT_EQ(simtest::ReadJson(simtest::StatePath()).at("clock").get<std::string>(),
              "2026-12-20 13:05:09");
    // A status request on the other runner marks the end of anything SetTime published.
    EXPECT_EQ(ReplyResult(Call("GetAttributes")), 0);
    const auto notifications = broker_.Sim().Notifications();
    for (size_t i = before; i < notifications.size(); ++i) {
        EXPECT_EQ(notifications[i].topic, "NotifyAttributes_P1") << notifications[i].body;
    }
}

TEST_F(AgentServingTest, CleanNozzleNeedsAnIdlePrinter) {
    StartAgent();
    EXPECT_EQ(ReplyResult(Call("CleanNozzle")), 0);
    EXPECT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4"));
    bool cleaned = false;
    // The reply alone does not show what was sent, so the simulator's journal is searched for the
    // command bytes. Lines without a "call" member are passed over, and "in" is read only on lines
    // of a "remote" call, because the conditions are evaluated from left to right.
    for (const picojson::object& line : simtest::Journal()) {
        const auto call = line.find("call");
        cleaned |= call != line.end() && call->second.to_str() == "remote" &&
                   line.at("in").to_str().find("4348040000F00000") != std::string::npos;
    }
    EXPECT_TRUE(cleaned);
}

TEST_F(AgentServingTest, CleanNozzleOnABusyPrinterIsRefused) {
    // Set before the agent starts, so the printer is busy from the first time it is opened.
    ASSERT_EQ(simtest::Sim({"set", simtest::StatePath(), "status.code=2"}), 0);
    StartAgent();
    EXPECT_EQ(ReplyResult(Call("CleanNozzle")), -103);
}

TEST_F(AgentServingTest, BadInputIsAlwaysAnswered) {
    StartAgent();
    // Broken JSON has no id or type to return, so the answer is an empty object.
    EXPECT_EQ(broker_.Call("P1", "{"), "{}");
    // From the broker only the lower-case word stops the parser, unlike standard input, where
    // letter case does not matter. Here "Exit" is just another bad text.
    EXPECT_EQ(broker_.Call("P1", "Exit"), "{}");
    // Well-formed but of an unknown type: the reply carries an error code and returns the id and
    // type, so the sender can match it.
    const std::string foo = broker_.Call("P1", R"({"request":{"type":"Foo","args":{},"id":"x"}})");
    EXPECT_EQ(ReplyResult(foo), -12) << foo;
    EXPECT_EQ(ReplyOf(foo).at("id").to_str(), "x");
    EXPECT_EQ(ReplyOf(foo).at("type").to_str(), "Foo");
    // A byte that is not UTF-8 gets the same empty object. Being last, it also shows that the
    // parser survived the texts before it.
    EXPECT_EQ(broker_.Call("P1", "\xFF"), "{}");
}

TEST_F(AgentServingTest, MalformedArgumentsAreAnsweredAndServingGoesOn) {
    StartAgent();
    StartMonitoring();
    // The key should be a media number, and "abc" is not one. The next request has a text in its
    // list of numbers. Both are answered with -1.
    EXPECT_EQ(ReplyResult(Call("SetMedia", R"({"abc":{}})")), -1);
    EXPECT_EQ(ReplyResult(Call("GetMediaInfo", R"({"no":["x"]})")), -1);
    // A normal request afterwards proves that the runner outlived both failures.
    EXPECT_EQ(ReplyResult(Call("Command")), 0);
}

TEST_F(AgentServingTest, QuickRestartOfMonitoring) {
    StartAgent();
    EXPECT_EQ(ReplyResult(Call("StartPrinter")), 0);
    // Sent as soon as the start is answered, without waiting for a first status, so stop and
    // restart may meet an update that is still running.
    EXPECT_EQ(ReplyResult(Call("EndPrinter")), 0);
    EXPECT_EQ(ReplyResult(Call("StartPrinter")), 0);
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4"));
    // Asks for the cached status, which must be available after the restart.
    const std::string status = Call("GetStatus", R"({"cache":true})");
    EXPECT_EQ(ReplyResult(status), 0) << status;
}

// A last line without a line feed is still handed to the parser.
TEST_F(AgentServingTest, LastInputLineWithoutLineFeedIsHandled) {
    StartAgent();
    const AgentLog log("P1");
    // The main loop must be running before input is written and closed.
    ASSERT_TRUE(log.WaitFor("main", "VorlanAgent start"));
    // No line feed follows, so only the end of input completes this line.
    agent_->Write(R"({"request":{"type":"Foo","args":{},"id":"x"}})");
    agent_->Child().CloseInput();
    // Nothing else stops the process here: the end of input has to deliver the last line and then
    // end the run normally.
    EXPECT_EQ(agent_->Wait(), 0);
    EXPECT_EQ(log.Count("ParseAndRun", "error: bad request Foo"), 1u);
}

TEST_F(AgentServingTest, StopWhileAnUpdateRunsAndAStartIsQueued) {
    StartAgent();
    // Send does not wait for a reply, so all three requests are under way or queued when Stop is
    // called. Their replies are left unchecked because it is open how far each one gets; what
    // counts is that the agent still ends with status 0.
    broker_.Send("P1", RequestText("StartPrinter", "{}", "s1", serial_));
    broker_.Send("P1", RequestText("EndPrinter", "{}", "e1", serial_));
    broker_.Send("P1", RequestText("StartPrinter", "{}", "s2", serial_));
    EXPECT_EQ(agent_->Stop(), 0);
}

}  // namespace
