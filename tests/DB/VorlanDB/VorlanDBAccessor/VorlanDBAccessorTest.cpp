/*
 * Checks the connection and transaction behaviour of VorlanDBAccessor through PrinterTable: which
 * path a table uses, and what is stored after a commit, a rollback, a refused commit or
 * destruction. The tests write Changed over the existing row P1 and then read StoredId, where
 * SER123 means the write was undone and CHANGED means it was kept.
 */
#include <gtest/gtest.h>

#include "DBTestSupport.h"
#include "PrinterTable.h"
#include "ReaderLock.h"

namespace {

using VorlanDB::PrinterTable;

class VorlanDBAccessorTest : public DatabaseFileTest {
  protected:
    void SetUp() override {
        DatabaseFileTest::SetUp();
        CreateDatabase();
    }

    static PrinterTable::Data Changed() {
        PrinterTable::Data data;
        data.name = "P1";
        data.printer_id = "CHANGED";
        return data;
    }

    std::string StoredId() { return Query("SELECT printer_id FROM printers WHERE name = 'P1'"); }
};

TEST_F(VorlanDBAccessorTest, PathIsCopiedAtConstruction) {
    VorlanDB::VorlanDBAccessor::SetFilePath(path_);
    PrinterTable table;
    // The path is static and shared, so changing it here would redirect the table if it looked the
    // path up later.
    VorlanDB::VorlanDBAccessor::SetFilePath((folder_ / "elsewhere.db").string());
    EXPECT_EQ((folder_ / "elsewhere.db").string(), VorlanDB::VorlanDBAccessor::GetFilePath());
    PrinterTable::Data read;
    EXPECT_TRUE(table.get("P1", read));
    // Put back because the shared path outlives this test.
    VorlanDB::VorlanDBAccessor::SetFilePath(path_);
}

TEST_F(VorlanDBAccessorTest, TransactionSequences) {
    {
        // The block ends the table's life before StoredId reads the row.
        PrinterTable table(path_.c_str());
        ASSERT_TRUE(table.BeginTransaction());
        ASSERT_TRUE(table.add(Changed()));
    }
    EXPECT_EQ("SER123", StoredId()) << "destroyed inside a transaction: rolled back";

    {
        PrinterTable table(path_.c_str());
        ASSERT_TRUE(table.BeginTransaction());
        EXPECT_FALSE(table.BeginTransaction()) << "nested BEGIN refused";
        ASSERT_TRUE(table.add(Changed()));
        EXPECT_TRUE(table.Commit());
    }
    EXPECT_EQ("CHANGED", StoredId()) << "the outer transaction survived the nested BEGIN";

    {
        PrinterTable table(path_.c_str());
        EXPECT_FALSE(table.Commit());
        // Harmless without an open transaction: the BeginTransaction that follows still succeeds.
        table.Rollback();
        EXPECT_TRUE(table.BeginTransaction()) << "no transaction was left open";
    }
}

TEST_F(VorlanDBAccessorTest, RefusedCommitRollsBackAndReportsFailure) {
    PrinterTable table(path_.c_str());
    // Must stay held through Commit, since this is what makes it fail; BeginTransaction and add
    // still succeed beside it.
    ReaderLock reader(path_);
    ASSERT_TRUE(reader.IsHeld());
    ASSERT_TRUE(table.BeginTransaction());
    ASSERT_TRUE(table.add(Changed()));
    EXPECT_FALSE(table.Commit());
    reader.End();
    EXPECT_EQ("SER123", StoredId());
    // Succeeds only if the failed Commit closed its transaction, because a nested begin is
    // refused.
    EXPECT_TRUE(table.BeginTransaction());
    table.Rollback();
}

}  // namespace
