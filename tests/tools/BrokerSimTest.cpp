// The test broker's own parts: frame texts, policies, and the program run by
// hand against a real request receiver (in a private network).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BrokerSim.h"
#include "ChildRun.h"
#include "FrameText.h"
#include "TraceLines.h"
#include "ZMAgentReceiver.h"
#include "ZMAgentReplier.h"
#include "ZMCommon.h"

namespace {

using std::chrono::milliseconds;

TEST(BrokerSimTextTest, FramesAreQuoted) {
    struct Case {
        std::string frame;
        std::string quoted;
    };
    // Quotes and backslashes get a backslash in front, and the unprintable bytes here become \x
    // and two uppercase hex digits. The last frame is built with its length, 4, because its first
    // byte is NUL and a plain literal would end there.
    for (const Case& c :
         {Case{"", "\"\""}, Case{"P1", "\"P1\""},
          Case{"{ \"ack\": null }", "\"{ \\\"ack\\\": null }\""}, Case{"a\\b", "\"a\\\\b\""},
          Case{std::string("\0\n\x7f\xff", 4), "\"\\x00\\x0A\\x7F\\xFF\""}}) {
        EXPECT_EQ(brokersim::QuoteFrame(c.frame), c.quoted);
    }
    EXPECT_EQ(brokersim::FormatMessageLine("request", {"P1", "broker-sim", "3", "x"}),
              "request \"P1\" \"broker-sim\" \"3\" \"x\"");
}

TEST(BrokerSimTextTest, AckPolicies) {
    struct Case {
        const char* text;
        bool valid;
        brokersim::AckPolicy::Kind kind;
        int value;
    };
    // The last four texts must be refused: a frame count of 0, a missing delay, a negative delay
    // and an unknown word. Their kind and value are fillers that are not compared.
    for (const Case& c : {Case{"now", true, brokersim::AckPolicy::kNow, 0},
                          Case{"never", true, brokersim::AckPolicy::kNever, 0},
                          Case{"late:200", true, brokersim::AckPolicy::kLate, 200},
                          Case{"frames:2", true, brokersim::AckPolicy::kFrames, 2},
                          Case{"frames:0", false, brokersim::AckPolicy::kNow, 0},
                          Case{"late:", false, brokersim::AckPolicy::kNow, 0},
                          Case{"late:-1", false, brokersim::AckPolicy::kNow, 0},
                          Case{"soon", false, brokersim::AckPolicy::kNow, 0}}) {
        brokersim::AckPolicy policy;
        EXPECT_EQ(brokersim::AckPolicy::Parse(c.text, policy), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(policy.kind, c.kind) << c.text;
            EXPECT_EQ(policy.value, c.value) << c.text;
        }
    }
}

// A file that can't be opened gives no lines, so the callers' size checks fail instead of passing
// on missing output.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The input file has three lines, but the blank one sends no request, so the agent sees two texts,
// numbered 1 and 2. Each is echoed back, which takes the quote and the backslash through both
// directions.
TEST(BrokerSimProgramTest, SendsFileLinesAndPrintsWhatItReceives) {
    std::ofstream("requests.txt") << "hello\n\na\"b\\c\n";
    const std::string program = std::string(std::getenv("NUVEL_BIN_DIR")) + "/broker-sim";
    // RunChild gives its result only when the run is over, so it gets its own thread while this
    // test plays the agent.
    auto run = std::async(std::launch::async, [&program] {
        return testsupport::RunChild({program, "P1", "requests.txt", "--idle-exit=1"},
                                     milliseconds(15000), "out.txt");
    });

    ZMAgentReceiver receiver(ZMCommon::String2Msg("P1"));
    std::mutex mutex;
    std::vector<std::string> texts;
    auto loop = std::async(std::launch::async, [&] {
        return receiver.agent_request_poll_recv(
            [&](const ZMRequestInfo& info, const std::string& text) {
                // Reply comes before the text is stored, so once two texts are counted both
                // replies have returned and the receiver can be told to quit.
                ZMAgentReplier::Reply(text, info);
                std::lock_guard<std::mutex> lock(mutex);
                texts.push_back(text);
            },
            ZMQ_TIMEOUT{100, -1});
    });
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return texts.size() == 2;
        },
        milliseconds(10000)));
    // The loop is joined before the replier quits, so no callback can still be replying at that
    // point. The program's result is collected last, as it exits by its idle limit once the
    // traffic stops.
    receiver.Quit();
    EXPECT_EQ(loop.get(), ZMR_QUIT);
    ZMAgentReplier::Quit();
    const auto result = run.get();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 0);

    const auto lines = ReadLines("out.txt");
    // The set leaves the order of the lines open. The size check on the full list then rules out
    // extra or repeated lines: one announcement, plus an ack and a reply for each of two requests,
    // makes 5.
    const std::set<std::string> printed(lines.begin(), lines.end());
    for (const char* expected : {"request \"P1\" \"\" \"\" \"server replier ready..\"",
                                 "request \"P1\" \"broker-sim\" \"1\" \"{ \\\"ack\\\": null }\"",
                                 "reply \"P1\" \"broker-sim\" \"1\" \"hello\"",
                                 "request \"P1\" \"broker-sim\" \"2\" \"{ \\\"ack\\\": null }\"",
                                 "reply \"P1\" \"broker-sim\" \"2\" \"a\\\"b\\\\c\""}) {
        EXPECT_EQ(printed.count(expected), 1u) << expected;
    }
    EXPECT_EQ(lines.size(), 5u);
}

TEST(BrokerSimProgramTest, FaultPoliciesReachTheAgent) {
    std::ofstream("one.txt") << "hello\n";
    const std::string program = std::string(std::getenv("NUVEL_BIN_DIR")) + "/broker-sim";
    // A two-frame request: the agent drops it and announces itself again.
    {
        auto run = std::async(std::launch::async, [&program] {
            return testsupport::RunChild(
                {program, "P1", "one.txt", "--request-frames=2", "--idle-exit=1"},
                milliseconds(15000), "frames.txt");
        });
        ZMAgentReceiver receiver(ZMCommon::String2Msg("P1"));
        int calls = 0;
        // No Quit is sent here: the limit of 4 ends the poll by itself, while the -1 in the test
        // above lets it run until Quit.
        EXPECT_EQ(receiver.agent_request_poll_recv(
                      [&calls](const ZMRequestInfo&, const std::string&) { ++calls; },
                      ZMQ_TIMEOUT{300, 4}),
                  ZMR_IDLE_LIMIT);
        receiver.close_socket();
        EXPECT_EQ(calls, 0);
        ASSERT_TRUE(run.get().finished);
        // Read only after the run has finished, when the output is complete. Two lines, both
        // announcements, mean the agent sent neither an ack nor a reply.
        const auto lines = ReadLines("frames.txt");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "request \"P1\" \"\" \"\" \"server replier ready..\"");
        // The new announcement carries what the failed read left: [e2][text].
        EXPECT_EQ(lines[1], "request \"P1\" \"1\" \"hello\" \"server replier ready..\"");
    }
    // Replies that are never acknowledged.
    {
        auto run = std::async(std::launch::async, [&program] {
            return testsupport::RunChild({program, "P1", "one.txt", "--ack=never", "--idle-exit=1"},
                                         milliseconds(15000), "never.txt");
        });
        ZMAgentReceiver receiver(ZMCommon::String2Msg("P1"));
        std::string text;
        ZMRequestInfo address;
        ASSERT_EQ(receiver.Receive(text, address), 0);
        EXPECT_EQ(ZMAgentReplier::Reply(text, address), ZMR_NO_ACK);
        receiver.close_socket();
        ASSERT_TRUE(run.get().finished);
        const auto lines = ReadLines("never.txt");
        // The reply is printed although Reply returned ZMR_NO_ACK, so the text did arrive and just
        // its acknowledgement was withheld. Three lines in all also show that it was not sent
        // again.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], "reply \"P1\" \"broker-sim\" \"1\" \"hello\"");
    }
}

TEST(BrokerSimProgramTest, RefusesBadArguments) {
    const std::string program = std::string(std::getenv("NUVEL_BIN_DIR")) + "/broker-sim";
    // The cases are a missing name, an unknown policy, a zero frame count and an unknown option.
    // The first list spells out its type because the braced lists after it take theirs from it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{program},
                                                 {program, "P1", "--ack=soon"},
                                                 {program, "P1", "--request-frames=0"},
                                                 {program, "P1", "--bogus"}}) {
        const auto result = testsupport::RunChild(args, milliseconds(5000), "usage.txt");
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, 2);
    }
}

}  // namespace
