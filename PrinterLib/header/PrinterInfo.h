#pragma once

#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include <picojson.h>
#include <boost/shared_ptr.hpp>

#include "PrinterInfoValue.h"

namespace PrinterLib {

class StatusReply;

// What the agent knows of one printer between operations: identity values, a cache of JSON
// values computed by the sequences, and the last status reply. One per serial number for the
// life of the process (GetPointer), shared by every facade bound to that serial.
//
// Threads: any thread may call anything. Two independent reader/writer locks: valueMutex_
// guards the identity values, cacheMutex_ the cache and the status pointer. Neither is held
// across a call out of the store, and never both at once. A stored status reply is const and
// never changed, so the copy returned by GetStatus can be used without a lock.
class PrinterInfo {
  public:
    using Ptr = boost::shared_ptr<PrinterInfo>;
    using StatusPtr = boost::shared_ptr<const StatusReply>;

    // The PrinterInfo registered for `serial`, made on first use. Empty only when making it
    // failed (logged).
    static Ptr GetPointer(const std::string& serial);
    // Drops the registry entry; holders keep their PrinterInfo alive.
    static void Remove(const std::string& serial);

    explicit PrinterInfo(const std::string& serial);
    ~PrinterInfo();
    PrinterInfo(const PrinterInfo&) = delete;
    PrinterInfo& operator=(const PrinterInfo&) = delete;

    nuvel::String GetSerial() const;
    nuvel::String GetModelName() const;
    nuvel::String GetIP() const;
    nuvel::String GetIPv6() const;
    nuvel::String GetRegionID() const;
    nuvel::String GetMasterIP() const;
    nuvel::String GetMasterIPv6() const;
    nuvel::String GetFirmVersion() const;
    nuvel::String GetFriendlyName() const;

    void SetModelName(nuvel::String value);
    void SetIP(nuvel::String value);
    void SetIPv6(nuvel::String value);
    void SetRegionID(nuvel::String value);
    void SetMasterIP(nuvel::String value);
    void SetMasterIPv6(nuvel::String value);
    void SetFirmVersion(nuvel::String value);
    void SetFriendlyName(nuvel::String value);

    // The nine values, consistent with each other.
    PrinterInfoValue CopyValue() const;
    // Forgets everything but the serial; the status becomes a new empty reply.
    void ClearAll();

    // Never empty.
    StatusPtr GetStatus() const;
    // An empty pointer stores a new empty reply instead.
    void SetStatus(StatusPtr status);

    // A copy of the cached value of one kind: T is std::vector<picojson::value> (array),
    // double (number), std::string (string) or picojson::object (object). A missing key or a
    // value of another kind gives [], 0, "" or {}.
    template <typename T>
    T CopyCache(const std::string& key) const;

    // Replace whatever `key` held. A NaN or infinite number throws std::overflow_error and
    // keeps the old value. Objects and arrays are moved in: the caller's is left empty.
    void SetCache(const std::string& key, double value);
    void SetCache(const std::string& key, picojson::object& value);
    void SetCache(const std::string& key, std::vector<picojson::value>& value);
    void SetCache(const std::string& key, const std::string& value);

  private:
    nuvel::String GetField(nuvel::String PrinterInfoValue::*field) const;
    void SetField(nuvel::String PrinterInfoValue::*field, nuvel::String value);

    mutable std::shared_mutex valueMutex_;  // guards value_
    PrinterInfoValue value_;                // guarded by valueMutex_

    mutable std::shared_mutex cacheMutex_;          // guards cache_ and status_
    std::map<std::string, picojson::value> cache_;  // guarded by cacheMutex_
    StatusPtr status_;                              // guarded by cacheMutex_; never empty
};

}  // namespace PrinterLib
