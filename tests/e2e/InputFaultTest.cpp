// The agent's standard input closed (end of input, not the stop word) while slow requests are
// queued on both runners: the agent stops in its shutdown order and ends with status 0; the
// requests still queued are dropped without an answer, and nothing is answered twice.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AgentHarness.h"

namespace {

using agente2e::AgentLog;
using agente2e::AgentProcess;
using agente2e::Broker;
using agente2e::RequestText;

// Requests of each runner: the first one is running when the input ends, the rest wait.
constexpr int kPerRunner = 3;
// A main-runner request that opens the printer and logs its start.
const char kSetTime[] = R"({"year":2026,"month":12,"day":20,"hour":13,"minute":5,"second":9})";

// Each request opens the printer and reads its status at least once.
struct SlowCase {
    const char* name;
    std::vector<std::string> rules;  // printer-sim fault rules, each for every call
    bool handlersFinish;             // within the runners' 10 s join, else cancelled
};

const SlowCase kCases[] = {
    {"Joined", {R"({"on":"open","delayMs":3000})"}, true},
    // 20 s and more per request: each runner is cancelled after 10 s.
    {"Cancelled",
     {R"({"on":"open","delayMs":10000})", R"({"on":"status","delayMs":10000})"},
     false},
};

void PrintTo(const SlowCase& slow, std::ostream* out) {
    *out << slow.name;
}

size_t CountTexts(const AgentLog& log, const std::string& prefix) {
    size_t n = 0;
    for (const AgentLog::Line& line : log.Lines()) {
        n += line.text.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    }
    return n;
}

class InputFaultTest : public ::testing::TestWithParam<SlowCase> {
  protected:
    void SetUp() override { serial_ = agente2e::PrepareServedPrinter("IN"); }

    std::string Send(const std::string& type, const std::string& args, const std::string& id) {
        return broker_.Send("P1", RequestText(type, args, id, serial_));
    }

    std::string serial_;
    Broker broker_;
};

TEST_P(InputFaultTest, EndOfInputDropsQueuedRequestsAndEndsWithStatusZero) {
    AgentProcess agent({"P1", "0"});
    ASSERT_TRUE(broker_.Sim().WaitAnnouncements("P1", 1, agente2e::kWait));
    const AgentLog log("P1");
    // Served at full speed first: the path works before the fault.
    ASSERT_NE(broker_.Call("P1", RequestText("SetTime", kSetTime, "warm", serial_)), "<no reply>");
    for (const std::string& rule : GetParam().rules) {
        ASSERT_EQ(simtest::Sim({"fault", simtest::StatePath(), rule}), 0) << rule;
    }
    std::map<std::string, std::string> sent;  // request number -> id
    for (int i = 0; i < kPerRunner; ++i) {
        const std::string status = "s" + std::to_string(i);
        const std::string main = "m" + std::to_string(i);
        sent[Send("GetStatus", "{}", status)] = status;
        sent[Send("SetTime", kSetTime, main)] = main;
    }
    // Both runners are inside their first request (the main one waits for the printer the
    // status one holds), the others queued behind them.
    ASSERT_TRUE(log.WaitFor("GetStatus", "Request: GetStatus received"));
    ASSERT_TRUE(log.WaitFor("OperatePrinter", "Request: SetTime received", 2));

    agent.Child().CloseInput();
    EXPECT_EQ(agent.Wait(), 0);
    EXPECT_EQ(agent.SanitizerReport(), "");

    // End of input, not the stop word; then the shutdown order.
    EXPECT_EQ(log.Count("main", "exit"), 0u);
    const long quitting = log.Index("main", "VorlanAgent quiting...");
    const long end = log.Index("main", "VorlanAgent end");
    EXPECT_GE(quitting, 0);
    EXPECT_GT(end, quitting);
    // Only the request each runner had in hand ran, to its end or until cancelled; no
    // deadline answered a dropped one.
    const size_t finished = GetParam().handlersFinish ? 1 : 0;
    EXPECT_EQ(log.Count("GetStatus", "Request: GetStatus received"), 1u);
    EXPECT_EQ(CountTexts(log, "Request: GetStatus result: "), finished);
    EXPECT_EQ(log.Count("OperatePrinter", "Request: SetTime received"), 2u);
    EXPECT_EQ(CountTexts(log, "Request: SetTime result: "), 1 + finished);
    EXPECT_EQ(log.Count("check_and_run_timeout", "que pop timeout."), 0u);

    std::map<std::string, int> answers;
    for (const brokersim::Reply& reply : broker_.Sim().Replies()) {
        if (sent.count(reply.envelope2) != 0) {
            ++answers[sent[reply.envelope2]];
        }
    }
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.second, 1) << answer.first << " answered twice";
    }
    for (int i = 1; i < kPerRunner; ++i) {
        EXPECT_EQ(answers.count("s" + std::to_string(i)), 0u) << "queued s" << i << " answered";
        EXPECT_EQ(answers.count("m" + std::to_string(i)), 0u) << "queued m" << i << " answered";
    }
    broker_.ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Handlers, InputFaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SlowCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
