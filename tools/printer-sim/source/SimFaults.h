#pragma once

// Fault rules of the state's "faults" array, each
//   {"on": entry, "match": hex prefix of the request, "code": operation or control code,
//    "times": strikes left (absent: unlimited), "after": fitting calls let pass before the
//    first strike (absent: 0), and one or more effects:
//    "status": N (the call does nothing and answers N), "reply": hex (the exact answer),
//    "replyLength": N (the length reported), "delayMs": N (at most 10000), "record": {...}
//    (SimStatusRecord.h), "snmpErrorStatus": N, "callbackThread": N (the error callback is
//    called with N from a thread of the plug-in)}.
// Entries: execute, open, status, control, controlExchange, write, flush, read, information,
// queryInterface. "match" and "code" are optional; the first active rule that fits strikes.
// `printer-sim fault` refuses any other member (SimStateMembers.cpp).

#include <picojson.h>

#include <cstdint>
#include <string>

#include "SimPacketChannel.h"
#include "SimValues.h"

namespace printersim {

constexpr int64_t kNoCode = INT64_MIN;
constexpr int64_t kMaxDelayMs = 10000;

struct FaultStrike {
    bool found = false;
    // The fitting rule still lets calls pass ("after" above 0): no effect, but CountDown.
    bool passed = false;
    std::size_t index = 0;
    picojson::object rule;
};

// The first rule for `on` that is active and fits the request and code.
FaultStrike FindFault(const picojson::object& state, const std::string& on, const Bytes& request,
                      int64_t code);

// Counts the rule's "times" (or, for a passed call, its "after") down by one in a state (found
// again by position and content, since the file may have changed since it was read). No
// "times": nothing changes.
StateChange CountDown(const FaultStrike& strike);

// True for a rule with "times", and for a passed call (either must then be counted down).
bool IsCounted(const FaultStrike& strike);

// Names accepted in "on".
bool IsFaultEntry(const std::string& on);

}  // namespace printersim
