#include "ThreadStop.h"

#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/thread/thread.hpp>

namespace nuvel {

void ForcedJoin(boost::thread& thread, int seconds) {
    if (!thread.joinable()) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            break;
        }
        if (thread.timed_join(boost::posix_time::milliseconds(remaining.count()))) {
            return;
        }
    }
    // Last resort: deferred cancellation ends the thread at its next cancellation
    // point. It is left unjoined, so the object stays joinable.
    pthread_cancel(thread.native_handle());
}

void ParkCancelledThread(boost::thread&& thread) {
    static std::mutex* parkedMutex = new std::mutex;
    static std::vector<boost::thread>* parked = new std::vector<boost::thread>;
    std::lock_guard<std::mutex> lock(*parkedMutex);
    parked->push_back(std::move(thread));
}

}  // namespace nuvel
