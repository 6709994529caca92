#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "LNDPDefine.h"

namespace printerIO {

// The LNDP replies of one search: replying address -> the first 6 payload bytes (the hardware
// address); a later reply from the same address replaces the earlier one. Any LAN host may
// answer, so at most kMaxAddresses distinct addresses are kept and later new ones are dropped.
// Record runs on the LNDP worker; the search reads only after joining it, under the mutex all
// the same.
class SearchDiscovery {
  public:
    static constexpr size_t kMaxAddresses = 1024;

    // Always true: the discovery goes on.
    bool Record(const std::string& from, const LNDPDefine::LNDPPacket& packet) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (macs_.size() < kMaxAddresses || macs_.count(from) != 0) {
            macs_[from] = std::vector<uint8_t>(packet.payload, packet.payload + 6);
        }
        return true;
    }

    // A copy of the replies.
    std::map<std::string, std::vector<uint8_t>> Replies() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return macs_;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<uint8_t>> macs_;  // guarded by mutex_
};

}  // namespace printerIO
