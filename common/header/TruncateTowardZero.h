#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace nuvel {

// Cuts a number toward zero into the integer type T. Answers false, leaving out untouched,
// when the cut value lies outside T's range or the number is not finite: the range is checked
// before any cast, since casting an out-of-range double is undefined.
template <typename T>
bool TruncateTowardZero(double number, T& out) {
    static_assert(std::is_integral<T>::value, "TruncateTowardZero cuts into integer types");
    const double whole = std::trunc(number);
    // Both bounds as doubles: the lower is exact (a power of two or zero); the upper is 2^N - 1,
    // which rounds up to 2^N for wide types, hence the strict comparison against max + 1.
    const double lowest = static_cast<double>(std::numeric_limits<T>::min());
    const double beyondHighest = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (!(whole >= lowest && whole < beyondHighest)) {
        return false;
    }
    out = static_cast<T>(whole);
    return true;
}

}  // namespace nuvel
