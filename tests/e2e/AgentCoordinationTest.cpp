// A printer whose polling is coordinated with the maker's other monitoring program (a USB
// printer of no known model): the agent follows the permission that the program's stand-in
// gives, within one check period.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "AgentHarness.h"
#include "OtherMonitorSim.h"

namespace {

using agente2e::AgentProcess;
using agente2e::Broker;
using agente2e::RequestText;

TEST(AgentCoordinationTest, MonitoringFollowsTheOtherProgramsPermission) {
    agente2e::PrepareRoot();
    const std::string serial = "AGC" + std::to_string(::getpid());
    const std::string printerSem = "Global_HelmAPILock_" + serial;
    const std::string lockFile =
        "/Library/Caches/Nuvel/KVB Program Data/tmp/HelmAPILockFile_" + serial;
    monitortest::UnlinkSemaphore(printerSem);
    // A USB device ID without "DES:" leaves the model unknown; the store keeps the copy made at
    // registration, so the change comes first.
    agente2e::PrepareSimPrinter("P1", serial);
    ASSERT_EQ(simtest::Sim({"set", simtest::StatePath(), R"(deviceID="MFG:NUVEL;CMD:ESCPL2;")"}),
              0);
    ASSERT_EQ(simtest::Sim({"register", simtest::StatePath(), "--name", "P1"}), 0);
    ASSERT_EQ(hostdb::Execute(hostdb::DefaultPath(), "UPDATE printers SET printer_id='" + serial +
                                                         "', model='' WHERE name='P1'"),
              "");

    // Permission given: the lock file held and the printer semaphore free.
    boost::filesystem::create_directories(
        boost::filesystem::path(nuvel::SystemPath(lockFile)).parent_path());
    auto other = std::make_unique<monitortest::OtherMonitorSim>("_HelmAPI_unused" + serial,
                                                                printerSem, lockFile);
    ASSERT_TRUE(other->IsStarted());
    ASSERT_EQ(other->Do("create-lock-file"), "ok");
    ASSERT_EQ(other->Do("lock"), "ok");
    ASSERT_EQ(other->Do("create-printer-sem 1"), "ok");

    Broker broker;
    AgentProcess agent({"P1", "0"});
    ASSERT_TRUE(broker.Sim().WaitAnnouncements("P1", 1, agente2e::kWait));
    EXPECT_NE(broker.Call("P1", RequestText("StartPrinter", "{}", "s", serial)), "<no reply>");
    ASSERT_TRUE(broker.WaitNotification("NotifyAttributes_P1", "\"monitoring\":true"));

    // Permission withdrawn: the next check pauses monitoring and says so.
    ASSERT_EQ(other->Do("unlock"), "ok");
    EXPECT_TRUE(broker.WaitNotification("NotifyAttributes_P1", "\"monitoring\":false"));
    const size_t statuses = broker.CountNotifications("NotifyStatus_P1");

    // Given again: monitoring resumes with a forced update.
    ASSERT_EQ(other->Do("lock"), "ok");
    EXPECT_TRUE(broker.WaitNotification("NotifyAttributes_P1", "\"monitoring\":true", 2));
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return broker.CountNotifications("NotifyStatus_P1") > statuses; }, agente2e::kWait));

    EXPECT_EQ(agent.Stop(), 0);
    broker.ExpectClean();
    other.reset();
    monitortest::UnlinkSemaphore(printerSem);
}

}  // namespace
