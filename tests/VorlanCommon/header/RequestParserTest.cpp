/*
 * Tests the parser alone: texts go in through Enqueue, and a recording runner stands where
 * handlers would normally be queued. Well-formed texts with a known type end up in
 * RecordingRunner's list with priority, address and deadline. Other texts reach OnBad, which the
 * parser calls on its own thread through the "bad_command" row. Trace lines are the third thing
 * observed, and the tests also use them to wait for the parser. Lists shared with the parser
 * thread have a mutex and a condition variable, and a test should wait before it reads them.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RequestParser.h"
#include "TraceLines.h"
#include "VorlanMessageFormat.h"
#include "support/FakeAddress.h"

namespace {

using Vorlan::VorlanMessageFormat;
using vorlan_test::FakeAddress;
using Func = Vorlan::RequestFuncOf<VorlanMessageFormat, FakeAddress>;

// One recorded Enqueue call. The form without a deadline leaves deadline and onTimeout empty,
// which is how tests tell the two forms apart.
struct Dispatch {
    int priority;
    bool hasHandler;
    VorlanMessageFormat message;
    std::string address;
    std::optional<int32_t> deadline;  // set by the deadline form only
    Func onTimeout;
};

// Records every Enqueue the parser makes.
class RecordingRunner {
  public:
    // The parser picks this form for urgent rows. The simulated failure throws before Record, so a
    // refused call leaves no entry.
    void Enqueue(Vorlan::Priority priority, const Func& handler, VorlanMessageFormat&& message,
                 FakeAddress&& address) {
        if (failNext) {
            // Reset before throwing, so exactly one call fails and the next goes through.
            failNext = false;
            throw std::runtime_error("cannot queue");
        }
        Record({priority, static_cast<bool>(handler), std::move(message), address.tag, {}, {}});
    }
    void Enqueue(Vorlan::Priority priority, const Func& handler, VorlanMessageFormat&& message,
                 FakeAddress&& address, const Func& onTimeout, int32_t deadline) {
        Record({priority, static_cast<bool>(handler), std::move(message), address.tag, deadline,
                onTimeout});
    }

    bool WaitForCount(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_.size() >= n; });
    }
    // Returns the list itself without the lock. A later push_back may move its elements, so read
    // it only when no further call is expected.
    std::vector<Dispatch>& Calls() { return calls_; }  // read after WaitForCount

    std::atomic<bool> failNext{false};  // the next urgent Enqueue throws

  private:
    void Record(Dispatch&& d) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(d));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Dispatch> calls_;
};

using Parser = Vorlan::RequestParser<VorlanMessageFormat, FakeAddress, RecordingRunner>;

// Copy of what the "bad_command" handler was given; kind shows whether the text was decoded.
struct BadCall {
    int32_t kind;
    std::string type;
    std::string address;
};

class RequestParserTest : public ::testing::Test {
  protected:
    // RecordingRunner holds a mutex and cannot be copied, so the rows refer to runner_, which
    // therefore has to be declared before table_. The value 7 of the last row is neither the
    // normal (0) nor the urgent (255) priority.
    RequestParserTest()
        : table_{
              {"bad_command",
               {[this](VorlanMessageFormat&& m, FakeAddress&& a) { return OnBad(m, a); },
                Vorlan::PRIORITY_URGENT, runner_}},
              {"timeout",
               {[this](VorlanMessageFormat&&, FakeAddress&&) {
                    ++timeouts_;
                    return OK;
                },
                Vorlan::PRIORITY_URGENT, runner_}},
              {"GetStatus", {Noop(), Vorlan::PRIORITY_NORMAL, runner_}},
              {"StartPrinter", {Noop(), Vorlan::PRIORITY_URGENT, runner_}},
              {"Seven", {Noop(), static_cast<Vorlan::Priority>(7), runner_}},
          } {}

    // Never run here, since RecordingRunner notes only whether a handler is present. It serves to
    // make a row's handler non-empty.
    static Func Noop() {
        return [](VorlanMessageFormat&&, FakeAddress&&) { return OK; };
    }

    PIOErr OnBad(VorlanMessageFormat& m, FakeAddress& a) {
        {
            // The entry is stored before badAction_ runs, so a call whose action throws is counted
            // too. The lock ends with this block, which lets the action queue texts or take its
            // time without blocking Bad().
            std::lock_guard<std::mutex> lock(mutex_);
            bad_.push_back({m.kind, m.type, a.tag});
        }
        badChanged_.notify_all();
        if (badAction_) {
            badAction_();
        }
        return OK;
    }

    // Returns a copy made under the lock, so the result stays valid while the parser goes on
    // adding entries.
    std::vector<BadCall> Bad() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bad_;
    }

    bool WaitForBad(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return badChanged_.wait_for(lock, std::chrono::seconds(5),
                                    [&] { return bad_.size() >= n; });
    }

    // Sends one text and waits until the parser has logged the bad-request line for it.
    void SendBad(const std::string& text, const std::string& type) {
        const size_t before = log_.Count("ParseAndRun", "error: bad request " + type);
        parser_->Enqueue(text, FakeAddress("addr"));
        // A failed ASSERT leaves only this helper, not the calling test, so callers check the
        // number of bad calls themselves.
        ASSERT_TRUE(log_.WaitFor("ParseAndRun", "error: bad request " + type, before + 1)) << text;
    }

    testsupport::TraceLines log_;
    RecordingRunner runner_;
    Parser::Table table_;
    std::mutex mutex_;
    std::condition_variable badChanged_;
    std::vector<BadCall> bad_;
    // Has no lock of its own: set it only while no bad text is being handled, and before queueing
    // the text it is meant for.
    std::function<void()> badAction_;
    std::atomic<int> timeouts_{0};
    std::optional<Parser> parser_{std::in_place};  // last: destroyed (and joined) first
};

TEST_F(RequestParserTest, ExitEndsTheThreadAndLaterTextsAreNeverParsed) {
    parser_->Start(table_);
    parser_->Enqueue("exit", FakeAddress());
    // Queued behind the stop word, so it must reach neither the runner nor the bad-command
    // handler.
    parser_->Enqueue(std::string(R"({"request":{"type":"GetStatus","args":{}}})"),
                     FakeAddress("a"));
    ASSERT_TRUE(log_.WaitFor("ParseAndRun", "request parser stopped by exit"));
    parser_->Quit();  // harmless on a parser that has stopped
    parser_.reset();  // joins at once: the thread has ended
    EXPECT_EQ(log_.Count("ParseAndRun", "request parser stopped by exit"), 1u);
    EXPECT_TRUE(runner_.Calls().empty());
    EXPECT_TRUE(Bad().empty());
}

TEST_F(RequestParserTest, StartAfterTheThreadEndedDoesNothing) {
    parser_->Start(table_);
    parser_->Enqueue("exit", FakeAddress());
    ASSERT_TRUE(log_.WaitFor("ParseAndRun", "request parser stopped by exit"));
    parser_->Start(table_);
    parser_->Enqueue(std::string(R"({"request":{"type":"GetStatus","args":{}}})"),
                     FakeAddress("a"));
    // Something that must not happen cannot be waited for. The pause gives a wrongly restarted
    // thread time to dispatch the request.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(runner_.Calls().empty());
}

TEST_F(RequestParserTest, TextsThatAreNotTheStopWordAreBadInput) {
    parser_->Start(table_);
    // Only the exact text stops the parser; a capital letter or a trailing space turns it into an
    // undecodable request.
    SendBad("Exit", "");
    SendBad("exit ", "");
    ASSERT_EQ(Bad().size(), 2u);
    EXPECT_EQ(Bad()[0].kind, Vorlan::MESSAGE_NONE);
    EXPECT_EQ(Bad()[0].address, "addr");
    EXPECT_EQ(log_.Count("ParseAndRun", "request parser stopped by exit"), 0u);
}

TEST_F(RequestParserTest, UnknownTypeIsAnsweredAsADecodedRequest) {
    parser_->Start(table_);
    SendBad(R"({"request":{"type":"Foo","args":{}}})", "Foo");
    ASSERT_EQ(Bad().size(), 1u);
    // The text itself was decoded and merely has no row, so kind and type are both filled in. The
    // handler can tell this from a broken text, where kind is MESSAGE_NONE.
    EXPECT_EQ(Bad()[0].kind, Vorlan::MESSAGE_REQUEST);
    EXPECT_EQ(Bad()[0].type, "Foo");
    EXPECT_EQ(Bad()[0].address, "addr");
}

TEST_F(RequestParserTest, KnownTypeWithoutArgsKeepsItsTypeButNoKind) {
    parser_->Start(table_);
    SendBad(R"({"request":{"type":"GetStatus"}})", "GetStatus");
    ASSERT_EQ(Bad().size(), 1u);
    // The missing args make decoding fail although the type was already found. The type alone
    // therefore does not prove a complete message; kind does.
    EXPECT_EQ(Bad()[0].kind, Vorlan::MESSAGE_NONE);
    EXPECT_EQ(Bad()[0].type, "GetStatus");
}

TEST_F(RequestParserTest, TextThatIsNotUtf8IsLoggedAndStillAnswered) {
    parser_->Start(table_);
    SendBad("{\"request\":{\"type\":\"\xFF\",\"args\":{}}}", "");
    // The order matters: first the conversion error, then the bad-request line, whose type is
    // empty because nothing could be read.
    EXPECT_EQ(log_.Texts("ParseAndRun"),
              (std::vector<std::string>{"error: wstring_convert: from_bytes error",
                                        "error: bad request "}));
    ASSERT_EQ(Bad().size(), 1u);
    EXPECT_EQ(Bad()[0].kind, Vorlan::MESSAGE_NONE);
    EXPECT_EQ(Bad()[0].address, "addr");
}

TEST_F(RequestParserTest, NumberBeyondTheDoubleRangeIsLoggedAndStillAnswered) {
    parser_->Start(table_);
    // The largest double is about 1.8e308, so 1e400 does not fit. The whole text is given up, and
    // even the known type GetStatus is missing from the logged line.
    SendBad(R"({"request":{"type":"GetStatus","args":{"n":1e400}}})", "");
    EXPECT_EQ(log_.Texts("ParseAndRun"),
              (std::vector<std::string>{"error: ", "error: bad request "}));
    ASSERT_EQ(Bad().size(), 1u);
}

TEST_F(RequestParserTest, RowsAreQueuedWithTheirPriorityAndDeadline) {
    parser_->Start(table_);
    parser_->Enqueue(std::string(R"({"request":{"type":"GetStatus","args":{},"id":"1"}})"),
                     FakeAddress("a1"));
    parser_->Enqueue(std::string(R"({"request":{"type":"StartPrinter","args":{},"id":"2"}})"),
                     FakeAddress("a2"));
    parser_->Enqueue(std::string(R"({"request":{"type":"Seven","args":{},"id":"3"}})"),
                     FakeAddress("a3"));
    ASSERT_TRUE(runner_.WaitForCount(3));
    auto& calls = runner_.Calls();
    // A normal row takes the form with a deadline, which gets 30000 together with the handler to
    // run on timeout.
    EXPECT_EQ(calls[0].priority, 0);
    EXPECT_EQ(calls[0].deadline, 30000);
    EXPECT_EQ(calls[0].message.id, "1");
    EXPECT_EQ(calls[0].address, "a1");
    EXPECT_TRUE(calls[0].hasHandler);
    ASSERT_TRUE(calls[0].onTimeout);
    // Function objects cannot be compared, so the recorded one is called and the counter shows
    // which row it came from.
    calls[0].onTimeout(VorlanMessageFormat(), FakeAddress());
    EXPECT_EQ(timeouts_, 1);  // the table's "timeout" row
    EXPECT_EQ(calls[1].priority, 255);
    // An urgent row takes the form without a deadline, so it has no timeout handler either.
    EXPECT_FALSE(calls[1].deadline.has_value());
    EXPECT_EQ(calls[1].address, "a2");
    // The row was entered with 7 but is queued with 0: whatever is not urgent is treated as
    // normal.
    EXPECT_EQ(calls[2].priority, 0);
    EXPECT_EQ(calls[2].deadline, 30000);
    ASSERT_TRUE(calls[2].onTimeout);
    calls[2].onTimeout(VorlanMessageFormat(), FakeAddress());
    EXPECT_EQ(timeouts_, 2);  // a row of any other priority gets the same "timeout" copy
    EXPECT_TRUE(Bad().empty());
}

TEST_F(RequestParserTest, EventNamingARowIsDispatchedLikeARequest) {
    parser_->Start(table_);
    parser_->Enqueue(
        std::string(R"({"event":{"type":"GetStatus","devices":[],"args":{},"id":"x"}})"),
        FakeAddress("e"));
    ASSERT_TRUE(runner_.WaitForCount(1));
    // The row is chosen by type alone, and the message keeps its event kind for the handler.
    EXPECT_EQ(runner_.Calls()[0].message.kind, Vorlan::MESSAGE_EVENT);
    EXPECT_EQ(runner_.Calls()[0].priority, 0);
}

TEST_F(RequestParserTest, TableWithoutSpecialRowsDispatchesWithEmptyHandlers) {
    Parser::Table bare{{"GetStatus", {Noop(), Vorlan::PRIORITY_NORMAL, runner_}}};
    parser_->Start(bare);
    // With no "bad_command" row the text is just logged. The request after it shows that the
    // parser thread survives this.
    SendBad("nonsense", "");
    parser_->Enqueue(std::string(R"({"request":{"type":"GetStatus","args":{}}})"), FakeAddress());
    ASSERT_TRUE(runner_.WaitForCount(1));
    EXPECT_FALSE(runner_.Calls()[0].onTimeout);
    parser_.reset();  // joins before `bare` goes
}

struct ThrowCase {
    std::function<void()> action;
    std::string logged;
};

TEST_F(RequestParserTest, ExceptionsOfTheBadCommandHandlerAreLoggedAndTheThreadGoesOn) {
    // The thrown type selects the text: long and PIOErr give their number after #, a
    // std::exception gives its what(), and the plain int 3 matches none of these and gets the last
    // text.
    const std::vector<ThrowCase> cases = {
        {[] { throw 5L; }, "error: #5"},
        {[] { throw static_cast<PIOErr>(-2); }, "error: #-2"},
        {[] { throw std::runtime_error("x"); }, "error: x"},
        {[] { throw 3; }, "unknown error occurred."},
    };
    parser_->Start(table_);
    std::size_t sent = 0;
    for (const ThrowCase& c : cases) {
        badAction_ = c.action;
        parser_->Enqueue(std::string("bad"), FakeAddress());
        ++sent;
        ASSERT_TRUE(WaitForBad(sent));
        // The line is logged after the handler has been left, so waiting for it also makes it
        // possible to replace badAction_ in the next round without racing the parser thread.
        EXPECT_TRUE(log_.WaitFor("ParseAndRun", c.logged)) << c.logged;
    }
    badAction_ = nullptr;
    parser_->Enqueue(std::string(R"({"request":{"type":"GetStatus","args":{}}})"), FakeAddress());
    EXPECT_TRUE(runner_.WaitForCount(1));
}

TEST_F(RequestParserTest, RunnerRefusalIsLoggedAndTheTextDropped) {
    parser_->Start(table_);
    // StartPrinter is urgent, and only the urgent form of Enqueue looks at this flag.
    runner_.failNext = true;
    parser_->Enqueue(std::string(R"({"request":{"type":"StartPrinter","args":{},"id":"1"}})"),
                     FakeAddress());
    ASSERT_TRUE(log_.WaitFor("ParseAndRun", "error: cannot queue"));
    parser_->Enqueue(std::string(R"({"request":{"type":"StartPrinter","args":{},"id":"2"}})"),
                     FakeAddress());
    ASSERT_TRUE(runner_.WaitForCount(1));
    // Request "1" is neither retried nor passed to the bad-command handler; the first recorded
    // call is already the second text.
    EXPECT_EQ(runner_.Calls()[0].message.id, "2");
    EXPECT_TRUE(Bad().empty());
}

TEST_F(RequestParserTest, BadCommandHandlerMayQueueTextsItself) {
    // No parser lock is held while the handler runs, so queueing from it cannot deadlock.
    auto once = std::make_shared<std::atomic<bool>>(false);
    // std::function needs a copyable target and an atomic is not copyable, hence the shared
    // pointer. The exchange lets only the first bad call queue a text.
    badAction_ = [this, once] {
        if (once->exchange(true)) {
            return;
        }
        parser_->Enqueue(std::string(R"({"request":{"type":"StartPrinter","args":{}}})"),
                         FakeAddress("again"));
    };
    parser_->Start(table_);
    parser_->Enqueue(std::string("bad"), FakeAddress());
    ASSERT_TRUE(runner_.WaitForCount(1));
    // The test itself sent an empty address, so "again" proves that the call stems from the text
    // queued inside the handler.
    EXPECT_EQ(runner_.Calls()[0].address, "again");
}

TEST_F(RequestParserTest, TwoProducersKeepTheirOrderAndLoseNothing) {
    constexpr int kEach = 200;
    parser_->Start(table_);
    auto produce = [this](const std::string& who) {
        for (int i = 0; i < kEach; ++i) {
            // Builds ids such as A-0 to A-199, so each message names its producer and its place in
            // that producer's sequence.
            parser_->Enqueue(R"({"request":{"type":"StartPrinter","args":{},"id":")" + who + "-" +
                                 std::to_string(i) + "\"}}",
                             FakeAddress(who));
        }
    };
    std::thread a(produce, "A");
    std::thread b(produce, "B");
    a.join();
    b.join();
    ASSERT_TRUE(runner_.WaitForCount(2 * kEach));
    int next[2] = {0, 0};
    for (const Dispatch& d : runner_.Calls()) {
        const int who = d.message.id[0] == 'A' ? 0 : 1;
        // The two producers may interleave freely, but each one's numbers must rise by one from 0.
        // A-0, B-0, A-1 passes, whereas A-1 ahead of A-0 fails because next[0] is still 0.
        EXPECT_EQ(d.message.id.substr(2), std::to_string(next[who]));
        ++next[who];
    }
    // Catches a loss that a duplicate would hide in the total of 400: each producer must reach
    // exactly 200.
    EXPECT_EQ(next[0], kEach);
    EXPECT_EQ(next[1], kEach);
}

}  // namespace
