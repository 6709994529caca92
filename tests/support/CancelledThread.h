#pragma once

#include <pthread.h>

#include <functional>

namespace testsupport {

// Runs `body` on a thread whose cancellation is already pending, so the first cancellation
// point it reaches starts a forced unwind. Returns whether the thread ended cancelled (true)
// or ran to its end. A catch-all that swallows the unwind aborts the process instead.
inline bool RunWithPendingCancel(const std::function<void()>& body) {
    struct Context {
        const std::function<void()>* body;
    } context{&body};
    auto entry = [](void* raw) -> void* {
        int old = 0;
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
        pthread_cancel(pthread_self());
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old);
        (*static_cast<Context*>(raw)->body)();
        pthread_testcancel();
        return nullptr;
    };
    pthread_t thread;
    if (pthread_create(&thread, nullptr, entry, &context) != 0) {
        return false;
    }
    void* result = nullptr;
    pthread_join(thread, &result);
    return result == PTHREAD_CANCELED;
}

}  // namespace testsupport
