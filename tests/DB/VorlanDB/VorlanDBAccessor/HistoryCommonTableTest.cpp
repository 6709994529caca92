/*
 * Exercises the shared history table code through a small subclass that supplies just the table
 * name. Rows go in through add, come back through get over a time range, and leave through remove,
 * while row counts are read with separate SQL. The cases cover range bounds, limits, ordering,
 * daylight saving and a file that does not exist.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "DBTestSupport.h"
#include "HistoryCommonTable.h"

namespace {

using VorlanDB::HistoryCommonTable;

class TestHistoryTable : public HistoryCommonTable {
  public:
    using HistoryCommonTable::HistoryCommonTable;
    std::string getTableName() const override { return "test_history"; }
};

// The tag in the first byte tells rows apart after sorting, and the zero byte after it would
// expose code that treats the blob as a C string.
HistoryCommonTable::Data Row(int64_t unixTime, int milliseconds, uint8_t tag) {
    HistoryCommonTable::Data row;
    row.printer_id = "SER1";
    row.datetime.SetTimestamp(unixTime, milliseconds);
    row.data = {tag, 0x00};
    return row;
}

class HistoryCommonTableTest : public DatabaseFileTest {
  protected:
    void SetUp() override {
        DatabaseFileTest::SetUp();
        CreateDatabase();
    }
    db::Timestamp At(int64_t unixTime) {
        db::Timestamp value;
        value.SetTimestamp(unixTime, 0);
        return value;
    }
};

TEST_F(HistoryCommonTableTest, ZeroUpperBoundIncludesCurrentSecond) {
    TestHistoryTable table(path_.c_str());
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    // At 999 ms the row lies later than the bare second now, so an upper bound of exactly now.000
    // would miss it.
    ASSERT_TRUE(table.add(Row(now, 999, 1)));
    std::vector<HistoryCommonTable::Data> rows;
    // A default Timestamp as upper bound means no earlier cut-off than the current second, and a
    // limit of 0 means no limit.
    ASSERT_TRUE(table.get("SER1", At(now - 60), db::Timestamp(), rows, 0));
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(now, rows[0].datetime.GetUnixTime());
    EXPECT_EQ(0, rows[0].datetime.GetMilliSeconds());
    EXPECT_EQ((std::vector<uint8_t>{1, 0}), rows[0].data);

    ASSERT_TRUE(table.remove("SER1", At(now - 60), db::Timestamp()));
    EXPECT_EQ("0", Query("SELECT COUNT(1) FROM test_history"));
}

TEST_F(HistoryCommonTableTest, LimitOrderAndAppending) {
    TestHistoryTable table(path_.c_str());
    const int64_t base = 1700000000;
    // Rows are added out of time order, 20, 0, then 10, so the ascending results below must come
    // from the query.
    ASSERT_TRUE(table.add(Row(base + 20, 0, 3)));
    ASSERT_TRUE(table.add(Row(base, 0, 1)));
    ASSERT_TRUE(table.add(Row(base + 10, 0, 2)));
    HistoryCommonTable::Data other = Row(base, 0, 9);
    other.printer_id = "SER2";
    ASSERT_TRUE(table.add(other));

    std::vector<HistoryCommonTable::Data> rows;
    // Both bounds are inclusive, as the rows at base and base + 20 are returned, and the SER2 row
    // is filtered out.
    ASSERT_TRUE(table.get("SER1", At(base), At(base + 20), rows, 0));
    ASSERT_EQ(3u, rows.size());
    ASSERT_TRUE(table.get("SER1", At(base), At(base + 20), rows, 2));
    // The limit of 2 applies to the new rows, not to the vector: 3 + 2 = 5, with the two earliest
    // rows repeated at indexes 3 and 4.
    ASSERT_EQ(5u, rows.size()) << "the second call appends";
    EXPECT_EQ(base, rows[3].datetime.GetUnixTime());
    EXPECT_EQ(base + 10, rows[4].datetime.GetUnixTime());
    EXPECT_EQ(1, rows[0].data[0]);
    EXPECT_EQ(3, rows[2].data[0]);

    ASSERT_TRUE(table.remove("SER1", At(base), At(base + 10)));
    // Left are the SER1 row at base + 20 and the SER2 row, which shares its time with a removed
    // one.
    EXPECT_EQ("2", Query("SELECT COUNT(1) FROM test_history"));
}

TEST_F(HistoryCommonTableTest, SummerAndWinterRowsKeepTheirTimes) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    {
        TestHistoryTable table(path_.c_str());
        ASSERT_TRUE(table.add(Row(1719828000, 0, 1)));  // 2024-07-01 12:00 CEST
        ASSERT_TRUE(table.add(Row(1705316400, 0, 2)));  // 2024-01-15 12:00 CET
        std::vector<HistoryCommonTable::Data> rows;
        // The range spans 2024 in UTC, from its first second to its last.
        ASSERT_TRUE(table.get("SER1", At(1704067200), At(1735689599), rows, 0));
        ASSERT_EQ(2u, rows.size());
        EXPECT_EQ(1705316400, rows[0].datetime.GetUnixTime());
        EXPECT_EQ(1719828000, rows[1].datetime.GetUnixTime());
    }
    // The variable is put back to its former value, or unset if there was none, and tzset makes
    // the C library pick that up.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(HistoryCommonTableTest, MissingFileFails) {
    // SetUp created database.db, so this other name in the same folder has no file behind it.
    TestHistoryTable table((folder_ / "missing.db").string().c_str());
    std::vector<HistoryCommonTable::Data> rows;
    EXPECT_FALSE(table.add(Row(1, 0, 1)));
    EXPECT_FALSE(table.get("SER1", At(0), At(1), rows, 0));
    EXPECT_FALSE(table.remove("SER1", At(0), At(1)));
}

}  // namespace
