#include "ZMQ_Context.h"

#include <memory>

namespace {

zmq::context_t* MakeContext() {
    auto context = std::make_unique<zmq::context_t>();
    // Both must be set before the first socket is made.
    context->set(zmq::ctxopt::io_threads, 1);
    context->set(zmq::ctxopt::max_sockets, 1023);
    return context.release();
}

}  // namespace

zmq::context_t& ZMQ_Context::get_context() {
    // A throwing initialiser leaves the static unset, so the next call retries.
    static zmq::context_t* const s_context = MakeContext();
    return *s_context;
}

int ZMQ_Context::quit() {
    // close() repeats the termination while a signal interrupts it.
    get_context().close();
    return 0;
}
