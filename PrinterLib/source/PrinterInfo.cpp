/*
 * Keeps what is known about each printer in a process-wide registry keyed by serial, so users of
 * one serial can share one object. Descriptive strings are guarded by valueMutex_, while the last
 * status reply and a JSON cache are guarded by cacheMutex_. Getters take a shared lock and return
 * by value, and setters take an exclusive lock. The two mutexes are never held together, so there
 * is no lock order to respect. Larger objects are built before locking and old ones destroyed
 * after unlocking, which keeps the locked sections short.
 */
#include "PrinterInfo.h"

#include <mutex>
#include <utility>

#include <boost/make_shared.hpp>
#include <boost/unordered_map.hpp>

#include "LockedMapImpl.h"
#include "StatusReplyK53.h"
#include "VorlanJson.h"

namespace PrinterLib {

namespace {

using InfoMap = boost::unordered_map<const std::string, boost::shared_ptr<PrinterInfo>>;
using InfoRegistry = nuvel::_LockedMapImpl<InfoMap, const std::string, PrinterInfo>;

// Serial -> PrinterInfo for the life of the process.
InfoRegistry& Infos() {
    // A function-local static is built on first use, and the language makes that first use safe
    // when several threads arrive together.
    static InfoRegistry s_infos;
    return s_infos;
}

// Stands in wherever there is no real reply, so that status_ is never null and readers of
// GetStatus need no null test.
PrinterInfo::StatusPtr NewEmptyStatus() {
    return boost::make_shared<const StatusReply>();
}

// The result points into the cache, so the caller must hold cacheMutex_ until it has finished
// copying. The type test comes before get, which fails on a value of another type.
template <typename T>
const T* CachedAs(const std::map<std::string, picojson::value>& cache, const std::string& key) {
    const auto it = cache.find(key);
    if (it == cache.end() || !it->second.is<T>()) {
        return nullptr;
    }
    return &it->second.get<T>();
}

}  // namespace

PrinterInfo::Ptr PrinterInfo::GetPointer(const std::string& serial) {
    return Infos().Get(serial, serial);
}

// Drops the registry entry only; whoever already holds the shared pointer keeps a working object.
void PrinterInfo::Remove(const std::string& serial) {
    Infos().Remove(serial, nullptr);
}

PrinterInfo::PrinterInfo(const std::string& serial) : status_(NewEmptyStatus()) {
    nuvel::String text;
    text.Set(serial);
    std::unique_lock<std::shared_mutex> lock(valueMutex_);
    value_.serial = std::move(text);
}

PrinterInfo::~PrinterInfo() = default;

// One locked reader serves all string fields, with the field chosen by member pointer. The copy is
// made under the lock, so a later setter cannot change what the caller got.
nuvel::String PrinterInfo::GetField(nuvel::String PrinterInfoValue::*field) const {
    std::shared_lock<std::shared_mutex> lock(valueMutex_);
    return value_.*field;
}

void PrinterInfo::SetField(nuvel::String PrinterInfoValue::*field, nuvel::String value) {
    std::unique_lock<std::shared_mutex> lock(valueMutex_);
    value_.*field = std::move(value);
}

nuvel::String PrinterInfo::GetSerial() const {
    return GetField(&PrinterInfoValue::serial);
}
nuvel::String PrinterInfo::GetModelName() const {
    return GetField(&PrinterInfoValue::modelName);
}
nuvel::String PrinterInfo::GetIP() const {
    return GetField(&PrinterInfoValue::IP);
}
nuvel::String PrinterInfo::GetIPv6() const {
    return GetField(&PrinterInfoValue::IPv6);
}
nuvel::String PrinterInfo::GetRegionID() const {
    return GetField(&PrinterInfoValue::regionID);
}
nuvel::String PrinterInfo::GetMasterIP() const {
    return GetField(&PrinterInfoValue::masterIP);
}
nuvel::String PrinterInfo::GetMasterIPv6() const {
    return GetField(&PrinterInfoValue::masterIPv6);
}
nuvel::String PrinterInfo::GetFirmVersion() const {
    return GetField(&PrinterInfoValue::firmVersion);
}
nuvel::String PrinterInfo::GetFriendlyName() const {
    return GetField(&PrinterInfoValue::friendlyName);
}

void PrinterInfo::SetModelName(nuvel::String value) {
    SetField(&PrinterInfoValue::modelName, std::move(value));
}
void PrinterInfo::SetIP(nuvel::String value) {
    SetField(&PrinterInfoValue::IP, std::move(value));
}
void PrinterInfo::SetIPv6(nuvel::String value) {
    SetField(&PrinterInfoValue::IPv6, std::move(value));
}
void PrinterInfo::SetRegionID(nuvel::String value) {
    SetField(&PrinterInfoValue::regionID, std::move(value));
}
void PrinterInfo::SetMasterIP(nuvel::String value) {
    SetField(&PrinterInfoValue::masterIP, std::move(value));
}
void PrinterInfo::SetMasterIPv6(nuvel::String value) {
    SetField(&PrinterInfoValue::masterIPv6, std::move(value));
}
void PrinterInfo::SetFirmVersion(nuvel::String value) {
    SetField(&PrinterInfoValue::firmVersion, std::move(value));
}
void PrinterInfo::SetFriendlyName(nuvel::String value) {
    SetField(&PrinterInfoValue::friendlyName, std::move(value));
}

// Copies all fields under a single lock. Calling the getters one by one could mix values from
// before and after another thread's update.
PrinterInfoValue PrinterInfo::CopyValue() const {
    std::shared_lock<std::shared_mutex> lock(valueMutex_);
    return value_;
}

// Empties everything but the serial, which is the object's identity in the registry. Strings and
// cache are cleared in two separate locked steps, so another thread may briefly see the strings
// gone and the old status still present.
void PrinterInfo::ClearAll() {
    {
        std::unique_lock<std::shared_mutex> lock(valueMutex_);
        nuvel::String serial = std::move(value_.serial);
        // The serial was moved out just above because this assignment resets every field.
        value_ = PrinterInfoValue();
        value_.serial = std::move(serial);
    }
    // Made outside the lock: the lock is never held across a call out of the store.
    StatusPtr empty = NewEmptyStatus();
    std::map<std::string, picojson::value> oldCache;
    StatusPtr oldStatus;
    {
        std::unique_lock<std::shared_mutex> lock(cacheMutex_);
        oldCache.swap(cache_);
        // Swapping with the null oldStatus leaves status_ null only until the next line, still
        // under the exclusive lock.
        oldStatus.swap(status_);
        status_ = std::move(empty);
    }
    // The old reply and cache die here, after the lock is released.
}

PrinterInfo::StatusPtr PrinterInfo::GetStatus() const {
    std::shared_lock<std::shared_mutex> lock(cacheMutex_);
    return status_;
}

// Null is accepted and means "no reply"; it is replaced by an empty status to keep status_
// non-null.
void PrinterInfo::SetStatus(StatusPtr status) {
    if (!status) {
        status = NewEmptyStatus();
    }
    {
        std::unique_lock<std::shared_mutex> lock(cacheMutex_);
        status_.swap(status);
    }
    // `status` now holds the previous reply, released after unlocking.
}

// A missing key and a value of another type both give T(), so a double result of 0 may mean either
// a stored 0 or no usable entry.
template <typename T>
T PrinterInfo::CopyCache(const std::string& key) const {
    std::shared_lock<std::shared_mutex> lock(cacheMutex_);
    const T* value = CachedAs<T>(cache_, key);
    return value != nullptr ? *value : T();
}

// The template body is visible only in this source file, so callers elsewhere can link only
// against the types instantiated here. A new cached type needs its own line.
template std::vector<picojson::value> PrinterInfo::CopyCache(const std::string&) const;
template double PrinterInfo::CopyCache(const std::string&) const;
template std::string PrinterInfo::CopyCache(const std::string&) const;
template picojson::object PrinterInfo::CopyCache(const std::string&) const;

void PrinterInfo::SetCache(const std::string& key, double value) {
    std::unique_lock<std::shared_mutex> lock(cacheMutex_);
    // Throws for NaN or infinity before anything is stored.
    Vorlan::SetJson(cache_, key, value);
}

// Takes over the contents: the caller's object is empty afterwards.
void PrinterInfo::SetCache(const std::string& key, picojson::object& value) {
    picojson::value stored(std::move(value));
    value.clear();  // a moved-from map is not guaranteed to be empty
    // stored is declared before the lock and so is destroyed after it. Once swapped it holds the
    // previous value, which is thereby freed outside the lock.
    std::unique_lock<std::shared_mutex> lock(cacheMutex_);
    cache_[key].swap(stored);
}

void PrinterInfo::SetCache(const std::string& key, std::vector<picojson::value>& value) {
    picojson::value stored(std::move(value));
    value.clear();
    std::unique_lock<std::shared_mutex> lock(cacheMutex_);
    cache_[key].swap(stored);
}

void PrinterInfo::SetCache(const std::string& key, const std::string& value) {
    // The copy of the text is made before locking, so readers do not wait for the allocation.
    picojson::value stored(value);
    std::unique_lock<std::shared_mutex> lock(cacheMutex_);
    cache_[key].swap(stored);
}

}  // namespace PrinterLib
