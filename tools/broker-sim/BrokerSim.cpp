/*
 * Plays the broker end of three local TCP channels over ZeroMQ: it queues requests to identified
 * peers, answers replies by a per-identity policy, and receives notifications while checking their
 * sequence numbers. Start binds the sockets and hands them to one thread running Loop. Callers
 * queue work or read logs under mutex_, and the Wait methods sleep on changed_ until the loop
 * records what they look for. Protocol breaches go to violations_, missing or unacknowledged
 * traffic to losses_. Stop joins the thread before closing the sockets; a later Start keeps the
 * logs and the queued requests.
 */
#include "BrokerSim.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <thread>

namespace brokersim {

// Compared byte for byte with the third body frame, so a peer must send exactly this text, dots
// included.
const char* const kAnnouncementText = "server replier ready..";
const char* const kAckText = "{ \"ack\": null }";

namespace {

// Nothing wakes the poll for queued requests, due acknowledgements or a Stop, so an idle loop
// notices them after up to this long.
constexpr auto kPollStep = std::chrono::milliseconds(5);
constexpr int kMaxAckBytes = 16 * 1024 * 1024;
// A port closed by Stop is released by ZeroMQ's I/O thread shortly afterwards.
constexpr auto kRebindStep = std::chrono::milliseconds(20);
// With 20 ms between tries, a restart gives up after about 5 seconds.
constexpr int kRebindTries = 250;

std::string Endpoint(int port) {
    return "tcp://127.0.0.1:" + std::to_string(port);
}

// Every frame of the next message, or nothing when none waits.
Frames ReadMessage(zmq::socket_t& socket) {
    Frames frames;
    zmq::message_t frame;
    // ZeroMQ delivers a multipart message whole, so once the first frame is here the blocking
    // reads below find the others at hand. A message has at least one frame, which is why an empty
    // result can stand for "none waiting".
    if (!socket.recv(frame, zmq::recv_flags::dontwait)) {
        return frames;
    }
    frames.emplace_back(static_cast<const char*>(frame.data()), frame.size());
    while (frame.more()) {
        (void)socket.recv(frame, zmq::recv_flags::none);
        frames.emplace_back(static_cast<const char*>(frame.data()), frame.size());
    }
    return frames;
}

// Splits [identity][""][rest...]; false when the delimiter is missing.
bool SplitRouted(const Frames& all, std::string& identity, Frames& body) {
    // Without a delimiter, body keeps everything after the identity so that callers can still log
    // it: [id][""][a][b] gives [a][b] and true, [id][a] gives [a] and false.
    identity = all.empty() ? std::string() : all[0];
    body.assign(all.begin() + (all.empty() ? 0 : 1), all.end());
    if (body.empty() || !body[0].empty()) {
        return false;
    }
    body.erase(body.begin());
    return true;
}

// Accepts 36 characters in the 8-4-4-4-12 layout with hyphens and lowercase hex digits; uppercase
// fails.
bool IsAgencyText(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (hyphen ? c != '-'
                   : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Accepts plain decimal without leading zeros: "0" and "17" pass, "07" fails. The limit of 10
// digits keeps std::stoull in HandleNotifyChannel from overflowing.
bool IsSequenceText(const std::string& text) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The acknowledgement frames for a policy asking for `count` frames.
Frames AckFrames(const std::string& envelope1, const std::string& envelope2, int count) {
    Frames base = {envelope1, envelope2, kAckText};
    if (count <= 0) {
        count = 1;
    }
    // Short counts keep the tail, so the acknowledgement text is still there: 1 gives [ack], 2
    // gives [envelope2][ack].
    if (count < 3) {
        return Frames(base.end() - count, base.end());
    }
    // Larger counts pad with empty frames at the end: 5 gives [envelope1][envelope2][ack][][].
    base.resize(static_cast<size_t>(count));
    return base;
}

// Three frames whose last one stands in for the acknowledgement text.
Frames AckFramesWith(const std::string& envelope1, const std::string& envelope2, std::string last) {
    return Frames{envelope1, envelope2, std::move(last)};
}

}  // namespace

const char* ChannelName(Channel channel) {
    switch (channel) {
        case Channel::kRequest:
            return "request";
        case Channel::kReply:
            return "reply";
        case Channel::kNotify:
            return "notify";
    }
    return "?";
}

// Leaves policy untouched when the text fits no form. For example, "late:250" gives kLate with
// 250, while "frames:0" and "bytes:16777217" are refused.
bool AckPolicy::Parse(const std::string& text, AckPolicy& policy) {
    auto number = [](const std::string& digits, int& value) {
        // Nine digits at most keep std::stoi within int: 999999999 is below 2147483647.
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            return false;
        }
        value = std::stoi(digits);
        return true;
    };
    if (text == "now") {
        policy = AckPolicy{kNow, 0};
        return true;
    }
    if (text == "never") {
        policy = AckPolicy{kNever, 0};
        return true;
    }
    int value = 0;
    // Zero is allowed here: the acknowledgement is then due at once and leaves on a following pass
    // of Loop.
    if (text.rfind("late:", 0) == 0 && number(text.substr(5), value)) {
        policy = AckPolicy{kLate, value};
        return true;
    }
    if (text.rfind("frames:", 0) == 0 && number(text.substr(7), value) && value > 0) {
        policy = AckPolicy{kFrames, value};
        return true;
    }
    if (text == "empty") {
        policy = AckPolicy{kEmpty, 0};
        return true;
    }
    if (text == "bad-utf8") {
        policy = AckPolicy{kBadUtf8, 0};
        return true;
    }
    if (text.rfind("bytes:", 0) == 0 && number(text.substr(6), value) && value > 0 &&
        value <= kMaxAckBytes) {
        policy = AckPolicy{kBytes, value};
        return true;
    }
    return false;
}

// State of one request-channel peer, kept in peers_ by identity and guarded by mutex_. A message
// from the peer sets ready; sending it a request clears ready and sets inFlight, so one request
// leaves for each message received.
struct BrokerSim::Peer {
    bool ready = false;         // may take exactly one message from us
    std::deque<Frames> queued;  // requests waiting for readiness
    bool inFlight = false;      // a request went out and is not acknowledged yet
    std::string envelope1;      // of the request in flight
    std::string envelope2;
    // Counts over the life of the simulator; like sent and acks, it is not reset by a restart.
    size_t announcements = 0;
    EnvelopeList sent;  // (e1, e2) handed to ZeroMQ
    EnvelopeList acks;  // (e1, e2) acknowledged
};

// An acknowledgement built when the reply arrived and held until due; an identity has at most one.
struct BrokerSim::PendingAck {
    Frames frames;
    Clock::time_point due;
};

BrokerSim::BrokerSim() : context_(1) {}

BrokerSim::~BrokerSim() {
    Stop();
}

// The observer runs on the loop thread with mutex_ held, so it must not call methods of this class
// that take the lock, or it deadlocks.
void BrokerSim::SetObserver(std::function<void(const Message&)> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

// The tag becomes the first envelope of requests sent through the SendRequest overload that
// numbers them itself.
void BrokerSim::SetTag(const std::string& tag) {
    std::lock_guard<std::mutex> lock(mutex_);
    tag_ = tag;
}

// Binds the sockets, retrying a busy port only on a restart, then starts the loop thread. Returns
// true at once when already running; on failure error holds ZeroMQ's text and the sockets are
// released.
bool BrokerSim::Start(std::string& error) {
    if (thread_.joinable()) {
        return true;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            BindAll();
            break;
        } catch (const zmq::error_t& e) {
            error = e.what();
            // Monitoring is switched off while the sockets still exist. Everything is then
            // released, so that a retry, which reuses the same monitor names because starts_ has
            // not moved, begins from nothing.
            if (requests_ && requestMonitor_) {
                zmq_socket_monitor(requests_->handle(), nullptr, 0);
            }
            if (replies_ && replyMonitor_) {
                zmq_socket_monitor(replies_->handle(), nullptr, 0);
            }
            requests_.reset();
            replies_.reset();
            notifies_.reset();
            requestMonitor_.reset();
            replyMonitor_.reset();
            // On a first start no earlier run of this object can be holding the port, so a busy
            // address fails at once instead of being waited for.
            if (e.num() != EADDRINUSE || starts_ == 0 || attempt >= kRebindTries) {
                return false;
            }
        }
        std::this_thread::sleep_for(kRebindStep);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // starts_ counts successful binds. From the second on, state tied to the old connections
        // is dropped before the new loop can act on it.
        if (starts_++ > 0) {
            ForgetConnectionsNoLock();
        }
        // Must be cleared before the thread exists, or after an earlier Stop the new Loop would
        // return on its first pass.
        stop_ = false;
    }
    thread_ = std::thread(&BrokerSim::Loop, this);
    return true;
}

void BrokerSim::BindAll() {
    // A different suffix for each start keeps the inproc monitor names of successive runs apart.
    const std::string suffix = "-" + std::to_string(starts_);
    auto router = [this](int port, const std::string& monitorName,
                         std::unique_ptr<zmq::socket_t>& socket,
                         std::unique_ptr<zmq::socket_t>& monitor) {
        socket = std::make_unique<zmq::socket_t>(context_, zmq::socket_type::router);
        // With linger 0, closing discards unsent messages, so ending the context does not wait for
        // peers that no longer read.
        socket->set(zmq::sockopt::linger, 0);
        // The agent re-creates REQ sockets under the same identity.
        socket->set(zmq::sockopt::router_handover, 1);
        // A send to a vanished peer must be reported, not dropped.
        socket->set(zmq::sockopt::router_mandatory, 1);
        // The monitor is attached before bind, so that no accepted connection goes uncounted.
        if (zmq_socket_monitor(socket->handle(), monitorName.c_str(), ZMQ_EVENT_ACCEPTED) != 0) {
            throw zmq::error_t();
        }
        monitor = std::make_unique<zmq::socket_t>(context_, zmq::socket_type::pair);
        monitor->set(zmq::sockopt::linger, 0);
        monitor->connect(monitorName);
        socket->bind(Endpoint(port));
    };
    router(kRequestPort, "inproc://broker-sim-request-monitor" + suffix, requests_,
           requestMonitor_);
    router(kReplyPort, "inproc://broker-sim-reply-monitor" + suffix, replies_, replyMonitor_);
    // XSUB rather than SUB, so that faults can be sent upstream to the publishers.
    notifies_ = std::make_unique<zmq::socket_t>(context_, zmq::socket_type::xsub);
    notifies_->set(zmq::sockopt::linger, 0);
    notifies_->bind(Endpoint(kNotifyPort));
    // An XSUB socket subscribes by sending a message: byte 1 followed by a topic prefix. The
    // prefix is empty here, which matches every topic.
    const char subscribeAll = 1;
    notifies_->send(zmq::buffer(&subscribeAll, 1), zmq::send_flags::none);
}

// Called with mutex_ held and no loop thread running. Queued requests, announcement counts and
// logs stay; a queued request goes out once its peer speaks again.
void BrokerSim::ForgetConnectionsNoLock() {
    for (auto& entry : peers_) {
        Peer& peer = *entry.second;
        // The connection that would have carried the acknowledgement is gone, so the request is
        // booked as a loss.
        if (peer.inFlight) {
            losses_.push_back("request " + peer.envelope1 + "/" + peer.envelope2 + " to " +
                              entry.first + " unacknowledged when the broker stopped");
        }
        peer.ready = false;
        peer.inFlight = false;
    }
    pendingAcks_.clear();
    nextSequence_.clear();
    upstream_.clear();
}

// Can be called repeatedly or before Start, since each step checks what exists. The lock is
// released before the join because Loop needs it to see stop_.
void BrokerSim::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // ZeroMQ sockets must not be used by two threads at once, so they are touched only after the
    // join. Monitoring ends before the watched sockets close.
    if (requests_) {
        zmq_socket_monitor(requests_->handle(), nullptr, 0);
    }
    if (replies_) {
        zmq_socket_monitor(replies_->handle(), nullptr, 0);
    }
    requestMonitor_.reset();
    replyMonitor_.reset();
    requests_.reset();
    replies_.reset();
    notifies_.reset();
}

// One pass sends what is due, polls for up to kPollStep, then drains the channels that have input.
// Exceptions become violations and the loop goes on, so one bad message does not end the
// simulation.
void BrokerSim::Loop() {
    for (;;) {
        auto wait = kPollStep;
        {
            // Held for the sending part only; the poll runs unlocked so that callers can queue
            // work and read logs meanwhile.
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) {
                return;
            }
            try {
                FlushRequestsNoLock();
                SendDueAcksNoLock();
                SendUpstreamNoLock();
            } catch (const std::exception& e) {
                violations_.push_back(std::string("broker error: ") + e.what());
            } catch (...) {
                violations_.push_back("broker error: unknown");
            }
        }
        zmq::pollitem_t items[] = {
            {requests_->handle(), 0, ZMQ_POLLIN, 0},
            {replies_->handle(), 0, ZMQ_POLLIN, 0},
            {notifies_->handle(), 0, ZMQ_POLLIN, 0},
            {requestMonitor_->handle(), 0, ZMQ_POLLIN, 0},
            {replyMonitor_->handle(), 0, ZMQ_POLLIN, 0},
        };
        try {
            zmq::poll(items, 5, wait);
            if (items[0].revents & ZMQ_POLLIN) {
                HandleRequestChannel();
            }
            if (items[1].revents & ZMQ_POLLIN) {
                HandleReplyChannel();
            }
            if (items[2].revents & ZMQ_POLLIN) {
                HandleNotifyChannel();
            }
            if (items[3].revents & ZMQ_POLLIN) {
                HandleMonitor(*requestMonitor_, Channel::kRequest);
            }
            if (items[4].revents & ZMQ_POLLIN) {
                HandleMonitor(*replyMonitor_, Channel::kReply);
            }
        } catch (const zmq::error_t& e) {
            // A signal interrupting the poll is no error; the next pass polls again.
            if (e.num() != EINTR) {
                RecordError(e.what());
            }
        } catch (const std::exception& e) {
            RecordError(e.what());
        } catch (...) {
            RecordError("unknown");
        }
    }
}

void BrokerSim::RecordError(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    violations_.push_back("broker error: " + text);
    changed_.notify_all();
}

// Callers hold mutex_. This sets lastMessage_, which the reply and notify handlers then copy into
// their log entries as the arrival time, so it must run before those are built. Only request
// messages are stored here, as the other channels have their own logs.
void BrokerSim::RecordNoLock(Channel channel, Frames frames) {
    Message message{channel, std::move(frames), Clock::now()};
    lastMessage_ = message.at;
    if (observer_) {
        observer_(message);
    }
    if (channel == Channel::kRequest) {
        requestMessages_.push_back(std::move(message));
    }
}

// Sends [identity][""][frames...] as one message. The ROUTER socket consumes the identity to pick
// the peer, and a REQ peer strips the empty delimiter. For an unreachable identity the first send
// throws EHOSTUNREACH, before any part has gone out.
void BrokerSim::SendRouted(zmq::socket_t& socket, const std::string& identity,
                           const Frames& frames) {
    socket.send(zmq::buffer(identity), zmq::send_flags::sndmore);
    // With no frames the delimiter must end the message; a dangling sndmore would join the next
    // message to this one.
    socket.send(zmq::message_t(),
                frames.empty() ? zmq::send_flags::none : zmq::send_flags::sndmore);
    for (size_t i = 0; i < frames.size(); ++i) {
        socket.send(zmq::buffer(frames[i]),
                    i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
    }
}

// Drains the channel. A REQ peer sends and then waits for an answer, so whatever arrives, be it an
// announcement, an acknowledgement or something unexpected, makes the peer ready for one message.
void BrokerSim::HandleRequestChannel() {
    for (;;) {
        Frames all = ReadMessage(*requests_);
        if (all.empty()) {
            return;
        }
        std::string identity;
        Frames body;
        const bool routed = SplitRouted(all, identity, body);
        std::lock_guard<std::mutex> lock(mutex_);
        Frames shown = body;
        // The recorded form is the identity followed by the body, without the routing delimiter.
        shown.insert(shown.begin(), identity);
        RecordNoLock(Channel::kRequest, std::move(shown));
        std::unique_ptr<Peer>& slot = peers_[identity];
        if (!slot) {
            slot = std::make_unique<Peer>();
        }
        Peer& peer = *slot;
        if (!routed || body.size() != 3) {
            violations_.push_back("request channel: " + std::to_string(body.size()) +
                                  " frames from " + identity);
        } else if (body[2] == kAnnouncementText) {
            ++peer.announcements;
            // An announcement where an acknowledgement was due is taken as the peer starting over,
            // so the request in flight is written off.
            if (peer.inFlight) {
                losses_.push_back("request " + peer.envelope1 + "/" + peer.envelope2 + " to " +
                                  identity + " lost");
            }
            peer.inFlight = false;
        } else if (body[2] == kAckText) {
            // Both envelopes must match the request in flight. A stale or repeated acknowledgement
            // is a violation, yet the peer still becomes ready.
            if (peer.inFlight && body[0] == peer.envelope1 && body[1] == peer.envelope2) {
                peer.acks.emplace_back(body[0], body[1]);
            } else {
                violations_.push_back("acknowledgement " + body[0] + "/" + body[1] + " from " +
                                      identity + " matches no request in flight");
            }
            peer.inFlight = false;
        } else {
            violations_.push_back("request channel: unexpected payload from " + identity);
        }
        peer.ready = true;
        // Sends the next queued request at once instead of waiting for another pass of Loop.
        FlushRequestsNoLock();
        changed_.notify_all();
    }
}

// Sends at most one queued request to each ready peer, oldest first. Runs on the loop thread with
// mutex_ held.
void BrokerSim::FlushRequestsNoLock() {
    for (auto& entry : peers_) {
        Peer& peer = *entry.second;
        if (!peer.ready || peer.queued.empty()) {
            continue;
        }
        Frames frames = std::move(peer.queued.front());
        peer.queued.pop_front();
        try {
            SendRouted(*requests_, entry.first, frames);
        } catch (const zmq::error_t& e) {
            if (e.num() != EHOSTUNREACH) {
                throw;
            }
            // The peer went away; send again once it announces itself.
            peer.ready = false;
            // Back to the front, so that requests to this peer keep their order.
            peer.queued.push_front(std::move(frames));
            continue;
        }
        peer.ready = false;
        peer.inFlight = true;
        // Raw requests may have fewer than two frames; a missing envelope is tracked as an empty
        // string.
        peer.envelope1 = frames.size() > 0 ? frames[0] : std::string();
        peer.envelope2 = frames.size() > 1 ? frames[1] : std::string();
        peer.sent.emplace_back(peer.envelope1, peer.envelope2);
        changed_.notify_all();
    }
}

// Logs replies of three body frames and answers by the sender's policy. Replies of another shape
// are recorded as violations but still go through the policy, with missing envelopes sent as empty
// frames.
void BrokerSim::HandleReplyChannel() {
    for (;;) {
        Frames all = ReadMessage(*replies_);
        if (all.empty()) {
            return;
        }
        std::string identity;
        Frames body;
        const bool routed = SplitRouted(all, identity, body);
        std::lock_guard<std::mutex> lock(mutex_);
        Frames shown = body;
        shown.insert(shown.begin(), identity);
        RecordNoLock(Channel::kReply, std::move(shown));
        if (routed && body.size() == 3) {
            replyLog_.push_back(Reply{identity, body[0], body[1], body[2], lastMessage_});
        } else {
            violations_.push_back("reply channel: " + std::to_string(body.size()) +
                                  " frames from " + identity);
        }
        // A late acknowledgement must not answer a newer socket's reply.
        pendingAcks_.erase(identity);
        const std::string e1 = body.size() > 0 ? body[0] : std::string();
        const std::string e2 = body.size() > 1 ? body[1] : std::string();
        const AckPolicy policy = policies_[identity];
        try {
            switch (policy.kind) {
                case AckPolicy::kNow:
                    SendRouted(*replies_, identity, AckFrames(e1, e2, 3));
                    break;
                case AckPolicy::kLate: {
                    auto pending = std::make_unique<PendingAck>();
                    // The frames are built while the envelopes are at hand; SendDueAcksNoLock
                    // sends them later.
                    pending->frames = AckFrames(e1, e2, 3);
                    pending->due = Clock::now() + std::chrono::milliseconds(policy.value);
                    pendingAcks_[identity] = std::move(pending);
                    break;
                }
                case AckPolicy::kNever:
                    break;
                case AckPolicy::kFrames:
                    SendRouted(*replies_, identity, AckFrames(e1, e2, policy.value));
                    break;
                case AckPolicy::kEmpty:
                    SendRouted(*replies_, identity, AckFramesWith(e1, e2, std::string()));
                    break;
                case AckPolicy::kBytes:
                    SendRouted(*replies_, identity,
                               AckFramesWith(e1, e2, std::string(policy.value, 'x')));
                    break;
                case AckPolicy::kBadUtf8:
                    // 0xFF and 0xFE cannot occur in UTF-8, and 0xC0 0xAF is an overlong form, so a
                    // strict decoder rejects this text.
                    SendRouted(*replies_, identity,
                               AckFramesWith(e1, e2, "{ \"ack\": \"\xff\xfe\xc0\xaf\" }"));
                    break;
            }
        } catch (const zmq::error_t& e) {
            if (e.num() != EHOSTUNREACH) {
                throw;
            }
            violations_.push_back("reply channel: " + identity +
                                  " gone before its acknowledgement");
        }
        changed_.notify_all();
    }
}

// Sends the held acknowledgements whose time has come, on the loop thread with mutex_ held. One
// whose peer has gone is dropped without a violation, unlike in HandleReplyChannel.
void BrokerSim::SendDueAcksNoLock() {
    const auto now = Clock::now();
    for (auto it = pendingAcks_.begin(); it != pendingAcks_.end();) {
        if (it->second->due > now) {
            ++it;
            continue;
        }
        try {
            SendRouted(*replies_, it->first, it->second->frames);
        } catch (const zmq::error_t& e) {
            if (e.num() != EHOSTUNREACH) {
                throw;
            }
        }
        it = pendingAcks_.erase(it);
    }
}

void BrokerSim::SendUpstreamNoLock() {
    while (!upstream_.empty()) {
        // Taken off the queue before sending, so a message that fails is not tried again on each
        // pass.
        const Frames frames = std::move(upstream_.front());
        upstream_.pop_front();
        for (size_t i = 0; i < frames.size(); ++i) {
            notifies_->send(zmq::buffer(frames[i]), i + 1 < frames.size() ? zmq::send_flags::sndmore
                                                                          : zmq::send_flags::none);
        }
    }
}

// Only queues, because notifies_ belongs to the loop thread. Messages still waiting when the
// simulator is started again are discarded.
void BrokerSim::SendUpstream(const Frames& frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    upstream_.push_back(frames);
}

// Checks the shape of each notification, then tracks continuity separately for each agency. A
// malformed message is recorded but does not move the expected sequence.
void BrokerSim::HandleNotifyChannel() {
    for (;;) {
        Frames all = ReadMessage(*notifies_);
        if (all.empty()) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        RecordNoLock(Channel::kNotify, all);
        if (all.size() != 4 || all[0].empty() || !IsAgencyText(all[1]) || !IsSequenceText(all[2])) {
            violations_.push_back("notify channel: malformed message of " +
                                  std::to_string(all.size()) + " frames");
            changed_.notify_all();
            continue;
        }
        const uint64_t sequence = std::stoull(all[2]);
        auto expected = nextSequence_.find(all[1]);
        // A restarted broker missed what was published while it was away.
        const uint64_t first = starts_ > 1 ? sequence : 0;
        // For an agency not seen before, the first run expects 0, while a run after a restart
        // accepts any number.
        const uint64_t want = expected == nextSequence_.end() ? first : expected->second;
        if (sequence != want) {
            losses_.push_back("notify " + all[1] + ": expected " + std::to_string(want) + ", got " +
                              all[2]);
        }
        // Continuing from what arrived reports a gap once: expecting 5 and getting 7 gives one
        // loss, then 8 is expected. After 2147483647 the count returns to 0.
        nextSequence_[all[1]] = sequence >= 2147483647u ? 0 : sequence + 1;
        notifyLog_.push_back(Notification{all[0], all[1], all[2], all[3], lastMessage_});
        changed_.notify_all();
    }
}

void BrokerSim::HandleMonitor(zmq::socket_t& monitor, Channel channel) {
    for (;;) {
        Frames event = ReadMessage(monitor);
        if (event.empty()) {
            return;
        }
        // The first frame of a monitor event opens with a 16-bit event id in native byte order,
        // copied out because the buffer may be unaligned. A shorter frame leaves 0, which is not
        // the accepted event.
        uint16_t id = 0;
        if (event[0].size() >= sizeof(id)) {
            std::memcpy(&id, event[0].data(), sizeof(id));
        }
        if (id == ZMQ_EVENT_ACCEPTED) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++accepted_[channel];
            changed_.notify_all();
        }
    }
}

void BrokerSim::SendRequest(const std::string& identity, const std::string& text,
                            const std::string& envelope1, const std::string& envelope2) {
    SendRaw(identity, Frames{envelope1, envelope2, text});
}

// Returns the number used as second envelope, which together with the tag identifies the request
// in WaitSent and WaitAck.
std::string BrokerSim::SendRequest(const std::string& identity, const std::string& text) {
    std::string tag;
    std::string number;
    {
        // The lock ends before the call below, because SendRaw takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        tag = tag_;
        number = std::to_string(nextRequest_++);
    }
    SendRequest(identity, text, tag, number);
    return number;
}

// Queues the frames unchecked, even for an identity not heard from yet. Such a peer is created as
// not ready, so its messages wait until it first speaks.
void BrokerSim::SendRaw(const std::string& identity, const Frames& frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<Peer>& slot = peers_[identity];
    if (!slot) {
        slot = std::make_unique<Peer>();
    }
    slot->queued.push_back(frames);
}

size_t BrokerSim::AnnouncementCount(const std::string& identity) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = peers_.find(identity);
    return it == peers_.end() ? 0 : it->second->announcements;
}

// Counts from the beginning, so to wait for a new announcement pass the earlier AnnouncementCount
// plus one.
bool BrokerSim::WaitAnnouncements(const std::string& identity, size_t count,
                                  std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        auto it = peers_.find(identity);
        return it != peers_.end() && it->second->announcements >= count;
    });
}

// An acknowledgement from before the call counts too, so a reused envelope pair returns true at
// once.
bool BrokerSim::WaitAck(const std::string& identity, const std::string& envelope1,
                        const std::string& envelope2, std::chrono::milliseconds timeout) {
    return WaitEnvelopes(identity, &Peer::acks, {envelope1, envelope2}, timeout);
}

bool BrokerSim::WaitSent(const std::string& identity, const std::string& envelope1,
                         const std::string& envelope2, std::chrono::milliseconds timeout) {
    return WaitEnvelopes(identity, &Peer::sent, {envelope1, envelope2}, timeout);
}

// list selects Peer::sent or Peer::acks, and the whole history is searched on each wake-up. An
// unknown identity keeps waiting, as its peer may still appear.
bool BrokerSim::WaitEnvelopes(const std::string& identity, EnvelopeList Peer::*list,
                              const std::pair<std::string, std::string>& envelopes,
                              std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        auto it = peers_.find(identity);
        if (it == peers_.end()) {
            return false;
        }
        const EnvelopeList& seen = (*it->second).*list;
        return std::find(seen.begin(), seen.end(), envelopes) != seen.end();
    });
}

std::vector<Message> BrokerSim::RequestMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestMessages_;
}

// Applies to replies handled from now on; an acknowledgement already held back keeps its frames
// and due time.
void BrokerSim::SetAckPolicy(const std::string& identity, const AckPolicy& policy) {
    std::lock_guard<std::mutex> lock(mutex_);
    policies_[identity] = policy;
}

// Finds the oldest logged reply with both envelopes, including one from before the call. reply may
// be null and is written only on success.
bool BrokerSim::WaitReply(const std::string& envelope1, const std::string& envelope2,
                          std::chrono::milliseconds timeout, Reply* reply) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        for (const Reply& candidate : replyLog_) {
            if (candidate.envelope1 == envelope1 && candidate.envelope2 == envelope2) {
                if (reply) {
                    *reply = candidate;
                }
                return true;
            }
        }
        return false;
    });
}

std::vector<Reply> BrokerSim::Replies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return replyLog_;
}

// match runs with mutex_ held and sees old entries again on each wake-up, so it must not call
// locking methods of this class or count its own calls.
bool BrokerSim::WaitNotification(const std::function<bool(const Notification&)>& match,
                                 std::chrono::milliseconds timeout, Notification* found) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        for (const Notification& candidate : notifyLog_) {
            if (match(candidate)) {
                if (found) {
                    *found = candidate;
                }
                return true;
            }
        }
        return false;
    });
}

std::vector<Notification> BrokerSim::Notifications() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notifyLog_;
}

// Counts connections accepted on the request or reply channel. The notify socket has no monitor,
// so its count does not grow.
int BrokerSim::AcceptedCount(Channel channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_[channel];
}

std::vector<std::string> BrokerSim::Violations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_;
}

// Besides lost requests this lists each break in a notify sequence, including a repeated number or
// a step back.
std::vector<std::string> BrokerSim::Losses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return losses_;
}

// Malformed messages move this time too, since recording comes before the checks on all three
// channels.
Clock::time_point BrokerSim::LastMessageTime() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastMessage_;
}

}  // namespace brokersim
