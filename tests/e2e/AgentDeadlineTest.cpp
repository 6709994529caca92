// A request of type "exit" stops the main runner for good: the status runner and the parser go
// on, normal main requests meet their 30 s queue deadline, urgent ones are never run, and the
// process still stops on standard input.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <picojson.h>

#include "AgentHarness.h"

namespace {

using agente2e::AgentLog;
using agente2e::AgentProcess;
using agente2e::Broker;
using agente2e::ReplyResult;
using agente2e::RequestText;

TEST(AgentDeadlineTest, ExitRequestStopsTheMainRunnerOnly) {
    agente2e::PrepareRoot();
    // The process ID in the serial keeps runs of different processes apart.
    const std::string serial = "AGD" + std::to_string(::getpid());
    agente2e::PrepareSimPrinter("P1", serial);
    Broker broker;
    AgentProcess agent({"P1", "0"});
    ASSERT_TRUE(broker.Sim().WaitAnnouncements("P1", 1, agente2e::kWait));
    const AgentLog log("P1");

    broker.Send("P1", RequestText("exit", "{}", "x0", serial));
    // Requests sent after this line find the main runner already stopped, so it cannot pick up one
    // of them first.
    ASSERT_TRUE(log.WaitFor("Run", "request runner stopped by request exit"));

    // Each of these is expected to be answered with -9 once its time in the queue is over.
    const std::vector<std::string> normalMain{"SetMasterPC",
                                              "SetPrinterFriendlyName",
                                              "SetCurrentMedia",
                                              "SetMedia",
                                              "SetMediaRemain",
                                              "SetMediaUsage",
                                              "SetMediaFeed",
                                              "SetTime",
                                              "GetDefaultMediaInfo",
                                              "GetMediaInfo",
                                              "GetMediaInfoISV",
                                              "GetHistoryInfo",
                                              "GetAvailable3LayersMedia",
                                              "ChargeInk",
                                              "CleanNozzle",
                                              "CircurateInk",
                                              "CheckNozzle",
                                              "PreheatHeater",
                                              "GatherStatusSheet",
                                              "GatherPrinterInfo",
                                              "Command"};
    // These get no answer at all, not even the -9 of the others, and add no timeout line to the
    // log.
    const std::vector<std::string> neverRun{"StartPrinter", "EndPrinter", "S-Command",
                                            "bad_command", "timeout"};
    // Maps a request type to the number that Send returned, which ReplyTo needs to find the
    // matching reply.
    std::map<std::string, std::string> numbers;
    for (const std::string& name : normalMain) {
        // The type also serves as the request's id. All requests go out before the first wait, so
        // their deadlines run side by side.
        numbers[name] = broker.Send("P1", RequestText(name, "{}", name, serial));
    }
    for (const std::string& name : neverRun) {
        numbers[name] = broker.Send("P1", RequestText(name, "{}", name, serial));
    }
    // Served at once: the status runner and the parser are still working.
    EXPECT_EQ(ReplyResult(broker.Call("P1", RequestText("GetStatus", "{}", "s", serial))), 0);
    EXPECT_EQ(ReplyResult(broker.Call("P1", RequestText("GetAttributes", "{}", "a", serial))), 0);
    // An unknown type is turned down with -12 without needing the main runner.
    EXPECT_EQ(ReplyResult(broker.Call("P1", RequestText("Foo", "{}", "f", serial))), -12);

    for (const std::string& name : normalMain) {
        // The 90 s leave room beyond the 30 s deadline. Since the deadlines overlap, the 21 waits
        // do not add up to 21 times 30 s.
        const std::string reply = broker.ReplyTo(numbers[name], std::chrono::seconds(90));
        EXPECT_EQ(ReplyResult(reply), -9) << name << ": " << reply;
    }
    // Exactly one timeout line for each normal request; an extra one would mean that an urgent
    // request had timed out too.
    EXPECT_EQ(log.Count("check_and_run_timeout", "que pop timeout."), normalMain.size());
    EXPECT_EQ(agent.Stop(), 0);
    for (const std::string& name : neverRun) {
        // Looked up after the process has ended, when no late reply can be sent, so a wait of zero
        // is enough.
        EXPECT_EQ(broker.ReplyTo(numbers[name], std::chrono::milliseconds(0)), "<no reply>")
            << name;
    }
    // Still one line: neither the later requests nor the shutdown made the runner stop a second
    // time.
    EXPECT_EQ(log.Count("Run", "request runner stopped by request exit"), 1u);
    broker.ExpectClean();
}

}  // namespace
