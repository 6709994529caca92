#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

#include "NVString.h"

namespace nuvel {

namespace string_util {

namespace detail {

// One value in its joined form. An unsigned char (uint8_t) is a number here, not a
// raw byte: a bank number 10 must not put a line feed into a log line. A PIOErr
// finds its own operator<< by argument-dependent lookup; a boost::filesystem::path
// is quoted by Boost's own operator ("&" escapes '"' and '&').
template <class CharT, class T>
void WriteJoined(std::basic_ostream<CharT>& os, const T& value) {
    if constexpr (std::is_same_v<T, unsigned char>) {
        os << static_cast<unsigned>(value);
    } else {
        os << value;
    }
}

}  // namespace detail

// Writes the values into `stream` one after the other, with nothing between them,
// and returns the stream's whole text (including what was in it before).
template <class CharT, class First, class... Rest>
std::basic_string<CharT> JoinToStream(std::basic_stringstream<CharT>& stream, const First& first,
                                      const Rest&... rest) {
    detail::WriteJoined(stream, first);
    (detail::WriteJoined(stream, rest), ...);
    return stream.str();
}

// `lead` followed by every value in its joined form. `lead` and C-text values must
// not be null. A nuvel::String is written leniently, so this never throws on content.
// For a PIOErr include "PIOErr.h", for a path <boost/filesystem/path.hpp>: their
// stream operators are found where the call is made.
template <class CharT, class... Args>
std::basic_string<CharT> JoinString(const CharT* lead, const Args&... args) {
    std::basic_stringstream<CharT> stream(std::ios_base::in | std::ios_base::out);
    return JoinToStream(stream, lead, args...);
}

}  // namespace string_util

}  // namespace nuvel
