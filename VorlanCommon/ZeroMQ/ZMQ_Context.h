#pragma once

#include <zmq.hpp>

// The one process-wide ZeroMQ context (one I/O thread, at most 1023 sockets),
// shared by every thread; the only ZeroMQ object that is.
//
// The holder is never destroyed: a static destructor that terminates the
// context at process exit would wait for sockets that other statics still
// hold open, and the exit would hang. Shutdown closes every socket and then
// calls quit on the main thread.
class ZMQ_Context {
  public:
    // Made on the first call (thread-safe). When libzmq cannot make the
    // context this throws zmq::error_t and the next call tries again.
    static zmq::context_t& get_context();

    // Terminates the context, waiting until every socket of it is closed;
    // makes it first if it was never made. Afterwards get_context returns the
    // terminated holder. Returns 0.
    static int quit();
};
