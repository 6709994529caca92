/*
 * Tests the printer table together with the region helpers on its record type. The helpers work on
 * the first byte of media_id and need no database. The table tests share one file path set on the
 * accessor class, and each of them decides when the database is created, so that a missing file
 * can be tested too. Direct SQL queries check what was really stored, which reading through the
 * table could hide.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "DBTestSupport.h"
#include "PrinterTable.h"
#include "TraceLines.h"

namespace {

using VorlanDB::PrinterTable;
using Bytes = std::vector<uint8_t>;

// Text is read as a hexadecimal int and its low byte goes into the first byte of media_id, which
// is added if the vector is empty. Text that gives no number, or one outside the int range, leaves
// the vector unchanged.
TEST(PrinterTableDataTest, SetRegionParsesLikeStoi) {
    struct Case {
        Bytes before;
        const char* text;
        Bytes after;
    } cases[] = {
        {{}, "1a", {0x1A}},
        {{}, "", {}},
        {{}, "zz", {}},
        {{}, " ", {}},
        {{1, 2, 3}, "ff", {0xFF, 2, 3}},
        {{}, "0x1A", {0x1A}},
        {{}, " 1a", {0x1A}},
        {{}, "+1a", {0x1A}},
        {{}, "-1", {0xFF}},
        {{}, "100", {0x00}},
        {{}, "1z", {0x01}},
        {{}, "7fffffff", {0xFF}},
        {{}, "80000000", {}},
        {{}, "-80000000", {0x00}},
        {{}, "-80000001", {}},
    };
    // For example, "100" is 256, whose low byte is 0x00, and "-1" gives 0xFF. "1z" stops at the z
    // and gives 0x01. "7fffffff" is the largest int and still counts, while "80000000" is one too
    // many. With {1, 2, 3}, "ff" changes the first byte alone.
    for (const Case& c : cases) {
        PrinterTable::Data data;
        data.media_id = c.before;
        data.SetRegion(c.text);
        EXPECT_EQ(c.after, data.media_id) << '"' << c.text << '"';
    }
}

TEST(PrinterTableDataTest, GetRegionIsTwoUpperHexDigits) {
    struct Case {
        Bytes media_id;
        const char* region;
    } cases[] = {{{}, ""}, {{0x0A}, "0A"}, {{0xFF, 0x02}, "FF"}};
    // An empty vector gives empty text, 0x0A keeps its leading zero, and bytes after the first are
    // ignored.
    for (const Case& c : cases) {
        PrinterTable::Data data;
        data.media_id = c.media_id;
        EXPECT_EQ(c.region, data.GetRegion());
    }
}

class PrinterTableTest : public DatabaseFileTest {
  protected:
    void SetUp() override {
        DatabaseFileTest::SetUp();
        // Tables built without a path use this one, so it must be set again for each test's
        // folder. No database is created here.
        VorlanDB::VorlanDBAccessor::SetFilePath(path_);
    }

    // The option field is left empty on purpose, as the round-trip test relies on it.
    static PrinterTable::Data Row(const std::string& name) {
        PrinterTable::Data data;
        data.name = name;
        data.printer_id = "SER-" + name;
        data.model = "NUVEL RX-K5300W Series";
        data.interface_type = 2;
        data.media_id = {0x1A, 0x00, 0x02};
        return data;
    }
};

TEST_F(PrinterTableTest, RowRoundTripKeepsBytesAndEmptyBlob) {
    CreateDatabase();
    PrinterTable table;
    ASSERT_TRUE(table.add(Row("P2")));
    PrinterTable::Data read;
    ASSERT_TRUE(table.get("P2", read));
    EXPECT_EQ("P2", read.name);
    EXPECT_EQ("SER-P2", read.printer_id);
    EXPECT_EQ("NUVEL RX-K5300W Series", read.model);
    EXPECT_EQ(2, read.interface_type);
    EXPECT_EQ((Bytes{0x1A, 0x00, 0x02}), read.media_id);
    EXPECT_EQ(Bytes(), read.option);
    // NULL would also read back as an empty vector, so the column's type is checked in SQL.
    EXPECT_EQ("blob|0", Query("SELECT typeof(option) || '|' || length(option) FROM printers "
                              "WHERE name = 'P2'"));

    // The host's own row: an empty option blob is written back as a blob, not NULL.
    ASSERT_TRUE(table.get("P1", read));
    EXPECT_EQ("SER123", read.printer_id);
    EXPECT_EQ((Bytes{0x1A}), read.media_id);
    // The changed value proves that the write took place, as the blob looks the same before and
    // after.
    read.interface_type = 3;
    ASSERT_TRUE(table.add(read));
    EXPECT_EQ("blob|0|3", Query("SELECT typeof(option) || '|' || length(option) || '|' || "
                                "interface_type FROM printers WHERE name = 'P1'"));
}

TEST_F(PrinterTableTest, NullColumnsReadEmpty) {
    CreateDatabase();
    Exec("INSERT INTO printers(name) VALUES('bare')");
    PrinterTable table;
    // Starting from a filled record shows that NULL columns overwrite old values with empty ones
    // or zero.
    PrinterTable::Data read = Row("old");
    ASSERT_TRUE(table.get("bare", read));
    EXPECT_EQ("", read.printer_id);
    EXPECT_EQ(0, read.interface_type);
    EXPECT_TRUE(read.option.empty());
    EXPECT_TRUE(read.media_id.empty());
}

TEST_F(PrinterTableTest, AddSameNameKeepsOneRow) {
    CreateDatabase();
    PrinterTable table;
    // The new database already has a P1 row with SER123, so this add must replace it.
    ASSERT_TRUE(table.add(Row("P1")));
    EXPECT_EQ("1", Query("SELECT COUNT(1) FROM printers WHERE name = 'P1'"));
    EXPECT_EQ("SER-P1", Query("SELECT printer_id FROM printers WHERE name = 'P1'"));
}

TEST_F(PrinterTableTest, MissingRowLeavesRecord) {
    CreateDatabase();
    PrinterTable table;
    PrinterTable::Data read = Row("keep");
    EXPECT_FALSE(table.get("nosuch", read));
    EXPECT_EQ("SER-keep", read.printer_id);
}

TEST_F(PrinterTableTest, ListRemoveClear) {
    CreateDatabase();
    PrinterTable table;
    ASSERT_TRUE(table.add(Row("P2")));
    std::vector<std::string> names = {"stale"};
    ASSERT_TRUE(table.list(names));
    std::sort(names.begin(), names.end());
    // P1 came with the database and P2 was added above. The stale name is gone, as list replaces
    // the vector.
    EXPECT_EQ((std::vector<std::string>{"P1", "P2"}), names);
    ASSERT_TRUE(table.remove("P1"));
    ASSERT_TRUE(table.list(names));
    EXPECT_EQ((std::vector<std::string>{"P2"}), names);
    ASSERT_TRUE(table.clear());
    ASSERT_TRUE(table.list(names));
    EXPECT_TRUE(names.empty());
}

TEST_F(PrinterTableTest, MissingFileFailsUntilItExists) {
    PrinterTable table;
    PrinterTable::Data read;
    std::vector<std::string> names;
    EXPECT_FALSE(table.get("P1", read));
    EXPECT_FALSE(table.add(Row("P1")));
    EXPECT_FALSE(table.list(names));
    EXPECT_FALSE(table.remove("P1"));
    EXPECT_FALSE(table.clear());
    EXPECT_FALSE(table.BeginTransaction());
    // SQLite can create a file when opening it, so this checks that the failed calls did not leave
    // an empty database behind.
    EXPECT_FALSE(boost::filesystem::exists(path_));

    CreateDatabase();
    // The same table object now succeeds, so an earlier failure to open must not be remembered.
    EXPECT_TRUE(table.get("P1", read));
    EXPECT_EQ("SER123", read.printer_id);
}

TEST_F(PrinterTableTest, SchemaFileWorksWithTheSqliteTool) {
    const char* source = std::getenv("NUVEL_SOURCE_DIR");
    ASSERT_NE(nullptr, source);
    // Needs the sqlite3 program on the search path and the source folder in the environment. The
    // quotes keep paths with spaces whole in the shell.
    std::string command = std::string("sqlite3 '") + path_ + "' < '" + source +
                          "/tests/support/hostdb/host-database.sql'";
    ASSERT_EQ(0, std::system(command.c_str()));
    PrinterTable table;
    PrinterTable::Data read;
    ASSERT_TRUE(table.get("P1", read));
    EXPECT_EQ("NUVEL RX-K5300W Series", read.model);
    EXPECT_EQ((Bytes{0x1A}), read.media_id);
}

TEST_F(PrinterTableTest, DuplicateNamesAreLoggedOnce) {
    CreateDatabase(hostdb::Variant::kDuplicateNames);
    // Must exist before the table is used, so that it captures the lines written by get.
    testsupport::TraceLines trace;
    PrinterTable table;
    PrinterTable::Data read;
    // Duplicate names do not make get fail: it still returns a row, and the problem shows up as a
    // single error line in the trace.
    ASSERT_TRUE(table.get("P1", read));
    EXPECT_EQ("SER123", read.printer_id);
    EXPECT_EQ(1u, trace.CountRaw("\tget:"));
    EXPECT_EQ(1u, trace.CountRaw("error: more than one row in printers for name P1\n"));
}

}  // namespace
