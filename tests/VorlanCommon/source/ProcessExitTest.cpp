#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "BrokerSim.h"
#include "SystemRoot.h"
#include "VorlanPaths.h"
#include "ZMAgentReplier.h"
#include "support/ChildCheck.h"

namespace {

std::string Support() {
    return nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/");
}

// A missing support folder ends the process at once from any thread, also while ZeroMQ
// sockets are open: no static teardown runs, so nothing waits on the ZeroMQ context.
TEST(ProcessExitTest, MissingSupportFolderOffTheMainThreadExitsWithSocketsOpen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    boost::filesystem::create_directories(Support());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            brokersim::BrokerSim broker;
            std::string error;
            CHILD_CHECK(broker.Start(error));
            // Leaves a cached, connected reply socket behind.
            CHILD_CHECK(ZMAgentReplier::Reply("{}", ZMRequestInfo("P1", "e1", "1")) == 0);
            boost::filesystem::remove_all(Support());
            std::thread worker([] { Vorlan::GetWorkingPath(); });
            worker.join();
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(255), ::testing::StrEq(Support() + " does not exists.\n"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
