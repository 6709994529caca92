#pragma once

#include <boost/shared_ptr.hpp>
#include <zmq.hpp>

#include <cstdint>

#include "ZMRequestInfo.h"
#include "ZMSocket.h"

// Settings of one endpoint call.
struct ZMQ_TIMEOUT {
    int32_t poll_ms;  // length of one poll in milliseconds
    // receiver loop: idle polls tolerated, -1 for no limit;
    // reply: further attempts after the first unanswered one
    int32_t retries;
};

// Results of the receiver loop and of a reply exchange.
enum ZMQ_RESULT : int {
    ZMR_OK = 0,
    ZMR_SEND_ERROR = -2,         // not sent: no socket, would block, peer unreachable
    ZMR_POLL_ERROR = -4,         // no socket to poll
    ZMR_QUIT = -5,               // Quit was called, or the socket was never set up
    ZMR_NO_RETURN_ADDRESS = -6,  // empty identity or envelope1
    ZMR_NO_ACK = -7,             // no acknowledgement in time
    ZMR_BAD_ACK = -8,            // the acknowledgement was not three frames
    ZMR_IDLE_LIMIT = -100,       // retries + 1 polls in a row brought nothing
};

// One endpoint: one socket, one poll entry, one return address; messages of two
// return-address frames plus one payload frame.
//
// ZeroMQ failures: a send refused with EAGAIN or EHOSTUNREACH, or a receive
// refused with EAGAIN, gives false; frames already handed over stay sent and
// frames already read stay in the return address. A message of any other frame
// count than three is drained and gives false. Every other ZeroMQ failure
// throws zmq::error_t. Without a socket: send and recv give false, poll -1.
//
// An endpoint is used by one thread at a time.
class ZMAgentBase {
  public:
    ZMAgentBase() = default;
    // info's identity takes over the message; the caller's is left empty.
    explicit ZMAgentBase(zmq::message_t&& identity);
    ZMAgentBase(const ZMAgentBase&) = delete;
    ZMAgentBase& operator=(const ZMAgentBase&) = delete;

    // Makes, configures and connects the endpoint's socket.
    virtual void create_socket() = 0;
    // Closes the socket when it is open, clears its mark and drops the
    // reference. Never throws.
    virtual void close_socket();
    // Polls the socket for input for up to `milliseconds`; 0 or 1 ready items,
    // -1 without a socket. A signal interrupting the poll does not end it early.
    virtual int agent_poll(int milliseconds);
    // Returned events of the last poll (ZMQ_POLLIN means readable).
    virtual int agent_revents();
    virtual ~ZMAgentBase();

    // Sends [envelope1][envelope2][bytes of the range]; info stays intact.
    template <class Iter>
    bool agent_send(Iter first, Iter last) {
        if (!socket_) {
            return false;
        }
        zmq::message_t payload(first, last);
        return SendWithEnvelope(payload);
    }

    // Reads one three-frame message, blocking (or up to ZMQ_RCVTIMEO): the
    // frames replace filled's envelope1 and envelope2 and the payload's content.
    // filled's identity is never touched.
    template <class Payload>
    bool agent_recv(ZMRequestInfo& filled, Payload& payload) {
        if (!socket_) {
            return false;
        }
        zmq::message_t body;
        if (!ReceiveThreeFrames(filled, body)) {
            return false;
        }
        using Unit = typename Payload::value_type;
        const Unit* data = static_cast<const Unit*>(body.data());
        payload.assign(data, data + body.size() / sizeof(Unit));
        return true;
    }

  protected:
    // Polls `count` items for up to `milliseconds`; a signal interrupting the
    // poll does not end it early.
    static int PollItems(zmq::pollitem_t* items, size_t count, int milliseconds);
    // One frame under the failure rule above. REQUIRES: socket_ set.
    bool SendFrame(zmq::message_t& frame, zmq::send_flags flags);

    ZMRequestInfo info_;                  // return address in hand (publisher: agency text)
    boost::shared_ptr<ZMSocket> socket_;  // empty while the endpoint has no socket
    zmq::pollitem_t poll_item_{};         // reused by every poll

  private:
    bool SendWithEnvelope(zmq::message_t& payload);
    bool ReceiveThreeFrames(ZMRequestInfo& filled, zmq::message_t& body);
};
