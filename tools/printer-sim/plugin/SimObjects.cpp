/*
 * Keeps plug-in objects alive for the process and does the counting and journaling their
 * interfaces share. MakeObject draws an id here and stores the object in the list, so a late call
 * still finds its mutex and journal. ReleaseObject and AddRefObject lock the object themselves, so
 * their callers must not hold its mutex. CallRecord locks nothing and relies on the lock of the
 * scope it stands in.
 */
#include "SimObjects.h"

#include <vector>

namespace printersim {

namespace {

std::mutex s_objectsMutex;
std::vector<std::shared_ptr<void>> s_objects;  // guarded by s_objectsMutex
std::atomic<int> s_nextId{0};

}  // namespace

void KeepObject(std::shared_ptr<void> object) {
    std::lock_guard<std::mutex> lock(s_objectsMutex);
    s_objects.push_back(std::move(object));
}

int NextObjectId() {
    // The increment comes first, so ids start at 1.
    return ++s_nextId;
}

CallRecord::CallRecord(SimObject* object, const char* call) : object_(object) {
    entry_.port = object->id;
    entry_.call = call;
}

CallRecord::~CallRecord() {
    try {
        object_->journal->Write(entry_);
    } catch (...) {
        // A journal that cannot be written must not end the caller. Journal writes are not
        // cancellation points, so no forced unwind starts here.
    }
}

uint32_t ReleaseObject(SimObject* object, const char* call) {
    std::lock_guard<std::mutex> lock(object->mutex);
    JournalEntry entry;
    entry.port = object->id;
    entry.call = call;
    if (object->dead || object->refs <= 0) {
        entry.extra["error"] = picojson::value(std::string("underflow"));
        object->journal->Write(entry);
        return 0;
    }
    --object->refs;
    // Status carries the new count: a release from 2 is journaled as 1.
    entry.status = object->refs;
    object->journal->Write(entry);
    if (object->refs == 0) {
        object->dead = true;
        // The hook runs before the "free" line is written, while the mutex is held.
        if (object->dropResourcesNoLock != nullptr) {
            object->dropResourcesNoLock(object);
        }
        JournalEntry freed;
        freed.port = object->id;
        freed.call = "free";
        object->journal->Write(freed);
    }
    return static_cast<uint32_t>(object->refs);
}

uint32_t AddRefObject(SimObject* object, const char* call) {
    std::lock_guard<std::mutex> lock(object->mutex);
    CallRecord record(object, call);
    if (object->dead) {
        record.Entry().extra["error"] = picojson::value(std::string("dead object"));
        return 0;
    }
    ++object->refs;
    record.Entry().status = object->refs;
    return static_cast<uint32_t>(object->refs);
}

std::string StatePathOfAddress(const NvData* address) {
    if (address == nullptr || address->bytes == nullptr || address->length < 5 ||
        address->length > 4096) {
        return std::string();
    }
    const std::string text(reinterpret_cast<const char*>(address->bytes),
                           static_cast<std::size_t>(address->length));
    // The length check above makes index 4 valid: "sim:/a" passes and gives "/a", while "sim:a" is
    // refused.
    if (text.compare(0, 4, "sim:") != 0 || text[4] != '/' || text.find('\0') != std::string::npos) {
        return std::string();
    }
    return text.substr(4);
}

}  // namespace printersim
