#pragma once

#include <atomic>
#include <boost/thread/thread.hpp>
#include <functional>
#include <string>

#include "LNDPDefine.h"

// Takes the replying address (dotted decimal for IPv4) and an accepted reply; false ends the
// probe.
using LNDPCallback = std::function<bool(const std::string&, const LNDPDefine::LNDPPacket&)>;

// Broadcasts one request to 255.255.255.255:3289 and hands every accepted reply (id "NUVEL",
// type 0x70, word2 0, 14 to 511 bytes) to the callback until `timeout` seconds pass without a
// reply, the callback answers false, or `stop` is seen at the top of the receive loop (never
// during a receive). Sets `stop` when it ends on its own. Throws nothing: failures are logged.
void ProbePrinter(const LNDPCallback& callback, std::atomic<bool>& stop, int timeout);

// Runs one probe on the calling thread (start) or on a worker thread of its own (start_async).
// One owner thread calls the members; the callback of start_async runs on the worker, so it
// must guard what it shares. Stopping is slow by design: quit, wait_quit and the destructor
// may each wait up to one time-out, because a receive in progress is not interrupted.
class LNDPSearch {
  public:
    LNDPSearch() = default;
    // As quit.
    virtual ~LNDPSearch();
    LNDPSearch(const LNDPSearch&) = delete;
    LNDPSearch& operator=(const LNDPSearch&) = delete;

    // Both do nothing while the worker is joinable or the callback is empty; otherwise they
    // clear the stop request and probe. start_async throws when no thread can be started.
    void start(const LNDPCallback& callback, int timeout);
    void start_async(const LNDPCallback& callback, int timeout);

    // Sets the stop request, then joins the worker when it is joinable.
    void quit();
    // Joins the worker when it is joinable.
    void wait_quit();

  private:
    std::atomic<bool> stop_{false};  // read by the probe at the top of every pass
    boost::thread worker_;           // empty until start_async
};
