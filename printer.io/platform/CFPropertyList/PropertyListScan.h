#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A check of property-list bytes before libplist sees them. libplist builds and frees its trees
// recursively and asserts on a NUL inside a string or key, so input that would overflow the
// stack or abort the process has to be refused up front. Iterative; any thread may call it.
namespace printerIO {
namespace plist {

// Deepest array/dict nesting accepted, the root counting as 1.
constexpr int kMaxNesting = 64;

// True when libplist may parse the bytes. XML text: no NUL byte, array/dict elements nested
// at most kMaxNesting deep. Binary list ("bplist00"): a sound trailer and offset table, every
// object and reference in range, no reference cycle, nesting at most kMaxNesting, no NUL
// character in a string, and a bounded tree once shared objects are copied out. On false
// *reason (when given) says what is wrong.
bool IsSafeToParse(const uint8_t* bytes, size_t length, std::string* reason);

}  // namespace plist
}  // namespace printerIO
