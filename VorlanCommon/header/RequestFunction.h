#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "PIOErr.h"

namespace Vorlan {

// Queue priority of a request. Only the two named values are valid; the underlying type
// can carry others so that a bad table row can be refused by the queue.
enum Priority : uint8_t {
    PRIORITY_NORMAL = 0,    // queued behind urgent items, with a queue deadline
    PRIORITY_URGENT = 255,  // served first, no deadline
};

// A request handler: takes the message and its return address and answers the request
// itself. An empty handler, queued, stops the runner that takes it.
template <class Message, class ReturnAddress>
using RequestFuncOf = std::function<PIOErr(Message&&, ReturnAddress&&)>;

// One row of the request table.
template <class Func, class RunnerRef>
struct FuncAndPriority {
    Func handler;       // may be empty
    Priority priority;  // 255: urgent, no deadline; anything else: normal with a deadline
    RunnerRef runner;   // the runner that runs the request
};

// The request table: request name -> row. Built once from a list, where the first row of
// a repeated name stays; never changed afterwards, so it may be read without a lock.
template <class RunnerRef, class Message, class ReturnAddress>
class RequestFuncs {
  public:
    using Func = RequestFuncOf<Message, ReturnAddress>;
    using Row = FuncAndPriority<Func, RunnerRef>;
    using Map = std::map<std::string, Row, std::less<>>;

    RequestFuncs(std::initializer_list<std::pair<const std::string, Row>> rows) {
        for (const auto& row : rows) {
            funcs_.insert(row);
        }
    }
    virtual ~RequestFuncs() = default;

    // The row of `name` (exact, case-sensitive), or null.
    const Row* Find(const std::string& name) const {
        const auto it = funcs_.find(name);
        return it == funcs_.end() ? nullptr : &it->second;
    }

    const Map& Rows() const { return funcs_; }

  private:
    Map funcs_;
};

}  // namespace Vorlan
