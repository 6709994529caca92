/*
 * Checks that a batch of bank records is stored as a whole or not at all, and that single and list
 * reads, and removal, match what was written. Failures are provoked inside the batch by a database
 * variant and at commit by a reader holding a lock. Afterwards the row count, and in some cases a
 * fresh BeginTransaction, show that nothing was left behind.
 */
#include <gtest/gtest.h>

#include "DBTestSupport.h"
#include "MechaParamTable.h"
#include "ReaderLock.h"

namespace {

using VorlanDB::MechaParamTable;

// The range is inclusive, so Banks(1, 3) yields param1 to param3, and bank 2 alone is marked
// current.
std::vector<MechaParamTable::Data> Banks(int from, int to) {
    std::vector<MechaParamTable::Data> records;
    for (int bank = from; bank <= to; ++bank) {
        MechaParamTable::Data record;
        record.printer_id = "SER1";
        record.bank_no = bank;
        record.mecha_param = "param" + std::to_string(bank);
        record.list_info = "info" + std::to_string(bank);
        record.current = bank == 2;
        records.push_back(record);
    }
    return records;
}

class MechaParamTableTest : public DatabaseFileTest {
  protected:
    std::string Rows() { return Query("SELECT COUNT(1) FROM mecha_param"); }
};

TEST_F(MechaParamTableTest, BatchAddStoresAllAndGetReadsThem) {
    CreateDatabase();
    MechaParamTable table(path_.c_str());
    ASSERT_TRUE(table.add(Banks(1, 3)));
    EXPECT_EQ("3", Rows());

    MechaParamTable::Data one;
    ASSERT_TRUE(table.get("SER1", 2, one));
    EXPECT_EQ("SER1", one.printer_id);
    EXPECT_EQ(2, one.bank_no);
    EXPECT_EQ("param2", one.mecha_param);
    EXPECT_EQ("info2", one.list_info);
    EXPECT_TRUE(one.current);
    EXPECT_FALSE(table.get("SER1", 9, one));

    // Five blank records go in and three come out, so get replaces the vector's contents.
    std::vector<MechaParamTable::Data> all(5);
    ASSERT_TRUE(table.get("SER1", all));
    ASSERT_EQ(3u, all.size());
    EXPECT_FALSE(all[0].current);
    EXPECT_EQ("info3", all[2].list_info);

    ASSERT_TRUE(table.remove("SER1", 1));
    EXPECT_EQ("2", Rows());
    // A bank number of -1 matches the printer's remaining banks, here 2 and 3.
    ASSERT_TRUE(table.remove("SER1", -1));
    EXPECT_EQ("0", Rows());
}

TEST_F(MechaParamTableTest, EmptyBatchIsRefused) {
    CreateDatabase();
    MechaParamTable table(path_.c_str());
    EXPECT_FALSE(table.add(std::vector<MechaParamTable::Data>()));
    EXPECT_EQ("0", Rows());
    EXPECT_TRUE(table.BeginTransaction()) << "the batch left no transaction open";
}

TEST_F(MechaParamTableTest, FailureInsideBatchStoresNone) {
    CreateDatabase(hostdb::Variant::kMechaBank3Fails);
    MechaParamTable table(path_.c_str());
    EXPECT_FALSE(table.add(Banks(1, 5)));
    // Banks 1 and 2 come ahead of the failing record, so zero rows means they were undone too.
    EXPECT_EQ("0", Rows());
}

TEST_F(MechaParamTableTest, RefusedCommitReportsFailureAndStoresNone) {
    CreateDatabase();
    MechaParamTable table(path_.c_str());
    {
        ReaderLock reader(path_);
        // Without the lock the commit would succeed and the case would test nothing.
        ASSERT_TRUE(reader.IsHeld());
        EXPECT_FALSE(table.add(Banks(1, 2)));
    }
    // The reader has ended with the block above, so its lock cannot disturb these checks.
    EXPECT_EQ("0", Rows());
    EXPECT_TRUE(table.BeginTransaction());
}

}  // namespace
