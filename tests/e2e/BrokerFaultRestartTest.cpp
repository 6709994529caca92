// The test broker stopped and started again on the same ports while the agent runs: the agent
// announces itself to the new broker and goes on serving; a request in flight is answered once
// or visibly dropped, never answered twice.

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "AgentHarness.h"

namespace {

using agente2e::kWait;

// Bytes waiting unread in the receive queue of the agent's side of the request channel
// (/proc/net/tcp of this network namespace: the connection whose remote port is 30551).
long UnreadRequestBytes() {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    long unread = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (remote.size() > 5 && remote.substr(remote.size() - 5) == ":7757") {
            unread += std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    return unread;
}

const char kLost[] = "agent request receiver: connection to the broker lost, announcing again";

class BrokerRestartTest : public agente2e::ServedAgentTest {
  protected:
    // The printer's next status read waits `ms` milliseconds.
    void DelayNextStatus(int ms) {
        ASSERT_EQ(simtest::Sim(
                      {"fault", simtest::StatePath(),
                       "{\"on\":\"status\",\"delayMs\":" + std::to_string(ms) + ",\"times\":1}"}),
                  0);
    }

    // The broker is back and the agent has announced itself to it again.
    void ExpectAnnouncedAgain(size_t losses = 1) {
        EXPECT_TRUE(broker_.Sim().WaitAnnouncements("P1", 2, kWait));
        EXPECT_TRUE(log_.WaitFor("agent_request_poll_recv", kLost, losses));
    }

    // Replies of the agent that did not reach the broker, as the replier logs them.
    size_t Undelivered() const { return log_.Count("Reply", "reply not delivered: -7"); }
};

TEST_F(BrokerRestartTest, WhileIdleTheAgentAnnouncesAgainAndServes) {
    StartAgent();
    EXPECT_EQ(Call("GetAttributes", "a1"), 0);
    broker_.Restart();
    ExpectAnnouncedAgain();
    EXPECT_EQ(Call("GetAttributes", "a2"), 0);
    EXPECT_EQ(broker_.Sim().Replies().size(), 2u);
    EXPECT_EQ(Undelivered(), 0u);
    broker_.ExpectClean();
}

// Sent but not yet acknowledged when the broker stops: the agent is held (SIGSTOP) with the
// request unread in its socket, and the broker stopped and started again behind it. The agent
// reads it, announces itself to the new broker with the request's envelopes and answers it
// once; the broker counts the acknowledgement lost.
TEST_F(BrokerRestartTest, BeforeTheAcknowledgementTheRequestIsAnsweredOnce) {
    StartAgent();
    EXPECT_EQ(Call("GetAttributes", "a0"), 0);
    ASSERT_EQ(::kill(agent_->Child().Pid(), SIGSTOP), 0);
    const std::string number = broker_.Sim().SendRequest("P1", Request("GetAttributes", "a1"));
    const bool sent = broker_.Sim().WaitSent("P1", "broker-sim", number, kWait) &&
                      testsupport::WaitUntil([] { return UnreadRequestBytes() > 0; }, kWait);
    broker_.Restart();
    ASSERT_EQ(::kill(agent_->Child().Pid(), SIGCONT), 0);
    ASSERT_TRUE(sent);
    ExpectAnnouncedAgain();
    EXPECT_EQ(agente2e::ReplyResult(broker_.ReplyTo(number)), 0);
    EXPECT_EQ(Call("GetAttributes", "a2"), 0);
    EXPECT_EQ(RepliesTo(number), 1u);
    const std::vector<brokersim::Message> messages = broker_.Sim().RequestMessages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[2].frames,
              (brokersim::Frames{"P1", "broker-sim", number, brokersim::kAnnouncementText}));
    EXPECT_TRUE(broker_.Sim().Violations().empty());
    ASSERT_EQ(broker_.Sim().Losses().size(), 1u);
    EXPECT_EQ(broker_.Sim().Losses()[0],
              "request broker-sim/" + number + " to P1 unacknowledged when the broker stopped");
}

// Acknowledged, its handler waiting for the printer; the reply goes to the new broker.
TEST_F(BrokerRestartTest, AfterTheAcknowledgementTheReplyReachesTheNewBroker) {
    StartAgent();
    EXPECT_EQ(Call("GetStatus", "s0"), 0);  // the reply socket is connected
    DelayNextStatus(4000);
    const std::string number = broker_.Send("P1", Request("GetStatus", "s1"));
    ASSERT_TRUE(log_.WaitFor("GetStatus", "Request: GetStatus received", 2));
    broker_.Restart();
    ExpectAnnouncedAgain();
    EXPECT_EQ(agente2e::ReplyResult(broker_.ReplyTo(number)), 0);
    EXPECT_EQ(Call("GetAttributes", "a1"), 0);
    EXPECT_EQ(RepliesTo(number), 1u);
    EXPECT_EQ(Undelivered(), 0u);
    broker_.ExpectClean();
}

// Acknowledged, and the broker still away when the reply goes out: the replier gives up after
// its 500 ms and says so; the request is never answered, the next one is.
TEST_F(BrokerRestartTest, WithTheBrokerAwayTheReplyIsDroppedVisibly) {
    StartAgent();
    DelayNextStatus(1500);
    const std::string number = broker_.Send("P1", Request("GetStatus", "s1"));
    broker_.Sim().Stop();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Undelivered() == 1; }, kWait));
    ASSERT_TRUE(log_.WaitFor("GetStatus", "Request: GetStatus result: PIOErr::OK"));
    std::string error;
    ASSERT_TRUE(broker_.Sim().Start(error)) << error;
    ExpectAnnouncedAgain();
    EXPECT_EQ(Call("GetAttributes", "a1"), 0);
    EXPECT_EQ(RepliesTo(number), 0u);
    EXPECT_EQ(Undelivered(), 1u);
    broker_.ExpectClean();
}

// The broker took the reply but stopped before acknowledging it: the agent counts it as not
// delivered and does not send it again, neither to the old broker nor to the new one.
TEST_F(BrokerRestartTest, BeforeTheReplysAcknowledgementTheReplyIsNotSentAgain) {
    StartAgent();
    broker_.Sim().SetAckPolicy("P1", brokersim::AckPolicy{brokersim::AckPolicy::kNever, 0});
    const std::string number = broker_.Send("P1", Request("GetAttributes", "a1"));
    ASSERT_TRUE(broker_.Sim().WaitReply("broker-sim", number, kWait, nullptr));
    broker_.Restart();
    broker_.Sim().SetAckPolicy("P1", brokersim::AckPolicy{});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Undelivered() == 1; }, kWait));
    ExpectAnnouncedAgain();
    EXPECT_EQ(Call("GetAttributes", "a2"), 0);
    EXPECT_EQ(RepliesTo(number), 1u);
    EXPECT_EQ(broker_.Sim().Replies().size(), 2u);
    broker_.ExpectClean();
}

// Two restarts in a row, the second while the agent's new socket is still unanswered.
TEST_F(BrokerRestartTest, RepeatedRestartsEachGetAnAnnouncement) {
    StartAgent();
    broker_.Restart();
    ExpectAnnouncedAgain();
    broker_.Restart();
    EXPECT_TRUE(broker_.Sim().WaitAnnouncements("P1", 3, kWait));
    EXPECT_TRUE(log_.WaitFor("agent_request_poll_recv", kLost, 2));
    EXPECT_EQ(Call("GetAttributes", "a1"), 0);
    broker_.ExpectClean();
}

}  // namespace
