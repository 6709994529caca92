/*
 * Checks the conversion of system times to local calendar fields and their printing as readable
 * text, compact timestamp and date, narrow and wide. The fixture pins the time zone, and its
 * helpers build a value from a timeval, which carries milliseconds, or from a tm, which does not.
 * That difference decides whether the printed text ends in a millisecond part.
 */
#include "Utility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using nuvel::Time;

// glibc's localtime_r does not re-read TZ, so the zone is pinned before the first
// conversion of the process. A POSIX rule needs no zoneinfo files.
class TimeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // POSIX offsets count westward, so CET-1 means UTC+1. Summer time runs from the last
        // Sunday in March at 02:00 to the last Sunday in October at 03:00.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }

    static Time At(time_t seconds, suseconds_t micros) {
        timeval tv{};
        tv.tv_sec = seconds;
        tv.tv_usec = micros;
        return Time(tv);
    }

    static std::string Seconds(time_t seconds) { return Time(Time::time_t2tm(seconds)).ToString(); }
};

TEST_F(TimeTest, TimevalCarriesMilliseconds) {
    // These seconds are 08:07:03 UTC, one hour before the local time expected below.
    const Time t = At(1709626023, 42000);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.millisecond, 42);
    EXPECT_TRUE(t.hasMillisecond);
    EXPECT_EQ(t.ToString(), "2024-03-05 09:07:03.042");
    EXPECT_EQ(t.ToTimestamp(), "20240305090703042");
    EXPECT_EQ(t.ToDateString('-'), "2024-03-05");
    EXPECT_EQ(t.ToStringW(), L"2024-03-05 09:07:03.042");
    EXPECT_EQ(t.ToTimestampW(), L"20240305090703042");
    EXPECT_EQ(t.ToDateStringW(L'/'), L"2024/03/05");
}

TEST_F(TimeTest, MillisecondsAreTruncatedAndAlwaysPrinted) {
    // Rounding 999.999 ms up would carry into the next second.
    EXPECT_EQ(At(1709626023, 999999).ToString(), "2024-03-05 09:07:03.999");
    EXPECT_EQ(At(1709626023, 0).ToString(), "2024-03-05 09:07:03.000");
}

TEST_F(TimeTest, BrokenDownTimeHasNoMilliseconds) {
    const Time t(Time::time_t2tm(1709626023));
    EXPECT_FALSE(t.hasMillisecond);
    EXPECT_EQ(t.millisecond, 0);
    EXPECT_EQ(t.ToString(), "2024-03-05 09:07:03");
    EXPECT_EQ(t.ToTimestamp(), "20240305090703");
    EXPECT_EQ(t.ToTimestampW(), L"20240305090703");
}

struct LocalCase {
    time_t seconds;
    const char* local;
};

// The zone set-up is inherited from TimeTest, so this suite pins the zone as well when it runs
// alone.
class DaylightSavingTest : public TimeTest, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(DaylightSavingTest, LocalTimeFollowsTheRule) {
    EXPECT_EQ(Seconds(GetParam().seconds), GetParam().local);
}

// Each pair is one second apart across a change: 01:59:59 is followed by 03:00:00 in March, and
// 02:59:59 by 02:00:00 in October.
INSTANTIATE_TEST_SUITE_P(Changes, DaylightSavingTest,
                         ::testing::Values(LocalCase{1711846799, "2024-03-31 01:59:59"},
                                           LocalCase{1711846800, "2024-03-31 03:00:00"},
                                           LocalCase{1729990799, "2024-10-27 02:59:59"},
                                           LocalCase{1729990800, "2024-10-27 02:00:00"}));

TEST_F(TimeTest, FieldsFromTm) {
    tm broken{};
    // A tm counts years from 1900 and months from 0, so 99 and 11 mean December 1999.
    broken.tm_year = 99;
    broken.tm_mon = 11;
    broken.tm_mday = 31;
    broken.tm_hour = 23;
    broken.tm_min = 59;
    broken.tm_sec = 60;
    EXPECT_EQ(Time(broken).ToString(), "1999-12-31 23:59:60");
    EXPECT_EQ(Time().ToString(), "0-00-00 00:00:00");
}

TEST_F(TimeTest, LongResultsAreCutNotOverflowed) {
    Time t;
    t.year = 2024;
    const std::string format(40, 'x');
    EXPECT_EQ(t.ToString(format.c_str(), format.c_str()), std::string(31, 'x'));
    const std::wstring wformat(40, L'x');
    EXPECT_EQ(t.ToStringW(wformat.c_str(), wformat.c_str()).size(), 31u);
    t.year = 2000000000;
    t.month = 1000000000;
    // The year takes ten digits and the separator one, so the cut at 14 falls inside the month.
    EXPECT_EQ(t.ToDateString('-').size(), 14u);
    EXPECT_LE(t.ToDateStringW(L'-').size(), 14u);
}

TEST_F(TimeTest, CurrentTimes) {
    const time_t before = std::time(nullptr);
    const Time now = Time::Current();
    const Time milli = Time::CurrentMilli();
    EXPECT_FALSE(now.hasMillisecond);
    EXPECT_TRUE(milli.hasMillisecond);
    EXPECT_GE(milli.millisecond, 0);
    EXPECT_LE(milli.millisecond, 999);
    // The clock was read before Current(), so the year can be equal or later even if it turns in
    // between.
    EXPECT_GE(now.year, Time(Time::time_t2tm(before)).year);
}

}  // namespace
