#pragma once

#include <cxxabi.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "ExceptionText.h"
#include "Logger.h"
#include "NVString.h"
#include "RequestFunction.h"
#include "Utility.h"

namespace Vorlan {

// Table row that answers input which cannot be dispatched.
inline constexpr char BAD_CMD_FUNC[] = "bad_command";
// Table row handed to the runners as the answer of an expired queue deadline.
inline constexpr char TIMEOUT_FUNC[] = "timeout";
// Queue deadline of every request whose row is not urgent.
inline constexpr int32_t QUEUE_DEADLINE_MS = 30000;

// Takes raw request texts in arrival order on one thread, decodes each and queues its
// handler on the runner that the request table names. Input that cannot be dispatched is
// answered at once by the "bad_command" handler, on the parser thread.
//
// Threads: Enqueue and Quit may be called from any thread; Start and the destructor by the
// owner. No lock is held while a text is parsed or dispatched. The table is read without a
// lock and must outlive the parser thread.
template <class Message, class ReturnAddress, class Runner>
class RequestParser {
  public:
    using Table = RequestFuncs<Runner&, Message, ReturnAddress>;
    using Func = typename Table::Func;

    RequestParser() = default;
    RequestParser(const RequestParser&) = delete;
    RequestParser& operator=(const RequestParser&) = delete;

    // Stops the thread after the texts queued before the stop text, then drops the rest.
    virtual ~RequestParser() {
        if (thread_.joinable()) {
            Quit();
            thread_.join();
        }
    }

    // Starts the parser thread once; an ended parser is never restarted.
    void Start(const Table& table) {
        if (!thread_.joinable()) {
            thread_ = std::thread([this, &table] { ParseAndRun(table); });
        }
    }

    void Enqueue(const std::string& text, ReturnAddress&& address) {
        Push(std::string(text), std::move(address));
    }
    void Enqueue(std::string&& text, ReturnAddress&& address) {
        Push(std::move(text), std::move(address));
    }
    template <std::size_t N>
    void Enqueue(const char (&text)[N], ReturnAddress&& address) {
        Push(std::string(text, N - 1), std::move(address));
    }

    // Queues the stop text when the thread runs; texts queued before it are still handled.
    virtual void Quit() {
        if (thread_.joinable()) {
            Enqueue(kStopText, ReturnAddress());
        }
    }

    // Blocks until a text is queued, then takes the oldest.
    std::pair<std::string, ReturnAddress> Dequeue() {
        std::unique_lock<std::mutex> lock(mutex_);
        queued_.wait(lock, [this] { return !texts_.empty(); });
        std::pair<std::string, ReturnAddress> entry = std::move(texts_.front());
        texts_.pop_front();
        return entry;
    }

    // Takes the next text into `message` and `address`. The stop text sets `stop`. Otherwise
    // the text is checked as UTF-8 (std::range_error when it is not) and decoded; the
    // message keeps what decoding stored, also on failure.
    bool WaitAndParse(Message& message, ReturnAddress& address, bool& stop) {
        std::pair<std::string, ReturnAddress> entry = Dequeue();
        address = std::move(entry.second);
        if (entry.first == kStopText) {
            stop = true;
            return false;
        }
        const std::string text = nuvel::String::FromUTF8String(entry.first).ToUTF8String();
        return message.Parse(text);
    }

    // The parser thread's body.
    void ParseAndRun(const Table& table) {
        Func badCommand;
        Func onTimeout;
        try {
            // A table without these rows gives empty copies instead of ending the thread.
            if (const auto* row = table.Find(BAD_CMD_FUNC)) {
                badCommand = row->handler;
            }
            if (const auto* row = table.Find(TIMEOUT_FUNC)) {
                onTimeout = row->handler;
            }
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
            Log(__LINE__, CurrentExceptionText());
        }
        for (;;) {
            bool stop = false;
            try {
                Message message;
                ReturnAddress address;
                const bool parsed = Decode(message, address, stop);
                if (!stop) {
                    Dispatch(table, parsed, std::move(message), std::move(address), badCommand,
                             onTimeout);
                }
            } catch (abi::__forced_unwind&) {
                throw;
            } catch (...) {
                Log(__LINE__, CurrentExceptionText());
            }
            if (stop) {
                Log(__LINE__, "request parser stopped by exit");
                return;
            }
        }
    }

  private:
    static constexpr char kStopText[] = "exit";

    static void Log(int line, const std::string& text) {
        nuvel::Logger::GetLogger()->LogTrace("ParseAndRun", line, text);
    }

    // WaitAndParse, with a decoding error counted as a failed parse: the receiver has
    // already acknowledged the text, so undecodable input is still answered.
    bool Decode(Message& message, ReturnAddress& address, bool& stop) {
        try {
            return WaitAndParse(message, address, stop);
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
            Log(__LINE__, CurrentExceptionText());
            return false;
        }
    }

    // Queues a decoded request on its row's runner, or answers it as bad input.
    static void Dispatch(const Table& table, bool parsed, Message&& message,
                         ReturnAddress&& address, const Func& badCommand, const Func& onTimeout) {
        const auto* row = parsed ? table.Find(message.type) : nullptr;
        if (row == nullptr) {
            const std::string type = message.type;
            if (badCommand) {
                badCommand(std::move(message), std::move(address));
            }
            Log(__LINE__, nuvel::string_util::JoinString("error: bad request ", type));
            return;
        }
        if (row->priority == PRIORITY_URGENT) {
            row->runner.Enqueue(PRIORITY_URGENT, row->handler, std::move(message),
                                std::move(address));
        } else {
            row->runner.Enqueue(PRIORITY_NORMAL, row->handler, std::move(message),
                                std::move(address), onTimeout, QUEUE_DEADLINE_MS);
        }
    }

    void Push(std::string&& text, ReturnAddress&& address) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            texts_.emplace_back(std::move(text), std::move(address));
        }
        queued_.notify_one();
    }

    std::mutex mutex_;                                         // guards texts_
    std::condition_variable queued_;                           // signalled after each append
    std::deque<std::pair<std::string, ReturnAddress>> texts_;  // no size limit
    std::thread thread_;  // runs ParseAndRun; not joinable until Start
};

}  // namespace Vorlan
