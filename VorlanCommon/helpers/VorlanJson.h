#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include <picojson.h>

namespace Vorlan {

// null, "", [] and {} are empty; booleans and numbers never are.
bool IsEmptyJson(const picojson::value& value);

// Deep equality; numbers are equal when they agree to one decimal (rounded tenfold).
bool CompareJsonVal(const picojson::value& a, const picojson::value& b);
bool CompareJsonObj(const picojson::object& a, const picojson::object& b);
bool CompareJsonAry(const picojson::array& a, const picojson::array& b);

// Sets `name` to a JSON number. NaN or infinity throws std::overflow_error("") and leaves
// the object unchanged.
void SetJson(picojson::object& object, const std::string& name, double number);

// Sets `name` to a JSON string holding the literal up to its first NUL.
template <std::size_t N>
void SetJson(picojson::object& object, const std::string& name, const char (&literal)[N]) {
    picojson::value value{std::string(literal)};
    object[name] = std::move(value);
}

// The member `name` read as T, or null when it is missing. Built for bool: null, false,
// 0 and "" read false; true, other numbers, non-empty strings, arrays and objects true.
template <class T>
const T* GetJson(const picojson::object& object, const std::string& name);

template <>
const bool* GetJson<bool>(const picojson::object& object, const std::string& name);

}  // namespace Vorlan
