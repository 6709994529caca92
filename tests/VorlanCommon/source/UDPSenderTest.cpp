// The UDP notifier inside a private network (broadcasts stay in it).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <boost/system/system_error.hpp>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "UDPSender.h"
#include "UdpListener.h"

namespace {

constexpr unsigned kPort = 30559;
constexpr unsigned kResponderPort = 30600;

using testsupport::Listener;

// Answers the first datagram with the given replies, on its own thread.
class Responder {
  public:
    // The listener is bound before the thread starts, so a test can send as soon as the
    // constructor returns. The replies are copied into the thread, which outlives the argument.
    Responder(const char* address, std::vector<std::string> replies)
        : listener_(address, kResponderPort) {
        thread_ = std::thread([this, replies] {
            std::string request;
            // A negative result means that no request came; the thread then ends without
            // answering, so the join in the destructor can finish.
            if (listener_.Receive(request) >= 0) {
                for (const std::string& reply : replies) {
                    listener_.Answer(reply);
                }
            }
        });
    }
    ~Responder() { thread_.join(); }
    bool IsBound() const { return listener_.IsBound(); }

  private:
    Listener listener_;
    std::thread thread_;
};

struct Call {
    std::string sender;
    std::string data;
    unsigned long size;
    std::string error;
    // Kept apart from the text, because a null error pointer is also stored as an empty string.
    bool hasError;
};

// A callback that records every call and asks for more.
Vorlan::UDPSender::ReplyCallback Recording(std::vector<Call>& calls) {
    // Writes to the caller's list without a lock. The tests read the list as soon as send returns,
    // so they rely on all callbacks being made before that.
    return [&calls](const std::string& sender, const std::vector<uint8_t>& buffer,
                    unsigned long size, const char* error) {
        // Only the first size bytes count as data, since the buffer can be longer than the
        // datagram. A call with size 0 gives empty data.
        calls.push_back(Call{sender, std::string(buffer.begin(), buffer.begin() + size), size,
                             error ? error : "", error != nullptr});
        return true;
    };
}

// Taken from the library at run time, so the tests do not depend on the platform's wording.
std::string OperationAborted() {
    return boost::system::error_code(boost::asio::error::operation_aborted).message();
}

TEST(UDPSenderTest, GroupTargetRule) {
    for (const char* group : {"224.0.0.1", "224.1.2.0", "239.1.1.1", "192.168.1.10", "127.0.0.1",
                              "255.255.255.255", "ff02::1"}) {
        EXPECT_TRUE(Vorlan::UDPSender::IsGroupTarget(boost::asio::ip::make_address(group)))
            << group;
    }
    for (const char* unicast : {"10.1.2.0", "0.0.0.0", "::1", "2001:db8::1"}) {
        EXPECT_FALSE(Vorlan::UDPSender::IsGroupTarget(boost::asio::ip::make_address(unicast)))
            << unicast;
    }
}

TEST(UDPSenderTest, PublishBroadcastsOneDatagram) {
    Listener listener("0.0.0.0", kPort);
    ASSERT_TRUE(listener.IsBound());
    const std::string text(300, 'x');
    Vorlan::UDPSender().publish(text, kPort);
    std::string received;
    ASSERT_EQ(listener.Receive(received), 300);
    EXPECT_EQ(received, text);
    // A second receive has to come back with nothing, so a datagram sent twice would be noticed.
    EXPECT_LT(listener.Receive(received), 0);  // exactly one
}

// The callback keeps asking for more, so both replies are delivered and then the 500 ms limit ends
// the wait. That ending is a third call with size 0 and the abort error.
TEST(UDPSenderTest, GroupTargetGetsEveryReplyThenTheAbort) {
    Responder responder("127.0.0.1", {"one", "two"});
    ASSERT_TRUE(responder.IsBound());
    std::vector<Call> calls;
    Vorlan::UDPSender().send("ask", "127.0.0.1", kResponderPort, 500, Recording(calls));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].data, "one");
    EXPECT_EQ(calls[0].sender, "127.0.0.1");
    EXPECT_FALSE(calls[0].hasError);
    EXPECT_EQ(calls[1].data, "two");
    EXPECT_EQ(calls[2].size, 0u);
    EXPECT_EQ(calls[2].error, OperationAborted());
}

// Nobody answers here. Even with no time to wait the callback is called once; which error it gets
// is not checked.
TEST(UDPSenderTest, ZeroTimeOutGivesOneCallback) {
    std::vector<Call> calls;
    Vorlan::UDPSender().send("ask", "127.0.0.1", kResponderPort, 0, Recording(calls));
    EXPECT_EQ(calls.size(), 1u);
}

// A 1500-byte reply is cut to the 1024-byte buffer and its last byte is overwritten with zero. The
// reported size is still 1024, so only 1023 bytes are payload.
TEST(UDPSenderTest, ReplyBufferEndsWithAZeroByte) {
    Responder responder("127.0.0.1", {std::string(1500, 'y')});
    std::vector<uint8_t> seen;
    unsigned long seenSize = 0;
    Vorlan::UDPSender().send("ask", "127.0.0.1", kResponderPort, 500,
                             [&](const std::string&, const std::vector<uint8_t>& buffer,
                                 unsigned long size, const char*) {
                                 // Skips a call without data, which would otherwise replace the
                                 // saved buffer.
                                 if (size > 0) {
                                     seen = buffer;
                                     seenSize = size;
                                 }
                                 return false;
                             });
    ASSERT_EQ(seen.size(), 1024u);
    EXPECT_EQ(seenSize, 1024u);
    EXPECT_EQ(seen[1023], 0);
    EXPECT_EQ(seen[1022], 'y');
}

// The inner scope closes the responder, so the second send gets no answer. It then returns 0 and
// leaves both the stream and the sender text untouched, where the first returned 5 for "hello".
TEST(UDPSenderTest, StreamFormTakesTheFirstReply) {
    {
        Responder responder("127.0.0.1", {"hello", "again"});
        std::ostringstream out;
        std::string sender = "unset";
        EXPECT_EQ(Vorlan::UDPSender().send("ask", out, "127.0.0.1", kResponderPort, 500, sender),
                  5u);
        EXPECT_EQ(out.str(), "hello");
        EXPECT_EQ(sender, "127.0.0.1");
    }
    std::ostringstream out;
    std::string sender = "unset";
    EXPECT_EQ(Vorlan::UDPSender().send("ask", out, "127.0.0.1", kResponderPort, 200, sender), 0u);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(sender, "unset");
}

TEST(UDPSenderTest, UnicastTargetGetsOneCallback) {
    // An address ending in .0, local to this namespace.
    if (std::system("ip addr add 10.99.1.0/16 dev lo 2>/dev/null") != 0 &&
        std::system("ip addr show dev lo | grep -q 10.99.1.0") != 0) {
        // Reached only if the address can neither be added nor is already there, for example from
        // an earlier run.
        GTEST_SKIP() << "cannot add a test address";
    }
    Responder responder("10.99.1.0", {"one", "two"});
    ASSERT_TRUE(responder.IsBound());
    std::vector<Call> calls;
    // The callback asks for more and a second reply is sent, but a unicast target ends after the
    // first one, without the closing abort call a group target gets.
    Vorlan::UDPSender().send("ask", "10.99.1.0", kResponderPort, 500, Recording(calls));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data, "one");
    EXPECT_EQ(calls[0].sender, "10.99.1.0");
}

// The address is valid text, so nothing is thrown; the failure reaches the callback once, with no
// data and no sender.
TEST(UDPSenderTest, Ipv6TargetFailsAtTheSend) {
    std::vector<Call> calls;
    Vorlan::UDPSender().send("ask", "::1", kResponderPort, 500, Recording(calls));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].size, 0u);
    EXPECT_EQ(calls[0].sender, "");
    EXPECT_TRUE(calls[0].hasError);
}

// Text that is no address throws out of both forms of send instead of being reported through the
// callback, which is never called.
TEST(UDPSenderTest, BadAddressTextThrowsBeforeSending) {
    std::vector<Call> calls;
    std::ostringstream out;
    std::string sender;
    Vorlan::UDPSender udp;
    EXPECT_THROW(udp.send("ask", "not an address", kResponderPort, 0, Recording(calls)),
                 boost::system::system_error);
    EXPECT_THROW(udp.send("ask", out, "300.1.1.1", kResponderPort, 0, sender),
                 boost::system::system_error);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
