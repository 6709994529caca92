#pragma once

// An in-process LNDP responder for tests inside the private network (tests/support/netns-run).
// It listens on 0.0.0.0:3289, records every datagram that reaches it, and answers each one with
// a script of replies, each sent from a given source address after a delay counted from the
// request. Source addresses are added to nv1 with AddSourceAddress, which refuses anything
// outside 192.0.2.0/24 and anything outside the private namespace.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

using LndpBytes = std::vector<uint8_t>;

// A valid reply datagram: "NUVEL" 70 ..., word2 0, the payload given (the first 6 bytes are
// the hardware address).
inline LndpBytes LndpReplyDatagram(const LndpBytes& payload) {
    LndpBytes d = {'N', 'U', 'V', 'E', 'L', 0x70, 0x02, 0xFF, 0x00, 0x01, 0x00, 0x00};
    d.push_back(static_cast<uint8_t>(payload.size() >> 8));
    d.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// The 6 bytes of a hardware address written as 12 hex digits ("0026AB010203").
inline LndpBytes LndpMac(const std::string& hex) {
    LndpBytes mac;
    for (size_t i = 0; i + 1 < hex.size() && mac.size() < 6; i += 2) {
        mac.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return mac;
}

struct LndpReply {
    std::string from;    // source address, in 192.0.2.0/24
    int delayMs = 0;     // after the request arrived
    LndpBytes datagram;  // sent as it is
};

struct LndpRequest {
    LndpBytes bytes;
    std::string sender;  // "a.b.c.d:port"
};

// True when `ip` is a 192.0.2.x address (x 3..254) now present on nv1. Refused outside the
// private namespace, so no address of the machine is ever changed.
inline bool AddSourceAddress(const std::string& ip) {
    in_addr parsed{};
    const char* inNetns = std::getenv("NUVEL_IN_NETNS");
    if (inNetns == nullptr || std::string(inNetns) != "1" ||
        inet_pton(AF_INET, ip.c_str(), &parsed) != 1) {
        return false;
    }
    const uint32_t host = ntohl(parsed.s_addr);
    if ((host & 0xFFFFFF00u) != 0xC0000200u || (host & 0xFFu) < 3 || (host & 0xFFu) == 255) {
        return false;
    }
    const std::string command =
        "ip addr add " + ip + "/32 dev nv1 2>/dev/null; ip -4 addr show dev nv1 | grep -q 'inet " +
        ip + "/'";
    return std::system(command.c_str()) == 0;
}

class LndpResponder {
  public:
    explicit LndpResponder(std::vector<LndpReply> script = {}) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        ::setsockopt(listener_, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(3289);
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        bound_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&any), sizeof(any)) == 0;
        thread_ = std::thread([this] { Loop(); });
    }

    ~LndpResponder() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
        for (const auto& [from, fd] : senders_) {
            ::close(fd);
        }
    }

    LndpResponder(const LndpResponder&) = delete;
    LndpResponder& operator=(const LndpResponder&) = delete;

    bool IsBound() const { return bound_; }

    // Replies to later requests.
    void SetScript(std::vector<LndpReply> script) {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = std::move(script);
    }

    std::vector<LndpRequest> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    // Waits (bounded) until at least `count` requests arrived.
    bool AwaitRequests(size_t count, std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Requests().size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Requests().size() >= count;
    }

    // Waits (bounded) until every scheduled reply has been sent.
    bool AwaitRepliesSent(std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (pending_.empty()) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        LndpReply reply;
        sockaddr_in to;
    };

    int SenderFor(const std::string& from) {
        auto it = senders_.find(from);
        if (it != senders_.end()) {
            return it->second;
        }
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof(source));
        senders_[from] = fd;
        return fd;
    }

    void Loop() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN) != 0) {
                uint8_t buffer[2048];
                sockaddr_in from{};
                socklen_t fromLength = sizeof(from);
                const ssize_t n = ::recvfrom(listener_, buffer, sizeof(buffer), 0,
                                             reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (n >= 0) {
                    char text[INET_ADDRSTRLEN] = {};
                    inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(
                        {LndpBytes(buffer, buffer + n),
                         std::string(text) + ":" + std::to_string(ntohs(from.sin_port))});
                    const auto now = Clock::now();
                    for (const LndpReply& reply : script_) {
                        pending_.push_back(
                            {now + std::chrono::milliseconds(reply.delayMs), reply, from});
                    }
                }
            }
            std::vector<Pending> due;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const auto now = Clock::now();
                for (auto it = pending_.begin(); it != pending_.end();) {
                    if (it->due <= now) {
                        due.push_back(*it);
                        it = pending_.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (const Pending& p : due) {
                ::sendto(SenderFor(p.reply.from), p.reply.datagram.data(), p.reply.datagram.size(),
                         0, reinterpret_cast<const sockaddr*>(&p.to), sizeof(p.to));
            }
        }
    }

    mutable std::mutex mutex_;
    std::vector<LndpReply> script_;       // guarded by mutex_
    std::vector<LndpRequest> requests_;   // guarded by mutex_
    std::vector<Pending> pending_;        // guarded by mutex_
    std::map<std::string, int> senders_;  // responder thread only
    int listener_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testsupport
