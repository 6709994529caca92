#pragma once

#include <zmq.hpp>

#include <atomic>
#include <memory>
#include <string>

#include "ZMQ_Context.h"

// Watches a connecting socket for dropped connections through ZeroMQ's monitor
// events. ZeroMQ reconnects by itself after a plain disconnection, but not after
// a peer that failed the handshake, and a broker started again holds nothing of
// what the old one was told: the endpoint decides what to do on a drop.
// Used by the thread that uses the watched socket.
class ZMConnectionWatch {
  public:
    ZMConnectionWatch() = default;
    ZMConnectionWatch(const ZMConnectionWatch&) = delete;
    ZMConnectionWatch& operator=(const ZMConnectionWatch&) = delete;

    // Starts watching `socket`, ending an earlier watch. Throws zmq::error_t.
    void Watch(zmq::socket_t& socket) {
        Stop(nullptr);
        static std::atomic<unsigned> s_watches{0};
        const std::string name = "inproc://zm-connection-watch-" + std::to_string(++s_watches);
        if (zmq_socket_monitor(socket.handle(), name.c_str(), ZMQ_EVENT_DISCONNECTED) != 0) {
            throw zmq::error_t();
        }
        events_ =
            std::make_unique<zmq::socket_t>(ZMQ_Context::get_context(), zmq::socket_type::pair);
        events_->set(zmq::sockopt::linger, 0);
        events_->connect(name);
    }

    // Ends the watch; `socket` (the watched one, while still open) stops sending
    // events. Never throws.
    void Stop(zmq::socket_t* socket) noexcept {
        if (socket && socket->handle()) {
            zmq_socket_monitor(socket->handle(), nullptr, 0);
        }
        if (events_) {
            events_->close();
            events_.reset();
        }
    }

    // For polling beside the watched socket; nullptr while not watching.
    void* handle() const { return events_ ? events_->handle() : nullptr; }

    // Reads every waiting event without blocking; true when a connection dropped.
    bool TakeDrops() {
        bool dropped = false;
        zmq::message_t frame;
        while (events_ && events_->recv(frame, zmq::recv_flags::dontwait)) {
            // An event is two frames: its number and value, then the address.
            while (frame.more() && events_->recv(frame, zmq::recv_flags::none)) {
            }
            dropped = true;
        }
        return dropped;
    }

  private:
    std::unique_ptr<zmq::socket_t> events_;
};
