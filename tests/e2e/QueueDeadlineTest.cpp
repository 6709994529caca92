// A normal request stuck behind a long handler is answered by the "timeout"
// handler when its 30 s queue deadline passes (slow; private network).

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "BrokerSim.h"
#include "FrameworkHarness.h"
#include "TraceLines.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const unsigned char kAgency[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(QueueDeadlineTest, NormalRequestBehindA31SecondHandlerTimesOutAt30Seconds) {
    e2e::WriteSupportFolder(kAgency);
    testsupport::TraceLines trace;
    brokersim::BrokerSim broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    e2e::FrameworkHarness harness("P1");
    // One second longer than the 30 s queue deadline, so the deadline passes while the handler
    // still holds the runner.
    harness.SetBlockLimit(seconds(31));

    const std::string block =
        broker.SendRequest("P1", "{\"request\":{\"type\":\"Block\",\"args\":{}}}");
    // Without this wait the Normal request could be taken first and answered by its own handler,
    // never reaching its deadline.
    ASSERT_TRUE(harness.WaitBlockEntered(seconds(5)));
    const std::string normal =
        broker.SendRequest("P1", "{\"request\":{\"type\":\"Normal\",\"args\":{},\"id\":\"n1\"}}");
    ASSERT_TRUE(broker.WaitAck("P1", "broker-sim", normal, seconds(5)));
    // The clock starts once the acknowledgement is seen, slightly after the request was queued, so
    // the measured wait can fall a little short of 30 s; hence the lower bound of 29 s.
    const auto queued = std::chrono::steady_clock::now();

    brokersim::Reply timedOut;
    // The 40 s limit exceeds the 31 s upper bound, so a reply at 35 s fails on its timing rather
    // than as missing.
    ASSERT_TRUE(broker.WaitReply("broker-sim", normal, seconds(40), &timedOut));
    const auto waited = timedOut.at - queued;
    EXPECT_GE(waited, seconds(29));
    EXPECT_LE(waited, seconds(31));
    EXPECT_EQ(timedOut.text,
              "{\"reply\":{\"args\":{},\"id\":\"n1\",\"printerID\":{\"name\":\"\",\"serial\":\"\"},"
              "\"result\":-9,\"type\":\"Normal\"}}");
    EXPECT_EQ(trace.Count("check_and_run_timeout", "que pop timeout."), 1u);

    // The blocking handler ends; the expired request's own handler must not run.
    ASSERT_TRUE(broker.WaitReply("broker-sim", block, seconds(10), nullptr));
    // Sent only after the Block reply, so the count below is taken once the framework has answered
    // again after the block.
    const std::string probe =
        broker.SendRequest("P1", "{\"request\":{\"type\":\"Urgent\",\"args\":{}}}");
    ASSERT_TRUE(broker.WaitReply("broker-sim", probe, seconds(5), nullptr));
    size_t answers = 0;
    for (const auto& reply : broker.Replies()) {
        // envelope2 carries the request number; a second answer to the expired request would make
        // the count 2.
        answers += reply.envelope2 == normal ? 1 : 0;
    }
    EXPECT_EQ(answers, 1u);
}

}  // namespace
