// The frame sequence of one received message, through the endpoint's real receive and send
// over an in-process socket pair. A message of three frames is taken whole and its answer
// carries the same two return-address frames back; any other frame count is refused and
// leaves the endpoint at a message boundary, so the good message behind it is read intact.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zmq.hpp>

#include "FuzzCheck.h"
#include "ZMAgentBase.h"
#include "ZMQ_Context.h"

namespace {

constexpr char kAddress[] = "inproc://nuvel-fuzz-frames";

// The agent's side: a real endpoint whose socket is one end of the pair.
class PairEndpoint : public ZMAgentBase {
  public:
    explicit PairEndpoint(zmq::message_t&& identity) : ZMAgentBase(std::move(identity)) {
        create_socket();
    }
    void create_socket() override {
        socket_ = boost::shared_ptr<ZMSocket>(new ZMSocket(ZMQ_Context::get_context(), ZMQ_PAIR));
        // A lost message boundary shows as a missing message, never as a hang.
        socket_->set(zmq::sockopt::rcvtimeo, 2000);
        socket_->connect(kAddress);
        socket_->SetConnected(true);
    }
    // The receiver's read: the frames land in the endpoint's own return address.
    bool Receive(std::string& text) { return agent_recv(info_, text); }
    const ZMRequestInfo& Info() const { return info_; }
};

std::string Text(const zmq::message_t& frame) {
    return std::string(static_cast<const char*>(frame.data()), frame.size());
}

void SendMessage(zmq::socket_t& socket, const std::vector<std::string>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        zmq::message_t frame(frames[i].data(), frames[i].size());
        socket.send(frame,
                    i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
    }
}

struct Pair {
    zmq::socket_t broker{ZMQ_Context::get_context(), ZMQ_PAIR};
    PairEndpoint* agent = nullptr;
    Pair() {
        broker.set(zmq::sockopt::rcvtimeo, 2000);
        broker.bind(kAddress);
        agent = new PairEndpoint(zmq::message_t(std::string("agent-identity")));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static Pair* pair = new Pair();  // kept for the whole run: sockets are slow to make
    const std::size_t count = data[0] % 6;
    std::vector<std::string> frames;
    std::size_t at = 1;
    for (std::size_t i = 0; i < count; ++i) {
        // Each frame: a length byte, then that many bytes (fewer at the end of the input).
        std::size_t length = 0;
        if (at < size) {
            length = data[at++];
        }
        const std::size_t taken = length < size - at ? length : size - at;
        frames.emplace_back(reinterpret_cast<const char*>(data + at), taken);
        at += taken;
    }
    // The last frame takes whatever input is left, so large payloads are tried too.
    if (!frames.empty() && at < size) {
        frames.back().append(reinterpret_cast<const char*>(data + at), size - at);
    }
    const std::vector<std::string> good{"route-1", "route-2", "{\"good\":true}"};

    if (count > 0) {
        SendMessage(pair->broker, frames);
    }
    SendMessage(pair->broker, good);

    PairEndpoint& agent = *pair->agent;
    std::string text;
    const bool taken = agent.Receive(text);
    const std::vector<std::string>& expected = count == 3 ? frames : good;
    if (count == 0 || count == 3) {
        FUZZ_CHECK(taken);
    } else {
        FUZZ_CHECK(!taken);
        FUZZ_CHECK(agent.Receive(text));
    }
    FUZZ_CHECK(Text(agent.Info().GetEnvelope1()) == expected[0]);
    FUZZ_CHECK(Text(agent.Info().GetEnvelope2()) == expected[1]);
    FUZZ_CHECK(text == expected[2]);
    FUZZ_CHECK(Text(agent.Info().GetIdentity()) == "agent-identity");

    // The answer goes back behind the same two frames, and a deep copy holds the same bytes.
    const ZMRequestInfo copy = agent.Info().Copy();
    FUZZ_CHECK(Text(copy.GetEnvelope1()) == expected[0]);
    FUZZ_CHECK(Text(copy.GetEnvelope2()) == expected[1]);
    const std::string ack = "{ \"ack\": null }";
    FUZZ_CHECK(agent.agent_send(ack.begin(), ack.end()));
    std::vector<std::string> answer;
    for (;;) {
        zmq::message_t frame;
        FUZZ_CHECK(pair->broker.recv(frame, zmq::recv_flags::none));
        answer.push_back(Text(frame));
        if (!frame.more()) {
            break;
        }
    }
    FUZZ_CHECK(answer == (std::vector<std::string>{expected[0], expected[1], ack}));

    if (count == 3) {
        // The good message is still queued behind the taken one.
        FUZZ_CHECK(agent.Receive(text));
        FUZZ_CHECK(text == good[2]);
        FUZZ_CHECK(agent.agent_send(ack.begin(), ack.end()));
        zmq::message_t frame;
        do {
            FUZZ_CHECK(pair->broker.recv(frame, zmq::recv_flags::none));
        } while (frame.more());
    }
    return 0;
}
