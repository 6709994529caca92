// Helper process for the context tests: ends by returning from main.
//   quit              make and close a socket, then terminate the context
//   reply-and-return  send one reply to the broker and return without any Quit

#include <string>

#include "ZMAgentReplier.h"
#include "ZMQ_Context.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "quit") {
        {
            zmq::socket_t socket(ZMQ_Context::get_context(), ZMQ_REQ);
            socket.close();
        }
        return ZMQ_Context::quit() == 0 ? 0 : 1;
    }
    if (mode == "reply-and-return") {
        return ZMAgentReplier::Reply("{}", ZMRequestInfo("P1", "tag", "1")) == ZMR_OK ? 0 : 3;
    }
    return 2;
}
