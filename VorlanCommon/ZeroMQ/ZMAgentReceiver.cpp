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

}  // namespace

ZMAgentReceiver::ZMAgentReceiver(zmq::message_t&& identity) : ZMAgentBase(std::move(identity)) {
    create_socket();
}

ZMAgentReceiver::~ZMAgentReceiver() {
    ZMAgentReceiver::close_socket();
}

void ZMAgentReceiver::WatchConnection() {
    const std::string name = nuvel::string_util::JoinString(
        "inproc://agent-request-watch-", reinterpret_cast<uintptr_t>(this), "-", ++watches_);
    if (zmq_socket_monitor(socket_->handle(), name.c_str(), ZMQ_EVENT_DISCONNECTED) != 0) {
        throw zmq::error_t();
    }
    watch_ = std::make_unique<zmq::socket_t>(ZMQ_Context::get_context(), zmq::socket_type::pair);
    watch_->set(zmq::sockopt::linger, 0);
    watch_->connect(name);
}

void ZMAgentReceiver::close_socket() {
    if (watch_) {
        if (socket_ && socket_->IsOpen()) {
            zmq_socket_monitor(socket_->handle(), nullptr, 0);
        }
        watch_.reset();
    }
    lost_ = false;
    ZMAgentBase::close_socket();
}

int ZMAgentReceiver::agent_poll(int milliseconds) {
    if (!socket_ || !watch_) {
        return ZMAgentBase::agent_poll(milliseconds);
    }
    zmq::pollitem_t items[] = {{socket_->handle(), 0, ZMQ_POLLIN, 0},
                               {watch_->handle(), 0, ZMQ_POLLIN, 0}};
    const int polled = PollItems(items, 2, milliseconds);
    poll_item_ = items[0];
    if (items[1].revents & ZMQ_POLLIN) {
        // Each event is two frames: the event number with its value, then the address.
        zmq::message_t frame;
        while (watch_->recv(frame, zmq::recv_flags::dontwait)) {
            while (frame.more() && watch_->recv(frame, zmq::recv_flags::none)) {
            }
            lost_ = true;
        }
    }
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
        socket_->set(zmq::sockopt::routing_id,
                     zmq::buffer(info_.GetIdentity().data(), info_.GetIdentity().size()));
        socket_->connect(ZMCommon::REQUEST_IP);
        socket_->SetConnected(true);
        socket_->set(zmq::sockopt::linger, 0);
        set_up_once_ = true;
        WatchConnection();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string& text = AnnouncementText();
        agent_send(text.begin(), text.end());
    } catch (const zmq::error_t& e) {
        nuvel::Logger::GetLogger()->LogTrace(
            "create_socket", __LINE__,
            nuvel::string_util::JoinString("agent request receiver error: ", e.what()));
    }
}

int ZMAgentReceiver::agent_request_poll_recv(const Callback& callback, const ZMQ_TIMEOUT& timeout) {
    create_socket();
    int polled = agent_poll(timeout.poll_ms);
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
                    callback(info_, text);
                }
            } else {
                // A failed read leaves the REQ socket out of step: start afresh.
                close_socket();
                create_socket();
            }
        } else if (timeout.retries >= 0 && !lost_) {
            if (idle >= timeout.retries) {
                return ZMR_IDLE_LIMIT;
            }
            ++idle;
        }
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
    agent_send(ack.begin(), ack.end());
    return true;
}

void ZMAgentReceiver::Quit() {
    quit_requested_ = true;
}

int ZMAgentReceiver::Receive(std::string& text, ZMRequestInfo& address) {
    if (!agent_recv_and_ack(text)) {
        return -1;
    }
    address = info_.Copy();
    return 0;
}
