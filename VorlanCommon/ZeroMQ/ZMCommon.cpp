/*
 * Defines the broker endpoints, formats the libzmq version and copies bytes between messages and
 * strings by explicit length.
 */
#include "ZMCommon.h"

#include "Utility.h"

namespace ZMCommon {

// The ports pair up across the two sides: 30551 must match AGENT_REQ_PID, 30552 AGENT_REP_PID and
// 30553 XSUB_PID, or the agent connects where the broker does not listen.
const char* const REQUEST_IP = "tcp://localhost:30551";
const char* const REPLY_IP = "tcp://localhost:30552";
const char* const PUBLISH_IP = "tcp://localhost:30553";
const char* const AGENT_REQ_PID = "tcp://*:30551";
const char* const AGENT_REP_PID = "tcp://*:30552";
const char* const XSUB_PID = "tcp://*:30553";
const char* const SERVER_REQ_PID = "tcp://*:30548";
const char* const SERVER_REP_PID = "tcp://*:30549";
const char* const XPUB_PID = "tcp://*:30550";

std::string GetZMQVersionString() {
    int major = 0;
    int minor = 0;
    int patch = 0;
    zmq_version(&major, &minor, &patch);
    return nuvel::string_util::JoinString("", major, ".", minor, ".", patch);
}

std::string Msg2String(const zmq::message_t& message) {
    return std::string(static_cast<const char*>(message.data()), message.size());
}

zmq::message_t String2Msg(const std::string& bytes) {
    return zmq::message_t(bytes.data(), bytes.size());
}

}  // namespace ZMCommon
