/*
 * Sends a text as one UDP datagram and, if a callback is given, hands it the replies until a
 * deadline. The other overloads end in the send that takes an address and a callback, which wraps
 * SendAndCollect and turns exceptions into callback calls. Asio runs on the calling thread:
 * receive starts an asynchronous read and drives run_one until it completes, while check_deadline,
 * on the same io_service, cancels the read when time is up. Socket and timer are shared members,
 * so one object handles one send at a time.
 */
#include "UDPSender.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/placeholders.hpp>
#include <boost/bind/bind.hpp>
#include <boost/system/system_error.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cxxabi.h>

#include <algorithm>
#include <exception>

namespace Vorlan {

namespace {

constexpr std::size_t kBufferSize = 1024;

boost::posix_time::ptime UtcNow() {
    return boost::posix_time::microsec_clock::universal_time();
}

}  // namespace

UDPSender::UDPSender() : socket_(io_service_), deadline_(io_service_) {}

UDPSender::~UDPSender() = default;

void UDPSender::publish(const std::string& text, unsigned int port) {
    // Without a callback the send returns right after the datagram is handed over, so the timeout
    // of 0 is not used.
    send(text, boost::asio::ip::address_v4::broadcast(), port, 0, ReplyCallback());
}

void UDPSender::send(const std::string& text, const std::string& target, unsigned int port,
                     unsigned int timeoutMs, const ReplyCallback& callback) {
    send(text, boost::asio::ip::make_address(target), port, timeoutMs, callback);
}

unsigned long UDPSender::send(const std::string& text, std::ostream& out, const std::string& target,
                              unsigned int port, unsigned int timeoutMs, std::string& sender) {
    return send(text, out, boost::asio::ip::make_address(target), port, timeoutMs, sender);
}

unsigned long UDPSender::send(const std::string& text, std::ostream& out,
                              const boost::asio::ip::address& target, unsigned int port,
                              unsigned int timeoutMs, std::string& sender) {
    unsigned long received = 0;
    // Collects one reply: returning false stops after the first callback. On a timeout or an error
    // the size is 0, so out and sender stay untouched and the result is 0.
    send(text, target, port, timeoutMs,
         [&](const std::string& from, const std::vector<uint8_t>& buffer, unsigned long size,
             const char*) {
             if (size > 0) {
                 sender = from;
                 out.write(reinterpret_cast<const char*>(buffer.data()),
                           static_cast<std::streamsize>(size));
             }
             received = size;
             return false;
         });
    return received;
}

bool UDPSender::IsGroupTarget(const boost::asio::ip::address& target) {
    if (target.is_v4()) {
        const auto bytes = target.to_v4().to_bytes();
        return (bytes[0] >= 224 && bytes[0] <= 239) || bytes[3] != 0;
    }
    return target.to_v6().to_bytes()[0] == 255;
}

void UDPSender::send(const std::string& text, const boost::asio::ip::address& target,
                     unsigned int port, unsigned int timeoutMs, const ReplyCallback& callback) {
    std::vector<uint8_t> buffer(kBufferSize, 0);
    // Exceptions from the callback itself are caught here too, in which case it is called once
    // more with size 0.
    try {
        SendAndCollect(text, target, port, timeoutMs, callback, buffer);
    } catch (abi::__forced_unwind&) {
        CloseSocket();
        throw;
    } catch (const std::exception& e) {
        CloseSocket();
        if (callback) {
            callback(std::string(), buffer, 0, e.what());
        }
    } catch (...) {
        CloseSocket();
        if (callback) {
            callback(std::string(), buffer, 0, "Unknown Exception");
        }
    }
}

void UDPSender::SendAndCollect(const std::string& text, const boost::asio::ip::address& target,
                               unsigned int port, unsigned int timeoutMs,
                               const ReplyCallback& callback, std::vector<uint8_t>& buffer) {
    // Keep one wait on the timer armed at all times, so run_one always has work.
    deadline_.expires_at(boost::posix_time::pos_infin);
    // With an infinite expiry this call cancels nothing and just starts the first wait.
    check_deadline(boost::system::error_code());

    const bool group = IsGroupTarget(target);
    socket_.open(boost::asio::ip::udp::v4());
    SetOptions(group);

    boost::system::error_code error;
    socket_.send_to(boost::asio::buffer(text),
                    boost::asio::ip::udp::endpoint(target, static_cast<unsigned short>(port)), 0,
                    error);
    if (error) {
        CloseSocket();
        if (callback) {
            callback(std::string(), buffer, 0, error.message().c_str());
        }
        return;
    }
    if (!callback) {
        CloseSocket();
        return;
    }

    // The deadline is fixed once, so later replies do not extend it. Because the loop tests it at
    // the end, a timeout of 0 still makes one receive attempt.
    const boost::posix_time::ptime deadline = UtcNow() + boost::posix_time::milliseconds(timeoutMs);
    do {
        boost::asio::ip::udp::endpoint sender(boost::asio::ip::address_v4::any(), 0);
        error = boost::system::error_code();
        const std::size_t size = receive(boost::asio::buffer(buffer), deadline, sender, error);
        // Terminates the reply for callbacks that read it as a C string. A 10-byte reply gets the
        // zero at index 10; a full 1024-byte one loses its last byte at index 1023, though size
        // still says 1024.
        buffer[std::min(size, kBufferSize - 1)] = 0;
        const std::string senderText = sender.address().to_string();
        const std::string errorText = error ? error.message() : std::string();
        const bool more = callback(senderText, buffer, size, error ? errorText.c_str() : nullptr);
        // Without the group flag there is one callback. With it, a timeout also reaches the
        // callback, with size 0 and an error text, before the loop ends.
        if (!more || !group) {
            break;
        }
    } while (UtcNow() < deadline);
    CloseSocket();
}

void UDPSender::SetOptions(bool group) {
    // Option failures are not reported; a refused broadcast shows at the send.
    boost::system::error_code ignored;
    if (group) {
        socket_.set_option(boost::asio::socket_base::broadcast(true), ignored);
        socket_.set_option(boost::asio::ip::multicast::enable_loopback(true), ignored);
    }
    socket_.set_option(boost::asio::socket_base::reuse_address(true), ignored);
    const int on = 1;
    ::setsockopt(socket_.native_handle(), IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
}

// Opening an already open socket fails, so a send closes it on its way out and the next one can
// open it again.
void UDPSender::CloseSocket() {
    boost::system::error_code ignored;
    if (socket_.is_open()) {
        socket_.close(ignored);
    }
}

void UDPSender::check_deadline(const boost::system::error_code& error) {
    // Changing the expiry aborts the pending wait and lands here with an error, and then the wait
    // is just re-armed. Comparing the expiry with the clock covers a handler that was already
    // queued when the expiry moved.
    if (!error && deadline_.expires_at() <= UtcNow()) {
        // The receive in progress ends with operation_aborted and 0 bytes.
        boost::system::error_code ignored;
        socket_.cancel(ignored);
        deadline_.expires_at(boost::posix_time::pos_infin);
    }
    deadline_.async_wait(
        boost::bind(&UDPSender::check_deadline, this, boost::asio::placeholders::error));
}

std::size_t UDPSender::receive(const boost::asio::mutable_buffer& buffer,
                               const boost::posix_time::ptime& deadline,
                               boost::asio::ip::udp::endpoint& sender,
                               boost::system::error_code& error) {
    deadline_.expires_at(deadline);
    // would_block serves as the mark for "not finished", since Asio does not complete an
    // asynchronous receive with it.
    error = boost::asio::error::would_block;
    std::size_t size = 0;
    socket_.async_receive_from(
        buffer, sender,
        boost::bind(&UDPSender::handle_receive, boost::asio::placeholders::error,
                    boost::asio::placeholders::bytes_transferred, &error, &size));
    do {
        // A pass may run the timer handler instead of the receive handler, hence the loop.
        // Returning earlier would leave the receive handler with pointers to dead locals.
        io_service_.run_one();
    } while (error == boost::asio::error::would_block);
    deadline_.expires_at(boost::posix_time::pos_infin);
    return size;
}

void UDPSender::handle_receive(const boost::system::error_code& error, std::size_t size,
                               boost::system::error_code* errorOut, std::size_t* sizeOut) {
    *errorOut = error;
    *sizeOut = size;
}

}  // namespace Vorlan
