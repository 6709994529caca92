// The program entry's shutdown order ends with the context terminated at once:
// every socket is closed by then (private network).

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "BrokerSim.h"
#include "FrameworkHarness.h"

namespace {

using std::chrono::seconds;

const unsigned char kAgency[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(ShutdownTest, ContextQuitReturnsZeroAfterTheShutdownOrder) {
    e2e::WriteSupportFolder(kAgency);
    brokersim::BrokerSim broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    {
        e2e::FrameworkHarness harness("P1");
        // Open every kind of socket: request, reply and notification.
        const std::string number =
            broker.SendRequest("P1", "{\"request\":{\"type\":\"Notify\",\"args\":{}}}");
        ASSERT_TRUE(broker.WaitReply("broker-sim", number, seconds(5), nullptr));
        ASSERT_TRUE(broker.WaitNotification([](const brokersim::Notification&) { return true; },
                                            seconds(5), nullptr));
        harness.Shutdown();

        // A detached waiter: a blocked termination must fail the test, not hang it.
        auto quitResult = std::make_shared<std::promise<int>>();
        std::future<int> quitDone = quitResult->get_future();
        std::thread([quitResult] { quitResult->set_value(ZMQ_Context::quit()); }).detach();
        ASSERT_EQ(quitDone.wait_for(seconds(3)), std::future_status::ready);
        EXPECT_EQ(quitDone.get(), 0);
    }
    EXPECT_TRUE(broker.Violations().empty());
}

}  // namespace
