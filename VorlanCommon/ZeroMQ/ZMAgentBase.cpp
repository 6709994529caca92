/*
 * Carries three-frame messages over one ZeroMQ socket and polls it for input. A send puts the two
 * envelopes of info_ in front of the payload; a receive fills the caller's return address and
 * hands the third frame back as the body. The socket is made by the derived class's create_socket,
 * and close_socket may be followed by another create_socket. Sending and receiving both turn a
 * refusal into false and let other ZeroMQ errors through as exceptions.
 */
#include "ZMAgentBase.h"

#include <cerrno>
#include <chrono>

namespace {

enum class FrameRead { kTaken, kWouldBlock };

// One frame into `frame`; `more` tells whether further frames follow.
FrameRead ReceiveFrame(zmq::socket_t& socket, zmq::message_t& frame, bool& more) {
    // An empty result stands for EAGAIN; other errors throw. `more` keeps its old value in that
    // case.
    if (!socket.recv(frame, zmq::recv_flags::none)) {
        return FrameRead::kWouldBlock;
    }
    more = frame.more();
    return FrameRead::kTaken;
}

// Reads and drops the rest of a message whose frame count was wrong, so the
// next read starts at a message boundary.
void DrainMessage(zmq::socket_t& socket) {
    zmq::message_t scratch;
    bool more = true;
    // The caller has already seen that frames follow, so `more` starts true. The loop ends at the
    // last frame or when a read would block.
    while (more && ReceiveFrame(socket, scratch, more) == FrameRead::kTaken) {
    }
}

}  // namespace

ZMAgentBase::ZMAgentBase(zmq::message_t&& identity) {
    info_.GetIdentity().move(identity);
}

ZMAgentBase::~ZMAgentBase() {
    // Virtual dispatch in a destructor reaches no derived override, so a derived class with its
    // own close_socket has to call it from its own destructor.
    ZMAgentBase::close_socket();
}

void ZMAgentBase::close_socket() {
    // The test makes a second close harmless, as when a derived destructor has closed the socket
    // before this class's destructor runs.
    if (socket_) {
        socket_->CloseAndUnmark();
        socket_.reset();
    }
}

int ZMAgentBase::agent_poll(int milliseconds) {
    if (!socket_) {
        return -1;
    }
    // Built anew for each poll because the socket may have been replaced since the last one.
    poll_item_ = zmq::pollitem_t{socket_->handle(), 0, ZMQ_POLLIN, 0};
    return PollItems(&poll_item_, 1, milliseconds);
}

int ZMAgentBase::PollItems(zmq::pollitem_t* items, size_t count, int milliseconds) {
    // The deadline is fixed once, so repeated signals cannot stretch the wait: a 2500 ms poll
    // interrupted after 1000 ms goes on for about 1500 ms.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    auto remaining = std::chrono::milliseconds(milliseconds);
    for (;;) {
        try {
            return zmq::poll(items, count, remaining);
        } catch (const zmq::error_t& e) {
            if (e.num() != EINTR) {
                throw;
            }
        }
        // Interrupted by a signal (a handled SIGPIPE): poll on for the time left.
        for (size_t i = 0; i < count; ++i) {
            // Clears the events so that nothing from the interrupted attempt is taken for input.
            items[i].revents = 0;
        }
        remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative timeout would make ZeroMQ wait without limit, so an expired deadline becomes
        // one last immediate poll.
        if (remaining.count() < 0) {
            remaining = std::chrono::milliseconds(0);
        }
    }
}

int ZMAgentBase::agent_revents() {
    return poll_item_.revents;
}

bool ZMAgentBase::SendFrame(zmq::message_t& frame, zmq::send_flags flags) {
    try {
        return socket_->send(frame, flags).has_value();
    } catch (const zmq::error_t& e) {
        if (e.num() == EHOSTUNREACH) {
            return false;
        }
        throw;
    }
}

bool ZMAgentBase::SendWithEnvelope(zmq::message_t& payload) {
    // The envelopes are sent as copies because a successful send empties the message, and info_
    // must serve further sends.
    zmq::message_t envelope1(info_.GetEnvelope1().data(), info_.GetEnvelope1().size());
    if (!SendFrame(envelope1, zmq::send_flags::sndmore)) {
        return false;
    }
    zmq::message_t envelope2(info_.GetEnvelope2().data(), info_.GetEnvelope2().size());
    if (!SendFrame(envelope2, zmq::send_flags::sndmore)) {
        return false;
    }
    return SendFrame(payload, zmq::send_flags::none);
}

bool ZMAgentBase::ReceiveThreeFrames(ZMRequestInfo& filled, zmq::message_t& body) {
    bool more = false;
    if (ReceiveFrame(*socket_, filled.GetEnvelope1(), more) != FrameRead::kTaken) {
        return false;
    }
    if (!more) {
        return false;  // a one-frame message, already consumed
    }
    if (ReceiveFrame(*socket_, filled.GetEnvelope2(), more) != FrameRead::kTaken) {
        return false;
    }
    if (!more) {
        return false;  // two frames
    }
    if (ReceiveFrame(*socket_, body, more) != FrameRead::kTaken) {
        return false;
    }
    if (more) {
        // Of a five-frame message, three frames have been read here and the other two are dropped.
        DrainMessage(*socket_);
        return false;  // four frames or more
    }
    return true;
}
