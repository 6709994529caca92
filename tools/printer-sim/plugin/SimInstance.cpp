// The factory, the instance and the address-information interface of the simulated printer
// (port enumeration: SimEnumeration.cpp).

#include <cxxabi.h>
#include <plist/plist.h>

#include <cstdlib>
#include <cstring>

#include "SimFaults.h"
#include "SimObjects.h"
#include "SimState.h"
#include "UnwoundStack.h"

namespace printersim {

namespace {

// These statuses go back through the function tables and into the journal lines, so changing a
// value changes what the caller of the plug-in sees.
constexpr int32_t kOK = 0;
constexpr int32_t kBadArgument = -50;
constexpr int32_t kNoFile = -43;
constexpr int32_t kFailure = -1;

// Reads 32 hex digits of either case and skips dashes wherever they stand. More than 32 digits,
// fewer, or a foreign character give false, and then the output may be partly filled.
bool ParseUUIDText(const char* text, NvUUIDBytes* out) {
    int n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '-') {
            continue;
        }
        const char c = *p;
        int digit = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                             : -1;
        if (digit < 0 || n >= 32) {
            return false;
        }
        // The even digit assigns the whole byte and the odd one adds the low half, so the output
        // needs no clearing first: for "A1" the byte becomes 0xA0, then 0xA1.
        if (n % 2 == 0) {
            out->b[n / 2] = static_cast<uint8_t>(digit << 4);
        } else {
            out->b[n / 2] |= static_cast<uint8_t>(digit);
        }
        ++n;
    }
    return n == 32;
}

// A null pointer compares as unequal, which lets the factory pass its type argument on unchecked.
bool IsUUID(const NvUUIDBytes* bytes, const char* text) {
    NvUUIDBytes parsed;
    return bytes != nullptr && ParseUUIDText(text, &parsed) &&
           std::memcmp(parsed.b, bytes->b, sizeof(parsed.b)) == 0;
}

// ---- instance ----

struct SimInstance : SimObject {};

// No type check happens here: the pointer must be one that the factory made. The functions of
// kInstanceTable rely on this for their self argument.
SimInstance* AsInstance(void* self) {
    return static_cast<SimInstance*>(static_cast<SimObject*>(self));
}

// Lines of an instance that never met a state go to the journal of the state served last.
void DropInstanceNoLock(SimObject* object) {
    // ReleaseObject calls this with the object's mutex held, after the count reached 0 and before
    // the "free" line, so it must not lock the object again. With no last path, a state that does
    // not load or a state without "journal", the journal stays as it is.
    const std::string last = LastStatePath();
    if (last.empty()) {
        return;
    }
    picojson::object state;
    std::string error;
    if (StateFile(last).Load(&state, &error)) {
        if (const std::string* journal = StringMember(state, "journal")) {
            object->journal->FlushTo(*journal);
        }
    }
}

// Hands out a new interface object for a known UUID, or the instance itself for IUnknown. A fault
// rule of the state served last can replace the answer.
int32_t InstanceQueryInterface(void* self, const NvUUIDBytes* iid, void** out) {
    try {
        if (self == nullptr) {
            return kBadArgument;
        }
        SimInstance& instance = *AsInstance(self);
        int32_t status = kOK;
        {
            // The lock is declared before the record, so the record goes first at the end of the
            // block and writes its line while the mutex is still held.
            std::lock_guard<std::mutex> lock(instance.mutex);
            CallRecord record(&instance, "queryInterface");
            if (iid != nullptr) {
                record.Entry().in.assign(iid->b, iid->b + sizeof(iid->b));
            }
            // Refused calls, a dead instance included, return before anything is written through
            // out.
            if (out == nullptr || iid == nullptr || instance.dead) {
                record.Entry().status = kBadArgument;
                return kBadArgument;
            }
            *out = nullptr;
            picojson::object state;
            std::string error;
            // An instance has no address of its own, so its fault rules come from the state that
            // an interface loaded last. Before the first such load, or if the file does not load
            // now, no rule applies.
            const std::string last = LastStatePath();
            if (!last.empty() && StateFile(last).Load(&state, &error)) {
                FaultStrike strike = FindFault(state, "queryInterface", record.Entry().in, kNoCode);
                // The countdown has to reach the file, because the next query loads the state
                // afresh and would otherwise meet the old count.
                if (strike.passed) {
                    StateFile(last).Mutate(CountDown(strike), nullptr, &error);
                }
                if (strike.found) {
                    record.Entry().extra["fault"] =
                        picojson::value(static_cast<double>(strike.index));
                    if (IsCounted(strike)) {
                        StateFile(last).Mutate(CountDown(strike), nullptr, &error);
                    }
                    // A rule without "status" only leaves its index in the journal line, and the
                    // query goes on as usual. A forced status ends it with a null result, even
                    // when that status is 0.
                    if (Member(strike.rule, "status") != nullptr) {
                        status = static_cast<int32_t>(
                            IntegerMember(strike.rule, "status", INT32_MIN, INT32_MAX, kFailure));
                        record.Entry().status = status;
                        return status;
                    }
                }
            }
            // A port or address-information object starts with one reference, which belongs to the
            // caller. It shares the instance's journal, so a journal path set through one object
            // holds for the others too.
            if (IsUUID(iid, ZPT_PORT_INTERFACE_UUID)) {
                *out = MakePort(instance.journal);
            } else if (IsUUID(iid, ZPT_ADDRESS_INFO_INTERFACE_UUID)) {
                *out = MakeAddressInfo(instance.journal);
            } else if (IsUUID(iid, ZPT_ENUMERATION_INTERFACE_UUID)) {
                *out = MakeEnumeration(instance.journal);
            } else if (!IsUUID(iid, ZPT_IUNKNOWN_UUID)) {
                record.Entry().status = kBadArgument;
                return kBadArgument;
            }
            // The journal line carries the new object's id as one byte, so an id of 258 would
            // appear as 2. For IUnknown the result is still null here and no id is added.
            if (*out != nullptr) {
                record.Entry().out.push_back(
                    static_cast<uint8_t>(static_cast<SimObject*>(*out)->id));
            }
        }
        // This waits until the block has ended, because AddRefObject locks the same non-recursive
        // mutex and would block on it. It also puts the "queryInterface" line before the "addRef"
        // line.
        if (IsUUID(iid, ZPT_IUNKNOWN_UUID)) {
            // IUnknown: the instance itself, with the reference the caller gets.
            AddRefObject(&instance, "addRef");
            *out = self;
        }
        return status;
    } catch (abi::__forced_unwind&) {
        // This handler must stand before the catch-all: glibc cancels a thread by unwinding with
        // this exception, and a catch (...) that swallows it aborts the process.
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
        return kFailure;
    }
}

uint32_t InstanceAddRef(void* self) {
    try {
        // A result of 0 means that no reference was added: the pointer was null, the instance was
        // dead, or an exception was caught.
        return self != nullptr ? AddRefObject(AsInstance(self), "addRef") : 0;
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
        return 0;
    }
}

uint32_t InstanceRelease(void* self) {
    try {
        // The instance journals its release under its own name, so the journal tells it from the
        // "release" of an interface.
        return self != nullptr ? ReleaseObject(AsInstance(self), "instanceRelease") : 0;
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
        return 0;
    }
}

// The entries are positional and must keep the order of NvUnknownVtbl. The first slot stays null.
const NvUnknownVtbl kInstanceTable = {nullptr, InstanceQueryInterface, InstanceAddRef,
                                      InstanceRelease};

// ---- address information and enumeration ----

struct SimSearch : SimObject {
    std::string result;  // guarded by mutex; handed out until freeResult
    // Kept apart from the text, because AddressListXml can give an empty string and that still
    // counts as a result.
    bool hasResult = false;
};

SimSearch* AsSearch(void* self) {
    return static_cast<SimSearch*>(static_cast<SimObject*>(self));
}

void SearchRelease(void* self) {
    try {
        // The slot returns nothing, so the remaining count shows only in the journal.
        if (self != nullptr) {
            ReleaseObject(AsSearch(self), "release");
        }
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
    }
}

// {"InfoIPAddressList": [{"IPv4": ipv4}]} as XML property-list text.
std::string AddressListXml(const std::string& ipv4) {
    plist_t entry = plist_new_dict();
    // Setting or appending an item hands its node to the container, so freeing the root later
    // frees the whole tree, and no inner node may be freed separately.
    plist_dict_set_item(entry, "IPv4", plist_new_string(ipv4.c_str()));
    plist_t list = plist_new_array();
    plist_array_append_item(list, entry);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "InfoIPAddressList", list);
    char* xml = nullptr;
    uint32_t length = 0;
    // If the conversion gives no buffer, xml stays null and the text comes out empty. The buffer
    // is separate from the tree and needs its own free.
    plist_to_xml(root, &xml, &length);
    std::string text = xml != nullptr ? std::string(xml, length) : std::string();
    std::free(xml);
    plist_free(root);
    return text;
}

int32_t AddressInfoExecute(void* self, int32_t op, const void* in) {
    try {
        if (self == nullptr) {
            return kBadArgument;
        }
        SimSearch& search = *AsSearch(self);
        std::lock_guard<std::mutex> lock(search.mutex);
        CallRecord record(&search, "execute");
        JournalEntry& entry = record.Entry();
        entry.code = picojson::value(static_cast<double>(op));
        // Set in advance, so that the early returns below are journaled as bad arguments without
        // repeating the status.
        entry.status = kBadArgument;
        if (op != ZPT_EXECUTE_ADDRESS_INFO || in == nullptr || search.dead) {
            return kBadArgument;
        }
        // The table passes the record as const, but the result pointer is written back into it, so
        // the caller's record must be writable.
        NvAddressInfoRecord* request = static_cast<NvAddressInfoRecord*>(const_cast<void*>(in));
        const NvData* address = request->address;
        // An address of more than 4096 bytes is not copied into the journal, and
        // StatePathOfAddress refuses it as well, so such a call ends as a bad argument with empty
        // input.
        if (address != nullptr && address->bytes != nullptr && address->length > 0 &&
            address->length <= 4096) {
            entry.in.assign(address->bytes, address->bytes + address->length);
        }
        const std::string path = StatePathOfAddress(address);
        if (path.empty()) {
            return kBadArgument;
        }
        picojson::object state;
        std::string error;
        if (!StateFile(path).Load(&state, &error)) {
            entry.extra["stateError"] = picojson::value(error);
            entry.status = kNoFile;
            // The state names no journal now, so the reason goes where its journal normally lies.
            search.journal->SetPath(path + ".journal");
            return kNoFile;
        }
        // The journal path is set before the fault search, so a call that a rule cuts short is
        // still written to the journal of its own state.
        if (const std::string* journal = StringMember(state, "journal")) {
            search.journal->SetPath(*journal);
        }
        // From here on queryInterface takes its fault rules from this state.
        SetLastStatePath(path);
        FaultStrike strike = FindFault(state, "execute", entry.in, op);
        if (strike.passed) {
            StateFile(path).Mutate(CountDown(strike), nullptr, &error);
        }
        if (strike.found) {
            entry.extra["fault"] = picojson::value(static_cast<double>(strike.index));
            if (IsCounted(strike)) {
                StateFile(path).Mutate(CountDown(strike), nullptr, &error);
            }
            // A forced status returns before the result is touched: the request's pointer and an
            // earlier result stay as they were.
            if (Member(strike.rule, "status") != nullptr) {
                entry.status = static_cast<int32_t>(
                    IntegerMember(strike.rule, "status", INT32_MIN, INT32_MAX, kFailure));
                return static_cast<int32_t>(entry.status);
            }
        }
        const std::string* ipv4 = StringMember(state, "ipv4");
        // Storing the new text ends the life of a pointer from an earlier execute. A state without
        // "ipv4" still gives a list of one entry, with an empty address.
        search.result = AddressListXml(ipv4 != nullptr ? *ipv4 : "");
        search.hasResult = true;
        // The caller borrows this pointer and must not free it. It holds until freeResult or the
        // next successful execute on this object.
        request->result = search.result.c_str();
        entry.out = ToBytes(search.result);
        entry.status = kOK;
        return kOK;
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
        return kFailure;
    }
}

void SearchFreeResult(void* self) {
    try {
        if (self == nullptr) {
            return;
        }
        SimSearch& search = *AsSearch(self);
        std::lock_guard<std::mutex> lock(search.mutex);
        CallRecord record(&search, "freeResult");
        // Freeing twice, or before a result exists, changes nothing but is marked in the journal.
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

const char* SearchGetResult(void* self) {
    try {
        if (self == nullptr) {
            return nullptr;
        }
        SimSearch& search = *AsSearch(self);
        std::lock_guard<std::mutex> lock(search.mutex);
        // Gives the same borrowed pointer as execute did, or null once freeResult has run. This
        // call leaves no journal line.
        return search.hasResult ? search.result.c_str() : nullptr;
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
        return nullptr;
    }
}

// Positional like the instance's table, with release, execute, freeResult and getResult after the
// null slot.
const NvSearchVtbl kAddressInfoTable = {nullptr, SearchRelease, AddressInfoExecute,
                                        SearchFreeResult, SearchGetResult};

}  // namespace

void* MakeAddressInfo(std::shared_ptr<Journal> journal) {
    // No drop function is set: the object holds only its text, which stays with it after the count
    // reaches 0.
    return MakeObject<SimSearch>(&kAddressInfoTable, std::move(journal));
}

}  // namespace printersim

// The one exported symbol, named in Info.plist.
extern "C" __attribute__((visibility("default"))) void* NvSimPrinterFactory(
    void* /*allocator*/, const NvUUIDBytes* type) {
    try {
        // Another plug-in type, or a null one, gets a null pointer before any object or journal
        // exists.
        if (!printersim::IsUUID(type, ZPT_PLUGIN_TYPE_UUID)) {
            return nullptr;
        }
        // Each instance starts a journal of its own. MakeObject gets a copy of the pointer,
        // because the "factory" line below still needs it.
        auto journal = std::make_shared<printersim::Journal>();
        printersim::SimInstance* instance =
            printersim::MakeObject<printersim::SimInstance>(&printersim::kInstanceTable, journal);
        // MakeObject has already drawn an id, which 0 replaces. In a fresh process the first
        // instance uses up 1, so the first interface it makes gets 2.
        instance->id = 0;
        instance->dropResourcesNoLock = printersim::DropInstanceNoLock;
        printersim::JournalEntry created;
        created.call = "factory";
        journal->Write(created);
        return instance;
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
        return nullptr;
    }
}
