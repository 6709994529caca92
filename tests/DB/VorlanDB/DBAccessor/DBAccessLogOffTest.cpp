#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "DBTestSupport.h"
#include "PrinterTable.h"

namespace fs = boost::filesystem;

namespace {

// Without a DBLOG folder next to the database nothing is logged, not even failures.
TEST(DBAccessLogOffTest, NoLogFolderWritesNothing) {
    fs::path folder = fs::current_path() / "quiet";
    fs::create_directories(folder);
    ASSERT_EQ("", hostdb::Create((folder / "database.db").string()));
    VorlanDB::PrinterTable table((folder / "database.db").string().c_str());
    VorlanDB::PrinterTable::Data data;
    ASSERT_TRUE(table.get("P1", data));
    data.name = "P1";
    EXPECT_TRUE(table.add(data));
    db::SQLStatement* statement = nullptr;
    EXPECT_FALSE(table.CreateStatement("SELECT * FROM nosuch", statement));

    fs::create_directories(folder / "DBLOG");  // too late: the log was decided at first use
    EXPECT_TRUE(table.get("P1", data));
    EXPECT_FALSE(fs::exists(folder / "DBLOG" / "db.log"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "DBLOG"));
}

}  // namespace
