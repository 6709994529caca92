// Malformed messages on each of the agent's three channels, each between two good requests:
// the good ones are answered, the bad one is dropped or answered as an error, and the agent
// says in its log what it made of it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AgentHarness.h"

namespace {

using agente2e::kWait;

constexpr size_t kMegabyte = 1024 * 1024;

// 1 MB of every byte value in turn: not UTF-8.
std::string BinaryMegabyte() {
    std::string bytes(kMegabyte, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + 0x80);
    }
    return bytes;
}

class BrokerMalformedTest : public agente2e::ServedAgentTest {
  protected:
    // A notification published after now reached the broker; the publisher drops what it
    // sends before the broker's subscription has come in again, so ask until one does.
    bool NotifiedAgain() {
        const size_t before = broker_.CountNotifications("NotifyAttributes_P1");
        for (int i = 0; i < 20; ++i) {
            ExpectAnswered("n" + std::to_string(i));
            if (broker_.WaitNotification("NotifyAttributes_P1", "", before + 1,
                                         std::chrono::milliseconds(500))) {
                return true;
            }
        }
        return false;
    }
    void ExpectAnswered(const std::string& id) { EXPECT_EQ(Call("GetAttributes", id), 0) << id; }
    size_t Logged(const std::string& function, const std::string& text) const {
        return log_.Count(function, text);
    }
};

// Request channel, broker -> agent. A message that is not three frames gets no acknowledgement:
// the agent drops it unread and announces itself again (the broker counts the request lost). A
// three-frame one is acknowledged and reaches the parser, which answers what it cannot decode
// with an empty object, drops text that is not UTF-8 with the conversion error, and serves a
// request with an empty first envelope without being able to answer it.
TEST_F(BrokerMalformedTest, RequestChannel) {
    struct Case {
        const char* name;
        brokersim::Frames frames;
        bool acknowledged;
        const char* reply;                // the reply text ("": any with result 0); nullptr: none
        std::vector<std::string> logged;  // lines of ParseAndRun
    };
    const std::string kBad = "error: bad request ";
    const std::string kNotUtf8 = "error: wstring_convert: from_bytes error";
    const std::string big(kMegabyte, 'x');
    const std::string request = Request("GetAttributes", "m");
    const std::string padded =
        agente2e::RequestText("GetAttributes", "{\"pad\":\"" + big + "\"}", "m", serial_);
    const std::string notUtf8 = Request("GetAttributes", "m\xff\xfe");
    const std::string overflow =
        agente2e::RequestText("GetAttributes", "{\"n\":1e400}", "m", serial_);
    // Undecodable text is still answered, as bad input: the receiver acknowledged it already.
    const std::vector<Case> cases = {
        {"one frame", {request}, false, nullptr, {}},
        {"two frames", {"bad", request}, false, nullptr, {}},
        {"four frames", {"bad", "4", request, "extra"}, false, nullptr, {}},
        {"empty text", {"bad", "5", ""}, true, "{}", {kBad}},
        {"empty first envelope", {"", "6", request}, true, nullptr, {}},
        {"empty second envelope", {"bad", "", request}, true, "", {}},
        {"1 MB of text", {"bad", "8", big}, true, "{}", {kBad}},
        {"1 MB request", {"bad", "9", padded}, true, "", {}},
        {"1 MB of bytes", {"bad", "10", BinaryMegabyte()}, true, "{}", {kNotUtf8, kBad}},
        {"invalid UTF-8", {"bad", "11", notUtf8}, true, "{}", {kNotUtf8, kBad}},
        {"number beyond a double", {"bad", "12", overflow}, true, "{}", {"error: ", kBad}},
    };
    StartAgent();
    ExpectAnswered("g0");
    size_t announcements = 1;
    size_t lost = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t recv = Logged("operator()", "recv: " + c.frames.back());
        std::vector<size_t> parserLines;
        for (const std::string& line : c.logged) {
            parserLines.push_back(Logged("ParseAndRun", line));
        }
        broker_.Sim().SendRaw("P1", c.frames);
        const std::string e1 = c.frames.size() == 3 ? c.frames[0] : std::string();
        const std::string e2 = c.frames.size() == 3 ? c.frames[1] : std::string();
        if (c.acknowledged) {
            EXPECT_TRUE(broker_.Sim().WaitAck("P1", e1, e2, kWait));
        } else {
            EXPECT_TRUE(broker_.Sim().WaitAnnouncements("P1", ++announcements, kWait));
            ++lost;
        }
        ExpectAnswered(std::string("g-") + c.name);
        // The replier sends in queue order: had the bad one been answered, it would be here.
        std::vector<brokersim::Reply> answers;
        for (const brokersim::Reply& reply : broker_.Sim().Replies()) {
            if (c.acknowledged && reply.envelope1 == e1 && reply.envelope2 == e2) {
                answers.push_back(reply);
            }
        }
        if (!c.reply) {
            EXPECT_TRUE(answers.empty()) << answers[0].text.substr(0, 300);
        } else {
            ASSERT_EQ(answers.size(), 1u);
            if (std::string(c.reply).empty()) {
                EXPECT_EQ(agente2e::ReplyResult(answers[0].text), 0)
                    << answers[0].text.substr(0, 200);
            } else {
                EXPECT_EQ(answers[0].text, c.reply);
            }
        }
        // A text holding line feeds is cut into several log lines.
        if (c.frames.back().find('\n') == std::string::npos) {
            EXPECT_EQ(Logged("operator()", "recv: " + c.frames.back()),
                      recv + (c.acknowledged ? 1 : 0));
        }
        for (size_t i = 0; i < c.logged.size(); ++i) {
            EXPECT_EQ(Logged("ParseAndRun", c.logged[i]), parserLines[i] + 1) << c.logged[i];
        }
    }
    EXPECT_EQ(broker_.Sim().Losses().size(), lost) << "only the unread requests are lost";
    EXPECT_TRUE(broker_.Sim().Violations().empty());
    EXPECT_EQ(log_.Count("agent_request_poll_recv",
                         "agent request receiver: connection to the broker lost, announcing again"),
              0u);
}

// Reply channel, the broker's answer to a reply: three frames of any content are an
// acknowledgement; any other frame count is not, the replier logs the reply as not delivered
// and the next reply goes out on a new socket. The broker got every reply once.
TEST_F(BrokerMalformedTest, ReplyChannelAcknowledgement) {
    struct Case {
        const char* policy;
        const char* logged;  // the replier's line, nullptr: none
    };
    const std::vector<Case> cases = {
        {"empty", nullptr},
        {"bytes:1048576", nullptr},
        {"bad-utf8", nullptr},
        {"frames:1", "reply not delivered: -8"},
        {"frames:2", "reply not delivered: -8"},
        {"frames:4", "reply not delivered: -8"},
        {"late:3000", "reply not delivered: -7"},
    };
    StartAgent();
    ExpectAnswered("g0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        brokersim::AckPolicy policy;
        ASSERT_TRUE(brokersim::AckPolicy::Parse(c.policy, policy));
        const size_t before = c.logged ? Logged("Reply", c.logged) : 0;
        broker_.Sim().SetAckPolicy("P1", policy);
        const std::string number = broker_.Send("P1", Request("GetAttributes", c.policy));
        EXPECT_EQ(agente2e::ReplyResult(broker_.ReplyTo(number)), 0);
        if (c.logged) {
            EXPECT_TRUE(testsupport::WaitUntil(
                [&] { return Logged("Reply", c.logged) == before + 1; }, kWait));
        }
        broker_.Sim().SetAckPolicy("P1", brokersim::AckPolicy{});
        ExpectAnswered(std::string("g-") + c.policy);
        EXPECT_EQ(RepliesTo(number), 1u);
    }
    EXPECT_EQ(broker_.Sim().Replies().size(), 1 + 2 * cases.size());
    EXPECT_EQ(Logged("Reply", "reply not delivered: -8"), 3u);
    EXPECT_EQ(Logged("Reply", "reply not delivered: -7"), 1u);
    broker_.ExpectClean();
}

// Notification channel: the agent's publisher reads nothing from the broker but what ZeroMQ
// takes as subscriptions; messages sent upstream to it are dropped inside ZeroMQ and the
// notifications go on. A message over the publisher's size limit drops the connection (a new
// socket takes over at the next notification): a notification sent before the drop was seen
// may be lost with it, never more than one per drop.
TEST_F(BrokerMalformedTest, NotificationChannelUpstream) {
    const struct {
        brokersim::Frames frames;
        bool dropsConnection;
    } cases[] = {
        {{""}, false},
        {{std::string(kMegabyte, 'x')}, true},
        {{BinaryMegabyte()}, true},
        {{"\xff\xfe\xc0\xaf"}, false},
        {{"a", "", "c"}, false},
        // libzmq keeps subscriptions in a trie it walks recursively, one level per byte: a
        // 1 MB subscription overflows the stack of whichever side stores it.
        {{std::string("\x01") + std::string(1024, 'y')}, false},
        {{"\x01\xff\xfe"}, false},
    };
    StartAgent();
    ExpectAnswered("g0");
    ASSERT_TRUE(broker_.WaitNotification("NotifyAttributes_P1", "monitoringRawBit", 1));
    size_t drops = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames.front().substr(0, 8));
        const size_t before = broker_.CountNotifications("NotifyAttributes_P1", "monitoringRawBit");
        broker_.Sim().SendUpstream(c.frames);
        drops += c.dropsConnection ? 1 : 0;
        // Each answered request publishes the attributes once more.
        bool arrived = false;
        for (int attempt = 0; attempt < 2 && !arrived; ++attempt) {
            ExpectAnswered("g");
            arrived = broker_.WaitNotification("NotifyAttributes_P1", "monitoringRawBit",
                                               before + 1, std::chrono::milliseconds(5000));
        }
        EXPECT_TRUE(arrived);
    }
    EXPECT_TRUE(broker_.Sim().Violations().empty());
    EXPECT_LE(broker_.Sim().Losses().size(), drops);
    for (const std::string& loss : broker_.Sim().Losses()) {
        EXPECT_EQ(loss.rfind("notify ", 0), 0u) << loss;
    }
}

// A listener on all three ports that answers every connection with bytes that are no ZeroMQ
// greeting, while the broker is away; the agent's sockets reconnect to it and drop it.
class GarbagePeer {
  public:
    explicit GarbagePeer(const std::string& bytes) : bytes_(bytes) {
        for (int port : {brokersim::kRequestPort, brokersim::kReplyPort, brokersim::kNotifyPort}) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The stopped broker's ports are released by ZeroMQ's I/O thread a moment later.
            bound_ &= testsupport::WaitUntil(
                          [&] {
                              return ::bind(fd, reinterpret_cast<sockaddr*>(&address),
                                            sizeof(address)) == 0;
                          },
                          std::chrono::milliseconds(5000)) &&
                      ::listen(fd, 8) == 0;
            listeners_.push_back(fd);
        }
    }
    ~GarbagePeer() {
        for (int fd : listeners_) {
            ::close(fd);
        }
    }
    bool Bound() const { return bound_; }

    // Answers connections until each port had its `counts` of them (request, reply and
    // notification port) or `limit` has passed.
    std::vector<int> Serve(const std::vector<int>& counts, std::chrono::milliseconds limit) {
        std::vector<int> served(listeners_.size(), 0);
        const auto end = std::chrono::steady_clock::now() + limit;
        auto done = [&] {
            for (size_t i = 0; i < served.size(); ++i) {
                if (served[i] < counts[i]) {
                    return false;
                }
            }
            return true;
        };
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::vector<pollfd> fds;
            for (int fd : listeners_) {
                fds.push_back(pollfd{fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0) {
                continue;
            }
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) {
                    continue;
                }
                const int peer = ::accept(listeners_[i], nullptr, nullptr);
                if (peer < 0) {
                    continue;
                }
                // Send what fits; the peer may hang up at the first bad byte.
                (void)::send(peer, bytes_.data(), bytes_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                ::close(peer);
                ++served[i];
            }
        }
        return served;
    }

  private:
    std::string bytes_;
    std::vector<int> listeners_;
    bool bound_ = true;
};

// Every channel, at the byte level: a peer on the broker's ports that speaks no ZeroMQ.
TEST_F(BrokerMalformedTest, GarbagePeerOnEveryPort) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"HTTP", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"},
        {"bad greeting",
         std::string("\xff\0\0\0\0\0\0\0\x01\x7f\x03\x00", 12) + std::string(52, '\xee')},
        {"1 MB of bytes", BinaryMegabyte()},
    };
    StartAgent();
    ExpectAnswered("g0");
    size_t announcements = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        broker_.Sim().Stop();
        {
            GarbagePeer peer(c.bytes);
            ASSERT_TRUE(peer.Bound());
            const std::vector<int> served = peer.Serve({2, 0, 1}, std::chrono::milliseconds(10000));
            // The receiver tries again at once on a new socket, the publisher when it next
            // sends; the reply socket reconnects on its own, when ZeroMQ next tries.
            EXPECT_GE(served[0], 2) << "request port";
            EXPECT_GE(served[2], 1) << "notification port";
        }
        std::string error;
        ASSERT_TRUE(broker_.Sim().Start(error)) << error;
        ASSERT_TRUE(broker_.Sim().WaitAnnouncements("P1", ++announcements, kWait));
        announcements = broker_.Sim().AnnouncementCount("P1");
        ExpectAnswered(std::string("g-") + c.name);
        EXPECT_TRUE(NotifiedAgain());
    }
    EXPECT_GE(log_.Count("agent_request_poll_recv",
                         "agent request receiver: connection to the broker lost, announcing again"),
              cases.size());
    broker_.ExpectClean();
}

}  // namespace
