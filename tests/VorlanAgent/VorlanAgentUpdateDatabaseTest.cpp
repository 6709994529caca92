// The upkeep of the printer's row, on a real SQLite file made as the host makes it.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <boost/filesystem.hpp>

#include <string>

#include "HostDatabase.h"
#include "PrinterInfoValue.h"
#include "TraceLines.h"
#include "VorlanAgent.h"
#include "VorlanDBAccessor.h"

namespace {

// Each test starts from a new database file, calls VorlanAgent::UpdateDatabase directly with
// hand-made values, and reads the result back with separate SQL queries instead of through the
// accessor.
class UpdateDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = hostdb::DefaultPath();
        // A file left by the previous test would carry its rows or trigger into this one. Removing
        // a file that does not exist is no error.
        boost::filesystem::remove(path_);
        ASSERT_EQ(hostdb::Create(path_), "");
        // UpdateDatabase takes no path, so the accessor has to be pointed at the new file before a
        // test calls it.
        VorlanDB::VorlanDBAccessor::SetFilePath(path_);
    }

    // The values are pasted into the SQL as they stand, in column order: name, printer_id, model,
    // interface_type, option, media_id. Text needs its own quotes and blobs the x'' form.
    void SetRow(const std::string& values) {
        ASSERT_EQ(hostdb::Execute(
                      path_, "DELETE FROM printers; INSERT INTO printers VALUES(" + values + ");"),
                  "");
    }

    std::string Query(const std::string& sql) { return hostdb::QueryText(path_, sql); }

    // The row as "printer_id|model|interface_type|hex(option)|hex(media_id)", then its rowid.
    std::string Row() {
        // hex() turns the blobs into comparable text, and an empty blob into nothing, so an empty
        // option shows as two adjacent bars.
        return Query(
            "SELECT printer_id || '|' || model || '|' || interface_type || '|' || hex(option) "
            "|| '|' || hex(media_id) FROM printers WHERE name = 'P1'");
    }
    std::string RowId() { return Query("SELECT rowid FROM printers WHERE name = 'P1'"); }

    // The IP addresses stay at their defaults, which leaves the interface type in these tests to
    // the attribute word alone.
    static PrinterLib::PrinterInfoValue Learnt(const char* serial, const char* region) {
        PrinterLib::PrinterInfoValue info;
        info.serial = serial;
        info.regionID = region;
        return info;
    }

    std::string path_;
};

TEST_F(UpdateDatabaseTest, RewritesChangedValuesOnceAndKeepsTheRest) {
    SetRow("'P1', 'OLD', 'NUVEL RX-K5300W Series', 1, x'0102', x''");
    // Three columns change: OLD becomes SIM1, attribute 0x1 turns type 1 into 0, and region "0A"
    // fills the empty media_id with the byte 0A.
    VorlanAgent::UpdateDatabase("P1", Learnt("SIM1", "0A"), 0x1);
    EXPECT_EQ(Row(), "SIM1|NUVEL RX-K5300W Series|0|0102|0A");

    // Unchanged values write nothing: a REPLACE would give the row a new rowid.
    const std::string rowid = RowId();
    // "0a" reads as the byte already stored, and in the next call the empty strings mean nothing
    // was learnt, so they must not erase the stored values.
    VorlanAgent::UpdateDatabase("P1", Learnt("SIM1", "0a"), 0x1);
    VorlanAgent::UpdateDatabase("P1", Learnt("", ""), 0x1);
    EXPECT_EQ(RowId(), rowid);
    EXPECT_EQ(Row(), "SIM1|NUVEL RX-K5300W Series|0|0102|0A");
}

TEST_F(UpdateDatabaseTest, ReplacesOnlyTheRegionByte) {
    SetRow("'P1', 'SIM1', 'NUVEL RX-K5300W Series', 1, x'', x'0A1122'");
    // Attribute 0x2 without an address gives type 1, as stored, so the region alone causes the
    // write: 0A1122 becomes 1B1122.
    VorlanAgent::UpdateDatabase("P1", Learnt("SIM1", "1B"), 0x2);
    EXPECT_EQ(Row(), "SIM1|NUVEL RX-K5300W Series|1||1B1122");
}

TEST_F(UpdateDatabaseTest, UnreadableRegionDoesNotRewriteOnEveryPoll) {
    SetRow("'P1', 'SIM1', 'NUVEL RX-K5300W Series', 2, x'', x'0A'");
    const std::string rowid = RowId();
    // Serial and type (0x22 gives 2) already match, so only the region could cause a write. The
    // first three spellings read as 0A; "zz" cannot be read and leaves the byte alone.
    for (const char* region : {"0a", "a", " 0x0A", "zz"}) {
        VorlanAgent::UpdateDatabase("P1", Learnt("SIM1", region), 0x22);
    }
    EXPECT_EQ(RowId(), rowid);
    EXPECT_EQ(Row(), "SIM1|NUVEL RX-K5300W Series|2||0A");
}

TEST_F(UpdateDatabaseTest, NoRowCreatesNone) {
    ASSERT_EQ(hostdb::Execute(path_, "DELETE FROM printers;"), "");
    VorlanAgent::UpdateDatabase("P1", Learnt("SIM1", "0A"), 0x1);
    EXPECT_EQ(Query("SELECT count(*) FROM printers"), "0");
}

TEST_F(UpdateDatabaseTest, FailedWriteLeavesTheRowAndLogsNothing) {
    SetRow("'P1', 'OLD', 'NUVEL RX-K5300W Series', 1, x'0102', x''");
    // A REPLACE fires insert triggers too, so this one aborts the write, and the old row must
    // still be there afterwards.
    ASSERT_EQ(hostdb::Execute(path_,
                              "CREATE TRIGGER refuse BEFORE INSERT ON printers "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
              "");
    testsupport::TraceLines trace;
    VorlanAgent::UpdateDatabase("P1", Learnt("SIM1", "0A"), 0x1);
    EXPECT_EQ(Row(), "OLD|NUVEL RX-K5300W Series|1|0102|");
    EXPECT_EQ(Query("SELECT count(*) FROM printers"), "1");
    for (const auto& line : trace.Lines()) {
        EXPECT_NE(line.function, "UpdateDatabase") << line.text;
    }
}

TEST_F(UpdateDatabaseTest, RefusedCommitIsReportedAndLeavesTheRow) {
    SetRow("'P1', 'OLD', 'NUVEL RX-K5300W Series', 1, x'0102', x''");
    // A reader in the middle of its transaction keeps the writer from committing.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &reader), SQLITE_OK);
    // BEGIN alone takes no lock; the SELECT takes the shared lock, which the open transaction then
    // holds until the ROLLBACK below.
    ASSERT_EQ(
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM printers;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    testsupport::TraceLines trace;
    VorlanAgent::UpdateDatabase("P1", Learnt("SIM1", "0A"), 0x1);
    sqlite3_exec(reader, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(trace.Count("UpdateDatabase", "Error: Cannot write Database " + path_), 1u);
    EXPECT_EQ(Row(), "OLD|NUVEL RX-K5300W Series|1|0102|");
}

}  // namespace
