// The floor of the agent's idle memory: a process holding the same three ZeroMQ sockets as the
// agent (the announcing request socket, one reply socket, the publisher) and nothing else.
// Runs until its standard input ends.

#include <unistd.h>

#include <zmq.hpp>

int main() {
    zmq::context_t context(1);
    zmq::socket_t requests(context, zmq::socket_type::req);
    requests.set(zmq::sockopt::routing_id, "BARE");
    requests.set(zmq::sockopt::linger, 0);
    requests.connect("tcp://localhost:30551");
    requests.send(zmq::str_buffer(""), zmq::send_flags::sndmore);
    requests.send(zmq::str_buffer(""), zmq::send_flags::sndmore);
    requests.send(zmq::str_buffer("server replier ready.."), zmq::send_flags::none);
    zmq::socket_t replies(context, zmq::socket_type::req);
    replies.set(zmq::sockopt::linger, 0);
    replies.connect("tcp://localhost:30552");
    zmq::socket_t publisher(context, zmq::socket_type::pub);
    publisher.set(zmq::sockopt::linger, 0);
    publisher.connect("tcp://localhost:30553");
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    return 0;
}
