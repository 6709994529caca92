#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace nuvel {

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

}  // namespace nuvel
