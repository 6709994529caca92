#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "ZMAgentBase.h"

// The agent's end of the request channel: a REQ socket under the agent's
// identity that announces itself, then acknowledges every request at once and
// hands its text and return address to a callback.
//
// Everything runs on the receiver thread except Quit, which any thread may
// call; a Quit is never lost to a socket set-up running at the same time.
class ZMAgentReceiver : public ZMAgentBase {
  public:
    // Called on the receiver thread with the receiver's own return address
    // (it changes with the next request: copy what you keep) and the text.
    using Callback = std::function<void(const ZMRequestInfo&, const std::string&)>;

    // Sets the socket up and announces the agent. ZeroMQ failures are logged,
    // not thrown; a receiver that never got set up ends its loop with -5.
    explicit ZMAgentReceiver(zmq::message_t&& identity);
    ~ZMAgentReceiver() override;

    // Sets the socket up when none is held.
    void create_socket() override;
    void close_socket() override;
    // Polls the socket and its connection watch; a lost connection is noted
    // for the loop.
    int agent_poll(int milliseconds) override;

    // Polls, acknowledges and calls back until Quit (-5), a lost socket (-4)
    // or, with retries >= 0, retries + 1 empty polls in a row (-100, the
    // socket stays open). A message that is not three frames gets no
    // acknowledgement: the socket is made again and the agent announced anew.
    // So is a lost connection to the broker: a broker started again holds no
    // announcement of this agent and would never send it a request.
    // ZeroMQ errors and callback exceptions leave the loop.
    int agent_request_poll_recv(const Callback& callback, const ZMQ_TIMEOUT& timeout);

    // Reads one request into info and `text` and acknowledges it (the send
    // result is not looked at). False when nothing was read.
    bool agent_recv_and_ack(std::string& text);

    // Stops the loop at its next check. Does not wait.
    void Quit();

    // Blocking read plus acknowledgement: 0 or -1, the text and a deep copy of
    // the return address.
    int Receive(std::string& text, ZMRequestInfo& address);

  private:
    bool IsQuitting() const { return !set_up_once_ || quit_requested_; }
    // True once after the watch saw the connection drop.
    bool TakeLostConnection();

    bool lost_ = false;  // the socket's watch saw a disconnection

    std::atomic<bool> set_up_once_{false};     // a set-up got through connect and linger
    std::atomic<bool> quit_requested_{false};  // Quit was called
};
