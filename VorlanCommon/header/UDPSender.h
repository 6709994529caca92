#pragma once

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace Vorlan {

// Sends one text as a single UDP datagram and, when asked, collects the
// replies until a deadline. The socket is IPv4 and open only during a send.
//
// A sender belongs to one thread; concurrent senders each use their own.
class UDPSender {
  public:
    // Called per reply with (sender address text, the 1024-byte receive buffer
    // with a zero byte after the reply, reply size, error text or null).
    // Returning true asks for further replies.
    using ReplyCallback =
        std::function<bool(const std::string& sender, const std::vector<uint8_t>& buffer,
                           unsigned long size, const char* error)>;

    UDPSender();
    UDPSender(const UDPSender&) = delete;
    UDPSender& operator=(const UDPSender&) = delete;
    virtual ~UDPSender();

    // Broadcasts to 255.255.255.255:port without waiting; reports nothing.
    void publish(const std::string& text, unsigned int port);

    // Sends to target:port. Without a callback it returns at once. With one,
    // every failure reaches the callback as ("", buffer, 0, text); a group
    // target gets one callback per reply until the deadline and then one with
    // size 0, a unicast target only the first.
    void send(const std::string& text, const boost::asio::ip::address& target, unsigned int port,
              unsigned int timeoutMs, const ReplyCallback& callback);
    // Throws boost::system::system_error for a text that is no IP address,
    // before anything is sent.
    void send(const std::string& text, const std::string& target, unsigned int port,
              unsigned int timeoutMs, const ReplyCallback& callback);

    // Takes at most the first reply: writes its bytes to `out`, sets `sender`
    // and returns its size; 0 (sender unchanged) when none came.
    unsigned long send(const std::string& text, std::ostream& out,
                       const boost::asio::ip::address& target, unsigned int port,
                       unsigned int timeoutMs, std::string& sender);
    unsigned long send(const std::string& text, std::ostream& out, const std::string& target,
                       unsigned int port, unsigned int timeoutMs, std::string& sender);

    // Replies are collected from several hosts and broadcasting is switched
    // on: IPv4 224-239.x.x.x, any IPv4 whose last octet is not 0, IPv6 ff00::/8.
    static bool IsGroupTarget(const boost::asio::ip::address& target);

  private:
    void check_deadline(const boost::system::error_code& error);
    std::size_t receive(const boost::asio::mutable_buffer& buffer,
                        const boost::posix_time::ptime& deadline,
                        boost::asio::ip::udp::endpoint& sender, boost::system::error_code& error);
    static void handle_receive(const boost::system::error_code& error, std::size_t size,
                               boost::system::error_code* errorOut, std::size_t* sizeOut);

    void SetOptions(bool group);
    void SendAndCollect(const std::string& text, const boost::asio::ip::address& target,
                        unsigned int port, unsigned int timeoutMs, const ReplyCallback& callback,
                        std::vector<uint8_t>& buffer);
    void CloseSocket();

    boost::asio::io_service io_service_;    // runs only inside receive
    boost::asio::ip::udp::socket socket_;   // closed between sends
    boost::asio::deadline_timer deadline_;  // expiry of the current receive
};

}  // namespace Vorlan
