/*
 * Checks that db::Timestamp turns local calendar time into Unix seconds and into text, and that
 * the SQLite statement layer can bind such a value and read it back. Most cases run in a fixture
 * that switches the process to Central European rules, because the expected numbers hold just in
 * that zone. One summer and one winter date are used so that a fixed offset cannot satisfy both.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "DBAccessExports.h"
#include "SQLiteAccessor.h"
#include "Timestamp.h"

namespace {

// Central European rules as a POSIX string, so no zone database is needed.
class CentralEuropeanTime : public ::testing::Test {
  protected:
    // TZ belongs to the whole process, so the old value is copied into a string before setenv can
    // invalidate the pointer. hadTz_ keeps an unset variable apart from an empty one.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        oldTz_ = old ? old : "";
        // POSIX offsets are reversed, so CET-1 is one hour ahead of UTC. Summer time runs from the
        // last Sunday of March to the last Sunday of October at 03:00.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", oldTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(CentralEuropeanTime, SummerAndWinterTimesAreExact) {
    struct Case {
        int year, month, day, milliseconds;
        int64_t unixTime;
        const char* text;
    } cases[] = {{2024, 7, 1, 45, 1719828000, "2024-07-01 12:00:00.045"},
                 {2024, 1, 15, 0, 1705316400, "2024-01-15 12:00:00.000"}};
    // Noon on 1 July is 10:00 UTC, 1719828000, and noon on 15 January is 11:00 UTC, 1705316400.
    for (const Case& c : cases) {
        db::Timestamp value;
        value.SetTimestamp(c.year, c.month, c.day, 12, 0, 0, c.milliseconds);
        EXPECT_EQ(c.unixTime, value.GetUnixTime()) << c.text;
        EXPECT_EQ(c.milliseconds, value.GetMilliSeconds());
        EXPECT_EQ(c.text, db::SQLiteStatement::TimestampText(value));
    }
}

TEST_F(CentralEuropeanTime, ParseStringUsesZoneRules) {
    db::Timestamp value;
    // Seeds 5 s and 7 ms so that the checks below show the parse replaced both parts.
    value.SetTimestamp(5, 7);
    ASSERT_TRUE(value.ParseString("2024-07-01 12:00:00", "%Y-%m-%d %H:%M:%S"));
    EXPECT_EQ(1719828000, value.GetUnixTime());
    EXPECT_EQ(0, value.GetMilliSeconds());
    EXPECT_FALSE(value.ParseString("not a time", "%Y-%m-%d %H:%M:%S"));
    // A failed parse must leave the earlier result in place.
    EXPECT_EQ(1719828000, value.GetUnixTime());
}

TEST_F(CentralEuropeanTime, ColumnReadsBackWithZeroMilliseconds) {
    // An empty name opens a private temporary database.
    db::DBAccessor* accessor = db::ConnectDB("");
    ASSERT_NE(nullptr, accessor);
    struct Case {
        int month, day, milliseconds;
        int64_t unixTime;
        const char* text;
    } cases[] = {{7, 1, 45, 1719828000, "2024-07-01 12:00:00.045"},
                 {1, 15, 0, 1705316400, "2024-01-15 12:00:00.000"}};
    for (const Case& c : cases) {
        db::SQLStatement* statement = nullptr;
        // The first column echoes the bound parameter and the second is NULL, so no table is
        // needed.
        ASSERT_EQ(db::DB_OK, accessor->PrepareStatement("SELECT ?, NULL", statement));
        db::Timestamp value;
        value.SetTimestamp(2024, c.month, c.day, 12, 0, 0, c.milliseconds);
        ASSERT_EQ(db::DB_OK, statement->BindParamTimestamp(1, value));
        ASSERT_EQ(db::DB_ROW, statement->ExecuteQuery());
        EXPECT_EQ(c.text, statement->GetColumnString(1));
        db::Timestamp read = statement->GetColumnTimestamp(1);
        EXPECT_EQ(c.unixTime, read.GetUnixTime()) << c.text;
        // The text carries .045, yet reading the column as a timestamp drops the fraction.
        EXPECT_EQ(0, read.GetMilliSeconds());
        // Columns count from 1, so this is the NULL one, which reads as time zero.
        EXPECT_EQ(0, statement->GetColumnTimestamp(2).GetUnixTime());
        accessor->CloseStatement(statement);
    }
    db::CloseDB(accessor);
}

TEST(TimestampTest, ToStringLongerThan31CharactersIsEmpty) {
    db::Timestamp value;
    // Each half formats to 19 characters, which with the space makes 39, beyond the limit of 31.
    EXPECT_EQ("", value.ToString("%Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S"));
    EXPECT_EQ(0, value.GetUnixTime());
    EXPECT_EQ(0, value.GetMilliSeconds());
}

}  // namespace
