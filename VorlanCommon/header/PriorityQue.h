#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "RequestFunction.h"

namespace Vorlan {

// Two-level FIFO: items of priority 255 are taken before items of priority 0.
// Any thread may call Enqueue and Dequeue; one mutex guards both lists and is held only for
// an append or a removal.
template <class Item>
class PriorityQue {
  public:
    PriorityQue() = default;
    PriorityQue(const PriorityQue&) = delete;
    PriorityQue& operator=(const PriorityQue&) = delete;
    virtual ~PriorityQue() = default;

    // Appends `item` at its level and wakes one taker. Any priority other than 0 and 255 is
    // refused: false, and the item is not kept.
    bool Enqueue(Priority priority, Item&& item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (priority == PRIORITY_URGENT) {
                urgent_.push_back(std::move(item));
            } else if (priority == PRIORITY_NORMAL) {
                normal_.push_back(std::move(item));
            } else {
                return false;
            }
        }
        wake_.notify_one();
        return true;
    }

    // Blocks until an item is queued, then takes the oldest urgent item, else the oldest
    // normal one. `ok` is set to true once an item is returned.
    Item Dequeue(bool& ok) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !urgent_.empty() || !normal_.empty(); });
        std::deque<Item>& list = urgent_.empty() ? normal_ : urgent_;
        Item item = std::move(list.front());
        list.pop_front();
        ok = true;
        return item;
    }

  private:
    // guarded by mutex_
    std::deque<Item> urgent_;
    std::deque<Item> normal_;
    std::mutex mutex_;
    std::condition_variable wake_;
};

}  // namespace Vorlan
