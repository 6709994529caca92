#pragma once

#include "Logger.h"
#include "StandardErrors.h"
#include "Utility.h"

#include <boost/shared_ptr.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <cxxabi.h>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace nuvel {

// A registry of shared objects whose lookup creates the missing object.
//
// MapT maps `const K` to boost::shared_ptr<V> (std::map, or boost::unordered_map
// with boost::hash). Every operation holds the map's mutex for its whole
// duration: the lookup, the construction of a new object, the actions of Remove
// and Clear, and the destruction of an object whose last reference was the
// map's. So an action or a constructor must not call back into the same map.
// The mutex guards the map, not the objects: a returned pointer is used
// without it. No operation throws; failures are logged and give an empty
// result.
template <class MapT, class K, class V>
class _LockedMapImpl {
  public:
    using Action = std::function<void(V&)>;

    _LockedMapImpl() = default;
    _LockedMapImpl(const _LockedMapImpl&) = delete;
    _LockedMapImpl& operator=(const _LockedMapImpl&) = delete;

    // The stored object, or a new V(args...) stored under key. Two threads
    // asking for one missing key get one object, built once. Empty on failure,
    // and the map is then unchanged.
    template <class... Args>
    boost::shared_ptr<V> Get(const K& key, Args&&... args) {
        return GetOrCreate(key, [&] { return new V(std::forward<Args>(args)...); });
    }

    // The stored object whatever its dynamic type, or a new default-built T
    // (V or derived from it) stored under key. Empty on failure.
    template <class T>
    boost::shared_ptr<V> Get(const K& key) {
        return GetOrCreate(key, [] { return new T(); });
    }

    // The stored object, or empty; never creates one.
    boost::shared_ptr<V> Find(const K& key) {
        boost::shared_ptr<V> result;
        boost::lock_guard<boost::mutex> lock(mutex_);
        FindNoLock(key, result);
        return result;
    }

    // When key is present: action on its object (if the action is set), then
    // the entry is erased. An entry whose action threw is kept.
    void Remove(const K& key, const Action& action) {
        boost::lock_guard<boost::mutex> lock(mutex_);
        CatchStandardErrors("Remove", __LINE__, [&] {
            auto it = map_.find(key);
            if (it == map_.end()) {
                return;
            }
            if (action && it->second) {
                action(*it->second);
            }
            map_.erase(it);
        });
    }

    // The action on every stored object in iteration order (one that throws
    // does not stop the others), then every entry is erased.
    void Clear(const Action& action) {
        boost::lock_guard<boost::mutex> lock(mutex_);
        CatchStandardErrors("Clear", __LINE__, [&] {
            if (action) {
                for (auto& entry : map_) {
                    if (entry.second) {
                        CatchStandardErrors("Clear", __LINE__, [&] { action(*entry.second); });
                    }
                }
            }
            map_.clear();
        });
    }

    // Every stored object, in iteration order, with the map left empty. The caller's
    // references decide when the objects are destroyed, outside the map's mutex.
    std::vector<boost::shared_ptr<V>> TakeAll() {
        std::vector<boost::shared_ptr<V>> taken;
        boost::lock_guard<boost::mutex> lock(mutex_);
        CatchStandardErrors("TakeAll", __LINE__, [&] {
            taken.reserve(map_.size());
            for (auto& entry : map_) {
                if (entry.second) {
                    taken.push_back(std::move(entry.second));
                }
            }
            map_.clear();
        });
        return taken;
    }

  private:
    // The stored object, or the one `create` makes (a raw pointer, owned at
    // once) stored under key; logged under "Get" on failure.
    template <class Create>
    boost::shared_ptr<V> GetOrCreate(const K& key, Create create) {
        boost::shared_ptr<V> result;
        boost::lock_guard<boost::mutex> lock(mutex_);
        const bool done = CatchStandardErrors("Get", __LINE__, [&] {
            if (!FindNoLock(key, result)) {
                InsertNoLock(key, boost::shared_ptr<V>(create()), result);
            }
        });
        if (!done) {
            result.reset();
        }
        return result;
    }

    // REQUIRES: mutex_ held. True with `result` set when key holds an object.
    bool FindNoLock(const K& key, boost::shared_ptr<V>& result) const {
        auto it = map_.find(key);
        if (it == map_.end() || !it->second) {
            return false;
        }
        result = it->second;
        return true;
    }

    // REQUIRES: mutex_ held. An entry for key that holds no object stays as it
    // is, and `result` stays empty.
    void InsertNoLock(const K& key, boost::shared_ptr<V> created, boost::shared_ptr<V>& result) {
        auto inserted = map_.insert(typename MapT::value_type(key, std::move(created)));
        if (inserted.second) {
            result = inserted.first->second;
        }
    }

    boost::mutex mutex_;  // guards map_
    MapT map_;            // guarded by mutex_
};

// Runs its action once when it goes out of scope, however the scope is left.
// The action must not throw. Keep cancellation points out of it on a thread
// that can be cancelled: a forced unwind inside a destructor terminates.
class scoped_finally {
  public:
    explicit scoped_finally(std::function<void()> action) : action_(std::move(action)) {}
    scoped_finally(const scoped_finally&) = delete;
    scoped_finally& operator=(const scoped_finally&) = delete;

    // An empty action is skipped: calling it would throw out of a destructor.
    virtual ~scoped_finally() {
        if (action_) {
            action_();
        }
    }

  private:
    std::function<void()> action_;
};

// A new T(args...) in a new boost::shared_ptr, the count allocated on its
// own. An exception from T's constructor reaches the caller; nothing leaks.
template <class T, class... Args>
boost::shared_ptr<T> make_shared_p(Args&&... args) {
    return boost::shared_ptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace nuvel
