#pragma once

#include <zmq.hpp>

#include <cstdint>
#include <string>

// Endpoint addresses of the three broker channels and small message helpers.
// The agent only connects; the "*" addresses are the broker's side.
namespace ZMCommon {

extern const char* const REQUEST_IP;      // "tcp://localhost:30551", request receiver
extern const char* const REPLY_IP;        // "tcp://localhost:30552", every reply socket
extern const char* const PUBLISH_IP;      // "tcp://localhost:30553", notification publisher
extern const char* const AGENT_REQ_PID;   // "tcp://*:30551", broker side; unused here
extern const char* const AGENT_REP_PID;   // "tcp://*:30552", broker side; unused here
extern const char* const XSUB_PID;        // "tcp://*:30553", broker side; unused here
extern const char* const SERVER_REQ_PID;  // "tcp://*:30548", broker's own clients; unused
extern const char* const SERVER_REP_PID;  // "tcp://*:30549", broker's own clients; unused
extern const char* const XPUB_PID;        // "tcp://*:30550", broker's own clients; unused

// Largest message a socket takes in: a peer announcing a bigger frame is
// dropped before libzmq allocates it (a peer that speaks no ZeroMQ can announce
// any size). Requests and acknowledgements may be large; what the publisher
// reads are subscriptions, which libzmq stores one trie level per byte.
constexpr int64_t MAX_INBOUND_BYTES = 64 * 1024 * 1024;
constexpr int64_t MAX_SUBSCRIPTION_BYTES = 4096;

// "major.minor.patch" of the linked libzmq.
std::string GetZMQVersionString();

// Exactly the message's bytes, embedded zero bytes kept.
std::string Msg2String(const zmq::message_t& message);

// A new message holding a copy of the bytes. Throws zmq::error_t when libzmq
// cannot make it.
zmq::message_t String2Msg(const std::string& bytes);

}  // namespace ZMCommon
