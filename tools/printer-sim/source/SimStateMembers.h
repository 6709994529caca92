#pragma once

// The checked members of a state file (the layout of SimState.h) and of a fault rule
// (SimFaults.h): what `printer-sim set` and `printer-sim fault` accept. A value the plug-in would
// ignore, or read as its default, is refused here instead of stored.

#include <picojson.h>

#include <string>
#include <vector>

namespace printersim {

// Whether `value` may be stored at the member path `path` of a state ("status.code" is
// {"status", "code"}; array elements by number). False, with the reason naming the member.
bool CheckAssignment(const std::vector<std::string>& path, const picojson::value& value,
                     std::string* error);

// Whether `rule` is a fault rule: a known "on", known effects of the right types. False, with
// the reason naming the member.
bool CheckFaultRule(const picojson::value& rule, std::string* error);

}  // namespace printersim
