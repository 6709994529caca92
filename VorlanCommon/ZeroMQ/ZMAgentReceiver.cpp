/*
 * Takes requests over a REQ socket whose usual roles are turned round: it announces itself first,
 * then each message received is a request and each acknowledgement is the send that permits the
 * next receive. The loop polls, reads and acknowledges, runs the callback, and replaces the socket
 * when that alternation or the connection breaks. lost_ carries the need for a new socket from
 * polling and acknowledging to the loop. One thread must do all the socket work; Quit only sets a
 * flag.
 */
#include "ZMAgentReceiver.h"

#include <chrono>
#include <thread>

#include "LockedMapImpl.h"
#include "Logger.h"
#include "Utility.h"
#include "ZMCommon.h"
#include "ZMQ_Context.h"

namespace {

const std::string& AnnouncementText() {
    static const std::string resText = "server replier ready..";  // frozen: the broker matches it
    return resText;
}

const std::string& AckText() {
    static const std::string ack = "{ \"ack\": null }";  // frozen: the broker matches it
    return ack;
}

constexpr int kSendLimitMs = 1000;

}  // namespace

ZMAgentReceiver::ZMAgentReceiver(zmq::message_t&& identity) : ZMAgentBase(std::move(identity)) {
    // The base has stored the identity by now, which create_socket needs for the routing id.
    create_socket();
}

ZMAgentReceiver::~ZMAgentReceiver() {
    ZMAgentReceiver::close_socket();
}

void ZMAgentReceiver::close_socket() {
    // A new socket must not inherit the mark, or the loop would tear it down again at once.
    lost_ = false;
    ZMAgentBase::close_socket();
}

int ZMAgentReceiver::agent_poll(int milliseconds) {
    if (!socket_ || !socket_->WatchHandle()) {
        return ZMAgentBase::agent_poll(milliseconds);
    }
    // Watching the connection in the same poll lets a drop end the wait early.
    zmq::pollitem_t items[] = {{socket_->handle(), 0, ZMQ_POLLIN, 0},
                               {socket_->WatchHandle(), 0, ZMQ_POLLIN, 0}};
    const int polled = PollItems(items, 2, milliseconds);
    // agent_revents must answer for the request socket, so only its entry is kept.
    poll_item_ = items[0];
    // Activity on the watch handle alone proves no loss; ConnectionDropped decides.
    if ((items[1].revents & ZMQ_POLLIN) && socket_->ConnectionDropped()) {
        lost_ = true;
    }
    // ZeroMQ counts both entries. If only the watch handle is ready, `polled` is 1 but the result
    // is 0, as no request can be read.
    return polled < 0 ? polled : ((items[0].revents & ZMQ_POLLIN) ? 1 : 0);
}

bool ZMAgentReceiver::TakeLostConnection() {
    const bool lost = lost_;
    lost_ = false;
    return lost;
}

void ZMAgentReceiver::create_socket() {
    if (socket_) {
        return;
    }
    try {
        socket_ = nuvel::make_shared_p<ZMSocket>(ZMQ_Context::get_context(), ZMQ_REQ);
        // The routing id has to be set before connect, as it is passed to the peer when the
        // connection is made.
        socket_->set(zmq::sockopt::routing_id,
                     zmq::buffer(info_.GetIdentity().data(), info_.GetIdentity().size()));
        socket_->set(zmq::sockopt::maxmsgsize, ZMCommon::MAX_INBOUND_BYTES);
        socket_->connect(ZMCommon::REQUEST_IP);
        socket_->SetConnected(true);
        socket_->set(zmq::sockopt::linger, 0);
        set_up_once_ = true;
        // A peer gone between a request and its acknowledgement leaves the REQ socket
        // without a pipe, and the send would wait for ever.
        socket_->set(zmq::sockopt::sndtimeo, kSendLimitMs);
        socket_->WatchConnection();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string& text = AnnouncementText();
        // A REQ socket must send before it may receive, so no request can be read until this
        // announcement has gone out.
        agent_send(text.begin(), text.end());
    } catch (const zmq::error_t& e) {
        nuvel::Logger::GetLogger()->LogTrace(
            "create_socket", __LINE__,
            nuvel::string_util::JoinString("agent request receiver error: ", e.what()));
    }
}

int ZMAgentReceiver::agent_request_poll_recv(const Callback& callback, const ZMQ_TIMEOUT& timeout) {
    // Does nothing while the socket from the constructor is open; after a run that closed it, this
    // makes a new one.
    create_socket();
    int polled = agent_poll(timeout.poll_ms);
    // The flag is looked at after each poll, so Quit can take up to one poll length to act, and a
    // request that arrived in that poll is not read. The socket is closed here, on the thread that
    // uses it.
    if (IsQuitting()) {
        close_socket();
        return ZMR_QUIT;
    }
    int idle = 0;
    for (;;) {
        if (polled < 0) {
            close_socket();
            return ZMR_POLL_ERROR;
        }
        if (agent_revents() & ZMQ_POLLIN) {
            std::string text;
            if (agent_recv_and_ack(text)) {
                idle = 0;
                if (callback) {
                    // Runs on the receiving thread after the acknowledgement attempt, so a slow
                    // callback delays the next poll. info_ is overwritten by the next request.
                    callback(info_, text);
                }
            } else {
                // A failed read leaves the REQ socket out of step: start afresh.
                close_socket();
                create_socket();
            }
        } else if (timeout.retries >= 0 && !lost_) {
            // With retries 2, the third empty poll in a row ends the loop; with 0, the first does.
            // A poll that found the connection lost is not counted.
            if (idle >= timeout.retries) {
                return ZMR_IDLE_LIMIT;
            }
            ++idle;
        }
        // Checked after the request is handled, so one already read still reaches the callback. A
        // restart after a failed read has cleared the mark, which avoids a second rebuild.
        if (TakeLostConnection()) {
            nuvel::Logger::GetLogger()->LogTrace(
                "agent_request_poll_recv", __LINE__,
                "agent request receiver: connection to the broker lost, announcing again");
            close_socket();
            create_socket();
        }
        polled = agent_poll(timeout.poll_ms);
        if (IsQuitting()) {
            close_socket();
            return ZMR_QUIT;
        }
    }
}

bool ZMAgentReceiver::agent_recv_and_ack(std::string& text) {
    if (!agent_recv(info_, text)) {
        return false;
    }
    const std::string& ack = AckText();
    if (!agent_send(ack.begin(), ack.end())) {
        // The REQ socket now waits to send and can take no further request.
        lost_ = true;
    }
    // True even when the acknowledgement failed: the request was read whole and is still
    // delivered, while lost_ makes the loop replace the socket.
    return true;
}

void ZMAgentReceiver::Quit() {
    quit_requested_ = true;
}

int ZMAgentReceiver::Receive(std::string& text, ZMRequestInfo& address) {
    if (!agent_recv_and_ack(text)) {
        return -1;
    }
    // Copied because info_ is reused for the next request. After a failure `address` is left
    // untouched.
    address = info_.Copy();
    return 0;
}
