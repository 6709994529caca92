/*
 * Finds printers by broadcasting one UDP request and passing each accepted reply to a callback.
 * The probe runs either on the caller's thread or on a worker, and both ways share one stop flag.
 * It ends when that flag is set, a receive fails or times out, or the callback returns false. A
 * worker must be joined through quit or wait_quit before the next search can start.
 */
#include "LNDPSearch.h"

#include <cxxabi.h>

#include <boost/asio/buffer.hpp>
#include <vector>

#include "CancellationDisabled.h"
#include "Logger.h"
#include "Utility.h"

namespace {

namespace ip = boost::asio::ip;

void LogFatal(int line, const std::string& text) {
    nuvel::Logger::GetLogger()->LogTrace("ProbePrinter", line, text);
}

// An accepted reply: ours, a reply and not another host's request, word2 0.
bool IsReply(const LNDPDefine::LNDPPacket& packet) {
    return packet.id == LNDPDefine::PROTOCOL_ID && packet.word2 == 0 &&
           packet.type == LNDPDefine::REPLY_TYPE;
}

}  // namespace

// The timeout applies to each receive, so any datagram, even a rejected one, starts the wait anew.
// With 0 or less the client's deadline stays infinite.
void ProbePrinter(const LNDPCallback& callback, std::atomic<bool>& stop, int timeout) {
    try {
        uint8_t request[LNDPDefine::PAYLOAD_SIZE] = {};
        // PAYLOAD_SIZE is the smallest buffer createBinary accepts; the default packet has no
        // payload, so `size` shrinks to the bare header.
        int size = sizeof(request);
        LNDPDefine::LNDPPacket().createBinary(request, size);
        std::vector<uint8_t> received(1024, 0);
        LNDPDefine::client client;

        const ip::udp::endpoint destination(ip::address_v4::broadcast(), LNDPDefine::LNDP_PORT);
        ip::udp::socket& socket = client.socket();
        socket.open(destination.protocol());
        socket.set_option(boost::asio::socket_base::reuse_address(true));
        // Without this option the system refuses to send to the broadcast address.
        socket.set_option(boost::asio::socket_base::broadcast(true));
        if (socket.send_to(boost::asio::buffer(request, static_cast<size_t>(size)), destination,
                           0) == 0) {
            return;
        }
        while (!stop) {
            ip::udp::endpoint sender;
            boost::system::error_code error;
            const size_t n = client.receive(boost::asio::buffer(received), sender, timeout, error);
            if (error) {
                // A timeout arrives here too, as the cancelled read's error.
                stop = true;
                break;
            }
            if (n < LNDPDefine::HEADER_SIZE || n > 511) {
                continue;
            }
            // A fresh packet each time: a short payload never shows bytes of an earlier reply.
            LNDPDefine::LNDPPacket reply;
            if (!reply.setBinary(received.data(), static_cast<int>(n)) || !IsReply(reply)) {
                continue;
            }
            if (!callback(sender.address().to_string(), reply)) {
                stop = true;
                break;
            }
        }
    } catch (abi::__forced_unwind&) {
        // The C library aborts the process if a cancellation's unwind is swallowed, which catch
        // (...) would do.
        throw;
    } catch (const std::exception& e) {
        LogFatal(__LINE__, nuvel::string_util::JoinString("fatal error: ", e.what()));
    } catch (...) {
        LogFatal(__LINE__, "fatal error");
    }
}

LNDPSearch::~LNDPSearch() {
    nuvel::CancellationDisabled noCancel;
    // join is an interruption point, and thread_interrupted must not leave a destructor.
    boost::this_thread::disable_interruption noInterrupt;
    quit();
}

// Blocks until the probe ends. A worker that has finished but was not joined still counts as
// running.
void LNDPSearch::start(const LNDPCallback& callback, int timeout) {
    if (worker_.joinable() || !callback) {
        return;
    }
    stop_ = false;
    ProbePrinter(callback, stop_, timeout);
}

void LNDPSearch::start_async(const LNDPCallback& callback, int timeout) {
    if (worker_.joinable() || !callback) {
        return;
    }
    stop_ = false;
    // The callback is copied, but the worker uses this object's stop flag, so the object must
    // outlive it; the destructor joins for that reason.
    worker_ = boost::thread([this, callback, timeout] { ProbePrinter(callback, stop_, timeout); });
}

void LNDPSearch::quit() {
    stop_ = true;
    if (worker_.joinable()) {
        // Breaks no receive: the probe sees the stop request after its current one.
        worker_.interrupt();
        worker_.join();
    }
}

// Leaves the stop flag alone, so it waits until the probe ends by itself.
void LNDPSearch::wait_quit() {
    if (worker_.joinable()) {
        worker_.join();
    }
}
