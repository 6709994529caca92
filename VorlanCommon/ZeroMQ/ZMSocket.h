#pragma once

#include <zmq.hpp>

#include "ZMConnectionWatch.h"

// A binding socket with the project's own connected mark: set after a
// successful connect, cleared when the socket is closed. The binding's
// connected() only says that the handle is open, so reply-socket reuse needs
// this mark. It also carries the watch of its connection, which ends when the
// socket is closed. Used by one thread at a time.
class ZMSocket : public zmq::socket_t {
  public:
    // Throws zmq::error_t when libzmq cannot make the socket.
    ZMSocket(zmq::context_t& context, int type) : zmq::socket_t(context, type) {}
    ZMSocket(const ZMSocket&) = delete;
    ZMSocket& operator=(const ZMSocket&) = delete;
    ~ZMSocket() { watch_.Stop(this); }

    bool IsOpen() const { return handle() != nullptr; }
    bool IsConnected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }

    // Starts watching for dropped connections. Throws zmq::error_t.
    void WatchConnection() { watch_.Watch(*this); }
    // For polling beside the socket; nullptr while not watched.
    void* WatchHandle() const { return watch_.handle(); }
    // True when a connection dropped since the last call. Never blocks.
    bool ConnectionDropped() { return watch_.TakeDrops(); }

    // Closes the raw socket (when open) and clears the mark. Never throws.
    void CloseAndUnmark() {
        watch_.Stop(this);
        if (IsOpen()) {
            close();
        }
        connected_ = false;
    }

  private:
    bool connected_ = false;
    ZMConnectionWatch watch_;
};
