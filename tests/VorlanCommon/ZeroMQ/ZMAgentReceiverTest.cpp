// The request receiver against the test broker (runs in a private network).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BrokerSim.h"
#include "TraceLines.h"
#include "ZMAgentReceiver.h"
#include "ZMCommon.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// An upper bound for waits on an event; they end as soon as the event is seen.
constexpr milliseconds kWait(3000);

// Counts polls and shows whether a socket is held.
class CountingReceiver : public ZMAgentReceiver {
  public:
    explicit CountingReceiver(const std::string& identity)
        : ZMAgentReceiver(ZMCommon::String2Msg(identity)) {}
    // The base loop polls through this virtual method, so polls_ counts its rounds. The count
    // rises before the wait starts: a value of 3 means that the third poll has begun, not that it
    // has ended.
    int agent_poll(int milliseconds) override {
        ++polls_;
        return ZMAgentReceiver::agent_poll(milliseconds);
    }
    bool HasSocket() const { return static_cast<bool>(socket_); }
    // Atomic because the loop thread writes it while the test thread reads it.
    std::atomic<int> polls_{0};
};

// Copies of what one callback received, kept as strings so that they outlive the request info
// passed to it.
struct Seen {
    std::string identity;
    std::string envelope1;
    std::string envelope2;
    std::string text;
};

// Each test gets its own broker. RunLoop puts the receiver's loop on a second thread, which
// appends to seen_ under mutex_, and the test drives the broker and reads copies through SeenNow.
// The loop holds the receiver by reference, so a test has to end the loop, by Quit or the idle
// limit, and collect loop_ before the receiver goes out of scope.
class ZMAgentReceiverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(broker_.Start(error)) << error;
    }

    // Runs the loop on its own thread, recording every callback.
    void RunLoop(CountingReceiver& receiver, ZMQ_TIMEOUT timeout,
                 std::function<void()> inCallback = nullptr) {
        loop_ = std::async(std::launch::async, [this, &receiver, timeout, inCallback] {
            return receiver.agent_request_poll_recv(
                [this, inCallback](const ZMRequestInfo& info, const std::string& text) {
                    {
                        // The lock covers just the append. It is released before inCallback runs,
                        // so SeenNow still works while a test keeps the callback blocked.
                        std::lock_guard<std::mutex> lock(mutex_);
                        seen_.push_back(Seen{ZMCommon::Msg2String(info.GetIdentity()),
                                             ZMCommon::Msg2String(info.GetEnvelope1()),
                                             ZMCommon::Msg2String(info.GetEnvelope2()), text});
                    }
                    if (inCallback) {
                        inCallback();
                    }
                },
                timeout);
        });
    }

    // Returns a copy, since the loop thread may append at any moment.
    std::vector<Seen> SeenNow() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

    brokersim::BrokerSim broker_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::future<int> loop_;
};

// No loop is started here: constructing the receiver is enough to connect and announce it. With no
// request received yet, both envelopes are empty.
TEST_F(ZMAgentReceiverTest, FirstAnnouncementFramesExactly) {
    CountingReceiver receiver("P1");
    ASSERT_TRUE(broker_.WaitAnnouncements("P1", 1, kWait));
    const auto messages = broker_.RequestMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].frames, (brokersim::Frames{"P1", "", "", "server replier ready.."}));
}

TEST_F(ZMAgentReceiverTest, AcknowledgesBeforeTheCallbackReturns) {
    CountingReceiver receiver("P1");
    std::promise<void> release;
    // A shared future can be copied, which std::function requires of the lambda that holds it.
    std::shared_future<void> released = release.get_future().share();
    RunLoop(receiver, ZMQ_TIMEOUT{100, -1}, [released] { released.wait(); });
    broker_.SendRequest("P1", "text", "a", "b");
    // The acknowledgement arrives while the callback is still blocked.
    EXPECT_TRUE(broker_.WaitAck("P1", "a", "b", kWait));
    // Has to come before Quit and loop_.get(): the loop cannot finish while its callback is
    // blocked.
    release.set_value();
    ASSERT_TRUE(testsupport::WaitUntil([this] { return SeenNow().size() == 1; }, kWait));
    const Seen seen = SeenNow()[0];
    EXPECT_EQ(seen.identity, "P1");
    EXPECT_EQ(seen.envelope1, "a");
    EXPECT_EQ(seen.envelope2, "b");
    EXPECT_EQ(seen.text, "text");

    const auto messages = broker_.RequestMessages();
    // One announcement and one acknowledgement. The latter returns both envelopes of the request,
    // which lets the broker match it.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].frames, (brokersim::Frames{"P1", "a", "b", "{ \"ack\": null }"}));
    receiver.Quit();
    EXPECT_EQ(loop_.get(), ZMR_QUIT);
    EXPECT_TRUE(broker_.Violations().empty());
}

TEST_F(ZMAgentReceiverTest, EmptyTextIsStillAcknowledged) {
    CountingReceiver receiver("P1");
    RunLoop(receiver, ZMQ_TIMEOUT{100, -1});
    // The second envelope is empty as well, so neither an empty body nor an empty envelope may be
    // taken for a missing frame.
    broker_.SendRequest("P1", "", "a", "");
    EXPECT_TRUE(broker_.WaitAck("P1", "a", "", kWait));
    ASSERT_TRUE(testsupport::WaitUntil([this] { return SeenNow().size() == 1; }, kWait));
    EXPECT_EQ(SeenNow()[0].text, "");
    receiver.Quit();
    EXPECT_EQ(loop_.get(), ZMR_QUIT);
}

TEST_F(ZMAgentReceiverTest, EmptyCallbackStillAcknowledges) {
    CountingReceiver receiver("P1");
    auto loop = std::async(std::launch::async, [&receiver] {
        return receiver.agent_request_poll_recv(nullptr, ZMQ_TIMEOUT{100, -1});
    });
    // Without explicit envelopes the broker fills in "broker-sim" and a request number, and
    // returns that number so the test can wait for the matching acknowledgement.
    const std::string number = broker_.SendRequest("P1", "ignored");
    EXPECT_TRUE(broker_.WaitAck("P1", "broker-sim", number, kWait));
    receiver.Quit();
    EXPECT_EQ(loop.get(), ZMR_QUIT);
}

// The acknowledgement goes out before the callback runs, so the broker gets it even though the
// callback throws. The exception passes through the loop unchanged, is stored in the future and
// rethrown by get(). The socket stays open, unlike after Quit.
TEST_F(ZMAgentReceiverTest, CallbackExceptionLeavesTheLoop) {
    CountingReceiver receiver("P1");
    auto loop = std::async(std::launch::async, [&receiver] {
        return receiver.agent_request_poll_recv(
            [](const ZMRequestInfo&, const std::string&) { throw std::runtime_error("boom"); },
            ZMQ_TIMEOUT{100, -1});
    });
    const std::string number = broker_.SendRequest("P1", "x");
    EXPECT_TRUE(broker_.WaitAck("P1", "broker-sim", number, kWait));
    EXPECT_THROW(loop.get(), std::runtime_error);
    EXPECT_TRUE(receiver.HasSocket());
}

// A request needs exactly three frames after the identity; two and four are tried. Each wait for
// the next announcement makes sure that the bad message has been handled before another one is
// sent. The good request at the end shows that no frame was left over to shift it.
TEST_F(ZMAgentReceiverTest, WrongFrameCountsAreDroppedAndTheAgentAnnouncesAgain) {
    testsupport::TraceLines trace;
    CountingReceiver receiver("P1");
    ASSERT_TRUE(broker_.WaitAnnouncements("P1", 1, kWait));
    RunLoop(receiver, ZMQ_TIMEOUT{100, -1});
    broker_.SendRaw("P1", {"a", "two"});
    ASSERT_TRUE(broker_.WaitAnnouncements("P1", 2, kWait));
    broker_.SendRaw("P1", {"a", "b", "c", "four"});
    ASSERT_TRUE(broker_.WaitAnnouncements("P1", 3, kWait));
    const std::string number = broker_.SendRequest("P1", "good");
    EXPECT_TRUE(broker_.WaitAck("P1", "broker-sim", number, kWait));
    ASSERT_TRUE(testsupport::WaitUntil([this] { return !SeenNow().empty(); }, kWait));
    receiver.Quit();
    EXPECT_EQ(loop_.get(), ZMR_QUIT);

    ASSERT_EQ(SeenNow().size(), 1u);
    EXPECT_EQ(SeenNow()[0].text, "good");
    EXPECT_EQ(broker_.Losses().size(), 2u);
    EXPECT_TRUE(broker_.Violations().empty());
    // Dropping a malformed message is silent: it leaves no trace line.
    EXPECT_TRUE(trace.Lines().empty());
}

// A broker started again knows nothing of the agent: the lost connection makes a new socket,
// announced with the envelopes of the last request, and says so once.
TEST_F(ZMAgentReceiverTest, LostBrokerGetsANewAnnouncement) {
    testsupport::TraceLines trace;
    CountingReceiver receiver("P1");
    ASSERT_TRUE(broker_.WaitAnnouncements("P1", 1, kWait));
    RunLoop(receiver, ZMQ_TIMEOUT{100, -1});
    const std::string first = broker_.SendRequest("P1", "one");
    ASSERT_TRUE(broker_.WaitAck("P1", "broker-sim", first, kWait));
    broker_.Stop();
    std::string error;
    ASSERT_TRUE(broker_.Start(error)) << error;
    ASSERT_TRUE(broker_.WaitAnnouncements("P1", 2, kWait));
    const std::string second = broker_.SendRequest("P1", "two");
    EXPECT_TRUE(broker_.WaitAck("P1", "broker-sim", second, kWait));
    ASSERT_TRUE(testsupport::WaitUntil([this] { return SeenNow().size() == 2; }, kWait));
    receiver.Quit();
    EXPECT_EQ(loop_.get(), ZMR_QUIT);

    const std::vector<brokersim::Message> messages = broker_.RequestMessages();
    ASSERT_GE(messages.size(), 3u);
    // Message 0 is the first announcement and 1 the acknowledgement of "one", so 2 is the new
    // announcement. Its envelopes are those of that request, not the empty ones of a fresh
    // receiver.
    EXPECT_EQ(messages[2].frames,
              (brokersim::Frames{"P1", "broker-sim", first, brokersim::kAnnouncementText}));
    EXPECT_EQ(SeenNow()[1].text, "two");
    EXPECT_TRUE(broker_.Violations().empty());
    EXPECT_TRUE(broker_.Losses().empty());
    size_t lost = 0;
    for (const auto& line : trace.Lines()) {
        // Adds 1 for a line where both the function and the text match, and 0 otherwise.
        lost +=
            line.function == "agent_request_poll_recv" &&
            line.text == "agent request receiver: connection to the broker lost, announcing again";
    }
    EXPECT_EQ(lost, 1u);
}

// The loop gives up when the empty polls in a row exceed the retries, so there are retries + 1
// polls: one for 0, three for 2. The socket stays open. Each receiver is destroyed at the end of
// its round, before the next one uses the same identity.
TEST_F(ZMAgentReceiverTest, IdleLimitReturnsWithTheSocketOpen) {
    struct Case {
        int retries;
        int polls;
    };
    for (const Case& c : {Case{0, 1}, Case{2, 3}}) {
        CountingReceiver receiver("P1");
        EXPECT_EQ(receiver.agent_request_poll_recv(nullptr, ZMQ_TIMEOUT{50, c.retries}),
                  ZMR_IDLE_LIMIT);
        EXPECT_EQ(receiver.polls_, c.polls) << "retries " << c.retries;
        EXPECT_TRUE(receiver.HasSocket());
    }
}

TEST_F(ZMAgentReceiverTest, RequestInBetweenRestartsTheIdleCount) {
    CountingReceiver receiver("P1");
    ASSERT_TRUE(broker_.WaitAnnouncements("P1", 1, kWait));
    // The 300 ms poll leaves time for the request to arrive while the third poll is still waiting.
    RunLoop(receiver, ZMQ_TIMEOUT{300, 3});
    // Two empty polls, then a request during the third.
    ASSERT_TRUE(testsupport::WaitUntil([&receiver] { return receiver.polls_ >= 3; }, kWait));
    const std::string number = broker_.SendRequest("P1", "x");
    ASSERT_TRUE(broker_.WaitAck("P1", "broker-sim", number, kWait));
    EXPECT_EQ(loop_.get(), ZMR_IDLE_LIMIT);
    // Without the restart the limit would come after poll 5.
    EXPECT_EQ(receiver.polls_, 7);
}

TEST_F(ZMAgentReceiverTest, QuitEndsTheLoopWithinOnePoll) {
    CountingReceiver receiver("P1");
    const auto started = Clock::now();
    RunLoop(receiver, ZMQ_TIMEOUT{2500, -1});
    std::this_thread::sleep_for(milliseconds(100));  // let the loop reach its poll
    receiver.Quit();
    EXPECT_EQ(loop_.get(), ZMR_QUIT);
    // Quit may have to wait for the running poll of 2500 ms to end, and 400 ms are left as slack.
    // A second full poll would take about 5000 ms and fail.
    EXPECT_LT(Clock::now() - started, milliseconds(2900));
    EXPECT_FALSE(receiver.HasSocket());
}

// An early Quit is remembered and not cleared when the loop starts. The loop looks at it after
// polling, so one poll still takes place.
TEST_F(ZMAgentReceiverTest, QuitBeforeTheLoopReturnsAfterTheFirstPoll) {
    CountingReceiver receiver("P1");
    receiver.Quit();
    EXPECT_EQ(receiver.agent_request_poll_recv(nullptr, ZMQ_TIMEOUT{50, -1}), ZMR_QUIT);
    EXPECT_EQ(receiver.polls_, 1);
}

TEST_F(ZMAgentReceiverTest, EmptyIdentityFailsTheSetUpAndQuitsAfterOnePoll) {
    // Must exist before the receiver, because the line to be captured is written during
    // construction.
    testsupport::TraceLines trace;
    // ZeroMQ refuses an empty routing identity with EINVAL. The constructor traces the error
    // instead of throwing, and the failure shows again when the loop ends with ZMR_QUIT.
    CountingReceiver receiver("");
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].function, "create_socket");
    EXPECT_EQ(lines[0].text, "agent request receiver error: Invalid argument");
    EXPECT_EQ(receiver.agent_request_poll_recv(nullptr, ZMQ_TIMEOUT{50, -1}), ZMR_QUIT);
    EXPECT_EQ(receiver.polls_, 1);
}

// Receive works without the loop: one call takes one request, fills the text and address, returns
// 0 and sends the acknowledgement itself. The caller's address object gets the identity as well as
// the envelopes.
TEST_F(ZMAgentReceiverTest, ReceiveReadsOneRequestWithACopyOfItsAddress) {
    CountingReceiver receiver("P1");
    broker_.SendRequest("P1", "one", "a", "b");
    std::string text;
    ZMRequestInfo address;
    EXPECT_EQ(receiver.Receive(text, address), 0);
    EXPECT_EQ(text, "one");
    EXPECT_EQ(ZMCommon::Msg2String(address.GetIdentity()), "P1");
    EXPECT_EQ(ZMCommon::Msg2String(address.GetEnvelope1()), "a");
    EXPECT_TRUE(broker_.WaitAck("P1", "a", "b", kWait));
}

}  // namespace
