#include "ThreadStop.h"

#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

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

void ClearUnwoundStack(void* frame) {
#if defined(__SANITIZE_ADDRESS__)
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return;
    }
    void* low = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    char* const top = static_cast<char*>(frame);
    if (known && top > static_cast<char*>(low)) {
        __asan_unpoison_memory_region(low, static_cast<std::size_t>(top - static_cast<char*>(low)));
    }
#else
    (void)frame;
#endif
}

}  // namespace nuvel
