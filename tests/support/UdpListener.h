#pragma once

// A UDP endpoint for tests that run inside a private network namespace.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace testsupport {

// A UDP socket bound to address:port that waits at most one second per read.
class Listener {
  public:
    Listener(const char* address, unsigned port) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        timeval timeout{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address, &where.sin_addr);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof(where)) == 0;
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() { close(fd_); }

    bool IsBound() const { return bound_; }

    // One datagram (-1 when none came in time); remembers its sender.
    ssize_t Receive(std::string& data) {
        char buffer[2048];
        socklen_t length = sizeof(from_);
        const ssize_t n =
            recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from_), &length);
        if (n >= 0) {
            data.assign(buffer, static_cast<size_t>(n));
        }
        return n;
    }

    void Answer(const std::string& data) {
        sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&from_),
               sizeof(from_));
    }

  private:
    int fd_ = -1;
    bool bound_ = false;
    sockaddr_in from_{};
};

}  // namespace testsupport
