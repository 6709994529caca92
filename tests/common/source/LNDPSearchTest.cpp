// The LNDP probe against an in-process responder, inside the private network namespace.
#include "LNDPSearch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "LndpResponder.h"
#include "TraceLines.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::LndpBytes;
using testsupport::LndpReply;
using testsupport::LndpReplyDatagram;

const LndpBytes kMac = {0x00, 0x26, 0xAB, 0x01, 0x02, 0x03};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the callback saw, guarded: start_async calls it on the worker.
struct Seen {
    struct Reply {
        std::string from;
        LndpBytes payload;
        int32_t length;
    };
    std::mutex mutex;
    std::vector<Reply> replies;

    // The returned function keeps a pointer to this object, so a Seen has to outlive the probe
    // that uses it. The answer is what the probe gets back after each reply: true lets it go on,
    // false ends it.
    LNDPCallback Collect(bool answer = true) {
        return [this, answer](const std::string& from, const LNDPDefine::LNDPPacket& packet) {
            std::lock_guard<std::mutex> lock(mutex);
            // Copies the first six payload bytes whatever the length says; a shorter payload shows
            // up as trailing zeros.
            replies.push_back({from, LndpBytes(packet.payload, packet.payload + 6), packet.length});
            return answer;
        };
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return replies.size();
    }
};

// The index counts from the start of the datagram: 4 is the last id byte, 5 the type and 11 the
// low byte of word2.
LndpBytes WithHeaderChange(size_t at, uint8_t value) {
    LndpBytes d = LndpReplyDatagram(kMac);
    d[at] = value;
    return d;
}

// A valid header whose length field covers the whole datagram of `size` bytes.
LndpBytes OfSize(size_t size) {
    // The header takes 14 bytes, so size must be at least 14; a smaller value would wrap around in
    // the unsigned subtraction.
    LndpBytes d = LndpReplyDatagram(LndpBytes(size - 14, 0x5A));
    return d;
}

class LNDPSearchTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The scripts send replies from both addresses, so these have to exist before a test runs.
        // Where they cannot be added, the setup skips instead of failing.
        for (const char* ip : {"192.0.2.10", "192.0.2.11"}) {
            if (!testsupport::AddSourceAddress(ip)) {
                GTEST_SKIP() << "no private network";
            }
        }
    }
};

TEST_F(LNDPSearchTest, OnlyAcceptedRepliesReachTheCallbackAndTheProbeGoesOn) {
    // Each entry is a source, a delay in milliseconds and a datagram. The six refused datagrams
    // come before the three accepted ones, so a refusal that ended the probe would lose all three.
    const std::vector<LndpReply> script = {
        {"192.0.2.11", 0, WithHeaderChange(5, 0x50)},          // a request echoed back
        {"192.0.2.11", 40, WithHeaderChange(4, 'X')},          // id "NUVEX"
        {"192.0.2.11", 80, WithHeaderChange(11, 1)},           // word2 1
        {"192.0.2.11", 120, LndpBytes(13, 0)},                 // 13 bytes
        {"192.0.2.11", 160, OfSize(512)},                      // 512 bytes
        {"192.0.2.11", 200, OfSize(1200)},                     // 1200 bytes
        {"192.0.2.11", 240, OfSize(511)},                      // 511 bytes: accepted
        {"192.0.2.10", 280, LndpReplyDatagram(kMac)},          // accepted
        {"192.0.2.10", 320, LndpReplyDatagram({0xAA, 0xBB})},  // shorter payload: accepted
    };
    testsupport::LndpResponder responder(script);
    ASSERT_TRUE(responder.IsBound());
    Seen seen;
    LNDPSearch search;
    // The blocking form returns only when the probe is over, which is why the replies can be read
    // below without the lock.
    search.start(seen.Collect(), 1);

    ASSERT_EQ(1u, responder.Requests().size());
    const LndpBytes request = {0x4E, 0x55, 0x56, 0x45, 0x4C, 0x50, 0x02,
                               0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(request, responder.Requests()[0].bytes);
    ASSERT_EQ(3u, seen.Count());
    EXPECT_EQ("192.0.2.11", seen.replies[0].from);
    // 511 - 14 = 497 payload bytes. The packet class itself reads datagrams of up to 526 bytes;
    // refusing 512 is a rule of the probe.
    EXPECT_EQ(497, seen.replies[0].length);
    EXPECT_EQ("192.0.2.10", seen.replies[1].from);
    EXPECT_EQ(kMac, seen.replies[1].payload);
    EXPECT_EQ(LndpBytes({0xAA, 0xBB, 0, 0, 0, 0}), seen.replies[2].payload)
        << "a fresh packet for every datagram";
}

TEST_F(LNDPSearchTest, EveryReceiveGrantsAFullPeriod) {
    // The gaps of 0.6 s and 0.8 s both fit in the 1 s period, but the third reply at 1.4 s lies
    // beyond one period counted from the start. It is seen only if the wait begins anew after each
    // reply.
    testsupport::LndpResponder responder({{"192.0.2.10", 0, LndpReplyDatagram(kMac)},
                                          {"192.0.2.10", 600, LndpReplyDatagram(kMac)},
                                          {"192.0.2.11", 1400, LndpReplyDatagram(kMac)}});
    Seen seen;
    LNDPSearch search;
    const auto start = Clock::now();
    search.start(seen.Collect(), 1);
    const double elapsed = SecondsSince(start);
    EXPECT_EQ(3u, seen.Count());
    // One full period after the last reply at 1.4 s.
    EXPECT_GE(elapsed, 2.3);
    // The probe should end at about 1.4 + 1 = 2.4 s. The lower bound allows 0.1 s of timer slack,
    // and this one is wide enough for a busy machine.
    EXPECT_LT(elapsed, 6.0);

    responder.SetScript({{"192.0.2.10", 0, LndpReplyDatagram(kMac)},
                         {"192.0.2.11", 1300, LndpReplyDatagram(kMac)}});
    Seen late;
    search.start(late.Collect(), 1);
    // Waits until the second reply has really gone out; otherwise a count of 1 would prove
    // nothing.
    ASSERT_TRUE(responder.AwaitRepliesSent(std::chrono::seconds(5)));
    ASSERT_EQ(1u, late.Count()) << "a reply 1.3 s after the previous one is never seen";
    EXPECT_EQ("192.0.2.10", late.replies[0].from);
}

TEST_F(LNDPSearchTest, ACallbackAnsweringFalseEndsTheProbeAtOnce) {
    testsupport::LndpResponder responder(
        {{"192.0.2.10", 0, LndpReplyDatagram(kMac)}, {"192.0.2.11", 200, LndpReplyDatagram(kMac)}});
    Seen seen;
    LNDPSearch search;
    const auto start = Clock::now();
    // With a period of 5 s, returning within 4 s shows that the false answer ended the probe
    // without another receive timing out.
    search.start(seen.Collect(false), 5);
    EXPECT_LT(SecondsSince(start), 4.0) << "not one time-out of 5 s";
    ASSERT_TRUE(responder.AwaitRepliesSent(std::chrono::seconds(5)));
    EXPECT_EQ(1u, seen.Count());
}

TEST_F(LNDPSearchTest, AsyncStartsOnceUntilJoined) {
    testsupport::LndpResponder responder;
    Seen seen;
    LNDPSearch search;
    // A worker that has finished stays joinable until wait_quit() joins it, so the next two calls
    // do nothing, whether or not the first probe is still running. Hence one request.
    search.start_async(seen.Collect(), 1);
    search.start_async(seen.Collect(), 1);
    search.start(seen.Collect(), 1);  // the worker is still joinable
    search.wait_quit();
    EXPECT_EQ(1u, responder.Requests().size());
    search.start_async(seen.Collect(), 1);
    // The responder counts requests over its whole life, so 2 means one new probe.
    EXPECT_TRUE(responder.AwaitRequests(2, std::chrono::seconds(5)));
    search.wait_quit();
    EXPECT_EQ(2u, responder.Requests().size());

    // An empty callback starts nothing.
    search.start_async(LNDPCallback(), 1);
    search.start(LNDPCallback(), 1);
    search.wait_quit();
    EXPECT_EQ(2u, responder.Requests().size());
}

TEST_F(LNDPSearchTest, QuitDuringASilentReceiveWaitsAtMostOnePeriod) {
    testsupport::LndpResponder responder;
    Seen seen;
    // Held by pointer so that the destructor can be run and timed through reset().
    auto search = std::make_unique<LNDPSearch>();
    search->start_async(seen.Collect(), 2);
    // Quitting before the request is out might stop the worker before it ever waits, and the
    // timing would then say nothing about a receive.
    ASSERT_TRUE(responder.AwaitRequests(1, std::chrono::seconds(5)));
    auto start = Clock::now();
    search->quit();
    // quit() does not cut a running receive short, so it may take the full 2 s period; the rest of
    // the bound is slack.
    EXPECT_LT(SecondsSince(start), 3.5);

    // The destructor quits the same way, and a quit probe can start anew.
    search->start_async(seen.Collect(), 2);
    ASSERT_TRUE(responder.AwaitRequests(2, std::chrono::seconds(5)));
    start = Clock::now();
    search.reset();
    EXPECT_LT(SecondsSince(start), 3.5);
    EXPECT_EQ(0u, seen.Count());
}

TEST_F(LNDPSearchTest, AnEmptyCallbackGivenToTheProbeIsLogged) {
    testsupport::LndpResponder responder({{"192.0.2.10", 0, LndpReplyDatagram(kMac)}});
    testsupport::TraceLines trace;
    std::atomic<bool> stop{false};
    // Calls the probe function directly, because start() and start_async() turn an empty callback
    // away. The scripted reply makes the probe invoke it, and the resulting std::bad_function_call
    // must end in one log line and not escape.
    ProbePrinter(LNDPCallback(), stop, 2);
    EXPECT_EQ(1u, trace.Count("ProbePrinter", "fatal error: bad_function_call"));
}

}  // namespace
