// The replier against the test broker (runs in a private network).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "BrokerSim.h"
#include "TraceLines.h"
#include "ZMAgentReplier.h"
#include "ZMCommon.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Upper limit for the waits on the broker, not an expected duration.
constexpr milliseconds kWait(3000);

class ZMAgentReplierTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
    // started broker; TearDown still runs.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(broker_.Start(error)) << error;
    }
    // Sockets cached by an earlier test would reconnect to this broker.
    void TearDown() override { ZMAgentReplier::Quit(); }

    // The comparison is >=, so a surplus connection ends the wait too. Tests that need an exact
    // number compare AcceptedCount afterwards.
    bool WaitAccepted(int count) {
        return testsupport::WaitUntil(
            [&] { return broker_.AcceptedCount(brokersim::Channel::kReply) >= count; }, kWait);
    }

    // Counts by text alone, whatever the identity and envelopes, so every resend of the same reply
    // adds one.
    size_t RepliesWithText(const std::string& text) {
        size_t n = 0;
        for (const auto& reply : broker_.Replies()) {
            n += reply.text == text ? 1 : 0;
        }
        return n;
    }

    // Each test gets its own fixture and so its own broker with counts starting at zero. TearDown
    // runs before members are destroyed, so Quit happens while the broker still exists.
    brokersim::BrokerSim broker_;
};

TEST_F(ZMAgentReplierTest, MissingReturnAddressIsRefusedUntouched) {
    testsupport::TraceLines trace;
    // The first two addresses have a filled envelope2 and lack just one other part, so either an
    // empty identity or an empty envelope1 is enough for a refusal.
    for (const ZMRequestInfo& address :
         {ZMRequestInfo("", "e1", "e2"), ZMRequestInfo("P1", "", "e2"), ZMRequestInfo()}) {
        EXPECT_EQ(ZMAgentReplier::Reply("{}", address), ZMR_NO_RETURN_ADDRESS);
        EXPECT_EQ(ZMAgentReplier::ReplyBinary({1, 2}, address), ZMR_NO_RETURN_ADDRESS);
    }
    // No connection and no trace line: the refusal comes before any socket is used, and it is not
    // logged.
    EXPECT_EQ(broker_.AcceptedCount(brokersim::Channel::kReply), 0);
    EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(ZMAgentReplierTest, ReplyCarriesTheEnvelopeAndEmptyEnvelope2IsSent) {
    EXPECT_EQ(ZMAgentReplier::Reply("{\"r\":1}", ZMRequestInfo("P1", "tag", "")), ZMR_OK);
    brokersim::Reply reply;
    ASSERT_TRUE(broker_.WaitReply("tag", "", kWait, &reply));
    EXPECT_EQ(reply.identity, "P1");
    EXPECT_EQ(reply.text, "{\"r\":1}");
    EXPECT_EQ(ZMAgentReplier::ReplyBinary({'a', 0, 'b'}, ZMRequestInfo("P1", "tag", "2")), ZMR_OK);
    ASSERT_TRUE(broker_.WaitReply("tag", "2", kWait, &reply));
    // The length 3 is needed because a plain C string would end at the zero byte and compare as
    // "a".
    EXPECT_EQ(reply.text, std::string("a\0b", 3));
}

TEST_F(ZMAgentReplierTest, AcknowledgedRepliesShareOneConnection) {
    const ZMRequestInfo address("P1", "tag", "1");
    EXPECT_EQ(ZMAgentReplier::Reply("one", address), ZMR_OK);
    EXPECT_EQ(ZMAgentReplier::Reply("two", address), ZMR_OK);
    ASSERT_TRUE(WaitAccepted(1));
    // The wait above passes with more than one connection too; this check proves that the second
    // reply reused the first one's socket.
    EXPECT_EQ(broker_.AcceptedCount(brokersim::Channel::kReply), 1);
    EXPECT_EQ(broker_.Replies().size(), 2u);
}

TEST_F(ZMAgentReplierTest, LateAcknowledgementWithinTheWindowSucceeds) {
    broker_.SetAckPolicy("P1", brokersim::AckPolicy{brokersim::AckPolicy::kLate, 200});
    // No timeout is passed, so the default one has to outlast the broker's delay.
    EXPECT_EQ(ZMAgentReplier::Reply("late", ZMRequestInfo("P1", "tag", "1")), ZMR_OK);
}

TEST_F(ZMAgentReplierTest, MissingAcknowledgementGivesMinus7AndANewConnection) {
    testsupport::TraceLines trace;
    broker_.SetAckPolicy("P1", brokersim::AckPolicy{brokersim::AckPolicy::kNever, 0});
    const ZMRequestInfo address("P1", "tag", "1");
    const auto started = Clock::now();
    EXPECT_EQ(ZMAgentReplier::Reply("lost", address, ZMQ_TIMEOUT{500, 0}), ZMR_NO_ACK);
    const auto elapsed = Clock::now() - started;
    // The lower bound lies 50 ms under the timeout of 500, which leaves room for timer tolerance;
    // an earlier return would mean the acknowledgement was not waited for.
    EXPECT_GE(elapsed, milliseconds(450));
    EXPECT_LE(elapsed, milliseconds(1500));
    EXPECT_EQ(trace.Count("Reply", "reply not delivered: -7"), 1u);
    EXPECT_EQ(trace.Lines().size(), 1u);

    // A default policy acknowledges normally again. The socket left without its acknowledgement is
    // not reused, so this reply arrives over connection number two.
    broker_.SetAckPolicy("P1", brokersim::AckPolicy{});
    EXPECT_EQ(ZMAgentReplier::Reply("next", address), ZMR_OK);
    ASSERT_TRUE(WaitAccepted(2));
    EXPECT_EQ(broker_.AcceptedCount(brokersim::Channel::kReply), 2);
}

TEST_F(ZMAgentReplierTest, RetriesSendOnFreshSockets) {
    testsupport::TraceLines trace;
    broker_.SetAckPolicy("P1", brokersim::AckPolicy{brokersim::AckPolicy::kNever, 0});
    // The second value counts retries: one first attempt plus 2 retries gives 3 sends, each over
    // its own connection, while the failure is logged once for the whole call.
    EXPECT_EQ(ZMAgentReplier::Reply("again", ZMRequestInfo("P1", "tag", "1"), ZMQ_TIMEOUT{200, 2}),
              ZMR_NO_ACK);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return RepliesWithText("again") == 3; }, kWait));
    ASSERT_TRUE(WaitAccepted(3));
    EXPECT_EQ(broker_.AcceptedCount(brokersim::Channel::kReply), 3);
    EXPECT_EQ(trace.Count("Reply", "reply not delivered: -7"), 1u);
}

TEST_F(ZMAgentReplierTest, AcknowledgementOfOtherFrameCountsGivesMinus8) {
    testsupport::TraceLines trace;
    int connections = 0;
    for (int frames : {2, 4}) {
        broker_.SetAckPolicy("P1", brokersim::AckPolicy{brokersim::AckPolicy::kFrames, frames});
        EXPECT_EQ(ZMAgentReplier::Reply("bad ack", ZMRequestInfo("P1", "tag", "1")), ZMR_BAD_ACK)
            << frames << " frames";
        // A bad acknowledgement costs the connection, so the expected number rises by one per
        // round and stands at 2 after the loop.
        ASSERT_TRUE(WaitAccepted(++connections));
    }
    // The byte form logs under its own name.
    EXPECT_EQ(ZMAgentReplier::ReplyBinary({'b', 0}, ZMRequestInfo("P1", "tag", "2")), ZMR_BAD_ACK);
    ASSERT_TRUE(WaitAccepted(++connections));
    broker_.SetAckPolicy("P1", brokersim::AckPolicy{});
    EXPECT_EQ(ZMAgentReplier::Reply("fine", ZMRequestInfo("P1", "tag", "1")), ZMR_OK);
    EXPECT_EQ(ZMAgentReplier::ReplyBinary({'o', 'k'}, ZMRequestInfo("P1", "tag", "3")), ZMR_OK);
    // With connections at 3 by now, a fourth must appear, since the socket that got the last bad
    // acknowledgement is gone.
    ASSERT_TRUE(WaitAccepted(connections + 1));
    EXPECT_EQ(trace.Count("Reply", "reply not delivered: -8"), 2u);
    EXPECT_EQ(trace.Count("ReplyBinary", "reply not delivered: -8"), 1u);
    EXPECT_EQ(trace.Lines().size(), 3u);
}

TEST_F(ZMAgentReplierTest, QuitClosesTheCachedSocket) {
    EXPECT_EQ(ZMAgentReplier::Reply("one", ZMRequestInfo("P1", "tag", "1")), ZMR_OK);
    // Without this call the second reply would go out over the cached socket and the count would
    // stay at 1. It also shows that replying still works after Quit.
    ZMAgentReplier::Quit();
    EXPECT_EQ(ZMAgentReplier::Reply("two", ZMRequestInfo("P1", "tag", "2")), ZMR_OK);
    ASSERT_TRUE(WaitAccepted(2));
}

}  // namespace
