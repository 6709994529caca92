/*
 * Packs and unpacks protocol packets with a fixed header, and receives UDP datagrams with a time
 * limit. A blocking receive is built from asynchronous parts: it starts one socket read and runs
 * the I/O loop until that read's handler has stored a result. The deadline timer waits in the same
 * loop; when it expires it cancels the socket, which completes the read with an error. Everything
 * therefore runs on the thread that calls receive.
 */
#include "LNDPDefine.h"

#include <algorithm>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <cstring>

#include "CancellationDisabled.h"
#include "Logger.h"
#include "Utility.h"

namespace LNDPDefine {

namespace {

// High byte first; bits above the low 16 are dropped, so 0x12345 is stored as 23 45.
void PutWord(uint8_t* at, int32_t value) {
    at[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    at[1] = static_cast<uint8_t>(value & 0xFF);
}

// Gives 0 to 65535, so a length read from the wire needs no check for negative values.
int32_t GetWord(const uint8_t* at) {
    return (static_cast<int32_t>(at[0]) << 8) | at[1];
}

}  // namespace

LNDPPacket::LNDPPacket()
    : id(PROTOCOL_ID),
      type(REQUEST_TYPE),
      code1(0x02),
      code2(0xFF),
      word1(0x0001),
      word2(0),
      length(0),
      payload{} {}

bool LNDPPacket::createBinary(uint8_t* buffer, int& size) const {
    // Never more than the payload array holds, whatever `length` says.
    const int payloadLength = std::clamp(length, 0, PAYLOAD_SIZE);
    // Nothing is written here; `size` comes back as header plus payload length.
    if (buffer == nullptr || size < PAYLOAD_SIZE) {
        size = HEADER_SIZE + payloadLength;
        return false;
    }
    // The payload is cut to the room after the header, and the length word carries the cut value,
    // so header and payload agree.
    const int written = std::min(payloadLength, size - HEADER_SIZE);
    std::memset(buffer, 0, HEADER_SIZE);
    std::memcpy(buffer, id.data(), std::min<size_t>(id.size(), 5));
    buffer[5] = static_cast<uint8_t>(type);
    buffer[6] = static_cast<uint8_t>(code1);
    buffer[7] = static_cast<uint8_t>(code2);
    PutWord(buffer + 8, word1);
    PutWord(buffer + 10, word2);
    PutWord(buffer + 12, written);
    std::memcpy(buffer + HEADER_SIZE, payload, static_cast<size_t>(written));
    size = HEADER_SIZE + written;
    return true;
}

bool LNDPPacket::setBinary(const uint8_t* bytes, int count) {
    if (bytes == nullptr || count < HEADER_SIZE) {
        return false;
    }
    // Takes exactly five characters, NULs included. Header fields are overwritten from here on,
    // even if the length check below fails.
    id.assign(reinterpret_cast<const char*>(bytes), 5);
    type = bytes[5];
    code1 = bytes[6];
    code2 = bytes[7];
    word1 = GetWord(bytes + 8);
    word2 = GetWord(bytes + 10);
    length = GetWord(bytes + 12);
    if (length > count - HEADER_SIZE || length > PAYLOAD_SIZE) {
        return false;
    }
    std::memset(payload, 0, sizeof(payload));
    std::memcpy(payload, bytes + HEADER_SIZE, static_cast<size_t>(length));
    return true;
}

client::client() : socket_(io_), deadline_(io_) {
    // Armed before the first run_one, so the loop always has the timer's wait to run.
    deadline_.expires_at(boost::posix_time::pos_infin);
    check_deadline();
}

client::~client() {
    // Destructors are noexcept, so a forced unwind leaving this one would end the process.
    nuvel::CancellationDisabled noCancel;
    boost::system::error_code ignored;
    deadline_.cancel(ignored);
    boost::system::error_code error;
    socket_.close(error);
    if (error) {
        nuvel::Logger::GetLogger()->LogTrace(
            "~client", __LINE__,
            nuvel::string_util::JoinString("socket close error: ", error.message()));
    }
}

size_t client::receive(const boost::asio::mutable_buffer& buffer,
                       boost::asio::ip::udp::endpoint& sender, int timeout,
                       boost::system::error_code& error) {
    if (timeout > 0) {
        deadline_.expires_from_now(boost::posix_time::seconds(timeout));
    }
    // Marks "not finished": asynchronous operations do not complete with would_block, so the loop
    // ends once the handler has replaced it.
    error = boost::asio::error::would_block;
    size_t received = 0;
    socket_.async_receive_from(buffer, sender,
                               [&error, &received](const boost::system::error_code& ec, size_t n) {
                                   error = ec;
                                   received = n;
                               });
    while (error == boost::asio::error::would_block) {
        boost::system::error_code loopError;
        const size_t ran = io_.run_one(loopError);
        if (loopError) {
            throw boost::system::system_error(loopError);
        }
        if (ran == 0) {
            // No work left: nothing can complete the receive any more.
            error = boost::asio::error::operation_aborted;
        }
    }
    return received;
}

void client::check_deadline() {
    // The handler also runs when a new expiry aborts the wait, so the clock decides whether time
    // is really up.
    if (deadline_.expires_at() <= boost::asio::deadline_timer::traits_type::now()) {
        boost::system::error_code ignored;
        socket_.cancel(ignored);
        deadline_.expires_at(boost::posix_time::pos_infin);
    }
    // Re-armed whatever the wait ended with: a new expiry aborts the pending wait.
    deadline_.async_wait([this](const boost::system::error_code&) { check_deadline(); });
}

}  // namespace LNDPDefine
