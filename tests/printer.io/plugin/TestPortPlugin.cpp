// A scripted I/O plug-in for the tests: answers every port entry from TestPortControl and
// journals each call. Built as a bundle like the real plug-in.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "TestPortControl.h"
#include "ZPTPluginABI.h"

// C linkage keeps the plain name, so the symbol can be looked up by that name in the loaded
// bundle, and the visibility attribute exports it even when the build hides symbols by default.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The one state behind all entries below, which tests reach through TestPort_Control(). Its mutex
// is not recursive: the table functions lock it, so helpers such as Answer and Journal must rely
// on the caller's lock, and locking again in them would deadlock.
TestPortControl g_control;

// Queued statuses are used up one per call, and then the fixed one repeats. With 5 and 6 queued
// and 7 fixed for "open", successive opens answer 5, 6, 7, 7; with neither set they answer 0.
int32_t Answer(const std::string& entry) {
    // REQUIRES: g_control.mutex held.
    auto& queue = g_control.script.queued[entry];
    if (!queue.empty()) {
        int32_t status = queue.front();
        queue.pop_front();
        return status;
    }
    auto it = g_control.script.fixed.find(entry);
    return it != g_control.script.fixed.end() ? it->second : 0;
}

// Lets a script report a length that differs from the number of bytes copied. The sentinel is
// -1000, so that 0 and small negative lengths remain usable as overrides.
int64_t ReportedLength(int64_t actual) {
    int64_t override = g_control.script.replyLengthOverride;
    return override != -1000 ? override : actual;
}

// The table pointer has to stay the first member, because a caller finds the functions through the
// first word of the object. The address is empty until the init operation of PortExecute fills it
// in, and calls before that are journalled without a port name.
struct Port {
    const NvPortVtbl* vtbl;
    int refs = 1;
    std::string address;
};

struct Search {
    const NvSearchVtbl* vtbl;
    int refs = 1;
};

// Starts with one reference, which belongs to the caller of the factory. As in Port, the table
// pointer must come first.
struct Instance {
    const NvUnknownVtbl* vtbl;
    int refs = 1;
};

// One enumeration interface: the result of its last execute.
struct Enumeration {
    const NvSearchVtbl* vtbl;
    // A copy of the scripted text, so the pointer handed out by EnumerationGetResult does not
    // depend on later changes to the script.
    std::string result;
    bool hasResult = false;
};

// memcpy that accepts empty sources (whose data() may be null).
void CopyBytes(void* to, const void* from, size_t n) {
    if (n > 0) {
        std::memcpy(to, from, n);
    }
}

Port* AsPort(void* self) {
    return static_cast<Port*>(self);
}

// Needs g_control.mutex held and a live port, since it reads the port's address. The input bytes
// are copied, so the caller may reuse its buffer; a null pointer or a length of 0 or less gives an
// empty `in`.
void Journal(void* self, const char* call, int32_t code, const uint8_t* in, int64_t inLength,
             int64_t number, int32_t status) {
    TestPortCall entry;
    entry.call = call;
    entry.port = AsPort(self)->address;
    entry.code = code;
    if (in != nullptr && inLength > 0) {
        entry.in.assign(in, in + inLength);
    }
    entry.number = number;
    entry.status = status;
    g_control.journal.push_back(std::move(entry));
}

void PortRelease(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    // Journalled before the count goes down, because the delete below would take away the address
    // that Journal reads.
    Journal(self, "release", 0, nullptr, 0, 0, 0);
    g_control.portRefs--;
    if (--AsPort(self)->refs == 0) {
        delete AsPort(self);
    } else if (AsPort(self)->refs < 0) {
        g_control.underflow = true;
    }
}

int32_t PortExecute(void* self, int32_t op, const void* in) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("execute");
    const NvInitRecord* record = static_cast<const NvInitRecord*>(in);
    if (op == ZPT_EXECUTE_INIT && record != nullptr) {
        TestPortInit init;
        // A missing address is recorded as empty bytes, which lets a test see the difference in
        // `inits` without a crash in the plug-in.
        if (record->address != nullptr && record->address->bytes != nullptr) {
            init.address.assign(record->address->bytes,
                                record->address->bytes + record->address->length);
        }
        init.zeroWords = record->zero1 == nullptr && record->zero2 == nullptr;
        init.hasCallback = record->callback != nullptr;
        init.context = record->context;
        init.pluginPath = record->pluginPath != nullptr ? record->pluginPath : "";
        // Set before Journal runs, so the init call itself already appears under its printer's
        // address. PortOpen and PortClose count by this same text. The record is kept even when
        // the scripted status is a failure.
        AsPort(self)->address.assign(init.address.begin(), init.address.end());
        g_control.inits.push_back(init);
    }
    Journal(self, "execute", op, nullptr, 0, 0, status);
    return status;
}

void PortTerminate(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    Journal(self, "terminate", 0, nullptr, 0, 0, 0);
}

int32_t PortOpen(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("open");
    // Only a successful open counts. The count is raised before it is compared, so two opens of
    // one address without a close between them make mostOpenPorts 2, and it stays 2 after both are
    // closed.
    if (status == 0) {
        int& open = g_control.openPorts[AsPort(self)->address];
        g_control.mostOpenPorts = std::max(g_control.mostOpenPorts, ++open);
    }
    Journal(self, "open", 0, nullptr, 0, 0, status);
    return status;
}

void PortClose(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    // Lowered without any condition, so a close that follows a failed open shows up as a count of
    // -1.
    g_control.openPorts[AsPort(self)->address]--;
    Journal(self, "close", 0, nullptr, 0, 0, 0);
}

int32_t PortControl(void* self, int32_t code, void* arg) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    // The code is part of the key, so a script can fail one control, such as "control:203", while
    // the others still answer 0.
    int32_t status = Answer("control:" + std::to_string(code));
    TestPortScript& s = g_control.script;
    // The type behind `arg` depends on the code: a 32-bit integer to fill here, a 64-bit integer
    // to read when the mode is set, and a control element for the device ID and SNMP. The mode is
    // written only on success, so after a failure the caller still has its own value.
    if (code == ZPT_CONTROL_GET_MODE) {
        if (status == 0) {
            *static_cast<int32_t*>(arg) = s.mode;
        }
        Journal(self, "control", code, nullptr, 0, 0, status);
    } else if (code == ZPT_CONTROL_SET_MODE) {
        Journal(self, "control", code, nullptr, 0, *static_cast<int64_t*>(arg), status);
    } else if (code == ZPT_CONTROL_DEVICE_ID) {
        // This control answers in the request fields: `request` is the buffer to fill, which is
        // why its const is cast away, and requestLength is its capacity on entry and the reported
        // length on return. The capacity must be journalled before it is overwritten.
        NvControlElement* element = static_cast<NvControlElement*>(arg);
        Journal(self, "control", code, nullptr, 0, element->requestLength, status);
        if (status == 0) {
            // The copy is cut at the capacity: an ID of 10 bytes with room for 4 copies 4 and
            // reports 4, unless the script overrides the length.
            size_t n = std::min<size_t>(s.deviceID.size(), element->requestLength);
            CopyBytes(const_cast<uint8_t*>(element->request), s.deviceID.data(), n);
            element->requestLength = ReportedLength(static_cast<int64_t>(n));
        }
    } else if (code == ZPT_CONTROL_SNMP) {
        // Here the request is real input and the answer goes to the separate reply buffer, with
        // replyLength as capacity first and length afterwards.
        NvControlElement* element = static_cast<NvControlElement*>(arg);
        Journal(self, "control", code, element->request, element->requestLength,
                element->replyLength, status);
        if (status == 0) {
            size_t n = std::min<size_t>(s.controlReply.size(), element->replyLength);
            CopyBytes(element->reply, s.controlReply.data(), n);
            element->replyLength = ReportedLength(static_cast<int64_t>(n));
        }
    } else {
        // For other codes `arg` is not touched, as its type is not known here.
        Journal(self, "control", code, nullptr, 0, 0, status);
    }
    return status;
}

int32_t PortCancel(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("cancel");
    Journal(self, "cancel", 0, nullptr, 0, 0, status);
    return status;
}

int32_t PortWrite(void* self, const uint8_t* bytes, int64_t* length) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("write");
    // Keeps a copy of the written bytes, also when the scripted status is a failure. *length is
    // left as the caller set it.
    Journal(self, "write", 0, bytes, *length, *length, status);
    return status;
}

int32_t PortFlush(void* self, uint8_t writeThrough) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("flush");
    Journal(self, "flush", 0, nullptr, 0, writeThrough, status);
    return status;
}

int32_t PortTab(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    // Takes no status from the script; the call is journalled and succeeds.
    Journal(self, "tab", 0, nullptr, 0, 0, 0);
    return 0;
}

int32_t PortStatus(void* self, uint8_t* buffer) {
    // The delay is read under the lock but slept without it, so other threads can still enter the
    // plug-in during a slow status. Holding the mutex over the sleep would make the plug-in itself
    // serialise the calls and hide what a lock test wants to see.
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(g_control.mutex);
        delay = g_control.script.statusDelayMs;
    }
    if (delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("status");
    if (status == 0) {
        const std::vector<uint8_t>& record = g_control.script.statusBuffer;
        // The caller's buffer must have room for 257 bytes; a longer script record is cut there,
        // and a shorter one leaves the rest of the buffer as it was.
        CopyBytes(buffer, record.data(), std::min<size_t>(record.size(), 257));
    }
    Journal(self, "status", 0, nullptr, 0, 0, status);
    return status;
}

int32_t PortRead(void* self, uint8_t* buffer, int64_t* length) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("read");
    // Records the capacity asked for, so it has to run before *length is replaced by the reported
    // length. After a failure both the buffer and *length stay unchanged.
    Journal(self, "read", 0, nullptr, 0, *length, status);
    if (status == 0) {
        size_t n = std::min<size_t>(g_control.script.readReply.size(), *length);
        CopyBytes(buffer, g_control.script.readReply.data(), n);
        *length = ReportedLength(static_cast<int64_t>(n));
    }
    return status;
}

int32_t PortControlExchange(void* self, NvControlElement* element) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("controlExchange");
    Journal(self, "controlExchange", 0, element->request, element->requestLength,
            element->replyLength, status);
    // Unlike the SNMP branch of PortControl, this copies the reply whatever the status is, so a
    // script can combine a failure with reply bytes.
    const std::vector<uint8_t>& reply = g_control.script.controlReply;
    size_t n = std::min<size_t>(reply.size(), element->replyLength);
    CopyBytes(element->reply, reply.data(), n);
    element->replyLength = ReportedLength(static_cast<int64_t>(n));
    return status;
}

int32_t PortInformation(void* self, NvZPTXInfo* info) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("information");
    // On failure portKind keeps the value the caller put there.
    if (status == 0) {
        info->portKind = g_control.script.portKind;
    }
    Journal(self, "information", 0, nullptr, 0, 0, status);
    return status;
}

// The order must follow NvPortVtbl exactly. Several entries share one signature, for example
// PortOpen, PortCancel and PortTab, so the compiler would accept two of them swapped.
const NvPortVtbl kPortTable = {nullptr,   PortRelease,         PortExecute,    PortTerminate,
                               PortOpen,  PortClose,           PortControl,    PortCancel,
                               PortWrite, PortFlush,           PortTab,        PortStatus,
                               PortRead,  PortControlExchange, PortInformation};

void SearchRelease(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    g_control.journal.push_back({"searchRelease", "", 0, {}, 0, 0});
    // Deletes the object at the first release, without looking at its count; the caller may not
    // use the interface after that.
    delete static_cast<Search*>(self);
}

int32_t SearchExecute(void* /*self*/, int32_t op, const void* in) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("searchExecute");
    const NvAddressInfoRecord* record = static_cast<const NvAddressInfoRecord*>(in);
    TestPortCall entry{"searchExecute", "", op, {}, 0, status};
    if (record != nullptr && record->address != nullptr) {
        entry.in.assign(record->address->bytes, record->address->bytes + record->address->length);
    }
    g_control.journal.push_back(entry);
    if (status == 0 && op == ZPT_EXECUTE_ADDRESS_INFO) {
        // The answer travels back in the caller's own record, which must not be null for this
        // operation. It points into the script's string, so it is valid only until a test changes
        // or resets the script.
        const_cast<NvAddressInfoRecord*>(record)->result =
            g_control.script.addressInfoResult.c_str();
    }
    return status;
}

void SearchFreeResult(void* /*self*/) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    // There is nothing to free, as the text belongs to the script. The entry lets tests check that
    // the caller did hand the result back.
    g_control.journal.push_back({"freeResult", "", 0, {}, 0, 0});
}

const char* SearchGetResult(void* /*self*/) {
    // Results of this interface are returned through the record in SearchExecute, so there is none
    // to fetch here.
    return nullptr;
}

const NvSearchVtbl kSearchTable = {nullptr, SearchRelease, SearchExecute, SearchFreeResult,
                                   SearchGetResult};

// The text of the <string> after <key>InfoTCPIPAddress</key> in the input XML.
std::string ProbedAddress(const std::string& xml) {
    const std::string key = "<key>InfoTCPIPAddress</key>";
    size_t at = xml.find(key);
    // Stays at npos when the key is missing; otherwise the search starts behind the key, so a
    // <string> of an earlier entry is not picked up.
    at = at == std::string::npos ? at : xml.find("<string>", at + key.size());
    if (at == std::string::npos) {
        return "";
    }
    // Skips the 8 characters of "<string>". For <key>InfoTCPIPAddress</key><string>abc</string>
    // the answer is "abc"; entities are not decoded, and a missing closing tag gives an empty
    // text.
    at += 8;
    const size_t end = xml.find("</string>", at);
    return end == std::string::npos ? "" : xml.substr(at, end - at);
}

void EnumerationRelease(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    g_control.journal.push_back({"enumerationRelease", "", 0, {}, 0, 0});
    delete static_cast<Enumeration*>(self);
}

int32_t EnumerationExecute(void* self, int32_t op, const void* in) {
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(g_control.mutex);
        delay = g_control.script.enumerationDelayMs;
    }
    // Slept without the lock, as in PortStatus, so that several enumerations can wait at the same
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::lock_guard<std::mutex> lock(g_control.mutex);
    Enumeration* enumeration = static_cast<Enumeration*>(self);
    int32_t status = Answer("enumerate:" + std::to_string(op));
    std::string input;
    const std::string* result = nullptr;
    if (op == ZPT_ENUMERATE_LOCAL_PORTS || op == ZPT_ENUMERATE_ADDRESS) {
        input = in != nullptr ? static_cast<const char*>(in) : "";
        g_control.enumerationInputs.push_back(input);
        if (op == ZPT_ENUMERATE_LOCAL_PORTS) {
            result = &g_control.script.localPorts;
        } else {
            auto it = g_control.script.addressPorts.find(ProbedAddress(input));
            result = it != g_control.script.addressPorts.end() ? &it->second : nullptr;
            // An address without a script entry answers -65, but a failure scripted under
            // "enumerate:4" wins over it. An entry with an empty text keeps status 0 and gives no
            // result.
            status = status == 0 && result == nullptr ? -65 : status;
        }
    } else if (op == ZPT_ENUMERATE_ALL_PORTS && in != nullptr) {
        const NvPortListRecord* record = static_cast<const NvPortListRecord*>(in);
        // Writes a null string as "(null)", so a test can tell it from an empty one.
        auto text = [](const char* t) { return std::string(t != nullptr ? t : "(null)"); };
        std::string fields = text(record->version1) + "," + text(record->version2) + "," +
                             std::to_string(record->zero1) + "," + std::to_string(record->one);
        for (void* word : record->zero2) {
            fields += word == nullptr ? ",0" : ",x";
        }
        fields += "," + text(record->pluginPath) + "," + std::to_string(record->zero3);
        g_control.portListRecords.push_back(fields);
        result = &g_control.script.allPorts;
    }
    // A failure, an operation without a result and an empty text all clear what an earlier execute
    // left, so EnumerationGetResult answers null and not a stale list.
    enumeration->hasResult = status == 0 && result != nullptr && !result->empty();
    enumeration->result = enumeration->hasResult ? *result : "";
    g_control.journal.push_back({"enumerate", "", op, {input.begin(), input.end()}, 0, status});
    return status;
}

void EnumerationFreeResult(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    g_control.journal.push_back({"enumerationFreeResult", "", 0, {}, 0, 0});
    // Dropping the flag is enough to make later fetches answer null; the text itself stays until
    // the next execute or the release.
    static_cast<Enumeration*>(self)->hasResult = false;
}

const char* EnumerationGetResult(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    const Enumeration* enumeration = static_cast<const Enumeration*>(self);
    // The pointer refers to the object's own string, so the caller has to copy the text before it
    // executes again or releases the interface.
    return enumeration->hasResult ? enumeration->result.c_str() : nullptr;
}

const NvSearchVtbl kEnumerationTable = {nullptr, EnumerationRelease, EnumerationExecute,
                                        EnumerationFreeResult, EnumerationGetResult};

// Accepts 32 hex digits with dashes anywhere between them. Only upper-case letters count, so a
// lower-case UUID text is refused, and `out` may be partly filled when the answer is false.
bool ParseFixedUUID(const char* text, NvUUIDBytes* out) {
    int k = 0;
    for (const char* p = text; *p != '\0' && k < 32; ++p) {
        if (*p == '-') {
            continue;
        }
        char c = *p;
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) {
            return false;
        }
        // Even digits set the high half of a byte and odd ones add the low half: "4F" first stores
        // 0x40 and then makes it 0x4F. The order matters, as the first step overwrites the byte.
        if (k % 2 == 0) {
            out->b[k / 2] = static_cast<uint8_t>(v << 4);
        } else {
            out->b[k / 2] |= static_cast<uint8_t>(v);
        }
        ++k;
    }
    return k == 32;
}

bool Is(const NvUUIDBytes* iid, const char* text) {
    NvUUIDBytes want{};
    // A text that does not parse matches nothing, not even an all-zero id. `iid` must not be null;
    // MakeInstance checks that before it calls.
    return ParseFixedUUID(text, &want) && std::memcmp(iid->b, want.b, 16) == 0;
}

uint32_t InstanceAddRef(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    // Two counts move together: the shared one tells tests whether references are left over across
    // all instances, and the object's own one decides when it is deleted.
    g_control.instanceRefs++;
    g_control.journal.push_back({"AddRef", "", 0, {}, 0, 0});
    return static_cast<uint32_t>(++static_cast<Instance*>(self)->refs);
}

uint32_t InstanceRelease(void* self) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    g_control.instanceRefs--;
    g_control.journal.push_back({"Release", "", 0, {}, 0, 0});
    Instance* instance = static_cast<Instance*>(self);
    // Kept in a local variable because the return value is needed after the object may have been
    // deleted.
    int refs = --instance->refs;
    if (refs < 0) {
        g_control.underflow = true;
    }
    if (refs == 0) {
        delete instance;
    }
    return static_cast<uint32_t>(refs < 0 ? 0 : refs);
}

int32_t InstanceQueryInterface(void* self, const NvUUIDBytes* iid, void** out) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    int32_t status = Answer("queryInterface");
    // Journals the scripted status. An unknown interface is therefore listed with 0 here although
    // the call answers -50, and *out is null in both kinds of failure.
    g_control.journal.push_back({"queryInterface", "", 0, {}, 0, status});
    *out = nullptr;
    if (status != 0) {
        return status;
    }
    if (Is(iid, ZPT_PORT_INTERFACE_UUID)) {
        // A port has its own count and does not hold a reference on the instance, so each of the
        // two must be released separately.
        g_control.portRefs++;
        *out = new Port{&kPortTable, 1, ""};
    } else if (Is(iid, ZPT_ADDRESS_INFO_INTERFACE_UUID)) {
        *out = new Search{&kSearchTable, 1};
    } else if (Is(iid, ZPT_ENUMERATION_INTERFACE_UUID)) {
        *out = new Enumeration{&kEnumerationTable, "", false};
    } else if (Is(iid, ZPT_IUNKNOWN_UUID)) {
        // Hands out the same object once more, so the caller owes one more Release for it.
        g_control.instanceRefs++;
        ++static_cast<Instance*>(self)->refs;
        *out = self;
    } else {
        return -50;
    }
    return 0;
}

const NvUnknownVtbl kInstanceTable = {nullptr, InstanceQueryInterface, InstanceAddRef,
                                      InstanceRelease};

void* MakeInstance(const char* factory, const NvUUIDBytes* type) {
    std::lock_guard<std::mutex> lock(g_control.mutex);
    // Recorded before the type is checked, so a test can see which factory was called even when it
    // answers null.
    g_control.factoryUsed = factory;
    if (type == nullptr || !Is(type, ZPT_PLUGIN_TYPE_UUID)) {
        return nullptr;
    }
    // Matches the reference the new instance starts with; the caller gives it back through
    // InstanceRelease.
    g_control.instanceRefs++;
    return new Instance{&kInstanceTable, 1};
}

}  // namespace

TEST_EXPORT void* TestPortFactory(void* /*allocator*/, const NvUUIDBytes* type) {
    return MakeInstance("TestPortFactory", type);
}

// Behaves like the first factory and differs only in the name it records, which lets tests tell
// which of the two was chosen.
TEST_EXPORT void* TestPortSecondFactory(void* /*allocator*/, const NvUUIDBytes* type) {
    return MakeInstance("TestPortSecondFactory", type);
}

// The pointer is valid while the bundle stays loaded. Callers that touch the state while other
// threads may be inside the plug-in must hold its mutex.
TEST_EXPORT TestPortControl* TestPort_Control() {
    return &g_control;
}
