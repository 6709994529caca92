/*
 * Runs QmfInfoTable against a database file: rows go in through add and come back through get,
 * count and updateStatus, with conditions turned into SQL text on the way. SetUp stores ids 1 to 9
 * built by Record, and the tests derive the ids and values they expect from that pattern, so a
 * change in Record shifts their results. Ids runs one condition and returns the matching ids in
 * the order the table gives them. CreateDatabase has to run before a table is opened on path_.
 */
#include <gtest/gtest.h>

#include "DBTestSupport.h"
#include "QmfInfoTable.h"

namespace {

using VorlanDB::QmfInfoTable;
using Condition = QmfInfoTable::QueryCondition;

QmfInfoTable::Data Record(int64_t id, const std::string& series) {
    QmfInfoTable::Data data;
    data.id = id;
    data.series = series;
    data.data_type = "type";
    data.name = "file" + std::to_string(id);
    data.text_data = "text";
    // Lies above the 32-bit range, so a value cut to 32 bits would not read back equal.
    data.qmf_timestamp = 5000000000LL + id;
    data.publish = "pub";
    data.serial = "SER";
    data.manufacturer = "maker";
    data.media_name = "media" + std::to_string(id);
    // Gives 11 to 19 for ids 1 to 9, which lets a condition on this column be worked back to ids.
    data.base_media = 10 + static_cast<int>(id % 100);
    data.info_flg = 1;
    data.status = 2;
    data.registered_at.SetTimestamp(1700000000 + id, 250);
    return data;
}

class QmfInfoTableTest : public DatabaseFileTest {
  protected:
    void SetUp() override {
        DatabaseFileTest::SetUp();
        CreateDatabase();
        QmfInfoTable table(path_.c_str());
        for (int64_t id = 1; id <= 9; ++id) {
            // A failed insert is a fatal failure in SetUp, so the test body does not run on a
            // half-filled table.
            ASSERT_TRUE(table.add(Record(id, "S")));
        }
    }

    std::vector<int64_t> Ids(const Condition& condition) {
        QmfInfoTable table(path_.c_str());
        std::vector<QmfInfoTable::Data> records;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(table.get(condition, records));
        std::vector<int64_t> ids;
        for (const auto& record : records) {
            ids.push_back(record.id);
        }
        return ids;
    }
};

TEST_F(QmfInfoTableTest, StatementTextsOfGetByIdAndSeries) {
    Condition condition;
    condition.addCondition(QmfInfoTable::ID, 7u, "=");
    condition.addCondition(QmfInfoTable::SERIES, "S", "=");
    condition.setLimit(1, 0);
    std::string where, limit, order;
    ASSERT_TRUE(condition.getConditionStatement(where));
    condition.getLimitStatement(limit);
    ASSERT_TRUE(condition.getOrderStatement(order));
    EXPECT_EQ(" WHERE id = @ID AND series = @Series", where);
    EXPECT_EQ(" LIMIT 1 OFFSET 0", limit);
    EXPECT_EQ("", order);

    // where and limit still hold the text from above, so the checks below also show that an empty
    // condition overwrites them.
    Condition empty;
    ASSERT_TRUE(empty.getConditionStatement(where));
    empty.getLimitStatement(limit);
    EXPECT_EQ("", where);
    EXPECT_EQ("", limit);
}

TEST_F(QmfInfoTableTest, GetByIdReadsEveryField) {
    QmfInfoTable table(path_.c_str());
    QmfInfoTable::Data data;
    ASSERT_TRUE(table.get(7u, "S", data));
    QmfInfoTable::Data expected = Record(7, "S");
    EXPECT_EQ(7, data.id);
    EXPECT_EQ("S", data.series);
    EXPECT_EQ(expected.name, data.name);
    EXPECT_EQ(expected.qmf_timestamp, data.qmf_timestamp);
    EXPECT_EQ(expected.media_name, data.media_name);
    EXPECT_EQ(expected.base_media, data.base_media);
    EXPECT_EQ(1, data.info_flg);
    EXPECT_EQ(2, data.status);
    EXPECT_EQ(1700000007, data.registered_at.GetUnixTime());
    // Record sets 250 milliseconds, but only the whole seconds come back.
    EXPECT_EQ(0, data.registered_at.GetMilliSeconds());
    // Id 7 exists, yet the lookup fails: id and series must both match.
    EXPECT_FALSE(table.get(7u, "other", data));
}

TEST_F(QmfInfoTableTest, RepeatedColumnBindsEachValue) {
    Condition condition;
    condition.addCondition(QmfInfoTable::ID, 5u, ">=");
    condition.addCondition(QmfInfoTable::ID, 7u, "<=");
    std::string where;
    ASSERT_TRUE(condition.getConditionStatement(where));
    // The second use of a column gets a numbered parameter name. With one shared name both
    // comparisons would get the same value and leave a single id.
    EXPECT_EQ(" WHERE id >= @ID AND id <= @ID_2", where);
    EXPECT_EQ((std::vector<int64_t>{5, 6, 7}), Ids(condition));
    QmfInfoTable table(path_.c_str());
    EXPECT_EQ(3, table.count(condition));
}

TEST_F(QmfInfoTableTest, OrderLimitAndIntAndTimestampConditions) {
    Condition condition;
    condition.addCondition(QmfInfoTable::BASE_MEDIA, 13u, ">");
    condition.addOrder(QmfInfoTable::ID, "desc");
    condition.setLimit(2, 1);
    // Base media above 13 leaves ids 4 to 9. Descending order gives 9, 8, 7 and so on, and limit 2
    // at offset 1 skips the 9.
    EXPECT_EQ((std::vector<int64_t>{8, 7}), Ids(condition));

    Condition byTime;
    db::Timestamp from;
    from.SetTimestamp(1700000008, 0);
    byTime.addCondition(QmfInfoTable::REGISTERED_AT, from, ">=");
    // The pattern matches all nine names, so the time bound alone decides the result.
    byTime.addCondition(QmfInfoTable::MEDIA_NAME, "media%", "like");
    EXPECT_EQ((std::vector<int64_t>{8, 9}), Ids(byTime));
}

TEST_F(QmfInfoTableTest, UnsafeOperatorsDirectionsAndColumnsAreRefused) {
    QmfInfoTable table(path_.c_str());
    // Starts with one element so that the empty check below proves a refused get clears the list.
    std::vector<QmfInfoTable::Data> records(1);
    std::vector<std::unique_ptr<QmfInfoTable::Data>> owned;

    Condition badOperator;
    badOperator.addCondition(QmfInfoTable::ID, 1u, "= 1 OR 1 =");
    EXPECT_FALSE(table.get(badOperator, records));
    EXPECT_TRUE(records.empty());
    // A refused condition counts as -1, which keeps it apart from a count of 0 rows.
    EXPECT_EQ(-1, table.count(badOperator));

    Condition badDirection;
    badDirection.addOrder(QmfInfoTable::ID, "DESC; DROP TABLE x");
    EXPECT_FALSE(table.get(badDirection, owned));

    Condition badColumn;
    // The cast forces in a number that is not accepted as a column, which the type alone would not
    // stop.
    badColumn.addCondition(static_cast<QmfInfoTable::Column>(15), 1u, "=");
    EXPECT_EQ(-1, table.count(badColumn));
    Condition badOrderColumn;
    badOrderColumn.addOrder(0, "ASC");
    EXPECT_FALSE(table.get(badOrderColumn, records));

    EXPECT_EQ("9", Query("SELECT COUNT(1) FROM qmf_files"));
}

TEST_F(QmfInfoTableTest, CountAndOwnedList) {
    QmfInfoTable table(path_.c_str());
    EXPECT_EQ(9, table.count());
    std::vector<std::unique_ptr<QmfInfoTable::Data>> owned;
    ASSERT_TRUE(table.get(owned));
    ASSERT_EQ(9u, owned.size());
    EXPECT_EQ("file1", owned[0]->name);

    // A table can be constructed on a path with no database; the failure shows up in the calls
    // that follow.
    QmfInfoTable missing((folder_ / "missing.db").string().c_str());
    EXPECT_EQ(-1, missing.count());
    EXPECT_FALSE(missing.get(owned));
}

TEST_F(QmfInfoTableTest, UpdateStatusOfLargeId) {
    QmfInfoTable table(path_.c_str());
    // 3000000000 exceeds the signed 32-bit maximum of 2147483647 but fits 32 unsigned bits, so a
    // signed conversion on the way would miss the row.
    ASSERT_TRUE(table.add(Record(3000000000LL, "S")));
    ASSERT_TRUE(table.updateStatus(3000000000u, "S", static_cast<QmfInfoTable::Status>(7)));
    EXPECT_EQ("7", Query("SELECT status FROM qmf_files WHERE id = 3000000000"));
    QmfInfoTable::Data data;
    ASSERT_TRUE(table.get(3000000000u, "S", data));
    EXPECT_EQ(3000000000LL, data.id);
}

}  // namespace
