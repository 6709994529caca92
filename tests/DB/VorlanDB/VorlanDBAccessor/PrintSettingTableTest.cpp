/*
 * Tests print settings, which are keyed by printer, bank and data type. The fixture fills a new
 * database with the same grid of rows for two printers, and each test then opens its own table
 * object on that file. SER1 is the printer that gets changed, while SER2 shows whether a removal
 * reaches too far.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "DBTestSupport.h"
#include "PrintSettingTable.h"

namespace {

using VorlanDB::PrintSettingTable;

class PrintSettingTableTest : public DatabaseFileTest {
  protected:
    void SetUp() override {
        DatabaseFileTest::SetUp();
        CreateDatabase();
        PrintSettingTable table(path_.c_str());
        // Two printers, three banks and two types give 12 rows, 6 for each printer. The text joins
        // type and bank, so type b in bank 2 holds "b2".
        for (const char* printer : {"SER1", "SER2"}) {
            for (int bank = 0; bank <= 2; ++bank) {
                for (const char* type : {"a", "b"}) {
                    PrintSettingTable::Data row;
                    row.printer_id = printer;
                    row.bank_no = bank;
                    row.data_type = type;
                    // The bytes 0x00 and 0xFF check that binary data is neither cut at a zero nor
                    // changed as text.
                    row.bin_data = {uint8_t(bank), 0x00, 0xFF};
                    row.text_data = std::string(type) + std::to_string(bank);
                    ASSERT_TRUE(table.add(row));
                }
            }
        }
    }

    int Rows(const char* printer) {
        return std::stoi(
            Query(std::string("SELECT COUNT(1) FROM print_settings WHERE printer_id = '") +
                  printer + "'"));
    }
};

TEST_F(PrintSettingTableTest, GetAndListReadStoredRows) {
    PrintSettingTable table(path_.c_str());
    PrintSettingTable::Data row;
    ASSERT_TRUE(table.get("SER1", 2, "b", row));
    EXPECT_EQ("SER1", row.printer_id);
    EXPECT_EQ(2, row.bank_no);
    EXPECT_EQ("b", row.data_type);
    EXPECT_EQ((std::vector<uint8_t>{2, 0x00, 0xFF}), row.bin_data);
    EXPECT_EQ("b2", row.text_data);
    EXPECT_FALSE(table.get("SER1", 9, "b", row));
    EXPECT_EQ("b2", row.text_data) << "a missing row leaves the record";

    // The stale entry must vanish, which shows that list replaces the vector. Sorting keeps the
    // check independent of row order.
    std::vector<std::string> types = {"stale"};
    ASSERT_TRUE(table.list("SER1", 1, types));
    std::sort(types.begin(), types.end());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), types);
}

TEST_F(PrintSettingTableTest, AddReplacesByKey) {
    PrintSettingTable table(path_.c_str());
    PrintSettingTable::Data row;
    row.printer_id = "SER1";
    row.bank_no = 1;
    row.data_type = "a";
    row.text_data = "new";
    ASSERT_TRUE(table.add(row));
    // The count stays at 6 because the new row took the place of the one with the same printer,
    // bank and type.
    EXPECT_EQ(6, Rows("SER1"));
    EXPECT_EQ("new", Query("SELECT text_data FROM print_settings WHERE printer_id = 'SER1' AND "
                           "bank_no = 1 AND data_type = 'a'"));
}

TEST_F(PrintSettingTableTest, RemoveByBankAndType) {
    struct Case {
        int bank;
        const char* type;
        int left;
    } cases[] = {{1, "a", 5}, {-1, "a", 3}, {-1, "", 0}, {1, "", 4}};
    // Bank -1 and an empty type act as wildcards. Of 6 rows, bank 1 with type a removes 1, type a
    // in any bank removes 3, both wildcards remove 6, and bank 1 with any type removes 2.
    for (const Case& c : cases) {
        // Rebuilds the folder and the 12 rows, because each expected count starts from a full
        // grid.
        SetUp();
        PrintSettingTable table(path_.c_str());
        ASSERT_TRUE(table.remove("SER1", c.bank, c.type));
        EXPECT_EQ(c.left, Rows("SER1")) << c.bank << " " << c.type;
        EXPECT_EQ(6, Rows("SER2"));
    }
}

TEST_F(PrintSettingTableTest, MissingFileFailsEveryOperation) {
    // The fixture's database exists under another name, so these calls meet a path with no file.
    PrintSettingTable table((folder_ / "missing.db").string().c_str());
    PrintSettingTable::Data row;
    std::vector<std::string> types;
    EXPECT_FALSE(table.add(row));
    EXPECT_FALSE(table.get("SER1", 1, "a", row));
    EXPECT_FALSE(table.list("SER1", 1, types));
    EXPECT_FALSE(table.remove("SER1", 1, "a"));
}

}  // namespace
