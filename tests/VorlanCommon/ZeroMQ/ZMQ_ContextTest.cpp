// Ending the process and the context (helper processes; the reply case runs
// against the test broker in a private network).

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "BrokerSim.h"
#include "ChildRun.h"

namespace {

using std::chrono::milliseconds;

std::string Helper() {
    return testsupport::ExecutableFolder() + "/ZMContextChild";
}

TEST(ZMQ_ContextTest, QuitWithEverySocketClosedReturnsZeroAtOnce) {
    const auto result = testsupport::RunChild({Helper(), "quit"}, milliseconds(1000));
    ASSERT_TRUE(result.finished) << "quit blocked";
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(ZMQ_ContextTest, ReturningFromMainWithACachedReplySocketDoesNotBlock) {
    brokersim::BrokerSim broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    const auto result = testsupport::RunChild({Helper(), "reply-and-return"}, milliseconds(2000));
    ASSERT_TRUE(result.finished) << "exit blocked";
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(broker.Replies().size(), 1u);
}

}  // namespace
