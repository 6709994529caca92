#pragma once

// The objects the simulated printer hands out through the plug-in interface: the instance
// (IUnknown layout) and the interfaces it gives for a UUID. Each starts with the pointer to its
// function table and counts its references for real.
//
// Objects are never freed while the process lives: one whose count reaches 0 is marked dead
// (journaled "free") and drops its resources, and a later call on it is journaled as an
// underflow instead of touching freed memory. Dead objects stay reachable from a process-wide
// list, which goes at exit.
//
// Threads: the agent uses an object from one thread at a time, but may call the error callback
// paths and release from others; every object serialises its own calls with its mutex.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "SimJournal.h"
#include "ZPTPluginABI.h"

namespace printersim {

struct SimObject {
    const void* table;                 // first word: the function table
    std::shared_ptr<Journal> journal;  // shared with the instance that made the object
    int id = 0;                        // "port" of the journal lines
    int64_t refs = 1;                  // guarded by mutex
    bool dead = false;                 // guarded by mutex
    std::mutex mutex;                  // serialises the calls on this object
    // Called once, under the mutex, when the count reaches 0. No virtual functions: the first
    // word of the object must be the table.
    void (*dropResourcesNoLock)(SimObject*) = nullptr;
};

// Makes an object of type T (derived from SimObject) and keeps it for the process.
template <typename T>
T* MakeObject(const void* table, std::shared_ptr<Journal> journal);
void KeepObject(std::shared_ptr<void> object);
int NextObjectId();

template <typename T>
T* MakeObject(const void* table, std::shared_ptr<Journal> journal) {
    auto object = std::make_shared<T>();
    object->table = table;
    object->journal = std::move(journal);
    object->id = NextObjectId();
    T* raw = object.get();
    KeepObject(std::shared_ptr<void>(std::move(object)));
    return raw;
}

// Entry-point helpers shared by the interfaces.
//
// One journal line for a call of `object`; written when the scope ends, with what the entry
// put into it.
class CallRecord {
  public:
    CallRecord(SimObject* object, const char* call);
    ~CallRecord();
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;

    JournalEntry& Entry() { return entry_; }

  private:
    SimObject* object_;
    JournalEntry entry_;
};

// The release of an interface or of the instance: counts down, journals the call and, at 0,
// the "free". A release of a dead object is journaled with "error": "underflow".
uint32_t ReleaseObject(SimObject* object, const char* call);
uint32_t AddRefObject(SimObject* object, const char* call);

// The port interface (SimPort.cpp), the address-information and enumeration interfaces and the
// instance (SimInstance.cpp).
void* MakePort(std::shared_ptr<Journal> journal);
void* MakeAddressInfo(std::shared_ptr<Journal> journal);
void* MakeEnumeration(std::shared_ptr<Journal> journal);

// The state file path of a plug-in address "sim:" + absolute path; "" for any other address.
std::string StatePathOfAddress(const NvData* address);

}  // namespace printersim
