#pragma once

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "LockedMapImpl.h"
#include "ZMAgentBase.h"

// Sends the answer to a request back to the broker's reply port, on a REQ
// socket whose identity is the request's identity frame, and waits for the
// broker's acknowledgement (any three frames).
//
// Sockets are cached by identity, so consecutive answers share a connection;
// a socket whose exchange failed is closed and dropped, and the next answer
// opens a new one. Replies run on the replier console's writer thread only;
// Quit runs after that thread has ended.
class ZMAgentReplier : public ZMAgentBase {
  public:
    // Results: 0, -2, -4, -6 (empty identity or envelope1; nothing is touched),
    // -7 or -8. An undelivered reply other than -6 leaves one trace line.
    // zmq::error_t from set-up, send, poll or read leaves the call.
    static int Reply(const std::string& text, const ZMRequestInfo& address);
    static int Reply(const std::string& text, const ZMRequestInfo& address,
                     const ZMQ_TIMEOUT& timeout);
    static int ReplyBinary(const std::vector<uint8_t>& bytes, const ZMRequestInfo& address);
    static int ReplyBinary(const std::vector<uint8_t>& bytes, const ZMRequestInfo& address,
                           const ZMQ_TIMEOUT& timeout);

    // Closes every cached socket and empties the cache.
    static void Quit();

    explicit ZMAgentReplier(ZMRequestInfo&& address);

    // Takes this identity's cached socket, or makes, connects and caches one.
    void create_socket() override;
    // Closes this replier's socket and drops it from the cache.
    void close_socket() override;

    // One exchange: send, then wait poll_ms for the acknowledgement; with
    // retries r up to r + 1 sends, each on a fresh socket.
    template <class Iter>
    int agent_reply_send(const ZMQ_TIMEOUT& timeout, Iter first, Iter last);

  private:
    using SocketMap = boost::unordered_map<const std::string, boost::shared_ptr<ZMSocket>,
                                           boost::hash<std::string>>;
    using SocketCache = nuvel::_LockedMapImpl<SocketMap, std::string, ZMSocket>;
    static SocketCache& Sockets();

    // Reply and ReplyBinary: one exchange over a replier for `address`; an undelivered reply
    // is logged under `function` and `line`.
    template <class Iter>
    static int SendReply(const char* function, int line, Iter first, Iter last,
                         const ZMRequestInfo& address, const ZMQ_TIMEOUT& timeout);

    // The acknowledgement wait after one send; 0, -4, -7 (nothing came) or -8.
    int AwaitAck(int poll_ms);
};

template <class Iter>
int ZMAgentReplier::agent_reply_send(const ZMQ_TIMEOUT& timeout, Iter first, Iter last) {
    int result = -1;
    for (int attempt = 0;; ++attempt) {
        // However the attempt ends (a failed set-up included), a failed socket
        // is closed and dropped; a good one stays cached and only this replier
        // lets go of it.
        nuvel::scoped_finally guard([this, &result] {
            if (result != ZMR_OK) {
                close_socket();
            } else {
                socket_.reset();
            }
        });
        create_socket();
        if (!agent_send(first, last)) {
            result = ZMR_SEND_ERROR;
            return result;
        }
        result = AwaitAck(timeout.poll_ms);
        if (result != ZMR_NO_ACK) {
            return result;
        }
        if (attempt >= timeout.retries) {
            return result;
        }
        // A REQ socket cannot send twice without a reply: the guard drops it.
        result = -1;
    }
}
