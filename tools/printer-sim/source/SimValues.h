#pragma once

// Byte and JSON helpers of the simulated printer: hex text, range-checked integers, the
// members of a state object. Header of the state file layout: see SimState.h.

#include <picojson.h>

#include <cstdint>
#include <string>
#include <vector>

namespace printersim {

using Bytes = std::vector<uint8_t>;

// Upper-case hex, two digits per byte, no separators.
std::string ToHex(const uint8_t* bytes, std::size_t size);
std::string ToHex(const Bytes& bytes);
// Hex text, either case, blanks allowed between bytes. False, with *out untouched, for an odd
// digit count or any other character.
bool FromHex(const std::string& text, Bytes* out);

Bytes ToBytes(const std::string& text);
void Append(Bytes& to, const Bytes& bytes);
void Append(Bytes& to, const std::string& text);
void AppendLE16(Bytes& to, uint32_t value);
void AppendLE32(Bytes& to, uint32_t value);

// A JSON number that is an integer within [min, max]. Numbers are doubles, so anything else
// (fraction, NaN, out of range) is refused instead of converted.
bool AsInteger(const picojson::value& value, int64_t min, int64_t max, int64_t* out);

// Member lookups on a state object; null when absent or of another type.
const picojson::value* Member(const picojson::object& object, const std::string& key);
const std::string* StringMember(const picojson::object& object, const std::string& key);
const picojson::object* ObjectMember(const picojson::object& object, const std::string& key);
const picojson::array* ArrayMember(const picojson::object& object, const std::string& key);
// An integer member within [min, max], else `fallback`.
int64_t IntegerMember(const picojson::object& object, const std::string& key, int64_t min,
                      int64_t max, int64_t fallback);
bool BoolMember(const picojson::object& object, const std::string& key, bool fallback);
// Hex text member decoded; empty when absent or not hex.
Bytes HexMember(const picojson::object& object, const std::string& key);

}  // namespace printersim
