// The port-enumeration interface of the simulated printer: answers operations 2 (local ports),
// 4 (one network address) and 10 (every port) from the attached states (SimAttached.h).
// Execute fault rules of a state apply with "code" = the operation.

#include <cxxabi.h>
#include <plist/plist.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "SimAttached.h"
#include "SimFaults.h"
#include "SimObjects.h"
#include "SimState.h"
#include "UnwoundStack.h"

namespace printersim {

namespace {

constexpr int32_t kOK = 0;
constexpr int32_t kBadArgument = -50;
constexpr int32_t kOffline = -65;
constexpr int32_t kFailure = -1;
// Bound in bytes (1048576) on the request text, which arrives as a bare pointer without a length.
constexpr std::size_t kMaxInputText = 1 << 20;

struct SimEnumeration : SimObject {
    // The caller gets a pointer into this string, not a copy, so changing or clearing it ends that
    // pointer's use.
    std::string result;  // guarded by mutex; handed out until freeResult
    // Tells "no result" apart from a result that is an empty string.
    bool hasResult = false;
};

// Goes from the untyped pointer to the base first and then down, so `self` must point to the
// SimObject part of a SimEnumeration.
SimEnumeration* AsEnumeration(void* self) {
    return static_cast<SimEnumeration*>(static_cast<SimObject*>(self));
}

// Lets a unique_ptr own a libplist tree; a null node is never passed to it, as unique_ptr skips
// the deleter then.
struct NodeFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeFree>;

std::string Text(const picojson::object& state, const char* key) {
    const std::string* text = StringMember(state, key);
    return text != nullptr ? *text : std::string();
}

// The port dictionary of one state, in the form of its port kind.
plist_t PortOf(const std::string& path, const picojson::object& state) {
    // A state without a port kind counts as kind 1, a local port.
    const int64_t kind = IntegerMember(state, "portKind", 0, 100000, 1);
    const std::string deviceId = Text(state, "deviceID");
    const std::string address = "sim:" + path;
    plist_t port = plist_new_dict();
    if (kind == 4) {
        const std::string ipv4 = Text(state, "ipv4");
        const std::string reported = Text(state, "reportedIPv4");
        plist_dict_set_item(port, "InfoTargetName", plist_new_string(ipv4.c_str()));
        plist_dict_set_item(port, "InfoTCPIPAddress",
                            plist_new_string(reported.empty() ? ipv4.c_str() : reported.c_str()));
    } else {
        std::string target = Text(state, "targetName");
        if (target.empty()) {
            target = Text(state, "serial");
        }
        plist_dict_set_item(port, "InfoTargetName", plist_new_string(target.c_str()));
    }
    plist_dict_set_item(port, "InfoPrinterName", plist_new_string(ModelOfState(deviceId).c_str()));
    plist_dict_set_item(port, "InfoAddress", plist_new_data(address.data(), address.size()));
    plist_dict_set_item(port, "InfoIOXType", plist_new_uint(static_cast<uint64_t>(kind)));
    plist_dict_set_item(port, "InfoDeviceID", plist_new_string(deviceId.c_str()));
    // The caller owns the returned node and must free it or hand it to a container.
    return port;
}

std::string XmlOf(plist_t node) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // Copies the text so that libplist's buffer can be freed here; a failed conversion gives an
    // empty string.
    std::string text = xml != nullptr ? std::string(xml, length) : std::string();
    std::free(xml);
    return text;
}

// "InfoTCPIPAddress" of the operation-4 request; "" when it has none.
std::string RequestedAddress(const std::string& xml) {
    plist_t parsed = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &parsed);
    // Owns the whole tree from here on. The item found below is only a pointer into it and must
    // not be freed by itself.
    Node root(parsed);
    plist_t item = root && plist_get_node_type(parsed) == PLIST_DICT
                       ? plist_dict_get_item(parsed, "InfoTCPIPAddress")
                       : nullptr;
    if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) {
        return std::string();
    }
    // libplist hands out its own copy of the string, which has to be freed after it is taken over.
    char* text = nullptr;
    plist_get_string_val(item, &text);
    std::string address = text != nullptr ? text : "";
    std::free(text);
    return address;
}

void JournalRecord(const NvPortListRecord& record, JournalEntry& entry) {
    picojson::object fields;
    fields["version1"] = picojson::value(record.version1 != nullptr ? record.version1 : "");
    fields["version2"] = picojson::value(record.version2 != nullptr ? record.version2 : "");
    fields["zero1"] = picojson::value(static_cast<double>(record.zero1));
    fields["one"] = picojson::value(static_cast<double>(record.one));
    picojson::array zeros;
    for (void* pointer : record.zero2) {
        // Only whether the pointer was null is recorded (0 or 1), as the pointer's value would
        // mean nothing to a reader of the journal.
        zeros.push_back(picojson::value(pointer == nullptr ? 0.0 : 1.0));
    }
    fields["zero2"] = picojson::value(zeros);
    fields["pluginPath"] = picojson::value(record.pluginPath != nullptr ? record.pluginPath : "");
    fields["zero3"] = picojson::value(static_cast<double>(record.zero3));
    entry.extra["record"] = picojson::value(fields);
}

// Carries out the execute fault of one state, if any: count, delay, and a forced status.
bool StrikeFault(const std::string& path, const picojson::object& state, JournalEntry& entry,
                 int32_t op, int32_t* status) {
    FaultStrike strike = FindFault(state, "execute", entry.in, op);
    std::string error;
    // Stored before `found` is looked at, so a countdown for a passed rule is kept even when no
    // fault strikes this time.
    if (strike.passed) {
        StateFile(path).Mutate(CountDown(strike), nullptr, &error);
    }
    if (!strike.found) {
        return false;
    }
    entry.extra["fault"] = picojson::value(static_cast<double>(strike.index));
    if (IsCounted(strike)) {
        StateFile(path).Mutate(CountDown(strike), nullptr, &error);
    }
    const int64_t delay =
        std::min(kMaxDelayMs, IntegerMember(strike.rule, "delayMs", 0, INT32_MAX, 0));
    if (delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    // A rule without a status only counts and delays; the enumeration then goes on as if there had
    // been no fault.
    if (Member(strike.rule, "status") == nullptr) {
        return false;
    }
    *status =
        static_cast<int32_t>(IntegerMember(strike.rule, "status", INT32_MIN, INT32_MAX, kFailure));
    return true;
}

// Expects the caller to hold the search's mutex, as it changes the result. The operation decides
// how `in` is read: as XML text for 2 and 4, as an NvPortListRecord for 10.
int32_t EnumerateNoLock(SimEnumeration& search, int32_t op, const void* in, JournalEntry& entry) {
    std::string address;
    if (op == ZPT_ENUMERATE_LOCAL_PORTS || op == ZPT_ENUMERATE_ADDRESS) {
        const char* text = static_cast<const char*>(in);
        const std::string xml(text, strnlen(text, kMaxInputText));
        entry.in = ToBytes(xml);
        if (op == ZPT_ENUMERATE_ADDRESS) {
            address = RequestedAddress(xml);
        }
    } else if (op == ZPT_ENUMERATE_ALL_PORTS) {
        JournalRecord(*static_cast<const NvPortListRecord*>(in), entry);
    } else {
        return kBadArgument;
    }
    Node ports(plist_new_array());
    bool matched = false;
    for (const std::string& path : AttachedStatePaths()) {
        picojson::object state;
        std::string error;
        // A state that cannot be loaded is passed over, so it does not hide the other printers.
        if (!StateFile(path).Load(&state, &error)) {
            continue;
        }
        const int64_t kind = IntegerMember(state, "portKind", 0, 100000, 1);
        // States that do not fit the operation drop out before the fault step, so their rules
        // neither strike nor count down. Operation 10 lets every kind through.
        if ((op == ZPT_ENUMERATE_LOCAL_PORTS && kind != 1) ||
            (op == ZPT_ENUMERATE_ADDRESS && (kind != 4 || Text(state, "ipv4") != address))) {
            continue;
        }
        if (const std::string* journal = StringMember(state, "journal")) {
            search.journal->SetPath(*journal);
        }
        SetLastStatePath(path);
        int32_t status = kOK;
        // A forced status ends the whole call, not just this printer, and the ports gathered so
        // far are freed. If the forced status is 0, the call succeeds but there is no result to
        // fetch.
        if (StrikeFault(path, state, entry, op, &status)) {
            return status;
        }
        matched = true;
        // The first state with the address answers, and its port dictionary is the whole result,
        // without the list around it.
        if (op == ZPT_ENUMERATE_ADDRESS) {
            Node port(PortOf(path, state));
            search.result = XmlOf(port.get());
            search.hasResult = true;
            return kOK;
        }
        plist_array_append_item(ports.get(), PortOf(path, state));
    }
    // An unknown address is an error, whereas the listing operations succeed with an empty
    // InfoPrinterList when nothing is attached.
    if (op == ZPT_ENUMERATE_ADDRESS && !matched) {
        return kOffline;
    }
    Node list(plist_new_dict());
    // The dictionary takes over the array, so the array's own holder has to let go of it;
    // otherwise it would be freed twice.
    plist_dict_set_item(list.get(), "InfoPrinterList", ports.release());
    search.result = XmlOf(list.get());
    search.hasResult = true;
    return kOK;
}

int32_t EnumerationExecute(void* self, int32_t op, const void* in) {
    try {
        if (self == nullptr) {
            return kBadArgument;
        }
        SimEnumeration& search = *AsEnumeration(self);
        std::lock_guard<std::mutex> lock(search.mutex);
        // Declared after the lock and therefore destroyed before it, so the record ends while the
        // mutex is still held.
        CallRecord record(&search, "execute");
        JournalEntry& entry = record.Entry();
        entry.code = picojson::value(static_cast<double>(op));
        // Set ahead of the early return below, so that the entry shows the status the caller gets.
        entry.status = kBadArgument;
        if (in == nullptr || search.dead) {
            return kBadArgument;
        }
        // Each accepted call drops the former result, even if it fails later; a pointer from an
        // earlier getResult must not be used after this.
        search.result.clear();
        search.hasResult = false;
        const int32_t status = EnumerateNoLock(search, op, in, entry);
        if (status != kOK) {
            search.result.clear();
            search.hasResult = false;
        } else {
            entry.out = ToBytes(search.result);
        }
        entry.status = status;
        return status;
    } catch (abi::__forced_unwind&) {
        // This handler has to stand before the general one: glibc ends the process when a thread's
        // cancellation is caught and not thrown on.
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
        // Exceptions stop here and become a status, as the caller behind the function table
        // expects only a number.
        return kFailure;
    }
}

void EnumerationRelease(void* self) {
    try {
        if (self != nullptr) {
            // Takes no lock here and leaves the journaling and the release to ReleaseObject; with
            // no status to return, an ordinary exception is dropped.
            ReleaseObject(AsEnumeration(self), "release");
        }
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
    }
}

void EnumerationFreeResult(void* self) {
    try {
        if (self == nullptr) {
            return;
        }
        SimEnumeration& search = *AsEnumeration(self);
        std::lock_guard<std::mutex> lock(search.mutex);
        CallRecord record(&search, "freeResult");
        // Freeing without a result, for example twice in a row, does no harm to the object but
        // leaves a note in the journal.
        if (!search.hasResult) {
            record.Entry().extra["error"] = picojson::value(std::string("no result"));
        }
        search.result.clear();
        search.hasResult = false;
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
    }
}

const char* EnumerationGetResult(void* self) {
    try {
        if (self == nullptr) {
            return nullptr;
        }
        SimEnumeration& search = *AsEnumeration(self);
        std::lock_guard<std::mutex> lock(search.mutex);
        CallRecord record(&search, "getResult");
        // The lock ends on return while the pointer stays in use, so the caller must not run
        // execute or freeResult on this object until it has finished reading.
        return search.hasResult ? search.result.c_str() : nullptr;
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
        return nullptr;
    }
}

// Filled by position, so the order must follow the members of NvSearchVtbl; the first slot stays
// null.
const NvSearchVtbl kEnumerationTable = {nullptr, EnumerationRelease, EnumerationExecute,
                                        EnumerationFreeResult, EnumerationGetResult};

}  // namespace

void* MakeEnumeration(std::shared_ptr<Journal> journal) {
    return MakeObject<SimEnumeration>(&kEnumerationTable, std::move(journal));
}

}  // namespace printersim
