#pragma once

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <string>

// The maker's UDP discovery protocol for network printers: one broadcast request, and any
// number of replies carrying a printer's hardware address. Replies are not authenticated: any
// host of the LAN may answer, so a reply is only a hint.
namespace LNDPDefine {

// Frozen: the wire values of the protocol.
constexpr char PROTOCOL_ID[] = "NUVEL";  // 5 letters, no terminator on the wire
constexpr unsigned short LNDP_PORT = 3289;
constexpr int HEADER_SIZE = 14;
constexpr int PAYLOAD_SIZE = 512;
constexpr int32_t REQUEST_TYPE = 0x50;
constexpr int32_t REPLY_TYPE = 0x70;

// One packet: id (5 bytes), type, code1, code2 (1 byte each), word1, word2, length (16-bit
// big-endian each), then `length` payload bytes. A plain value; not synchronised.
struct LNDPPacket {
    // The request: "NUVEL" 50 02 FF 0001 0000, no payload.
    LNDPPacket();

    // With a buffer of at least PAYLOAD_SIZE bytes: writes the header and min(payload, size - 14)
    // payload bytes, sets size to the bytes written and answers true. With none or a smaller
    // one: writes nothing, sets size to 14 + the payload length and answers false. The payload
    // length is `length` clamped to 0..PAYLOAD_SIZE.
    bool createBinary(uint8_t* buffer, int& size) const;
    // Reads a packet. False for no input or fewer than 14 bytes (nothing changed), and false
    // once the header fields are filled when `length` exceeds count - 14 or PAYLOAD_SIZE.
    bool setBinary(const uint8_t* bytes, int count);

    std::string id;
    int32_t type;
    int32_t code1;
    int32_t code2;
    int32_t word1;
    int32_t word2;
    int32_t length;                 // payload bytes
    uint8_t payload[PAYLOAD_SIZE];  // the first 6 bytes of a reply: the hardware address
};

// A UDP socket whose receive ends at a deadline. One thread at a time.
class client {
  public:
    // The socket starts closed; the deadline check is armed with "never".
    client();
    // Cancels the timer and closes the socket; a failed close is logged.
    ~client();
    client(const client&) = delete;
    client& operator=(const client&) = delete;

    boost::asio::ip::udp::socket& socket() { return socket_; }

    // One datagram into `buffer`; its sender in `sender`. A time-out above 0 sets the deadline
    // to now plus that many seconds; 0 or less keeps the deadline as it was. At the deadline
    // the receive ends with `error` = operation aborted. Throws boost::system::system_error
    // when the event loop fails.
    size_t receive(const boost::asio::mutable_buffer& buffer,
                   boost::asio::ip::udp::endpoint& sender, int timeout,
                   boost::system::error_code& error);

  private:
    void check_deadline();

    boost::asio::io_context io_;
    boost::asio::ip::udp::socket socket_;
    boost::asio::deadline_timer deadline_;
};

}  // namespace LNDPDefine
