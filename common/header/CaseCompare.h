#pragma once

#include <string>

namespace nuvel {

namespace string_util {

namespace detail {

template <class CharT>
CharT FoldAsciiUpper(CharT c) {
    return (c >= CharT('A') && c <= CharT('Z')) ? CharT(c - CharT('A') + CharT('a')) : c;
}

}  // namespace detail

// Case-insensitive equality folding only A-Z. count 0: equal lengths, every
// character compared; count n > 0: both hold at least n characters, the first n
// compared.
template <class CharT>
bool str_equal_i(const std::basic_string<CharT>& a, const std::basic_string<CharT>& b,
                 typename std::basic_string<CharT>::size_type count) {
    typename std::basic_string<CharT>::size_type n = count;
    if (count == 0) {
        if (a.size() != b.size()) {
            return false;
        }
        n = a.size();
    } else if (a.size() < count || b.size() < count) {
        return false;
    }
    for (typename std::basic_string<CharT>::size_type i = 0; i < n; ++i) {
        if (detail::FoldAsciiUpper(a[i]) != detail::FoldAsciiUpper(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace string_util

}  // namespace nuvel
