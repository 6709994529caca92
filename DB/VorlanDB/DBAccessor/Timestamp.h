#pragma once

#include <cstdint>
#include <string>

namespace db {

// A point in time: Unix seconds plus milliseconds. Calendar values are local time.
// Stored in the database as "%Y-%m-%d %H:%M:%S.mmm" (frozen: the host reads it).
class Timestamp {
  public:
    Timestamp() = default;
    virtual ~Timestamp() = default;

    // Local date and time, month 1..12; daylight-saving time is decided by the zone rules.
    virtual void SetTimestamp(int year, int month, int day, int hour, int minute, int second,
                              int milliseconds);
    virtual void SetTimestamp(int64_t unixTime, int milliseconds);
    virtual int64_t GetUnixTime() const { return unixTime_; }
    virtual int GetMilliSeconds() const { return milliseconds_; }
    // Local time through strftime; "" when the result is longer than 31 characters.
    virtual std::string ToString(const char* format) const;
    // Reads `text` with strptime (unset parts 0) as local time, 0 ms. On failure returns
    // false and leaves the value unchanged.
    virtual bool ParseString(const std::string& text, const char* format);

  private:
    int64_t unixTime_ = 0;  // seconds since the epoch
    int milliseconds_ = 0;
};

}  // namespace db
