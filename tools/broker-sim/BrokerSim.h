#pragma once

#include <zmq.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brokersim {

using Frames = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Ports of the three channels, bound on 127.0.0.1 only.
constexpr int kRequestPort = 30551;
constexpr int kReplyPort = 30552;
constexpr int kNotifyPort = 30553;

extern const char* const kAnnouncementText;  // "server replier ready.."
extern const char* const kAckText;           // "{ \"ack\": null }"

enum class Channel { kRequest, kReply, kNotify };
const char* ChannelName(Channel channel);  // "request", "reply", "notify"

// How the reply channel answers one identity.
struct AckPolicy {
    // kEmpty, kBytes and kBadUtf8 answer three frames at once whose last one is empty,
    // `value` bytes of "x", or bytes that are not UTF-8, in place of the acknowledgement text.
    enum Kind { kNow, kLate, kNever, kFrames, kEmpty, kBytes, kBadUtf8 };
    Kind kind = kNow;
    int value = 0;  // kLate: delay in ms; kFrames: frame count of the answer; kBytes: size

    // "now", "late:MS", "never", "frames:N", "empty", "bytes:N" (N up to 16 MiB),
    // "bad-utf8"; false for anything else.
    static bool Parse(const std::string& text, AckPolicy& policy);
};

// One message as received; on the ROUTER channels the routing identity comes
// first and the empty delimiter is left out.
struct Message {
    Channel channel = Channel::kRequest;
    Frames frames;
    Clock::time_point at;
};

struct Reply {
    std::string identity;
    std::string envelope1;
    std::string envelope2;
    std::string text;
    Clock::time_point at;
};

struct Notification {
    std::string topic;
    std::string agency;
    std::string sequence;
    std::string body;
    Clock::time_point at;
};

// The stand-in for the host's broker: a ROUTER on 30551 (requests) and 30552
// (replies), each with handover and mandatory routing, and a SUB on 30553
// that takes everything.
//
// All sockets belong to the broker's one thread, which polls with a short
// time-out. Public calls may come from any thread: they change the shared
// state under mutex_ and the broker thread acts on it, and the Wait calls
// are bounded waits on that state.
class BrokerSim {
  public:
    BrokerSim();
    ~BrokerSim();
    BrokerSim(const BrokerSim&) = delete;
    BrokerSim& operator=(const BrokerSim&) = delete;

    // Binds the three channels and starts the broker thread. False with a
    // reason when a bind fails. After a Stop, Start is a broker that lost every
    // connection: no peer counts as ready until it announces itself, late
    // acknowledgements are forgotten and notification numbering starts afresh;
    // queued requests, the records and the findings are kept.
    bool Start(std::string& error);
    void Stop();

    // Called on the broker thread for every message received.
    void SetObserver(std::function<void(const Message&)> observer);

    // e1 of the requests that SendRequest numbers itself (default "broker-sim").
    void SetTag(const std::string& tag);

    // ---- request channel ----
    // Queues [e1][e2][text] for the identity; it goes out when the identity is
    // ready (after its announcement or acknowledgement).
    void SendRequest(const std::string& identity, const std::string& text,
                     const std::string& envelope1, const std::string& envelope2);
    // As above with e1 = the tag and e2 = the next request number; returns e2.
    std::string SendRequest(const std::string& identity, const std::string& text);
    // Queues any frames (after the delimiter), for fault injection.
    void SendRaw(const std::string& identity, const Frames& frames);

    size_t AnnouncementCount(const std::string& identity);
    bool WaitAnnouncements(const std::string& identity, size_t count,
                           std::chrono::milliseconds timeout);
    bool WaitAck(const std::string& identity, const std::string& envelope1,
                 const std::string& envelope2, std::chrono::milliseconds timeout);
    // The request [e1][e2] was handed to ZeroMQ for the identity.
    bool WaitSent(const std::string& identity, const std::string& envelope1,
                  const std::string& envelope2, std::chrono::milliseconds timeout);
    // Every message the request channel received, in order.
    std::vector<Message> RequestMessages();

    // ---- reply channel ----
    void SetAckPolicy(const std::string& identity, const AckPolicy& policy);
    bool WaitReply(const std::string& envelope1, const std::string& envelope2,
                   std::chrono::milliseconds timeout, Reply* reply);
    std::vector<Reply> Replies();

    // ---- notification channel ----
    // Sends one message upstream to every connected publisher (the channel is
    // an XSUB subscribed to everything), for fault injection.
    void SendUpstream(const Frames& frames);
    bool WaitNotification(const std::function<bool(const Notification&)>& match,
                          std::chrono::milliseconds timeout, Notification* found);
    std::vector<Notification> Notifications();

    // ---- findings ----
    int AcceptedCount(Channel channel);
    std::vector<std::string> Violations();
    std::vector<std::string> Losses();
    // Time of the last message received on any channel.
    Clock::time_point LastMessageTime();

  private:
    struct Peer;
    using EnvelopeList = std::vector<std::pair<std::string, std::string>>;
    struct PendingAck;

    void Loop();
    // Waits until the peer's `list` holds `envelopes`.
    bool WaitEnvelopes(const std::string& identity, EnvelopeList Peer::*list,
                       const std::pair<std::string, std::string>& envelopes,
                       std::chrono::milliseconds timeout);
    void BindAll();
    void HandleRequestChannel();
    void HandleReplyChannel();
    void HandleNotifyChannel();
    void HandleMonitor(zmq::socket_t& monitor, Channel channel);
    // REQUIRES: mutex_ held.
    void FlushRequestsNoLock();
    void SendDueAcksNoLock();
    void SendUpstreamNoLock();
    void ForgetConnectionsNoLock();
    void RecordNoLock(Channel channel, Frames frames);
    void RecordError(const std::string& text);
    void SendRouted(zmq::socket_t& socket, const std::string& identity, const Frames& frames);

    zmq::context_t context_;
    std::unique_ptr<zmq::socket_t> requests_;  // broker thread only
    std::unique_ptr<zmq::socket_t> replies_;   // broker thread only
    std::unique_ptr<zmq::socket_t> notifies_;  // broker thread only
    std::unique_ptr<zmq::socket_t> requestMonitor_;
    std::unique_ptr<zmq::socket_t> replyMonitor_;
    std::thread thread_;
    int starts_ = 0;  // names the monitors of each start apart

    std::mutex mutex_;                 // guards everything below
    std::condition_variable changed_;  // the recorded state changed
    bool stop_ = false;
    std::function<void(const Message&)> observer_;
    std::string tag_ = "broker-sim";
    uint64_t nextRequest_ = 1;
    std::map<std::string, std::unique_ptr<Peer>> peers_;  // request channel, by identity
    std::map<std::string, AckPolicy> policies_;           // reply channel, by identity
    std::map<std::string, std::unique_ptr<PendingAck>> pendingAcks_;  // late acks by identity
    std::deque<Frames> upstream_;  // for the publishers, sent by the broker thread
    std::vector<Message> requestMessages_;
    std::vector<Reply> replyLog_;
    std::vector<Notification> notifyLog_;
    std::map<std::string, uint64_t> nextSequence_;  // by agency text
    std::vector<std::string> violations_;
    std::vector<std::string> losses_;
    std::map<Channel, int> accepted_;
    Clock::time_point lastMessage_;
};

}  // namespace brokersim
