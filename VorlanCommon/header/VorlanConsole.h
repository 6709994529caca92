#pragma once

#include <picojson.h>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <cxxabi.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Logger.h"
#include "NVString.h"
#include "Utility.h"
#include "ZMRequestInfo.h"

namespace Vorlan {

// Line texts that steer the writer; frozen. No serialised JSON value equals them.
extern const char* const CONSOLE_END_LINE;     // "__END__"
extern const char* const CONSOLE_BINARY_LINE;  // "__BinaryData__"

// An outbound queue with one writer thread, so producers never wait for the
// broker. Key is the topic text (publisher) or the return address (replier).
//
// Any thread may push; the writer holds mutex_ only to take the whole queue,
// and writes outside it, in queue order. End drops the lines not yet taken,
// lets the writer finish the batch in hand and end, then runs the end hook,
// so the endpoint's sockets are never closed under the writer. Begin, End and
// the destructor belong to the owning thread.
template <class Key>
class Console {
  public:
    using LineWriter = std::function<void(std::string&&, Key&&)>;
    using BlockWriter = std::function<void(std::vector<uint8_t>&&, Key&&)>;
    using EndHook = std::function<void()>;

    // `name` is not kept.
    Console(LineWriter lineWriter, BlockWriter blockWriter, EndHook endHook,
            const std::string& name)
        : line_writer_(std::move(lineWriter)),
          block_writer_(std::move(blockWriter)),
          end_hook_(std::move(endHook)) {
        (void)name;
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    virtual ~Console() {
        if (writer_.joinable()) {
            End();
        }
    }

    // Starts the writer unless it runs (or ran) already.
    virtual void Begin() {
        if (!writer_.joinable()) {
            writer_ = boost::thread(&Console::WriterEntry, this);
        }
    }

    // Drops untaken lines, ends the writer and waits for it, then always runs
    // the end hook (also without Begin, and also after a failure).
    virtual void End() {
        Logged("End", __LINE__, [&] {
            if (writer_.joinable()) {
                {
                    boost::lock_guard<boost::mutex> lock(mutex_);
                    lines_.clear();
                    lines_.emplace_back(CONSOLE_END_LINE, Key());
                }
                wake_.notify_all();
                writer_.join();
            }
        });
        // The hook runs from destructors too: it must not throw out of here.
        Logged("End", __LINE__, [&] {
            if (end_hook_) {
                end_hook_();
            }
        });
    }

    // Queues the compact JSON text of `value` under a copy of `key`.
    void PushLine_impl(const Key& key, const picojson::value& value) {
        Logged("PushLine_impl", __LINE__, [&] { Append(value.serialize(), Key(key)); });
    }

    // As above, taking the key over (a return address is left empty).
    void PushLine_impl(Key&& key, const picojson::value& value) {
        Logged("PushLine_impl", __LINE__, [&] { Append(value.serialize(), std::move(key)); });
    }

    // Queues a byte block and its marker line under one lock.
    void PushBinary_impl(Key&& key, std::vector<uint8_t>&& bytes) {
        {
            boost::lock_guard<boost::mutex> lock(mutex_);
            binaries_.emplace_back(std::move(bytes), std::move(key));
            lines_.emplace_back(CONSOLE_BINARY_LINE, Key());
        }
        wake_.notify_one();
    }

    // Lines queued and not yet taken by the writer.
    std::size_t TEST_QueuedLineCount() {
        boost::lock_guard<boost::mutex> lock(mutex_);
        return lines_.size();
    }

  protected:
    using Line = std::pair<std::string, Key>;
    using Block = std::pair<std::vector<uint8_t>, Key>;

    // The writer's loop: one batch at a time, each line in its own try, so a
    // failing line neither stops the batch nor is written twice.
    virtual void DoWrite() {
        bool running = true;
        while (running) {
            std::deque<Line> batch;
            {
                boost::unique_lock<boost::mutex> lock(mutex_);
                while (lines_.empty()) {
                    wake_.wait(lock);
                }
                batch.swap(lines_);
            }
            for (Line& line : batch) {
                Logged("DoWrite", __LINE__, [&] {
                    if (line.first == CONSOLE_END_LINE) {
                        running = false;  // the rest of this batch is still written
                    } else if (line.first == CONSOLE_BINARY_LINE) {
                        WriteBlocks();
                    } else {
                        WriteLine(std::move(line));
                    }
                });
            }
        }
    }

    virtual void WriteLine(Line&& line) {
        if (line_writer_) {
            line_writer_(std::move(line.first), std::move(line.second));
        }
    }

    virtual void WriteBinary(Block&& block) {
        if (block_writer_) {
            block_writer_(std::move(block.first), std::move(block.second));
        }
    }

  private:
    void WriterEntry() {
        Logged("DoWrite", __LINE__, [&] { DoWrite(); });
    }

    void Append(std::string&& text, Key&& key) {
        {
            boost::lock_guard<boost::mutex> lock(mutex_);
            lines_.emplace_back(std::move(text), std::move(key));
        }
        wake_.notify_one();
    }

    // Blocks after a failing one under the same marker are dropped.
    void WriteBlocks() {
        std::deque<Block> blocks;
        {
            boost::lock_guard<boost::mutex> lock(mutex_);
            blocks.swap(binaries_);
        }
        for (Block& block : blocks) {
            WriteBinary(std::move(block));
        }
    }

    // Runs `body`; what it throws is logged under `function` ("error: " + what(), or
    // "unknown error occurred."), and a forced unwind passes.
    template <class Body>
    static void Logged(const char* function, int line, Body&& body) {
        try {
            body();
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (const std::exception& e) {
            nuvel::Logger::GetLogger()->LogTrace(
                function, line, nuvel::string_util::JoinString("error: ", e.what()));
        } catch (...) {
            nuvel::Logger::GetLogger()->LogTrace(function, line,
                                                 std::string("unknown error occurred."));
        }
    }

    LineWriter line_writer_;
    BlockWriter block_writer_;
    EndHook end_hook_;

    boost::mutex mutex_;              // guards lines_ and binaries_
    boost::condition_variable wake_;  // a line was queued
    std::deque<Line> lines_;          // guarded by mutex_
    std::deque<Block> binaries_;      // guarded by mutex_

    boost::thread writer_;  // runs DoWrite from Begin on
};

// The process-wide publisher and replier consoles.
//
// Any thread may call PublishJson, ReplyJson and the getters while the main
// thread runs Start, Quit or Delete: the holder is read and reset under one
// mutex, and a producer keeps the console alive through its own copy until
// its line is queued.
class VorlanConsole {
  public:
    using PublisherConsole = Console<std::string>;
    using ReplierConsole = Console<ZMRequestInfo>;

    // Builds and begins whichever console is missing, then logs the ZeroMQ
    // version (on every call). Makes no socket.
    static void Start(const std::string& prefix);

    static std::shared_ptr<PublisherConsole> GetPublisher();
    static std::shared_ptr<ReplierConsole> GetReplier();

    // Queues a notification under eventName, or eventName + "_" + identity.
    // Nothing happens without a publisher console.
    static void PublishJson(const std::string& eventName, const nuvel::String& identity,
                            picojson::value&& value);
    // Queues a reply; the caller's return address is left empty. Nothing
    // happens without a replier console.
    static void ReplyJson(ZMRequestInfo&& address, picojson::value&& value);

    // Ends the replier console, then the publisher console.
    static void Quit();
    // Releases both consoles.
    static void Delete();

    // The notification topic for an event and an agent identity.
    static std::string MakeTopic(const std::string& eventName, const nuvel::String& identity);
};

}  // namespace Vorlan
