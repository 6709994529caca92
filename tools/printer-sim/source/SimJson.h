#pragma once

// The one JSON parse of the simulated printer, for state files, `set` values and fault rules.

#include <picojson.h>

#include <string>

namespace printersim {

// The deepest nesting of arrays and objects a state, value or rule may have: the agent's limit
// for its messages. picojson recurses once per level and limits only arrays, so deeper text
// would overflow the stack while it is parsed (or later, while it is written out or freed).
constexpr int kMaxNesting = 100;

// Parses `text` as exactly one JSON value, followed by nothing but white space, with numbers as
// JSON writes them (no leading zeros, no "+", no bare "."), nested at most kMaxNesting deep.
// False, with the reason in *error and *value untouched, for anything else.
bool ParseJson(const std::string& text, picojson::value* value, std::string* error);

// Whether a value would nest deeper than kMaxNesting once written.
bool NestsTooDeep(const picojson::value& value);

}  // namespace printersim
