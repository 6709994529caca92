#pragma once

// A forced unwind (thread cancellation) skips the epilogues that clear the stack redzones of
// the frames it passes. Under AddressSanitizer those stale marks would be taken for errors by
// the sanitizer's own bookkeeping at the rethrow, so the stack below `frame` (the catching
// function's __builtin_frame_address(0)) is cleared first. Does nothing in other builds.
// Header-only: the simulated I/O plug-in, which links none of the project's libraries, needs
// it in its own rethrows too.

#if defined(__SANITIZE_ADDRESS__)
#include <pthread.h>
#include <sanitizer/asan_interface.h>

#include <cstddef>
#endif

namespace nuvel {

inline void ClearUnwoundStack(void* frame) {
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
