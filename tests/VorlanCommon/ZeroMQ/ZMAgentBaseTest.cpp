// The endpoint base over an in-process pair: no ports, no broker.

#include <gtest/gtest.h>
#include <zmq.hpp>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TraceLines.h"
#include "ZMAgentBase.h"
#include "ZMCommon.h"
#include "ZMQ_Context.h"

namespace {

// Each test binds a fresh address: an in-process name is freed asynchronously.
std::string NextAddress() {
    // The plain static counter is not atomic, so addresses have to be requested from one thread at
    // a time.
    static int counter = 0;
    return "inproc://endpoint-base-test-" + std::to_string(++counter);
}

// A PAIR endpoint connected to the test's bound peer.
class PairEndpoint : public ZMAgentBase {
  public:
    PairEndpoint() : ZMAgentBase(ZMCommon::String2Msg("me")) {}
    std::string address_;
    // Reads address_, so the address must be set first. The base constructor cannot reach this
    // override, which is why the fixture calls it explicitly.
    void create_socket() override {
        socket_ = boost::shared_ptr<ZMSocket>(new ZMSocket(ZMQ_Context::get_context(), ZMQ_PAIR));
        // Bounds a receive on an empty socket to 100 ms; with the ZeroMQ default it would block
        // forever and the time-out test would hang.
        socket_->set(zmq::sockopt::rcvtimeo, 100);
        socket_->connect(address_);
        socket_->SetConnected(true);
    }
    const ZMRequestInfo& Info() const { return info_; }
    bool HasSocket() const { return static_cast<bool>(socket_); }
};

// Joins the endpoint under test to a raw PAIR socket, so a test can feed it exact frames and read
// back exactly what it sent. endpoint_ is declared after peer_ and is therefore destroyed first.
class ZMAgentBaseTest : public ::testing::Test {
  protected:
    ZMAgentBaseTest() : peer_(ZMQ_Context::get_context(), ZMQ_PAIR) {
        // Unsent messages are discarded on close, so they cannot hold up the shutdown of the
        // shared context.
        peer_.set(zmq::sockopt::linger, 0);
        endpoint_.address_ = NextAddress();
        peer_.bind(endpoint_.address_);
        endpoint_.create_socket();
    }

    // Sends the strings as one multipart message: each frame but the last carries sndmore. ZeroMQ
    // delivers such a message whole or not at all, so the receiver cannot see half of it.
    void SendFrames(const std::vector<std::string>& frames) {
        for (size_t i = 0; i < frames.size(); ++i) {
            peer_.send(zmq::buffer(frames[i]),
                       i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
        }
    }

    // Collects one multipart message, reading until a frame has no successor. peer_ has no receive
    // time-out, so this blocks when nothing was sent; call it after a send has succeeded.
    std::vector<std::string> ReceiveFrames() {
        std::vector<std::string> frames;
        zmq::message_t frame;
        do {
            if (!peer_.recv(frame)) {
                break;
            }
            frames.push_back(frame.to_string());
        } while (frame.more());
        return frames;
    }

    zmq::socket_t peer_;
    PairEndpoint endpoint_;
};

TEST_F(ZMAgentBaseTest, ReceiveTimeOutGivesFalse) {
    ZMRequestInfo filled("id", "", "");
    std::string text;
    EXPECT_FALSE(endpoint_.agent_recv(filled, text));
    // A failed receive leaves the caller's request info as it was.
    EXPECT_EQ(ZMCommon::Msg2String(filled.GetIdentity()), "id");
}

TEST_F(ZMAgentBaseTest, WrongFrameCountsAreRefusedAndTheNextMessageReads) {
    // All three messages are queued before the first read. Each refused read must use up its whole
    // message: if "c" or "d" were left behind, the third read would not start at "x".
    SendFrames({"a", "b"});
    SendFrames({"a", "b", "c", "d"});
    SendFrames({"x", "y", "body"});
    ZMRequestInfo filled("id", "", "");
    std::string text;
    EXPECT_FALSE(endpoint_.agent_recv(filled, text));
    EXPECT_FALSE(endpoint_.agent_recv(filled, text));
    ASSERT_TRUE(endpoint_.agent_recv(filled, text));
    // The identity does not come from the wire. The three frames fill envelope 1, envelope 2 and
    // the body, and the caller's own identity stays.
    EXPECT_EQ(ZMCommon::Msg2String(filled.GetIdentity()), "id");
    EXPECT_EQ(ZMCommon::Msg2String(filled.GetEnvelope1()), "x");
    EXPECT_EQ(ZMCommon::Msg2String(filled.GetEnvelope2()), "y");
    EXPECT_EQ(text, "body");
}

TEST_F(ZMAgentBaseTest, ReceivesIntoByteVector) {
    // The explicit length keeps the leading zero byte, which would otherwise end the string. The
    // empty second frame must arrive as an empty envelope and not be skipped.
    SendFrames({"x", "", std::string("\0\1", 2)});
    ZMRequestInfo filled;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(endpoint_.agent_recv(filled, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(filled.GetEnvelope2().size(), 0u);
}

TEST_F(ZMAgentBaseTest, SendCarriesTheEnvelopeAndKeepsIt) {
    SendFrames({"e1", "e2", "request"});
    // agent_send takes its envelope from info_, so the receive has to fill that very object. The
    // cast is well defined because endpoint_ itself is not const.
    ZMRequestInfo& info = const_cast<ZMRequestInfo&>(endpoint_.Info());
    std::string text;
    ASSERT_TRUE(endpoint_.agent_recv(info, text));
    const char answer[] = "answer";
    // The array holds 7 bytes with its terminating NUL; ending at answer + 6 keeps the NUL out of
    // the body.
    ASSERT_TRUE(endpoint_.agent_send(answer, answer + 6));
    EXPECT_EQ(ReceiveFrames(), (std::vector<std::string>{"e1", "e2", "answer"}));
    const std::string again = "again";
    // ZeroMQ empties a message object when it is sent. A second send with the same envelope shows
    // that the stored frames survive the first one.
    ASSERT_TRUE(endpoint_.agent_send(again.begin(), again.end()));
    EXPECT_EQ(ReceiveFrames(), (std::vector<std::string>{"e1", "e2", "again"}));
    EXPECT_EQ(ZMCommon::Msg2String(info.GetIdentity()), "me");
}

TEST_F(ZMAgentBaseTest, PollReportsInputAndCloseDropsTheSocket) {
    EXPECT_EQ(endpoint_.agent_poll(0), 0);
    EXPECT_EQ(endpoint_.agent_revents() & ZMQ_POLLIN, 0);
    SendFrames({"a", "b", "c"});
    // The result is the number of ready sockets: 1 with input waiting, 0 after a time-out.
    // agent_revents then gives the events found by the latest poll.
    EXPECT_EQ(endpoint_.agent_poll(1000), 1);
    EXPECT_EQ(endpoint_.agent_revents() & ZMQ_POLLIN, ZMQ_POLLIN);
    endpoint_.close_socket();
    EXPECT_FALSE(endpoint_.HasSocket());
    // Without a socket the poll reports -1, which callers can tell apart from the 0 of a time-out.
    EXPECT_EQ(endpoint_.agent_poll(0), -1);
}

// An endpoint of any socket type, set up by the test, with the envelope it sends.
class ConfiguredEndpoint : public ZMAgentBase {
  public:
    // The virtual call in the constructor reaches this class's create_socket, which needs type_
    // and set_up_; both are already initialised by then. A further derived class could not
    // override the step from here.
    ConfiguredEndpoint(int type, std::function<void(ZMSocket&)> setUp, const std::string& envelope1)
        : type_(type), set_up_(std::move(setUp)) {
        info_.GetEnvelope1() = ZMCommon::String2Msg(envelope1);
        create_socket();
    }
    void create_socket() override {
        socket_ = boost::shared_ptr<ZMSocket>(new ZMSocket(ZMQ_Context::get_context(), type_));
        socket_->set(zmq::sockopt::linger, 0);
        set_up_(*socket_);
    }

  private:
    int type_;
    std::function<void(ZMSocket&)> set_up_;
};

// A send that ZeroMQ refuses with EAGAIN or EHOSTUNREACH gives false; any other refusal
// (here a REQ socket sending twice without an answer) throws.
TEST(ZMAgentBaseSendTest, RefusedSendsGiveFalseAndOtherFailuresThrow) {
    struct Case {
        const char* name;
        int type;
        std::function<void(ZMSocket&)> setUp;
        std::string envelope1;
    };
    const std::vector<Case> cases = {
        // No peer and no wait: the first frame would block.
        {"EAGAIN", ZMQ_PAIR,
         [](ZMSocket& s) {
             // With the default send time-out the call would wait for a peer forever instead of
             // failing with EAGAIN.
             s.set(zmq::sockopt::sndtimeo, 0);
             s.bind(NextAddress());
         },
         "e1"},
        // The first frame names a routing identity that nobody holds.
        {"EHOSTUNREACH", ZMQ_ROUTER,
         [](ZMSocket& s) {
             // Without this option a ROUTER silently drops a message for an unknown identity and
             // the send would count as successful.
             s.set(zmq::sockopt::router_mandatory, 1);
             s.bind(NextAddress());
         },
         "nobody"},
    };
    const std::string payload = "payload";
    for (const Case& c : cases) {
        ConfiguredEndpoint endpoint(c.type, c.setUp, c.envelope1);
        // Starts as true so that the check below fails unless agent_send really returned false.
        bool sent = true;
        EXPECT_NO_THROW(sent = endpoint.agent_send(payload.begin(), payload.end())) << c.name;
        EXPECT_FALSE(sent) << c.name;
    }

    const std::string address = NextAddress();
    // A REQ socket without a peer blocks on send, so a bound REP socket is needed for the first
    // request to go out. It does not answer, which leaves the requester waiting for a reply and
    // makes the second send a state error.
    zmq::socket_t peer(ZMQ_Context::get_context(), ZMQ_REP);
    peer.set(zmq::sockopt::linger, 0);
    peer.bind(address);
    ConfiguredEndpoint requester(
        ZMQ_REQ, [&address](ZMSocket& s) { s.connect(address); }, "e1");
    ASSERT_TRUE(requester.agent_send(payload.begin(), payload.end()));
    EXPECT_THROW(requester.agent_send(payload.begin(), payload.end()), zmq::error_t);
}

// An installed handler, even an empty one, makes a blocking system call return with EINTR. The
// default action of SIGUSR1 would end the process, and ignoring the signal would interrupt
// nothing.
void IgnoreSignal(int) {}

TEST_F(ZMAgentBaseTest, SignalDuringPollDoesNotEndIt) {
    struct sigaction action = {};
    action.sa_handler = IgnoreSignal;  // handled, without SA_RESTART, like SIGPIPE
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    sigaction(SIGUSR1, &action, &previous);
    std::atomic<bool> polling{false};
    // -2 marks "no result yet", distinct from the 0 and -1 that the poll test above gets.
    std::atomic<int> result{-2};
    std::atomic<bool> threw{false};
    std::thread poller([&] {
        polling = true;
        try {
            result = endpoint_.agent_poll(400);
        } catch (...) {
            threw = true;
        }
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return polling.load(); }, std::chrono::seconds(3)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the poll
    // Aims the signal at the polling thread; a signal sent to the process could be handled by
    // another thread and leave the poll undisturbed.
    pthread_kill(poller.native_handle(), SIGUSR1);
    poller.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_FALSE(threw);
    // No input was sent, so the interrupted poll must end as an ordinary time-out.
    EXPECT_EQ(result, 0);
}

}  // namespace
