/*
 * Finds the fault rule that applies to a call and builds the state change that uses up one of its
 * counts. FindFault only reads the state and returns a copy of the rule with its index; IsCounted
 * then tells whether a counter has to drop, and CountDown makes the function that lowers it.
 * Counters move only when that function is run on the state.
 */
#include "SimFaults.h"

#include <algorithm>

namespace printersim {

namespace {

const char* const kEntries[] = {"execute", "open",  "status", "control",     "controlExchange",
                                "write",   "flush", "read",   "information", "queryInterface"};

bool IsActive(const picojson::object& rule) {
    const picojson::value* times = Member(rule, "times");
    int64_t left = 0;
    // Without "times" a rule stays active for good; at 0, or with a value AsInteger refuses, it is
    // spent.
    return times == nullptr || (AsInteger(*times, 0, INT64_MAX / 2, &left) && left > 0);
}

bool Fits(const picojson::object& rule, const std::string& on, const Bytes& request, int64_t code) {
    const std::string* entry = StringMember(rule, "on");
    if (entry == nullptr || *entry != on || !IsActive(rule)) {
        return false;
    }
    if (const picojson::value* wanted = Member(rule, "code")) {
        int64_t number = 0;
        // A rule that names a code never fits a call made without one.
        if (code == kNoCode || !AsInteger(*wanted, INT32_MIN, INT32_MAX, &number) ||
            number != code) {
            return false;
        }
    }
    if (const std::string* match = StringMember(rule, "match")) {
        Bytes prefix;
        // "match" is a hex prefix: "0102" fits the request 01 02 03 but not the shorter 01.
        if (!FromHex(*match, &prefix) || prefix.size() > request.size() ||
            !std::equal(prefix.begin(), prefix.end(), request.begin())) {
            return false;
        }
    }
    return true;
}

// Calls the rule still lets pass.
int64_t PassesLeft(const picojson::object& rule) {
    const picojson::value* after = Member(rule, "after");
    int64_t left = 0;
    return after != nullptr && AsInteger(*after, 0, INT64_MAX / 2, &left) ? left : 0;
}

// The rule without its counters, for finding it again.
picojson::object WithoutTimes(picojson::object rule) {
    // Counters may change between finding a rule and counting it, so they must not take part in
    // the comparison.
    rule.erase("times");
    rule.erase("after");
    return rule;
}

}  // namespace

bool IsFaultEntry(const std::string& on) {
    return std::find(std::begin(kEntries), std::end(kEntries), on) != std::end(kEntries);
}

FaultStrike FindFault(const picojson::object& state, const std::string& on, const Bytes& request,
                      int64_t code) {
    FaultStrike strike;
    const picojson::array* faults = ArrayMember(state, "faults");
    if (faults == nullptr) {
        return strike;
    }
    for (std::size_t i = 0; i < faults->size(); ++i) {
        const picojson::value& rule = (*faults)[i];
        if (rule.is<picojson::object>() && Fits(rule.get<picojson::object>(), on, request, code)) {
            strike.rule = rule.get<picojson::object>();
            strike.index = i;
            // The first fitting rule ends the search even while it lets calls pass. With "after" 2
            // and "times" 1, and each call counted, two calls pass, the third strikes, and from
            // then on later rules get their turn.
            strike.passed = PassesLeft(strike.rule) > 0;
            strike.found = !strike.passed;
            return strike;
        }
    }
    return strike;
}

bool IsCounted(const FaultStrike& strike) {
    return strike.passed || (strike.found && Member(strike.rule, "times") != nullptr);
}

StateChange CountDown(const FaultStrike& strike) {
    const picojson::value key(WithoutTimes(strike.rule));
    const std::size_t index = strike.index;
    const char* const counter = strike.passed ? "after" : "times";
    // Captures copies, so the change can outlive the strike; counter points to a string literal.
    return [key, index, counter](picojson::object& state) {
        auto it = state.find("faults");
        if (it == state.end() || !it->second.is<picojson::array>()) {
            return false;
        }
        picojson::array& faults = it->second.get<picojson::array>();
        auto same = [&key](const picojson::value& rule) {
            return rule.is<picojson::object>() &&
                   picojson::value(WithoutTimes(rule.get<picojson::object>())) == key;
        };
        std::size_t at = index;
        // The old index is tried first, which tells apart rules that differ only in their
        // counters; the search is for a list that has shifted since.
        if (at >= faults.size() || !same(faults[at])) {
            auto found = std::find_if(faults.begin(), faults.end(), same);
            if (found == faults.end()) {
                return false;
            }
            at = static_cast<std::size_t>(found - faults.begin());
        }
        picojson::object& rule = faults[at].get<picojson::object>();
        int64_t left = 0;
        // The count may have been used up since the rule was found, so it is not taken below 0.
        if (AsInteger(rule[counter], 0, INT64_MAX / 2, &left) && left > 0) {
            rule[counter] = picojson::value(static_cast<double>(left - 1));
        }
        return true;
    };
}

}  // namespace printersim
