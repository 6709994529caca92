/*
 * Drives request texts through a real parser and two real runners and checks which handler ran and
 * with which return address. A text enters through Enqueue, the parser picks a table row by type,
 * and the handler made by Handler notes its name, the message type and the address frames in
 * seen_. WaitForSeen blocks the test until enough entries are there. Runners start before the
 * parser and stop after it, so the parser does not dispatch to a runner that has yet to start or
 * has already stopped.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "TraceLines.h"
#include "VorlanRequest.h"
#include "ZMCommon.h"

namespace {

using Vorlan::VorlanMessageFormat;

struct Seen {
    std::string who;
    std::string type;
    std::string frames;  // identity|envelope1|envelope2
};

std::string Frames(const ZMRequestInfo& a) {
    return ZMCommon::Msg2String(a.GetIdentity()) + "|" + ZMCommon::Msg2String(a.GetEnvelope1()) +
           "|" + ZMCommon::Msg2String(a.GetEnvelope2());
}

// The parser and the runners with ZeroMQ return addresses, without sockets: the address a
// request came with reaches its handler, whichever way the request is answered.
class AgentRequestPathTest : public ::testing::Test {
  protected:
    // The "exit" row has an empty function but still names main_, the runner such a request ends.
    // GetStatus is the one row on status_, so it can show that the other runner lives on.
    AgentRequestPathTest()
        : table_{{"exit", {Vorlan::RequestFunc(), Vorlan::PRIORITY_URGENT, main_}},
                 {"Echo", {Handler("Echo"), Vorlan::PRIORITY_NORMAL, main_}},
                 {"GetStatus", {Handler("GetStatus"), Vorlan::PRIORITY_NORMAL, status_}},
                 {"bad_command", {Handler("bad_command"), Vorlan::PRIORITY_URGENT, main_}},
                 {"timeout", {Handler("timeout"), Vorlan::PRIORITY_URGENT, main_}}} {
        main_.Start();
        status_.Start();
        parser_->Start(table_);
    }
    // The parser is told to quit first because it feeds the runners. It is then destroyed while
    // the runners, the table and the members its handlers use still exist.
    ~AgentRequestPathTest() override {
        parser_->Quit();
        status_.Quit();
        main_.Quit();
        parser_.reset();
    }

    // Runs on another thread than the test, so the entry is added under the mutex; the lock is
    // released before waiting threads are woken.
    Vorlan::RequestFunc Handler(const std::string& who) {
        return [this, who](VorlanMessageFormat&& m, ZMRequestInfo&& a) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back({who, m.type, Frames(a)});
            }
            changed_.notify_all();
            return OK;
        };
    }
    bool WaitForSeen(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return seen_.size() >= n; });
    }

    testsupport::TraceLines log_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    Vorlan::AgentRequestRunner main_;
    Vorlan::AgentRequestRunner status_;
    Vorlan::AgentRequestFuncs table_;
    std::optional<Vorlan::AgentRequestParser> parser_{std::in_place};
};

TEST_F(AgentRequestPathTest, RequestReachesItsHandlerWithItsReturnAddress) {
    ZMRequestInfo address("P1", "broker-sim", "7");
    // A copy goes in, so the original can be checked at the end to be unchanged.
    parser_->Enqueue(std::string(R"({"request":{"type":"Echo","args":{"x":1},"id":"r1"}})"),
                     address.Copy());
    ASSERT_TRUE(WaitForSeen(1));
    EXPECT_EQ(seen_[0].who, "Echo");
    EXPECT_EQ(seen_[0].frames, "P1|broker-sim|7");
    EXPECT_EQ(Frames(address), "P1|broker-sim|7");
}

TEST_F(AgentRequestPathTest, UndecodableTextIsAnsweredWithItsReturnAddress) {
    // The byte FF cannot occur in UTF-8, so the text has no usable type. It lands in the
    // "bad_command" row, still with the address needed to answer the sender.
    parser_->Enqueue(std::string("{\"request\":\xFF}"), ZMRequestInfo("P1", "t", "8"));
    ASSERT_TRUE(WaitForSeen(1));
    EXPECT_EQ(seen_[0].who, "bad_command");
    EXPECT_EQ(seen_[0].frames, "P1|t|8");
}

TEST_F(AgentRequestPathTest, ExitRequestStopsOnlyItsRunner) {
    parser_->Enqueue(std::string(R"({"request":{"type":"exit","args":{}}})"), ZMRequestInfo());
    ASSERT_TRUE(log_.WaitFor("Run", "request runner stopped by request exit"));
    // Sent only after main_ has stopped: the parser must still be reading texts and status_ still
    // running them.
    parser_->Enqueue(std::string(R"({"request":{"type":"GetStatus","args":{}}})"),
                     ZMRequestInfo("P1", "t", "9"));
    ASSERT_TRUE(WaitForSeen(1));
    EXPECT_EQ(seen_[0].who, "GetStatus");
    EXPECT_EQ(log_.Count("Run", "request runner stopped by request exit"), 1u);
}

}  // namespace
