#pragma once

#include <zmq.hpp>

// A binding socket with the project's own connected mark: set after a
// successful connect, cleared when the socket is closed. The binding's
// connected() only says that the handle is open, so reply-socket reuse needs
// this mark. Used by one thread at a time.
class ZMSocket : public zmq::socket_t {
  public:
    // Throws zmq::error_t when libzmq cannot make the socket.
    ZMSocket(zmq::context_t& context, int type) : zmq::socket_t(context, type) {}
    ZMSocket(const ZMSocket&) = delete;
    ZMSocket& operator=(const ZMSocket&) = delete;

    bool IsOpen() const { return handle() != nullptr; }
    bool IsConnected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }

    // Closes the raw socket (when open) and clears the mark. Never throws.
    void CloseAndUnmark() {
        if (IsOpen()) {
            close();
        }
        connected_ = false;
    }

  private:
    bool connected_ = false;
};
