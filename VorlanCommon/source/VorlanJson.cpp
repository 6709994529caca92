/*
 * Compares picojson values by structure, tests them for emptiness, and stores or reads single
 * members of an object. CompareJsonVal picks the comparison by type and calls CompareJsonObj or
 * CompareJsonAry, which call it back for their elements, so the recursion goes as deep as the
 * values nest.
 */
#include <cmath>

#include "VorlanJson.h"

namespace Vorlan {

namespace {

bool EqualToOneDecimal(double a, double b) {
    // 12.34 and 12.31 become 123.4 and 123.1, both round to 123 and count as equal. 0.04 and 0.06
    // round to 0 and 1 and differ, although they are closer together: the rounded value decides,
    // not the distance.
    const double ta = a * 10;
    const double tb = b * 10;
    // Tenfold values beyond the double range have no rounded form: compare the numbers.
    if (!std::isfinite(ta) || !std::isfinite(tb)) {
        return a == b;
    }
    return std::round(ta) == std::round(tb);
}

}  // namespace

bool IsEmptyJson(const picojson::value& value) {
    if (value.is<picojson::null>()) {
        return true;
    }
    if (value.is<std::string>()) {
        return value.get<std::string>().empty();
    }
    if (value.is<picojson::array>()) {
        return value.get<picojson::array>().empty();
    }
    if (value.is<picojson::object>()) {
        return value.get<picojson::object>().empty();
    }
    // Booleans and numbers count as content, even false and 0.
    return false;
}

bool CompareJsonVal(const picojson::value& a, const picojson::value& b) {
    // Testing with || settles mixed types at once: when just one side is null the result is false,
    // and past this point neither side is. The later blocks do the same for their types, which
    // leaves objects for the last return.
    if (a.is<picojson::null>() || b.is<picojson::null>()) {
        return a.is<picojson::null>() && b.is<picojson::null>();
    }
    if (a.is<bool>() || b.is<bool>()) {
        return a.is<bool>() && b.is<bool>() && a.get<bool>() == b.get<bool>();
    }
    if (a.is<double>() || b.is<double>()) {
        return a.is<double>() && b.is<double>() &&
               EqualToOneDecimal(a.get<double>(), b.get<double>());
    }
    if (a.is<std::string>() || b.is<std::string>()) {
        return a.is<std::string>() && b.is<std::string>() &&
               a.get<std::string>() == b.get<std::string>();
    }
    if (a.is<picojson::array>() || b.is<picojson::array>()) {
        return a.is<picojson::array>() && b.is<picojson::array>() &&
               CompareJsonAry(a.get<picojson::array>(), b.get<picojson::array>());
    }
    return a.is<picojson::object>() && b.is<picojson::object>() &&
           CompareJsonObj(a.get<picojson::object>(), b.get<picojson::object>());
}

bool CompareJsonObj(const picojson::object& a, const picojson::object& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& member : a) {
        // Keys are unique and the sizes are equal, so finding each key of a in b proves the key
        // sets match; no search the other way is needed.
        const auto it = b.find(member.first);
        if (it == b.end() || !CompareJsonVal(member.second, it->second)) {
            return false;
        }
    }
    return true;
}

bool CompareJsonAry(const picojson::array& a, const picojson::array& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Position matters: [1,2] and [2,1] differ.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!CompareJsonVal(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

void SetJson(picojson::object& object, const std::string& name, double number) {
    // The value refuses NaN and infinity before anything is stored.
    picojson::value value(number);
    object[name] = std::move(value);
}

// Null means the name is absent; a present member of another type is converted by truthiness, so
// 0, null and "" give false while the string "false" gives true. The pointer refers to a static,
// so it outlives the object.
template <>
const bool* GetJson<bool>(const picojson::object& object, const std::string& name) {
    static const bool kTrue = true;
    static const bool kFalse = false;
    const auto it = object.find(name);
    if (it == object.end()) {
        return nullptr;
    }
    return it->second.evaluate_as_boolean() ? &kTrue : &kFalse;
}

}  // namespace Vorlan
