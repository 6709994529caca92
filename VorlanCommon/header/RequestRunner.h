#pragma once

#include <cxxabi.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/thread/thread.hpp>

#include "ExceptionText.h"
#include "ExitLatch.h"
#include "Logger.h"
#include "PriorityQue.h"
#include "RequestFunction.h"
#include "ThreadStop.h"
#include "Utility.h"

namespace Vorlan {

// One worker thread running queued requests one at a time, urgent (255) before normal (0).
// A normal request may carry a queue deadline: when the worker has not claimed it in time,
// a watcher thread answers it with the timeout handler instead, and the worker later skips
// it, so each request is answered exactly once.
//
// Threads: Enqueue and Quit may be called from any thread; Start and the destructor by the
// owner. Handlers run on the worker thread; timeout handlers on watcher threads, beside it.
// No thread holds the queue mutex and a QueTimeOut mutex together.
template <class Message, class ReturnAddress>
class RequestRunner {
  public:
    using Func = RequestFuncOf<Message, ReturnAddress>;

    // One queued request and its optional deadline watcher. Owned by the queue item through
    // a shared pointer; the watcher refers to it directly, which is safe because the
    // destructor waits for the watcher to end.
    class QueTimeOut {
      public:
        Message message;        // moved in when queued
        ReturnAddress address;  // moved in when queued

        QueTimeOut() = default;
        QueTimeOut(const QueTimeOut&) = delete;
        QueTimeOut& operator=(const QueTimeOut&) = delete;

        // Cancels a pending deadline without a timeout answer, then waits for the watcher.
        // The mutex must be released before the future is destroyed: the watcher needs it
        // to end.
        ~QueTimeOut() {
            if (watcher_.valid()) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    done_ = true;
                }
                claimed_.notify_all();
            }
        }

        // Starts the watcher: after `ms` milliseconds from now, unless the request has been
        // claimed, `onTimeout` answers it. Throws when the thread cannot be started.
        void start(const Func& onTimeout, int32_t ms) {
            timeoutFunc_ = onTimeout;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            watcher_ = std::async(std::launch::async, [this, deadline] { Watch(deadline); });
        }

        // The worker's claim: true when the request is now its own to run, false when the
        // deadline has already answered it.
        bool Claim() {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (done_) {
                    return false;
                }
                done_ = true;
            }
            claimed_.notify_all();
            return true;
        }

        // REQUIRES: mutex_ held by the watcher. done_ is set only after the handler returned,
        // so a handler that throws leaves the request to the worker.
        void check_and_run_timeout() {
            if (done_) {
                return;
            }
            nuvel::Logger::GetLogger()->LogTrace("check_and_run_timeout", __LINE__,
                                                 "que pop timeout.");
            if (timeoutFunc_) {
                timeoutFunc_(std::move(message), std::move(address));
            }
            done_ = true;
        }

      private:
        void Watch(std::chrono::steady_clock::time_point deadline) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (done_) {
                return;
            }
            claimed_.wait_until(lock, deadline, [this] { return done_; });
            // Held through the timeout handler: a worker claiming now waits for its answer.
            check_and_run_timeout();
        }

        bool done_ = false;  // guarded by mutex_; set once by whoever claims first
        Func timeoutFunc_;
        std::mutex mutex_;
        std::condition_variable claimed_;
        std::future<void> watcher_;  // last member: destroyed first, waiting for the watcher
    };

    using Item = std::pair<Func, std::shared_ptr<QueTimeOut>>;  // null QueTimeOut: stop item

    RequestRunner() = default;
    RequestRunner(const RequestRunner&) = delete;
    RequestRunner& operator=(const RequestRunner&) = delete;

    // Stops the worker (10 s, then cancellation); requests still queued are dropped without
    // an answer and their deadlines cancelled.
    virtual ~RequestRunner() {
        if (worker_.joinable()) {
            Quit();
            nuvel::ForcedJoin(worker_, kJoinSeconds);
            if (worker_.joinable()) {
                // Cancelled: never joined. Its handler's frames reach into what our owner
                // destroys next, so they must have unwound before this returns.
                exited_->WaitFor(std::chrono::seconds(kUnwindSeconds));
                nuvel::ParkCancelledThread(std::move(worker_));
            }
        }
    }

    // Starts the worker once; a stopped runner is never restarted.
    virtual void Start() {
        if (!worker_.joinable()) {
            worker_ = boost::thread([this, exited = exited_] {
                const nuvel::ExitLatch::Mark mark(exited);
                WorkerLoop();
            });
        }
    }

    // Queues a stop item ahead of every normal item; urgent items queued before it still
    // run. Does nothing when the worker was never started. Does not wait.
    virtual void Quit() {
        if (worker_.joinable()) {
            queue_.Enqueue(PRIORITY_URGENT, Item(Func(), nullptr));
        }
    }

    // Queues a request without a deadline. A priority other than 0 and 255 drops it
    // silently.
    void Enqueue(Priority priority, const Func& handler, Message&& message,
                 ReturnAddress&& address) {
        queue_.Enqueue(priority,
                       Item(handler, MakeRequest(std::move(message), std::move(address))));
    }

    // Queues a request whose deadline, when `deadlineMs` > 0, counts from this call. Throws
    // when the watcher cannot be started; the request is then not queued.
    void Enqueue(Priority priority, const Func& handler, Message&& message, ReturnAddress&& address,
                 const Func& onTimeout, int32_t deadlineMs) {
        std::shared_ptr<QueTimeOut> request = MakeRequest(std::move(message), std::move(address));
        if (deadlineMs > 0) {
            request->start(onTimeout, deadlineMs);
        }
        queue_.Enqueue(priority, Item(handler, std::move(request)));
    }

    // Runs at most one request; false when the worker is to stop.
    virtual bool Run() {
        bool ok = false;
        Item item = queue_.Dequeue(ok);
        if (!item.first) {
            if (item.second) {
                nuvel::Logger::GetLogger()->LogTrace(
                    "Run", __LINE__,
                    nuvel::string_util::JoinString("request runner stopped by request ",
                                                   item.second->message.type));
            }
            return false;
        }
        if (!item.second || !item.second->Claim()) {
            return true;
        }
        try {
            item.first(std::move(item.second->message), std::move(item.second->address));
        } catch (abi::__forced_unwind&) {
            nuvel::ClearUnwoundStack(__builtin_frame_address(0));
            throw;
        } catch (...) {
            nuvel::Logger::GetLogger()->LogTrace("Run", __LINE__, CurrentExceptionText());
        }
        return true;
    }

  private:
    static constexpr int kJoinSeconds = 10;
    // How long a cancelled worker may take to unwind before it is left to itself.
    static constexpr int kUnwindSeconds = 5;

    static std::shared_ptr<QueTimeOut> MakeRequest(Message&& message, ReturnAddress&& address) {
        auto request = std::make_shared<QueTimeOut>();
        request->message = std::move(message);
        request->address = std::move(address);
        return request;
    }

    void WorkerLoop() {
        for (;;) {
            try {
                if (!Run()) {
                    return;
                }
            } catch (abi::__forced_unwind&) {
                nuvel::ClearUnwoundStack(__builtin_frame_address(0));
                throw;
            } catch (...) {
                nuvel::Logger::GetLogger()->LogTrace("operator()", __LINE__,
                                                     CurrentExceptionText());
            }
        }
    }

    PriorityQue<Item> queue_;
    // Shared with the worker, which may still be unwinding when the runner is gone.
    std::shared_ptr<nuvel::ExitLatch> exited_ = std::make_shared<nuvel::ExitLatch>();
    boost::thread worker_;  // not joinable until Start
};

}  // namespace Vorlan
