// The outbound console with injected writers and hook: no ZeroMQ.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TraceLines.h"
#include "VorlanConsole.h"

namespace {

using std::chrono::milliseconds;
using TextConsole = Vorlan::Console<std::string>;

// Upper bound for each wait on the writer thread, so a stuck writer fails a test instead of
// hanging that wait.
constexpr milliseconds kWait(3000);

// A JSON string is written with its quotes, which is why the recorder and the expected lists
// compare with forms such as "\"a\"".
picojson::value Text(const std::string& text) {
    return picojson::value(text);
}

// Records written lines; a line may block on a gate or throw.
class Recorder {
  public:
    // Called by the console's writer. The line "block" parks the writer with no time limit, so a
    // test that sends it must call Release before End can return. While it waits the mutex is
    // free, so the other methods can be used. After the release the line is recorded like any
    // other.
    void Write(std::string&& line, std::string&& key) {
        if (line == "\"block\"") {
            std::unique_lock<std::mutex> lock(mutex_);
            blocked_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        // Thrown before anything is stored, so a failing line never shows in the written list.
        if (line == "\"throw\"") {
            throw std::runtime_error("write failed");
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Line and key are joined into one entry: the text a with the key t gives "\"a\"@t".
        written_.push_back(line + "@" + key);
        changed_.notify_all();
    }
    void Hook() {
        std::lock_guard<std::mutex> lock(mutex_);
        hookRuns_++;
    }
    bool WaitWritten(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return written_.size() >= count; });
    }
    bool WaitBlocked() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return blocked_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> Written() {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }
    int HookRuns() {
        std::lock_guard<std::mutex> lock(mutex_);
        return hookRuns_;
    }

    // The callbacks point back to this recorder, so it must outlive the console. Tests declare the
    // recorder first, and the console is then destroyed before it.
    std::unique_ptr<TextConsole> MakeConsole() {
        return std::make_unique<TextConsole>(
            [this](std::string&& line, std::string&& key) {
                Write(std::move(line), std::move(key));
            },
            [this](std::vector<uint8_t>&& bytes, std::string&& key) {
                // An empty block stands for a failed write, which gives tests a way to make the
                // binary path throw.
                if (bytes.empty()) {
                    throw std::runtime_error("block failed");
                }
                Write(std::string(bytes.begin(), bytes.end()), std::move(key));
            },
            [this] { Hook(); }, "Test::");
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> written_;
    bool blocked_ = false;
    bool released_ = false;
    int hookRuns_ = 0;
};

TEST(ConsoleTest, LinesAreWrittenInOrder) {
    Recorder recorder;
    auto console = recorder.MakeConsole();
    console->PushLine_impl(std::string("t"), Text("a"));  // queued before Begin: waits
    console->Begin();
    console->PushLine_impl(std::string("t"), Text("b"));
    picojson::object object;
    object["k"] = picojson::value(1.0);
    console->PushLine_impl(std::string("u"), picojson::value(object));
    // Must come before End, because End drops lines that are still waiting.
    ASSERT_TRUE(recorder.WaitWritten(3));
    console->End();
    EXPECT_EQ(recorder.Written(), (std::vector<std::string>{"\"a\"@t", "\"b\"@t", "{\"k\":1}@u"}));
    EXPECT_EQ(recorder.HookRuns(), 1);
}

// The writer is held inside the first line while ten more queue up. End clears those ten, queues
// its marker and waits for the writer, and only then runs the hook.
TEST(ConsoleTest, EndDropsWaitingLinesAndRunsTheHookAfterTheWriter) {
    Recorder recorder;
    auto console = recorder.MakeConsole();
    console->Begin();
    console->PushLine_impl(std::string("t"), Text("block"));
    ASSERT_TRUE(recorder.WaitBlocked());
    for (int i = 0; i < 10; ++i) {
        console->PushLine_impl(std::string("t"), Text("waiting"));
    }
    auto ended = std::async(std::launch::async, [&] { console->End(); });
    // The count falls from 10 to 1 when only the end marker is left, which shows that End has done
    // its clearing before the writer is released.
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return console->TEST_QueuedLineCount() == 1; }, kWait));
    EXPECT_EQ(recorder.HookRuns(), 0);  // the writer has not ended yet
    recorder.Release();
    ASSERT_EQ(ended.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(recorder.Written(), (std::vector<std::string>{"\"block\"@t"}));
    EXPECT_EQ(recorder.HookRuns(), 1);
}

// End clears only what is queued at that moment. A line pushed behind the marker while the writer
// is still busy lands in the same batch as the marker, and that batch is written to its end.
TEST(ConsoleTest, LinePushedWhileEndWaitsIsStillWritten) {
    Recorder recorder;
    auto console = recorder.MakeConsole();
    console->Begin();
    console->PushLine_impl(std::string("t"), Text("block"));
    ASSERT_TRUE(recorder.WaitBlocked());
    auto ended = std::async(std::launch::async, [&] { console->End(); });
    // The queue is empty while the writer is held, so a count of 1 means that the marker is in and
    // X will land behind it.
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return console->TEST_QueuedLineCount() == 1; }, kWait));
    console->PushLine_impl(std::string("t"), Text("X"));
    recorder.Release();
    ASSERT_EQ(ended.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(recorder.Written(), (std::vector<std::string>{"\"block\"@t", "\"X\"@t"}));
    // Lines queued after the writer took the end marker stay unsent.
    console->PushLine_impl(std::string("t"), Text("late"));
    EXPECT_EQ(recorder.Written().size(), 2u);
}

TEST(ConsoleTest, FailingLineIsLoggedOnceAndTheBatchGoesOn) {
    testsupport::TraceLines trace;
    Recorder recorder;
    auto console = recorder.MakeConsole();
    console->PushLine_impl(std::string("t"), Text("a"));
    console->PushLine_impl(std::string("t"), Text("throw"));
    console->PushLine_impl(std::string("t"), Text("c"));
    console->Begin();  // one batch of three
    // Two, not three: the failing line is never recorded, and the third line shows that the batch
    // went on after it.
    ASSERT_TRUE(recorder.WaitWritten(2));
    console->End();
    EXPECT_EQ(recorder.Written(), (std::vector<std::string>{"\"a\"@t", "\"c\"@t"}));
    EXPECT_EQ(trace.Count("DoWrite", "error: write failed"), 1u);
}

// After the release the batch is the marker, "a" and "throw". The exception comes after the marker
// was seen, and the writer must still remember to stop, or End would wait forever.
TEST(ConsoleTest, FailingLineBeforeTheEndMarkerStillEndsTheWriter) {
    Recorder recorder;
    auto console = recorder.MakeConsole();
    console->Begin();
    console->PushLine_impl(std::string("t"), Text("block"));
    ASSERT_TRUE(recorder.WaitBlocked());
    auto ended = std::async(std::launch::async, [&] { console->End(); });
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return console->TEST_QueuedLineCount() == 1; }, kWait));
    // These join the batch of the end marker; the failing one must not keep
    // the writer from ending.
    console->PushLine_impl(std::string("t"), Text("a"));
    console->PushLine_impl(std::string("t"), Text("throw"));
    recorder.Release();
    ASSERT_EQ(ended.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(recorder.Written(), (std::vector<std::string>{"\"block\"@t", "\"a\"@t"}));
    EXPECT_EQ(recorder.HookRuns(), 1);
}

// Without Begin no writer takes the line, so End has nothing to wait for and the line is lost, yet
// the hook still runs once.
TEST(ConsoleTest, EndWithoutBeginRunsOnlyTheHook) {
    Recorder recorder;
    auto console = recorder.MakeConsole();
    console->PushLine_impl(std::string("t"), Text("never"));
    console->End();
    EXPECT_EQ(recorder.HookRuns(), 1);
    EXPECT_TRUE(recorder.Written().empty());
}

TEST(ConsoleTest, ThrowingHookIsLoggedNotThrown) {
    testsupport::TraceLines trace;
    // No line or block is pushed here, so the null writers are never called.
    TextConsole console(
        nullptr, nullptr, [] { throw std::runtime_error("hook failed"); }, "");
    console.Begin();
    EXPECT_NO_THROW(console.End());
    EXPECT_EQ(trace.Count("End", "error: hook failed"), 1u);
}

// Leaving the scope without calling End must stop the writer and run the hook. The recorder lives
// outside the scope so that the count can be read afterwards.
TEST(ConsoleTest, DestructorEndsARunningWriter) {
    Recorder recorder;
    {
        auto console = recorder.MakeConsole();
        console->Begin();
    }
    EXPECT_EQ(recorder.HookRuns(), 1);
}

// Blocks and lines fail differently. A failing line costs only itself, while a failing block also
// drops the blocks behind it in the batch, here "lost". Lines of the same batch are still written,
// so "after" arrives.
TEST(ConsoleTest, ByteBlocksAfterAFailingOneAreDropped) {
    testsupport::TraceLines trace;
    Recorder recorder;
    auto console = recorder.MakeConsole();
    console->PushBinary_impl(std::string("k"), {'o', 'k'});
    console->PushBinary_impl(std::string("k"), {});
    console->PushBinary_impl(std::string("k"), {'l', 'o', 's', 't'});
    console->PushLine_impl(std::string("t"), Text("after"));
    console->Begin();
    // Two entries are expected, the first block and the line; the line comes last and shows that
    // the batch is finished.
    ASSERT_TRUE(recorder.WaitWritten(2));
    console->End();
    EXPECT_EQ(recorder.Written(), (std::vector<std::string>{"ok@k", "\"after\"@t"}));
    EXPECT_EQ(trace.Count("DoWrite", "error: block failed"), 1u);
}

TEST(ConsoleTest, ReturnAddressKeyIsTakenOver) {
    std::vector<std::string> seen;
    std::mutex mutex;
    // Declared after the list and the mutex its writer uses, so it is destroyed before them. The
    // hook is null, and End has to accept that.
    Vorlan::Console<ZMRequestInfo> console(
        [&](std::string&&, ZMRequestInfo&& address) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(std::string(static_cast<const char*>(address.GetEnvelope1().data()),
                                       address.GetEnvelope1().size()));
        },
        nullptr, nullptr, "");
    console.Begin();
    ZMRequestInfo address("P1", "e1", "e2");
    console.PushLine_impl(std::move(address), Text("x"));
    // The address is already empty when the push returns, whether or not the line has been
    // written. The caller gives the address up at the push and cannot use it for a second reply.
    EXPECT_EQ(address.GetIdentity().size(), 0u);
    EXPECT_EQ(address.GetEnvelope1().size(), 0u);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !seen.empty();
        },
        kWait));
    console.End();
    EXPECT_EQ(seen, (std::vector<std::string>{"e1"}));
}

// An empty second part adds no underscore, so the bare name stays a usable topic of its own.
TEST(VorlanConsoleTopicTest, TopicForms) {
    EXPECT_EQ(Vorlan::VorlanConsole::MakeTopic("NotifyStatus", nuvel::String("")), "NotifyStatus");
    EXPECT_EQ(Vorlan::VorlanConsole::MakeTopic("NotifyStatus", nuvel::String("P1")),
              "NotifyStatus_P1");
}

// Replying and publishing before any start are silently ignored and must not create a publisher or
// replier as a side effect. Quit and Delete must also cope with there being nothing to end.
TEST(VorlanConsoleTopicTest, NothingHappensWithoutStart) {
    ZMRequestInfo address("P1", "e1", "");
    Vorlan::VorlanConsole::ReplyJson(std::move(address), picojson::value("x"));
    Vorlan::VorlanConsole::PublishJson("NotifyStatus", nuvel::String("P1"), picojson::value("x"));
    EXPECT_FALSE(Vorlan::VorlanConsole::GetPublisher());
    EXPECT_FALSE(Vorlan::VorlanConsole::GetReplier());
    Vorlan::VorlanConsole::Quit();
    Vorlan::VorlanConsole::Delete();
}

}  // namespace
