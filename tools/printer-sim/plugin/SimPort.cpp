// The port interface of the simulated printer: one printer state file reached through the
// plug-in address "sim:" + path.

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

#include "SimFaults.h"
#include "SimObjects.h"
#include "SimPacketChannel.h"
#include "SimRemoteStream.h"
#include "SimSnmp.h"
#include "SimState.h"
#include "SimStatusRecord.h"
#include "SimWire.h"
#include "UnwoundStack.h"

namespace printersim {

namespace {

// Plug-in statuses the simulator answers by itself.
constexpr int32_t kOK = 0;
// Given by open when the lock on the printer's ".port" file cannot be taken.
constexpr int32_t kBusy = 1;
constexpr int32_t kBadArgument = -50;
constexpr int32_t kOffline = -65;
constexpr int32_t kNoFile = -43;
constexpr int32_t kNotOpen = -28;
constexpr int32_t kFailure = -1;

// One port goes through execute, open, the transfers, close and terminate. Execute finds the state
// file, open takes the printer's lock, close gives it back, and terminate also asks for a new
// execute. Guarded holds the mutex around these calls, so the helpers below take none.
struct SimPort : SimObject {
    // All guarded by mutex.
    bool initialised = false;
    // True exactly while portLockFd holds the lock; the two are set and cleared together.
    bool open = false;
    std::string statePath;
    // A copy of the file, taken by execute and open and renewed by each successful Change. Other
    // calls answer from this copy, so an outside edit shows only after one of these.
    picojson::object state;
    // Set only by an execute that succeeds.
    NvErrorCallback callback = nullptr;
    void* callbackContext = nullptr;
    int portLockFd = -1;  // flock on STATE + ".port" while open
    RemoteStream stream;
    std::deque<Bytes> replies;  // remote replies waiting for read

    // Can be called repeatedly, since -1 marks a lock already given back. Closing the descriptor
    // releases the flock. Replies and stream state stay until the next open clears them.
    void UnlockPortNoLock() {
        if (portLockFd >= 0) {
            ::close(portLockFd);
            portLockFd = -1;
        }
        open = false;
    }
};

void DropPortNoLock(SimObject* object) {
    // ReleaseObject calls this under the mutex when the count reaches 0, so a port released
    // without close still frees the printer for others.
    static_cast<SimPort*>(object)->UnlockPortNoLock();
}

SimPort* AsPort(void* self) {
    return static_cast<SimPort*>(static_cast<SimObject*>(self));
}

// Applies a change to the state file and, on success, takes the file's new content.
void Change(SimPort& port, const StateChange& change, JournalEntry& entry) {
    // An empty change is normal: it comes from answers that alter nothing, and then the file is
    // not touched.
    if (!change || port.statePath.empty()) {
        return;
    }
    std::string error;
    picojson::object after;
    if (StateFile(port.statePath).Mutate(change, &after, &error)) {
        // If the file cannot be changed, the port keeps its old copy and the call goes on; only
        // the journal line shows the reason.
        port.state = std::move(after);
    } else {
        entry.extra["stateError"] = picojson::value(error);
    }
}

// Looks up the fault of this call and carries out its side effects (count, delay, error
// callback). Returns the rule when one struck.
const picojson::object* Strike(SimPort& port, JournalEntry& entry, FaultStrike& strike,
                               const std::string& on, const Bytes& request, int64_t code) {
    // The rule is kept in the caller's strike, not in port.state, because Change replaces
    // port.state below. The returned pointer is therefore good only as long as that strike lives.
    strike = FindFault(port.state, on, request, code);
    if (strike.passed) {
        Change(port, CountDown(strike), entry);
    }
    // Null tells the caller that no rule struck. The helpers that take a rule accept null and then
    // give the normal behaviour.
    if (!strike.found) {
        return nullptr;
    }
    entry.extra["fault"] = picojson::value(static_cast<double>(strike.index));
    if (IsCounted(strike)) {
        Change(port, CountDown(strike), entry);
    }
    // The sleep happens with the port's mutex held, so another thread's call on this port waits as
    // well. The rule cannot ask for more than kMaxDelayMs.
    const int64_t delay =
        std::min(kMaxDelayMs, IntegerMember(strike.rule, "delayMs", 0, INT32_MAX, 0));
    if (delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    // The member's value is the status handed to the callback, so even 0 starts the call. A port
    // without a callback skips this effect.
    if (Member(strike.rule, "callbackThread") != nullptr && port.callback != nullptr) {
        const int32_t status = static_cast<int32_t>(
            IntegerMember(strike.rule, "callbackThread", INT32_MIN, INT32_MAX, kFailure));
        NvErrorCallback callback = port.callback;
        void* context = port.callbackContext;
        int32_t answered = 0;
        // The callback runs on a thread of its own, and the join keeps the captured locals alive
        // until it has answered. It must not call this port, whose mutex stays locked until then.
        std::thread caller([&] { answered = callback(context, status, "simulated error"); });
        caller.join();
        entry.extra["callbackAnswer"] = picojson::value(static_cast<double>(answered));
    }
    return &strike.rule;
}

// The "status" effect of a rule, if it has one.
bool ForcedStatus(const picojson::object* rule, int32_t* status) {
    // On false the status is left untouched, so a caller can preset the value it wants without a
    // rule.
    if (rule == nullptr || Member(*rule, "status") == nullptr) {
        return false;
    }
    *status = static_cast<int32_t>(IntegerMember(*rule, "status", INT32_MIN, INT32_MAX, kFailure));
    return true;
}

bool ForcedReply(const picojson::object* rule, Bytes* reply) {
    // False, for a rule without "reply" or with text that FromHex refuses, makes the caller fall
    // back to its normal answer.
    const std::string* text = rule != nullptr ? StringMember(*rule, "reply") : nullptr;
    return text != nullptr && FromHex(*text, reply);
}

// Copies `answer` into a buffer of `capacity` and gives the length to report: the bytes
// copied, or the rule's "replyLength".
int64_t CopyOut(const Bytes& answer, uint8_t* buffer, int64_t capacity,
                const picojson::object* rule, JournalEntry& entry) {
    // A negative capacity becomes 0 before the cast, which would otherwise turn it into a huge
    // size. With a 10-byte answer and room for 4, 4 bytes are copied and 4 is reported.
    const std::size_t copied = std::min<std::size_t>(
        answer.size(), static_cast<std::size_t>(std::max<int64_t>(0, capacity)));
    // With nothing to copy the buffer may be null, and memcpy must not get a null pointer.
    if (copied > 0) {
        std::memcpy(buffer, answer.data(), copied);
    }
    entry.out.assign(answer.begin(), answer.begin() + copied);
    // The rule changes only the reported number: with "replyLength" 99 the example still copies 4
    // bytes but reports 99.
    if (rule != nullptr && Member(*rule, "replyLength") != nullptr) {
        return IntegerMember(*rule, "replyLength", INT32_MIN, INT32_MAX, 0);
    }
    return static_cast<int64_t>(copied);
}

// Reads the state file afresh for execute and open. A failed load leaves port.state as it was,
// because the file is read into a local object first.
bool LoadState(SimPort& port, JournalEntry& entry, int32_t* status) {
    std::string error;
    picojson::object state;
    // The status depends on errno, so it is taken before any other call can change it: ENOENT
    // gives kNoFile, another value kBadArgument.
    if (!StateFile(port.statePath).Load(&state, &error)) {
        *status = errno == ENOENT ? kNoFile : kBadArgument;
        entry.extra["stateError"] = picojson::value(error);
        // The state names no journal now, so the reason goes where its journal normally lies.
        port.journal->SetPath(port.statePath + ".journal");
        return false;
    }
    port.state = std::move(state);
    if (const std::string* journal = StringMember(port.state, "journal")) {
        port.journal->SetPath(*journal);
    }
    // Makes this the state in which the instance's queryInterface looks for faults.
    SetLastStatePath(port.statePath);
    return true;
}

// The status record of one read; counts a cleaning read down.
bool StatusRecordOfRead(SimPort& port, std::size_t maxBody, const picojson::object* rule,
                        JournalEntry& entry, Bytes* record) {
    // A running cleaning overrides the state's own code. With "cleaningLeft" 2, two reads report
    // cleaning and leave 1 and then 0 in the file; the third gives the state's code.
    uint8_t code = StateStatusCode(port.state);
    if (IntegerMember(port.state, "cleaningLeft", 0, INT32_MAX, 0) > 0) {
        code = kStatusCleaning;
        Change(
            port,
            [](picojson::object& s) {
                // The count is read again, because the change works on the file's content, which
                // may differ from the port's copy. It stops at 0.
                const int64_t left = IntegerMember(s, "cleaningLeft", 0, INT32_MAX, 0);
                s["cleaningLeft"] = picojson::value(static_cast<double>(left > 0 ? left - 1 : 0));
                return true;
            },
            entry);
    }
    std::string error;
    // The record is built from the state after the countdown, but the code was chosen before it,
    // so the last cleaning read still reports cleaning.
    if (!BuildStatusRecord(port.state, code, maxBody, record, &error)) {
        entry.extra["stateError"] = picojson::value(error);
        return false;
    }
    // A distortion works on the finished record, after the body limit was applied.
    if (rule != nullptr) {
        if (const picojson::object* distortion = ObjectMember(*rule, "record")) {
            *record = DistortRecord(*record, *distortion);
        }
    }
    return true;
}

void RunRemoteCommand(SimPort& port, const Bytes& command, JournalEntry& entry,
                      Bytes* reply = nullptr) {
    // The answer is worked out from the state before the command's change, and the change is
    // applied even when the command has no reply.
    RemoteAnswer answer = AnswerRemoteCommand(command, port.state);
    Change(port, answer.change, entry);
    if (!answer.hasReply) {
        return;
    }
    // SNMP passes a place for the reply and answers in the same call. PortWrite passes none, so
    // the reply waits in the queue for a later PortRead.
    if (reply != nullptr) {
        *reply = answer.reply;
    } else {
        port.replies.push_back(std::move(answer.reply));
    }
}

// Runs `body` with the port locked, journals the call and keeps every exception inside.
template <typename Body>
int32_t Guarded(void* self, const char* call, Body&& body) {
    // Without a port there is no journal to write to, so a null pointer leaves no line.
    if (self == nullptr) {
        return kBadArgument;
    }
    try {
        SimPort& port = *AsPort(self);
        // Locked before the record is made, so the record's destructor writes the line while the
        // port is still locked, and lines of one port keep the order of its calls.
        std::lock_guard<std::mutex> lock(port.mutex);
        CallRecord record(&port, call);
        // A dead port is still in memory, so the call can be journaled and refused here, before
        // the body sees it.
        if (port.dead) {
            record.Entry().extra["error"] = picojson::value(std::string("call after free"));
            record.Entry().status = kFailure;
            return kFailure;
        }
        int32_t status = kFailure;
        // The inner try turns an exception of the body into a status while the record still exists
        // to note it. The outer one catches what fails around it, such as taking the lock.
        try {
            status = body(port, record.Entry());
        } catch (abi::__forced_unwind&) {
            nuvel::ClearUnwoundStack(__builtin_frame_address(0));
            // A delay in Strike sleeps, and sleeping is a cancellation point, so a cancelled
            // thread can unwind from within the body. The exception passes both handlers, and the
            // lock is released on the way.
            throw;  // a cancelled caller thread must unwind
        } catch (...) {
            record.Entry().extra["error"] = picojson::value(std::string("exception"));
            status = kFailure;
        }
        record.Entry().status = status;
        return status;
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
        return kFailure;
    }
}

void PortRelease(void* self) {
    try {
        // Does not go through Guarded, because ReleaseObject takes the mutex itself and journals a
        // dead port as an underflow.
        if (self != nullptr) {
            ReleaseObject(AsPort(self), "release");
        }
    } catch (abi::__forced_unwind&) {
        nuvel::ClearUnwoundStack(__builtin_frame_address(0));
        throw;  // a cancelled caller thread must unwind
    } catch (...) {
    }
}

int32_t PortExecute(void* self, int32_t op, const void* in) {
    return Guarded(self, "execute", [&](SimPort& port, JournalEntry& entry) -> int32_t {
        entry.code = picojson::value(static_cast<double>(op));
        // Initialisation is the only operation; another code or a null record is refused before
        // the record is read.
        if (op != ZPT_EXECUTE_INIT || in == nullptr) {
            return kBadArgument;
        }
        const NvInitRecord* init = static_cast<const NvInitRecord*>(in);
        picojson::object record;
        // Copied before the address is checked, so the journal also shows an address that is then
        // refused, unless it is longer than 4096 bytes.
        if (init->address != nullptr && init->address->bytes != nullptr &&
            init->address->length >= 0 && init->address->length <= 4096) {
            entry.in.assign(init->address->bytes, init->address->bytes + init->address->length);
        }
        record["zero1"] = picojson::value(init->zero1 == nullptr);
        record["zero2"] = picojson::value(init->zero2 == nullptr);
        record["callback"] = picojson::value(init->callback != nullptr);
        char context[32];
        // The context belongs to the caller and is only printed as a pointer and handed back to
        // the callback; the port does not read through it.
        std::snprintf(context, sizeof(context), "%p", init->context);
        record["context"] = picojson::value(std::string(context));
        record["pluginPath"] = init->pluginPath != nullptr
                                   ? picojson::value(std::string(init->pluginPath))
                                   : picojson::value();
        entry.extra["init"] = picojson::value(record);
        const std::string path = StatePathOfAddress(init->address);
        if (path.empty()) {
            return kBadArgument;
        }
        // Set before LoadState, which reads the file from this path. The fault rules lie in the
        // state, so they can only be looked up after the load.
        port.statePath = path;
        int32_t status = kOK;
        if (!LoadState(port, entry, &status)) {
            return status;
        }
        FaultStrike strike;
        const picojson::object* rule = Strike(port, entry, strike, "execute", entry.in, op);
        if (ForcedStatus(rule, &status)) {
            return status;
        }
        // Reached only without a forced status. During a first execute the port has no callback
        // yet, so a "callbackThread" rule for that call has nobody to call.
        port.callback = init->callback;
        port.callbackContext = init->context;
        port.initialised = true;
        return kOK;
    });
}

void PortTerminate(void* self) {
    Guarded(self, "terminate", [](SimPort& port, JournalEntry&) -> int32_t {
        // Also gives the lock back when the caller did not close first. Afterwards open and
        // control are refused until execute succeeds again.
        port.UnlockPortNoLock();
        port.initialised = false;
        return kOK;
    });
}

int32_t PortOpen(void* self) {
    return Guarded(self, "open", [](SimPort& port, JournalEntry& entry) -> int32_t {
        if (!port.initialised) {
            return kBadArgument;
        }
        int32_t status = kOK;
        // Loaded again, so edits made to the file since execute count for this session, its fault
        // rules included.
        if (!LoadState(port, entry, &status)) {
            return status;
        }
        FaultStrike strike;
        const picojson::object* rule = Strike(port, entry, strike, "open", Bytes(), kNoCode);
        if (ForcedStatus(rule, &status)) {
            return status;
        }
        // A second open must not reach flock: a lock taken through a new descriptor conflicts with
        // the old one even in the same process, and the port would find itself busy. Faults are
        // still applied first.
        if (port.open) {
            return kOK;
        }
        // A file of its own next to the state carries the lock and is created when needed.
        // O_CLOEXEC keeps a program started by this process from inheriting the descriptor and
        // holding the printer.
        int fd = ::open((port.statePath + ".port").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return kNoFile;
        }
        // LOCK_NB makes a taken printer answer at once instead of blocking the caller with the
        // port's mutex held.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Another open port on this printer, in any process.
            ::close(fd);
            return kBusy;
        }
        port.portLockFd = fd;
        port.open = true;
        // A new session starts empty, so half a command or an unread reply from before the last
        // close cannot mix with it.
        port.stream = RemoteStream();
        port.replies.clear();
        return kOK;
    });
}

void PortClose(void* self) {
    Guarded(self, "close", [](SimPort& port, JournalEntry&) -> int32_t {
        // The port stays initialised, so open may follow without another execute. Closing a port
        // that is not open does nothing.
        port.UnlockPortNoLock();
        return kOK;
    });
}

int32_t ControlSnmp(SimPort& port, NvControlElement* element, const picojson::object* rule,
                    JournalEntry& entry) {
    const std::string* communityText = StringMember(port.state, "community");
    // A state without "community" answers to "public".
    const Bytes community = ToBytes(communityText != nullptr ? *communityText : "public");
    const Bytes request(element->request, element->request + element->requestLength);
    // Replaces the input with a masked copy before the checks below, so refused requests are
    // journaled too, without showing the community.
    entry.in = MaskCommunity(request, community);
    if (IntegerMember(port.state, "portKind", 0, 65535, 0) != ZPT_PORT_KIND_NETWORK) {
        return kBadArgument;
    }
    SnmpGetRequest decoded;
    std::string error;
    if (!DecodeGetRequest(request, &decoded, &error)) {
        entry.extra["error"] = picojson::value(error);
        return kBadArgument;
    }
    // SNMP agents do not answer a wrong community, so the caller gets the offline status here and
    // not a bad argument.
    if (decoded.community != community) {
        return kOffline;
    }
    Bytes reply;
    // The command runs before a forced reply is looked at, so its change to the state takes place
    // even if the rule supplies the response.
    RunRemoteCommand(port, decoded.command, entry, &reply);
    Bytes response;
    if (!ForcedReply(rule, &response)) {
        // The error status travels inside the encoded response, while the call itself still
        // returns kOK.
        const int64_t errorStatus =
            rule != nullptr ? IntegerMember(*rule, "snmpErrorStatus", 0, 255, 0) : 0;
        response = EncodeGetResponse(decoded, errorStatus, reply);
    }
    // replyLength is the capacity on entry and the reported length on return.
    element->replyLength = CopyOut(response, element->reply, element->replyLength, rule, entry);
    // Masks only the journal's copy; the caller's buffer has already received the true bytes.
    entry.out = MaskCommunity(entry.out, community);
    return kOK;
}

int32_t PortControl(void* self, int32_t code, void* arg) {
    return Guarded(self, "control", [&](SimPort& port, JournalEntry& entry) -> int32_t {
        entry.code = picojson::value(static_cast<double>(code));
        // Control needs a successful execute but not an open port.
        if (!port.initialised) {
            return kBadArgument;
        }
        Bytes request;
        NvControlElement* element = static_cast<NvControlElement*>(arg);
        // A malformed element is refused before the fault lookup, so it cannot use up a counted
        // rule.
        if ((code == ZPT_CONTROL_SNMP || code == ZPT_CONTROL_DEVICE_ID) &&
            (element == nullptr || element->requestLength < 0 ||
             (element->request == nullptr && element->requestLength > 0))) {
            return kBadArgument;
        }
        if (code == ZPT_CONTROL_SNMP) {
            if (element->reply == nullptr || element->replyLength < 0) {
                return kBadArgument;
            }
            // Only SNMP gives the fault lookup request bytes to match; the other codes are matched
            // with an empty request.
            request.assign(element->request, element->request + element->requestLength);
        }
        FaultStrike strike;
        const picojson::object* rule = Strike(port, entry, strike, "control", request, code);
        int32_t status = kOK;
        // Decided before the switch, so a rule can force a status even for a code that the switch
        // would refuse.
        if (ForcedStatus(rule, &status)) {
            return status;
        }
        switch (code) {
            case ZPT_CONTROL_GET_MODE: {
                if (arg == nullptr) {
                    return kBadArgument;
                }
                // Writes four bytes to the caller's argument, whereas setting the mode below reads
                // eight.
                const int32_t mode = static_cast<int32_t>(
                    IntegerMember(port.state, "mode", INT32_MIN, INT32_MAX, 0));
                std::memcpy(arg, &mode, sizeof(mode));
                AppendLE32(entry.out, static_cast<uint32_t>(mode));
                return kOK;
            }
            case ZPT_CONTROL_SET_MODE: {
                if (arg == nullptr) {
                    return kBadArgument;
                }
                int64_t value = 0;
                std::memcpy(&value, arg, sizeof(value));
                // The value goes into the journal as two little-endian halves: 0x100000002 becomes
                // 02 00 00 00 01 00 00 00. It is not stored, so reading the mode still gives the
                // state's "mode".
                AppendLE32(entry.in, static_cast<uint32_t>(value & 0xFFFFFFFF));
                AppendLE32(entry.in, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
                return kOK;
            }
            case ZPT_CONTROL_DEVICE_ID: {
                Bytes id;
                // A missing "deviceID" counts as empty text. In this operation the element's
                // request pointer is the destination, and requestLength is first the capacity and
                // then the reported length.
                if (!ForcedReply(rule, &id)) {
                    const std::string* text = StringMember(port.state, "deviceID");
                    id = ToBytes(text != nullptr ? *text : "");
                }
                // The buffer and its capacity are the element's first two words.
                element->requestLength = CopyOut(id, const_cast<uint8_t*>(element->request),
                                                 element->requestLength, rule, entry);
                return kOK;
            }
            case ZPT_CONTROL_SNMP:
                return ControlSnmp(port, element, rule, entry);
            default:
                return kBadArgument;
        }
    });
}

int32_t PortCancel(void* self) {
    // Has no effect on the port and works in any state; the shared wrapper still journals the call
    // and refuses a dead port.
    return Guarded(self, "cancel", [](SimPort&, JournalEntry&) -> int32_t { return kOK; });
}

int32_t PortWrite(void* self, const uint8_t* bytes, int64_t* len) {
    return Guarded(self, "write", [&](SimPort& port, JournalEntry& entry) -> int32_t {
        if (len == nullptr || *len < 0 || (bytes == nullptr && *len > 0)) {
            return kBadArgument;
        }
        // Taken before the open check, so the journal shows the bytes of a refused write as well.
        if (bytes != nullptr) {
            entry.in.assign(bytes, bytes + *len);
        }
        if (!port.open) {
            return kNotOpen;
        }
        FaultStrike strike;
        const picojson::object* rule = Strike(port, entry, strike, "write", entry.in, kNoCode);
        int32_t status = kOK;
        if (ForcedStatus(rule, &status)) {
            return status;
        }
        std::vector<RemoteEvent> events;
        // The stream belongs to the port and not to this call, so what it keeps carries over from
        // one write to the next. Spooler and command events come back in a list.
        port.stream.Feed(entry.in.data(), entry.in.size(), &events);
        for (const RemoteEvent& event : events) {
            if (event.kind == RemoteEvent::Spooler) {
                JournalEntry spooled;
                spooled.port = port.id;
                spooled.call = "spooler";
                spooled.in = event.bytes;
                // Event lines are written directly, so they stand before the "write" line, which
                // the wrapper's record writes last.
                port.journal->Write(spooled);
            } else if (event.kind == RemoteEvent::Command) {
                JournalEntry command;
                command.port = port.id;
                command.call = "remote";
                command.in = event.bytes;
                RunRemoteCommand(port, event.bytes, command);
                // Written after the command has run, so that an error in changing the state
                // appears on the command's own line.
                port.journal->Write(command);
            }
        }
        // Without this member the length stays as the caller gave it, which means that all bytes
        // were accepted. The rule alters only the number, since the bytes have been processed by
        // now.
        if (rule != nullptr && Member(*rule, "replyLength") != nullptr) {
            *len = IntegerMember(*rule, "replyLength", INT32_MIN, INT32_MAX, 0);
        }
        return kOK;
    });
}

int32_t PortFlush(void* self, uint8_t writeThrough) {
    return Guarded(self, "flush", [&](SimPort& port, JournalEntry& entry) -> int32_t {
        entry.code = picojson::value(static_cast<double>(writeThrough));
        if (!port.open) {
            return kNotOpen;
        }
        FaultStrike strike;
        // The writeThrough flag serves as the code, so a rule can tell the two kinds of flush
        // apart.
        const picojson::object* rule = Strike(port, entry, strike, "flush", Bytes(), writeThrough);
        int32_t status = kOK;
        // The result can be ignored: without a forced status the preset kOK remains.
        ForcedStatus(rule, &status);
        return status;
    });
}

int32_t PortTab(void* self) {
    return Guarded(self, "tab", [](SimPort&, JournalEntry&) -> int32_t { return kOK; });
}

int32_t PortStatus(void* self, uint8_t* buffer) {
    return Guarded(self, "status", [&](SimPort& port, JournalEntry& entry) -> int32_t {
        // The call has no length argument, so the buffer must have room for kStatusBufferSize
        // bytes.
        if (buffer == nullptr) {
            return kBadArgument;
        }
        if (!port.open) {
            return kNotOpen;
        }
        FaultStrike strike;
        const picojson::object* rule = Strike(port, entry, strike, "status", Bytes(), kNoCode);
        int32_t status = kOK;
        if (ForcedStatus(rule, &status)) {
            return status;
        }
        Bytes record;
        // A forced reply skips building the record, so such a read does not count a cleaning down.
        if (!ForcedReply(rule, &record) &&
            !StatusRecordOfRead(port, kMaxStatusBody, rule, entry, &record)) {
            return kFailure;
        }
        // No rule is passed, since there is no length to report. A record shorter than the buffer
        // leaves the rest of it unchanged.
        CopyOut(record, buffer, kStatusBufferSize, nullptr, entry);
        return kOK;
    });
}

int32_t PortRead(void* self, uint8_t* buffer, int64_t* len) {
    return Guarded(self, "read", [&](SimPort& port, JournalEntry& entry) -> int32_t {
        if (len == nullptr || *len < 0 || (buffer == nullptr && *len > 0)) {
            return kBadArgument;
        }
        if (!port.open) {
            return kNotOpen;
        }
        FaultStrike strike;
        const picojson::object* rule = Strike(port, entry, strike, "read", Bytes(), kNoCode);
        int32_t status = kOK;
        if (ForcedStatus(rule, &status)) {
            return status;
        }
        Bytes reply;
        // One read takes one whole reply. If 10 bytes wait and the buffer has room for 4, the
        // other 6 are dropped and the next read gets the next reply. An empty queue gives length 0
        // and kOK.
        if (!port.replies.empty()) {
            reply = std::move(port.replies.front());
            port.replies.pop_front();
        }
        // Replaces the reply already taken from the queue. A forced status returns earlier and
        // leaves the queue as it was.
        ForcedReply(rule, &reply);
        *len = CopyOut(reply, buffer, *len, rule, entry);
        return kOK;
    });
}

int32_t PortControlExchange(void* self, NvControlElement* element) {
    return Guarded(self, "controlExchange", [&](SimPort& port, JournalEntry& entry) -> int32_t {
        // Both buffers may be null only when their length is 0.
        if (element == nullptr || element->requestLength < 0 ||
            (element->request == nullptr && element->requestLength > 0) ||
            element->replyLength < 0 || (element->reply == nullptr && element->replyLength > 0)) {
            return kBadArgument;
        }
        if (element->request != nullptr) {
            entry.in.assign(element->request, element->request + element->requestLength);
        }
        if (!port.open) {
            return kNotOpen;
        }
        FaultStrike strike;
        const picojson::object* rule =
            Strike(port, entry, strike, "controlExchange", entry.in, kNoCode);
        int32_t status = kOK;
        if (ForcedStatus(rule, &status)) {
            return status;
        }
        Bytes answer;
        if (!ForcedReply(rule, &answer)) {
            // An empty request succeeds with an empty reply, unless a rule forced one.
            if (entry.in.empty()) {
                element->replyLength = 0;
                return kOK;
            }
            // A status request uses the same record as PortStatus, with the body limit for
            // packets, and counts a cleaning down too.
            if (IsStatusRequest(entry.in)) {
                if (!StatusRecordOfRead(port, kMaxStatusBodyPacket, rule, entry, &answer)) {
                    return kFailure;
                }
            } else {
                PacketAnswer packet = AnswerPacket(entry.in, port.state);
                // An empty reply means that the packet is refused, and this is checked before its
                // change could reach the state.
                if (packet.reply.empty()) {
                    return kBadArgument;
                }
                Change(port, packet.change, entry);
                answer = std::move(packet.reply);
            }
        }
        element->replyLength = CopyOut(answer, element->reply, element->replyLength, rule, entry);
        return kOK;
    });
}

int32_t PortInformation(void* self, NvZPTXInfo* info) {
    return Guarded(self, "information", [&](SimPort& port, JournalEntry& entry) -> int32_t {
        // Needs neither execute nor open. Before the first execute the state is empty, so the port
        // kind is reported as 0.
        if (info == nullptr) {
            return kBadArgument;
        }
        FaultStrike strike;
        const picojson::object* rule = Strike(port, entry, strike, "information", Bytes(), kNoCode);
        int32_t status = kOK;
        if (ForcedStatus(rule, &status)) {
            return status;
        }
        Bytes raw;
        if (ForcedReply(rule, &raw)) {
            // Fits the forced bytes to the structure, so the copy reads exactly its size: a 2-byte
            // reply sets the first two bytes and zeroes the rest.
            raw.resize(sizeof(NvZPTXInfo), 0x00);
            std::memcpy(info, raw.data(), sizeof(NvZPTXInfo));
        } else {
            // Clears the fields that are not simulated, and also keeps stray bytes out of the
            // journal, which takes the whole structure.
            std::memset(info, 0, sizeof(NvZPTXInfo));
            info->portKind =
                static_cast<uint16_t>(IntegerMember(port.state, "portKind", 0, 65535, 0));
        }
        entry.out.assign(reinterpret_cast<const uint8_t*>(info),
                         reinterpret_cast<const uint8_t*>(info) + sizeof(NvZPTXInfo));
        return kOK;
    });
}

// The entries are positional and must keep the order of NvPortVtbl; swapping two with the same
// signature would still compile.
const NvPortVtbl kPortTable = {
    nullptr,   PortRelease, PortExecute, PortTerminate,       PortOpen,
    PortClose, PortControl, PortCancel,  PortWrite,           PortFlush,
    PortTab,   PortStatus,  PortRead,    PortControlExchange, PortInformation,
};

}  // namespace

void* MakePort(std::shared_ptr<Journal> journal) {
    SimPort* port = MakeObject<SimPort>(&kPortTable, std::move(journal));
    // Objects stay in memory until the process ends, so without this hook a port released while
    // open would hold the printer's lock until then.
    port->dropResourcesNoLock = DropPortNoLock;
    return port;
}

}  // namespace printersim
