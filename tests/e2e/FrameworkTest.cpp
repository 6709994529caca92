// The request framework end to end: broker -> receiver -> parser -> runner ->
// handler -> replier / publisher -> broker, over real sockets in a private
// network. One agent path and one broker serve the whole suite; the case that
// stops the parser comes last.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "BrokerSim.h"
#include "FrameworkHarness.h"
#include "TraceLines.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kWait(5000);
// These bytes come back in the notification case as dashed hex text, so a change here must be
// repeated in its expected string.
const unsigned char kAgency[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                   0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0xf0};

// googletest builds a new fixture object for each case, so whatever the suite shares is static.
// Log counts, connections and message history therefore run on from case to case, and a case that
// counts something takes its starting value first or relies on being the only one to cause it.
class FrameworkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        e2e::WriteSupportFolder(kAgency);
        trace_ = new testsupport::TraceLines();
        broker_ = new brokersim::BrokerSim();
        std::string error;
        ASSERT_TRUE(broker_->Start(error)) << error;
        harness_ = new e2e::FrameworkHarness("P1");
        // The announcement shows that the agent side is connected; a request sent before it could
        // find no peer under the identity P1.
        ASSERT_TRUE(broker_->WaitAnnouncements("P1", 1, kWait));
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the harness goes while the broker it talks to still exists,
        // and the trace goes last.
        delete harness_;
        delete broker_;
        delete trace_;
    }

    // Sends a request and waits for its acknowledgement; returns its number.
    static std::string Send(const std::string& text) {
        const std::string number = broker_->SendRequest("P1", text);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A missing acknowledgement fails the case, but the number is still
        // returned.
        EXPECT_TRUE(broker_->WaitAck("P1", "broker-sim", number, kWait)) << text;
        return number;
    }

    // The marker for a timeout differs from every real answer, including the "{}" sent for
    // undecodable text, so callers can tell silence from an empty reply.
    static std::string ReplyText(const std::string& number) {
        brokersim::Reply reply;
        if (!broker_->WaitReply("broker-sim", number, kWait, &reply)) {
            return "<no reply>";
        }
        return reply.text;
    }

    static testsupport::TraceLines* trace_;
    static brokersim::BrokerSim* broker_;
    static e2e::FrameworkHarness* harness_;
};

testsupport::TraceLines* FrameworkTest::trace_ = nullptr;
brokersim::BrokerSim* FrameworkTest::broker_ = nullptr;
e2e::FrameworkHarness* FrameworkTest::harness_ = nullptr;

TEST_F(FrameworkTest, AnnouncementAndAcknowledgementBytes) {
    const std::string number = Send("{\"request\":{\"type\":\"Urgent\",\"args\":{}}}");
    const auto messages = broker_->RequestMessages();
    ASSERT_GE(messages.size(), 2u);
    // The history reaches back to the start of the suite, so the announcement stays at index 0
    // whatever has been sent since. It answers no request, hence the empty second and third
    // frames.
    EXPECT_EQ(messages[0].frames, (brokersim::Frames{"P1", "", "", "server replier ready.."}));
    bool found = false;
    // The acknowledgement is searched for by its request number, since its position depends on
    // what other traffic came before.
    for (const auto& message : messages) {
        found |=
            message.frames == brokersim::Frames{"P1", "broker-sim", number, "{ \"ack\": null }"};
    }
    EXPECT_TRUE(found);
    EXPECT_NE(ReplyText(number), "<no reply>");
}

TEST_F(FrameworkTest, RequestIsAnsweredWithItsReturnAddress) {
    const std::string number = Send(
        "{\"request\":{\"type\":\"Echo\",\"device\":{\"printerID\":{\"name\":\"P\",\"serial\":"
        "\"S\"}},\"args\":{\"x\":1},\"id\":\"r1\"}}");
    brokersim::Reply reply;
    ASSERT_TRUE(broker_->WaitReply("broker-sim", number, kWait, &reply));
    EXPECT_EQ(reply.identity, "P1");
    // The text is compared whole, so key order counts: the keys are sorted by name. The printerID
    // nested under "device" in the request sits directly under "reply" here.
    EXPECT_EQ(reply.text,
              "{\"reply\":{\"args\":{\"x\":1},\"id\":\"r1\",\"printerID\":{\"name\":\"P\","
              "\"serial\":\"S\"},\"result\":0,\"type\":\"Echo\"}}");
}

TEST_F(FrameworkTest, UrgentRequestOvertakesQueuedNormalOne) {
    const std::string block = Send("{\"request\":{\"type\":\"Block\",\"args\":{}}}");
    // An acknowledgement does not show that the handler has started. Without this wait the urgent
    // request could overtake the blocking one as well, and the case would prove nothing.
    ASSERT_TRUE(harness_->WaitBlockEntered(kWait));
    const std::string normal = Send("{\"request\":{\"type\":\"Normal\",\"args\":{}}}");
    const std::string urgent = Send("{\"request\":{\"type\":\"Urgent\",\"args\":{}}}");
    // The parser dispatches in order: once the probe on the other runner has
    // answered, both requests are queued behind the blocked handler.
    const std::string probe = Send("{\"request\":{\"type\":\"Probe\",\"args\":{}}}");
    ASSERT_NE(ReplyText(probe), "<no reply>");
    harness_->BlockGate().Open();

    brokersim::Reply urgentReply;
    brokersim::Reply normalReply;
    ASSERT_TRUE(broker_->WaitReply("broker-sim", urgent, kWait, &urgentReply));
    ASSERT_TRUE(broker_->WaitReply("broker-sim", normal, kWait, &normalReply));
    // Compares the arrival times recorded by the broker; the order of the two waits above has no
    // influence.
    EXPECT_LT(urgentReply.at, normalReply.at);
    EXPECT_NE(ReplyText(block), "<no reply>");
}

TEST_F(FrameworkTest, UndecodableTextsAreAnsweredWithAnEmptyObject) {
    // Three ways to fail: a byte that is never valid UTF-8, a number beyond the range of a double
    // (about 1.8e308), and text that is not JSON.
    for (const char* text :
         {"{\"request\":{\"type\":\"\xFF\",\"args\":{}}}",
          "{\"request\":{\"type\":\"Echo\",\"args\":{\"n\":1e400}}}", "not json"}) {
        EXPECT_EQ(ReplyText(Send(text)), "{}") << text;
    }
    // A readable request of unknown type gets a full reply instead: result -12, "-" for the absent
    // id and empty strings for the absent printer.
    EXPECT_EQ(ReplyText(Send("{\"request\":{\"type\":\"Foo\",\"args\":{}}}")),
              "{\"reply\":{\"args\":{},\"id\":\"-\",\"printerID\":{\"name\":\"\",\"serial\":"
              "\"\"},\"result\":-12,\"type\":\"Foo\"}}");
}

TEST_F(FrameworkTest, NotificationCarriesTopicAgencySequenceAndEvent) {
    const std::string number = Send("{\"request\":{\"type\":\"Notify\",\"args\":{\"s\":1}}}");
    ASSERT_NE(ReplyText(number), "<no reply>");
    brokersim::Notification notification;
    ASSERT_TRUE(broker_->WaitNotification(
        [](const brokersim::Notification& n) { return n.topic == "NotifyStatus_P1"; }, kWait,
        &notification));
    EXPECT_EQ(notification.agency, "00010203-0405-0607-0809-0a0b0c0d0ef0");
    // Holds only while this is the first notification of the suite; an earlier case that publishes
    // one would shift the number.
    EXPECT_EQ(notification.sequence, "0");
    EXPECT_EQ(notification.body, harness_->LastEventText());
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(notification.body.rfind("{\"event\":{\"args\":{\"s\":1},", 0), 0u);
    EXPECT_TRUE(broker_->Losses().empty());
}

TEST_F(FrameworkTest, UnacknowledgedReplyIsLoggedAndTheNextOneReconnects) {
    broker_->SetAckPolicy("P1", brokersim::AckPolicy{brokersim::AckPolicy::kNever, 0});
    const int connections = broker_->AcceptedCount(brokersim::Channel::kReply);
    const size_t before = trace_->Count("Reply", "reply not delivered: -7");
    const std::string lost = Send("{\"request\":{\"type\":\"Urgent\",\"args\":{}}}");
    brokersim::Reply reply;
    // The broker does receive this reply; only its acknowledgement is withheld, which is enough
    // for the sender to log it as undelivered.
    ASSERT_TRUE(broker_->WaitReply("broker-sim", lost, kWait, &reply));
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return trace_->Count("Reply", "reply not delivered: -7") == before + 1; }, kWait));

    // Back to the default policy before the next request, or that reply and those of later cases
    // would go unacknowledged too.
    broker_->SetAckPolicy("P1", brokersim::AckPolicy{});
    EXPECT_NE(ReplyText(Send("{\"request\":{\"type\":\"Urgent\",\"args\":{}}}")), "<no reply>");
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return broker_->AcceptedCount(brokersim::Channel::kReply) == connections + 1; },
        kWait));
    // Still one more than at the start: the second reply added no failure.
    EXPECT_EQ(trace_->Count("Reply", "reply not delivered: -7"), before + 1);
}

TEST_F(FrameworkTest, UdpAnnouncementIsReceivedInTheNamespace) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // Bounds recv to 5 seconds, so a lost datagram makes it return -1 and fail the case instead of
    // hanging the suite.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(30559);
    where.sin_addr.s_addr = htonl(INADDR_ANY);
    // Bound before the request goes out, because a datagram sent to a port without a listener is
    // not kept.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0);

    // The quotes keep a backslash in the string itself, as the XML is pasted into a JSON string;
    // parsing removes it, so the datagram carries plain quotes.
    const std::string xml =
        "<?xml version=\\\"1.0\\\" encoding=\\\"utf-8\\\"?><data><serial>S</serial>"
        "<currentBankNo>2</currentBankNo></data>";
    Send("{\"request\":{\"type\":\"Announce\",\"args\":{\"text\":\"" + xml + "\"}}}");
    char buffer[2048];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    close(fd);
    // Must precede the cast below, which would turn -1 into a huge length.
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><serial>S</serial>"
              "<currentBankNo>2</currentBankNo></data>");
}

// Last: a raw "exit" ends the parser for the rest of the suite.
TEST_F(FrameworkTest, RawExitStopsTheParserButNotTheReceiver) {
    Send("exit");
    EXPECT_TRUE(testsupport::WaitUntil(
        [] { return trace_->Count("ParseAndRun", "request parser stopped by exit") == 1; }, kWait));
    // Send itself checks the acknowledgement, which shows the receiver still running after the
    // parser has ended.
    const std::string later = Send("{\"request\":{\"type\":\"Urgent\",\"args\":{}}}");
    // A wait that has to run out in full, hence one second instead of kWait.
    EXPECT_FALSE(broker_->WaitReply("broker-sim", later, milliseconds(1000), nullptr));
    EXPECT_EQ(trace_->Count("ParseAndRun", "request parser stopped by exit"), 1u);
    EXPECT_TRUE(broker_->Violations().empty());
}

}  // namespace
