/*
 * Answers one request per call over a REQ socket that outlives the call. The public overloads
 * funnel into SendReply, which builds a short-lived replier around the return address and runs
 * agent_reply_send on it. That template calls back into create_socket, AwaitAck and, after a
 * failure, close_socket. The calls share the socket cache, keyed by the identity bytes, so info_
 * must keep its identity until the exchange ends.
 */
#include "ZMAgentReplier.h"

#include <chrono>
#include <thread>

#include "Logger.h"
#include "Utility.h"
#include "ZMCommon.h"
#include "ZMQ_Context.h"

namespace {

const ZMQ_TIMEOUT kReplyTimeout = {500, 0};
constexpr int kSendLimitMs = 500;

// envelope2 is not checked: an address whose second routing frame is empty still goes on to the
// send.
bool HasReturnAddress(const ZMRequestInfo& address) {
    return address.GetIdentity().size() > 0 && address.GetEnvelope1().size() > 0;
}

void LogUndelivered(const char* function, int line, int result) {
    if (result != ZMR_OK) {
        nuvel::Logger::GetLogger()->LogTrace(
            function, line, nuvel::string_util::JoinString("reply not delivered: ", result));
    }
}

}  // namespace

ZMAgentReplier::SocketCache& ZMAgentReplier::Sockets() {
    // Never destroyed: sockets must not be closed behind a context that a
    // static destructor may be terminating.
    static SocketCache* const s_sockets = new SocketCache();
    return *s_sockets;
}

template <class Iter>
int ZMAgentReplier::SendReply(const char* function, int line, Iter first, Iter last,
                              const ZMRequestInfo& address, const ZMQ_TIMEOUT& timeout) {
    if (!HasReturnAddress(address)) {
        return ZMR_NO_RETURN_ADDRESS;
    }
    int result = -1;
    {
        // The constructor takes over its argument, so a deep copy leaves the caller's address
        // intact.
        ZMAgentReplier replier(address.Copy());
        result = replier.agent_reply_send(timeout, first, last);
    }
    LogUndelivered(function, line, result);
    return result;
}

int ZMAgentReplier::Reply(const std::string& text, const ZMRequestInfo& address) {
    return Reply(text, address, kReplyTimeout);
}

int ZMAgentReplier::Reply(const std::string& text, const ZMRequestInfo& address,
                          const ZMQ_TIMEOUT& timeout) {
    return SendReply("Reply", __LINE__, text.begin(), text.end(), address, timeout);
}

int ZMAgentReplier::ReplyBinary(const std::vector<uint8_t>& bytes, const ZMRequestInfo& address) {
    return ReplyBinary(bytes, address, kReplyTimeout);
}

int ZMAgentReplier::ReplyBinary(const std::vector<uint8_t>& bytes, const ZMRequestInfo& address,
                                const ZMQ_TIMEOUT& timeout) {
    return SendReply("ReplyBinary", __LINE__, bytes.begin(), bytes.end(), address, timeout);
}

// Has to run before ZMQ_Context::quit, which waits until the context's sockets are closed.
void ZMAgentReplier::Quit() {
    Sockets().Clear([](ZMSocket& socket) { socket.CloseAndUnmark(); });
}

ZMAgentReplier::ZMAgentReplier(ZMRequestInfo&& address) {
    info_ = std::move(address);
}

void ZMAgentReplier::create_socket() {
    if (socket_) {
        return;
    }
    const std::string identity = ZMCommon::Msg2String(info_.GetIdentity());
    socket_ = Sockets().Get(identity, ZMQ_Context::get_context(), static_cast<int>(ZMQ_REQ));
    if (!socket_) {
        return;  // the exchange ends with -2
    }
    // A socket just made is open but unmarked and falls through to the set-up; a marked one from
    // the cache skips the connect and the 100 ms pause.
    if (socket_->IsOpen() && socket_->IsConnected()) {
        if (!socket_->ConnectionDropped()) {
            return;
        }
        // ZeroMQ gives up on a peer that failed the handshake: start on a new socket.
        close_socket();
        socket_ = Sockets().Get(identity, ZMQ_Context::get_context(), static_cast<int>(ZMQ_REQ));
        if (!socket_) {
            return;
        }
    }
    // libzmq applies the routing id and the size limit to later connects, so both must be set
    // before connect.
    socket_->set(zmq::sockopt::routing_id, zmq::buffer(identity));
    socket_->set(zmq::sockopt::maxmsgsize, ZMCommon::MAX_INBOUND_BYTES);
    socket_->connect(ZMCommon::REPLY_IP);
    socket_->SetConnected(true);
    socket_->set(zmq::sockopt::linger, 0);
    // A REQ socket whose only peer failed the handshake has no pipe left, and a
    // send on it would wait for ever on the console's writer thread.
    socket_->set(zmq::sockopt::sndtimeo, kSendLimitMs);
    socket_->WatchConnection();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void ZMAgentReplier::close_socket() {
    const std::string identity = ZMCommon::Msg2String(info_.GetIdentity());
    if (!socket_ || identity.empty()) {
        return;
    }
    ZMAgentBase::close_socket();
    Sockets().Remove(identity, SocketCache::Action());
}

// Silence becomes -7, the one result on which agent_reply_send may try again; a failed poll or a
// malformed acknowledgement ends the exchange at once.
int ZMAgentReplier::AwaitAck(int poll_ms) {
    const int polled = agent_poll(poll_ms);
    if (polled < 0) {
        return ZMR_POLL_ERROR;
    }
    if (!(agent_revents() & ZMQ_POLLIN)) {
        return ZMR_NO_ACK;
    }
    // The acknowledgement's frames go into a scratch address: info_ must keep the request's
    // identity, which close_socket needs to find the cache entry after a bad acknowledgement.
    ZMRequestInfo scratch;
    std::vector<uint8_t> body;
    return agent_recv(scratch, body) ? ZMR_OK : ZMR_BAD_ACK;
}
