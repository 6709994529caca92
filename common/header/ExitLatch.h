#pragma once

// Tells the owner of a thread that the thread body's frames are gone, however the body ended,
// a forced unwind included. A cancelled thread's frames still reach into objects its owner
// destroys next, so the owner waits for this before it goes on.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace nuvel {

class ExitLatch {
  public:
    // Sets the latch when it goes out of scope; held at the top of the thread body. Its
    // destructor has no cancellation point, so it also runs inside a forced unwind.
    class Mark {
      public:
        explicit Mark(std::shared_ptr<ExitLatch> latch) : latch_(std::move(latch)) {}
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;
        ~Mark() { latch_->Set(); }

      private:
        std::shared_ptr<ExitLatch> latch_;
    };

    void Set() {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }

    // True once set, false when `limit` passed first.
    bool WaitFor(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return set_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;  // guarded by mutex_
};

}  // namespace nuvel
