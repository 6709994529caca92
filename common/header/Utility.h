#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "NVString.h"

namespace boost {
class thread;
}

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

template <class CharT>
CharT FoldAsciiUpper(CharT c) {
    return (c >= CharT('A') && c <= CharT('Z')) ? CharT(c - CharT('A') + CharT('a')) : c;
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

// printf-style formatting. The narrow result ends at the first NUL; "" when the
// format fails.
std::string stringFormatA(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Keeps embedded NULs. Retries with doubled capacity from 8 up to 524,288 wide
// characters, then gives "" (output too long, or a character not convertible).
std::wstring stringFormatW(const wchar_t* format, ...);

// Local calendar time of the machine's time zone. Conversions are thread-safe.
struct Time {
    int32_t year = 0;             // full year, e.g. 2024
    int32_t month = 0;            // 1..12
    int32_t day = 0;              // 1..31
    int32_t hour = 0;             // 0..23
    int32_t minute = 0;           // 0..59
    int32_t second = 0;           // 0..60
    int32_t millisecond = 0;      // 0..999; 0 without milliseconds
    bool hasMillisecond = false;  // selects the text forms with milliseconds

    Time() = default;
    explicit Time(const tm& local);
    // Local time of tv_sec; millisecond = tv_usec / 1000, hasMillisecond true.
    explicit Time(const timeval& tv);

    static Time Current();       // to the second
    static Time CurrentMilli();  // with milliseconds
    static tm time_t2tm(const time_t& t);

    // Formats year, month, day, hour, minute, second (and millisecond with
    // `formatMilli` when hasMillisecond). At most 31 characters.
    std::string ToString(const char* format, const char* formatMilli) const;
    std::wstring ToStringW(const wchar_t* format, const wchar_t* formatMilli) const;
    std::string ToString() const;  // "2024-03-05 09:07:03[.042]"
    std::wstring ToStringW() const;
    std::string ToTimestamp() const;  // "20240305090703[042]"
    std::wstring ToTimestampW() const;
    std::string ToDateString(char separator) const;  // "2024-03-05"; at most 14 characters
    std::wstring ToDateStringW(wchar_t separator) const;
};

// Standard RFC 4648 alphabet, no line breaks; "=" only when `pad`. Encodes the bytes
// from `offset` on; when `length` is given, at most *length of them, and the
// available count is written back when *length is not smaller. An offset at or past
// the end gives "" (and 0 through `length`).
std::string EncodeToBase64(const std::vector<uint8_t>& data, unsigned offset = 0,
                           unsigned* length = nullptr, bool pad = false);
// Throws boost::archive::iterators::dataflow_exception for a character outside the
// alphabet (no partial result). A last single character (6 bits) is dropped.
std::vector<uint8_t> DecodeFromBase64(const std::string& text);

// Thrown for programming and definition errors.
class implementation_error : public std::exception {
  public:
    explicit implementation_error(const std::string& message);
    // `function` is kept, not copied: pass a literal.
    implementation_error(const std::string& message, const char* function, int line);

    const char* what() const noexcept override;
    const char* function() const noexcept { return function_; }
    int line() const noexcept { return line_; }

  private:
    std::string message_;
    const char* function_ = nullptr;
    int line_ = 0;
};

// Removes a leading `<?xml version="1.0" encoding="utf-8"?>` + line feed (exactly
// these 39 characters) when the text is longer than that. True when removed.
bool RemoveXmlDeclaration(std::string& text);

int GetCurrentPID();

enum class ThreadPriority { Low = 0, Normal = 1, High = 2 };

// Sets the calling thread to SCHED_OTHER at the default priority -1 / 0 / +1. A
// refusal of the system is ignored; always true.
bool ChangeThreadPriority(ThreadPriority priority);

// Waits (steady clock) at most `seconds` for the thread to end and joins it;
// otherwise cancels it with pthread_cancel and returns without joining, so the
// object stays joinable and the thread may still be unwinding. Thread bodies must
// rethrow abi::__forced_unwind. Call from the owning thread only.
void ForcedJoin(boost::thread& thread, int seconds);

}  // namespace nuvel
