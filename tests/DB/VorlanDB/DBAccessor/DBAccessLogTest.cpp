/*
 * Checks which lines database work adds to the statement log and how they look. The cases share
 * one database and one growing log file, so each remembers the log's size at its start and looks
 * only at the text after it. Line counts are asserted exactly, so an extra or lost line fails a
 * case as surely as a wrong one. Patterns stand in for the time stamp and the duration, which
 * change from run to run.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <regex>
#include <sstream>

#include "CancelledThread.h"
#include "DBAccessExports.h"
#include "DBAccessLog.h"
#include "DBTestSupport.h"
#include "PrinterTable.h"

namespace fs = boost::filesystem;

namespace {

// The statement log opens once per process, so this executable has one database folder
// with DBLOG in it, and each case reads the lines it added.
class DBAccessLogTest : public ::testing::Test {
  protected:
    // The DBLOG folder has to exist before the first statement runs, because the log decides once
    // whether it writes.
    static void SetUpTestSuite() {
        folder_ = new fs::path(fs::current_path() / "logged");
        fs::create_directories(*folder_ / "DBLOG");
        ASSERT_EQ("", hostdb::Create((*folder_ / "database.db").string()));
    }
    static void TearDownTestSuite() { delete folder_; }

    // A byte offset into the log, not a line count.
    void SetUp() override { start_ = Read().size(); }

    std::vector<std::string> NewLines() {
        std::vector<std::string> lines;
        std::istringstream in(Read().substr(start_));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Opens the file afresh on each call to see what was appended since. While there is no log
    // file yet the result is "", which makes the starting offset 0.
    static std::string Read() {
        std::ifstream in((*folder_ / "DBLOG" / "db.log").string());
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::string DatabasePath() { return (*folder_ / "database.db").string(); }

    static fs::path* folder_;
    size_t start_ = 0;
};

fs::path* DBAccessLogTest::folder_ = nullptr;

// Anchored at the start only; each case appends the rest of the line and its own end mark.
const char kStamp[] = R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d -- )";

TEST_F(DBAccessLogTest, SelectIsLoggedWithTimeAndValues) {
    VorlanDB::PrinterTable table(DatabasePath().c_str());
    VorlanDB::PrinterTable::Data data;
    ASSERT_TRUE(table.get("P1", data));
    std::vector<std::string> lines = NewLines();
    ASSERT_EQ(1u, lines.size());
    // The duration takes at least five places, padded with spaces. The bound value appears in the
    // SQL as 'P1' where the parameter stood.
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(std::string(kStamp) +
                   R"(\[[ \d]{4}\d ms\] SELECT name, printer_id, model, )"
                   R"(interface_type, option, media_id FROM printers WHERE name = 'P1'$)")))
        << lines[0];
}

// The timing line is written by a destructor; a caller cancelled meanwhile still gets its
// line, and the unwind ends the thread afterwards instead of the process.
TEST_F(DBAccessLogTest, TimingLineOfCancelledCallerIsWritten) {
    EXPECT_TRUE(testsupport::RunWithPendingCancel([] {
        int old = 0;
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
        db::DBAccessLog::ElapsedTime timing("SELECT 1");
        // The former cancel state returns while the timing object is still alive, so its
        // destructor writes the line under that state. Disabling it above keeps a pending cancel
        // from ending the thread before the object exists.
        pthread_setcancelstate(old, nullptr);
    }));
    std::vector<std::string> lines = NewLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(std::string(kStamp) + R"(\[[ \d]{4}\d ms\] SELECT 1$)")))
        << lines[0];
}

TEST_F(DBAccessLogTest, FailedStepLogsMessageBeforeAndAfterTiming) {
    VorlanDB::PrinterTable table(DatabasePath().c_str());
    VorlanDB::PrinterTable::Data data;
    data.name = "P1";
    ASSERT_TRUE(table.add(data));  // REPLACE keeps the row unique
    // Moves the starting point past the lines the preparation above wrote, so that only the
    // failing insert is counted.
    start_ = Read().size();

    db::DBAccessor* accessor = db::ConnectDB(DatabasePath().c_str());
    ASSERT_NE(nullptr, accessor);
    db::SQLStatement* statement = nullptr;
    // A plain INSERT, unlike the table class's add, so the second 'P1' breaks the unique name.
    ASSERT_EQ(db::DB_OK,
              accessor->PrepareStatement("INSERT INTO printers(name) VALUES(?)", statement));
    ASSERT_EQ(db::DB_OK, statement->BindParamString(1, "P1"));
    EXPECT_EQ(db::DB_CONSTRAINT, statement->ExecuteNonQuery());
    accessor->CloseStatement(statement);
    db::CloseDB(accessor);

    std::vector<std::string> lines = NewLines();
    // One failed step gives three lines: SQLite's message, the timed statement, then the same
    // message again.
    ASSERT_EQ(3u, lines.size());
    std::regex message(std::string(kStamp) + "UNIQUE constraint failed: printers.name$");
    EXPECT_TRUE(std::regex_match(lines[0], message)) << lines[0];
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex(std::string(kStamp) +
                             R"(\[[ \d]{4}\d ms\] INSERT INTO printers\(name\) VALUES\('P1'\)$)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], message)) << lines[2];
}

// The open fails before any statement exists, so the message stands alone without a timing line.
// The check on the file shows that connecting does not create a database.
TEST_F(DBAccessLogTest, FailedOpenIsLoggedThroughItsHandle) {
    EXPECT_EQ(nullptr, db::ConnectDB((*folder_ / "missing.db").string().c_str()));
    std::vector<std::string> lines = NewLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(std::regex_match(lines[0],
                                 std::regex(std::string(kStamp) + "unable to open database file$")))
        << lines[0];
    EXPECT_FALSE(fs::exists(*folder_ / "missing.db"));
}

}  // namespace

namespace {

TEST_F(DBAccessLogTest, UnknownBindNameIsLogged) {
    db::DBAccessor* accessor = db::ConnectDB(DatabasePath().c_str());
    ASSERT_NE(nullptr, accessor);
    db::SQLStatement* statement = nullptr;
    ASSERT_EQ(db::DB_OK, accessor->PrepareStatement("SELECT name FROM printers WHERE name = @name",
                                                    statement));
    // SQLite's range error, which maps to DB_OTHER. The statement is not run, so the message is
    // the only line.
    EXPECT_EQ(db::DB_OTHER, statement->BindParamString("@nosuch", "P1"));
    accessor->CloseStatement(statement);
    db::CloseDB(accessor);
    std::vector<std::string> lines = NewLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex(std::string(kStamp) + "column index out of range$")))
        << lines[0];
}

}  // namespace
