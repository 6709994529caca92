/*
 * Converts between local calendar time, text and Unix seconds through the C library, under the
 * process time zone. Milliseconds travel beside the seconds and take no part in the conversions.
 */
#include "Timestamp.h"

#include <ctime>

namespace db {

void Timestamp::SetTimestamp(int year, int month, int day, int hour, int minute, int second,
                             int milliseconds) {
    std::tm t{};
    // struct tm counts years from 1900 and months from 0, so year 2024, month 3 becomes 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Let the zone rules decide: a fixed "no DST" puts summer times one hour off.
    t.tm_isdst = -1;
    unixTime_ = static_cast<int64_t>(std::mktime(&t));
    milliseconds_ = milliseconds;
}

void Timestamp::SetTimestamp(int64_t unixTime, int milliseconds) {
    unixTime_ = unixTime;
    milliseconds_ = milliseconds;
}

std::string Timestamp::ToString(const char* format) const {
    std::time_t time = static_cast<std::time_t>(unixTime_);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return std::string();
    }
    char buffer[32];
    size_t length = std::strftime(buffer, sizeof(buffer), format, &local);
    // strftime returns 0 when the text does not fit and leaves the buffer undefined, so the length
    // decides.
    return std::string(buffer, length);
}

bool Timestamp::ParseString(const std::string& text, const char* format) {
    std::tm t{};
    if (strptime(text.c_str(), format, &t) == nullptr) {
        return false;
    }
    t.tm_isdst = -1;
    unixTime_ = static_cast<int64_t>(std::mktime(&t));
    milliseconds_ = 0;
    return true;
}

}  // namespace db
