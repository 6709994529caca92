/*
 * Exercises the database layer against real SQLite files: connecting, preparing, binding,
 * stepping, reading columns and closing, with the result code expected at each step. Most cases
 * create a database holding one printer row, "P1", connect through the exported functions and
 * close the statement before the connection goes. A few build the SQLite classes directly to reach
 * states the exported functions do not hand out, such as a statement that was not prepared. The
 * last ones check plain helper functions and need no database.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/filesystem.hpp>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "DBAccessExports.h"
#include "DBAccessLog.h"
#include "DBTestSupport.h"
#include "SQLiteAccessor.h"

namespace fs = boost::filesystem;

namespace {

// Lets a smart pointer give the connection back through CloseDB, also when a failed ASSERT leaves
// the case early.
struct AccessorDeleter {
    void operator()(db::DBAccessor* accessor) const { db::CloseDB(accessor); }
};
using AccessorPtr = std::unique_ptr<db::DBAccessor, AccessorDeleter>;

class DBAccessorTest : public DatabaseFileTest {
  protected:
    // An empty pointer when the open failed, so cases test it before use.
    AccessorPtr Connect() { return AccessorPtr(db::ConnectDB(path_.c_str())); }

    // Prepares `sql` on `accessor`; null when preparing failed.
    db::SQLStatement* Prepare(db::DBAccessor& accessor, const char* sql,
                              db::DBResult* result = nullptr) {
        db::SQLStatement* statement = nullptr;
        db::DBResult r = accessor.PrepareStatement(sql, statement);
        if (result) {
            *result = r;
        }
        return statement;
    }

    // Gives the prepare error when there is no statement, otherwise the result of running it. The
    // statement is closed either way, so a failed run leaves nothing open on the connection.
    db::DBResult Run(db::DBAccessor& accessor, const char* sql) {
        db::DBResult result;
        db::SQLStatement* statement = Prepare(accessor, sql, &result);
        if (statement == nullptr) {
            return result;
        }
        result = statement->ExecuteNonQuery();
        accessor.CloseStatement(statement);
        return result;
    }
};

TEST_F(DBAccessorTest, MissingFileGivesNullAndCreatesNothing) {
    EXPECT_EQ(nullptr, db::ConnectDB(path_.c_str()));
    EXPECT_FALSE(fs::exists(path_));
}

// The agent opens connections from both request runners at once (a status request's update
// reads the printers row beside the monitoring's), and every open sets the process-wide
// statement-log folder.
TEST_F(DBAccessorTest, ConnectsFromSeveralThreadsAtOnce) {
    CreateDatabase();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                // 4 threads with 300 rounds make 1200 connections. Each one is a temporary, closed
                // again before the next round. The counter is atomic because the threads share it,
                // and the check waits until they are joined.
                failures += Connect() ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(folder_.string(), db::DBAccessLog::GetLogFolder());
}

TEST_F(DBAccessorTest, NonDatabaseFileConnectsButPrepareIsCantOpen) {
    { fs::ofstream(fs::path(path_)) << "this is not a database, just a plain text file......"; }
    AccessorPtr accessor = Connect();
    ASSERT_TRUE(accessor);
    // SQLite does not read the file's header on opening, so connecting succeeds and the first
    // prepare finds the wrong content. That native code, 26, maps to DB_CANTOPEN like a failed
    // open.
    db::DBResult result;
    EXPECT_EQ(nullptr, Prepare(*accessor, "SELECT 1 FROM printers", &result));
    EXPECT_EQ(db::DB_CANTOPEN, result);
}

TEST_F(DBAccessorTest, FailureCodesAgainstRealFile) {
    CreateDatabase();
    AccessorPtr accessor = Connect();
    ASSERT_TRUE(accessor);

    db::DBResult result;
    EXPECT_EQ(nullptr, Prepare(*accessor, "SELECT * FROM nosuch", &result));
    EXPECT_EQ(db::DB_ERROR, result);

    // The new database already holds a row named P1, so this insert hits the unique name.
    EXPECT_EQ(db::DB_CONSTRAINT, Run(*accessor, "INSERT INTO printers(name) VALUES('P1')"));

    db::SQLStatement* statement = Prepare(*accessor, "SELECT * FROM printers WHERE name = @n");
    ASSERT_NE(nullptr, statement);
    EXPECT_EQ(db::DB_OTHER, statement->BindParamString("@unknown", "x"));
    EXPECT_EQ(db::DB_OTHER, statement->BindParamInt("n", 1)) << "names carry their @";
    // The pointer asks for a row count, and passing null explicitly is refused; leaving the
    // argument out is the way to run without counting.
    EXPECT_EQ(db::DB_NOMEM, statement->ExecuteQuery(nullptr));
    accessor->CloseStatement(statement);
    // CloseStatement takes the pointer by reference and clears it, so it cannot be used again by
    // mistake.
    EXPECT_EQ(nullptr, statement);

    EXPECT_EQ(db::DB_OK, accessor->BeginTransaction());
    // SQLite does not nest transactions. The refused second begin leaves the first one open, which
    // is why the rollback still succeeds.
    EXPECT_EQ(db::DB_ERROR, accessor->BeginTransaction());
    EXPECT_EQ(db::DB_OK, accessor->Rollback());
}

// Without a prepared statement, binding and running answer DB_NO_STATEMENT, while the column
// getters have no result code and fall back to 0 and null. Close has nothing to release and
// succeeds.
TEST_F(DBAccessorTest, UnpreparedStatementAnswersNoStatement) {
    db::SQLiteAccessor accessor;
    db::SQLiteStatement statement(&accessor);
    EXPECT_EQ(db::DB_NO_STATEMENT, statement.BindParamInt(1, 1));
    EXPECT_EQ(db::DB_NO_STATEMENT, statement.BindParamString(1, "x"));
    EXPECT_EQ(db::DB_NO_STATEMENT, statement.BindParamBlob(1, "x", 1));
    EXPECT_EQ(db::DB_NO_STATEMENT, statement.BindParamNull("@x"));
    EXPECT_EQ(db::DB_NO_STATEMENT, statement.ExecuteNonQuery());
    EXPECT_EQ(db::DB_NO_STATEMENT, statement.ExecuteQuery());
    EXPECT_EQ(db::DB_NO_STATEMENT, statement.FetchNext());
    EXPECT_EQ(0, statement.GetColumnInt(1));
    EXPECT_TRUE(statement.IsColumnNull(1));
    EXPECT_EQ(db::DB_OK, statement.Close());
}

TEST_F(DBAccessorTest, ClosedAccessorNeverReachesSQLite) {
    db::SQLiteAccessor accessor;
    // Starts as a non-null pointer that is not a real statement, to prove that a failed prepare
    // clears it. It must not be dereferenced.
    db::SQLStatement* statement = reinterpret_cast<db::SQLStatement*>(&accessor);
    EXPECT_EQ(db::DB_ERROR, accessor.PrepareStatement("SELECT 1", statement));
    EXPECT_EQ(nullptr, statement);
    EXPECT_EQ(db::DB_ERROR, accessor.BeginTransaction());
    EXPECT_EQ(db::DB_ERROR, accessor.Commit());
    EXPECT_EQ(db::DB_ERROR, accessor.Rollback());
    EXPECT_EQ(db::DB_OK, accessor.Close());
    EXPECT_FALSE(accessor.IsOpen());
}

TEST_F(DBAccessorTest, CloseWithOpenStatementReleasesConnection) {
    CreateDatabase();
    AccessorPtr accessor = Connect();
    ASSERT_TRUE(accessor);
    db::SQLStatement* statement = Prepare(*accessor, "SELECT name FROM printers");
    ASSERT_NE(nullptr, statement);
    EXPECT_EQ(db::DB_ROW, statement->ExecuteQuery());
    // The statement is still open; closing the connection must neither fail nor leak.
    EXPECT_EQ(db::DB_OK, accessor->Close());
    EXPECT_FALSE(accessor->IsOpen());
    // SQLite frees the closed connection once its last statement is finalized.
    EXPECT_EQ(db::DB_OK, statement->Close());
    // Freed directly, since the accessor that would have closed it is already shut.
    delete statement;
}

TEST_F(DBAccessorTest, RowCountRepositionsOnFirstRow) {
    CreateDatabase();
    Exec("INSERT INTO printers(name, interface_type) VALUES('P2', 2), ('P3', 3)");
    AccessorPtr accessor = Connect();
    ASSERT_TRUE(accessor);
    db::SQLStatement* statement =
        Prepare(*accessor,
                "SELECT name, interface_type FROM printers WHERE interface_type >= ? ORDER BY 2");
    ASSERT_NE(nullptr, statement);

    ASSERT_EQ(db::DB_OK, statement->BindParamInt(1, 1));
    int64_t count = -1;
    // Counting walks the whole result, so the statement has to return to the first row afterwards:
    // P1 is read here, and the next fetch gives P2, not the end.
    EXPECT_EQ(db::DB_ROW, statement->ExecuteQuery(&count));
    EXPECT_EQ(3, count);
    EXPECT_EQ("P1", statement->GetColumnString("name"));
    EXPECT_EQ(1, statement->GetColumnInt("interface_type"));
    // Columns count from 1, so with two columns the index 3 is one past the last and means "no
    // such column". The getters then answer 0, "" or null.
    EXPECT_EQ(3, statement->GetColumnIndex("nosuch"));
    EXPECT_EQ(0, statement->GetColumnInt("nosuch"));
    EXPECT_EQ("", statement->GetColumnString("nosuch"));
    EXPECT_TRUE(statement->IsColumnNull("nosuch"));
    EXPECT_EQ(0, statement->GetColumnTimestamp("nosuch").GetUnixTime());
    // Any non-null start value will do; the getter has to overwrite it with null.
    const void* bytes = &count;
    EXPECT_EQ(0, statement->GetColumnBlob("nosuch", bytes));
    EXPECT_EQ(nullptr, bytes);
    EXPECT_EQ(0, statement->GetColumnInt(0));
    EXPECT_EQ(db::DB_ROW, statement->FetchNext());
    EXPECT_EQ("P2", statement->GetColumnString(1));

    // SQLite refuses new bindings on a statement that is still in the middle of its rows, so the
    // reset comes first.
    ASSERT_EQ(db::DB_OK, statement->Reset());
    ASSERT_EQ(db::DB_OK, statement->BindParamInt(1, 100));
    // No interface type reaches 100, so the query ends at once and the count, 3 until now, is set
    // to 0.
    EXPECT_EQ(db::DB_DONE, statement->ExecuteQuery(&count));
    EXPECT_EQ(0, count);
    accessor->CloseStatement(statement);
}

TEST_F(DBAccessorTest, ValuesRoundTrip) {
    CreateDatabase();
    AccessorPtr accessor = Connect();
    ASSERT_TRUE(accessor);
    db::SQLStatement* insert =
        Prepare(*accessor,
                "INSERT INTO printers(name, printer_id, model, interface_type, option, media_id) "
                "VALUES(@name, @wide, @name, @number, @blob, @empty)");
    ASSERT_NE(nullptr, insert);
    // The explicit length keeps the zero byte and the "cd" after it; without it the string would
    // end at "ab".
    const std::string withNul("ab\0cd", 5);
    const char bytes[] = {'\x00', '\x01', '\xff'};
    EXPECT_EQ(db::DB_OK, insert->BindParamString("@name", withNul));
    // The emoji becomes four UTF-8 bytes, while the lone surrogate D800 has no valid encoding and
    // turns into "?".
    EXPECT_EQ(db::DB_OK, insert->BindParamStringW("@wide", L"x\U0001F600\xD800y"));
    // Above 2147483647, so a path through 32 bits would change it.
    EXPECT_EQ(db::DB_OK, insert->BindParamInt64("@number", 3000000000LL));
    EXPECT_EQ(db::DB_OK, insert->BindParamBlob("@blob", bytes, 3));
    EXPECT_EQ(db::DB_OK, insert->BindParamBlob("@empty", nullptr, 0));
    std::string sql;
    EXPECT_EQ(db::DB_OK, insert->GetPreparedSQLString(sql));
    EXPECT_EQ(
        "INSERT INTO printers(name, printer_id, model, interface_type, option, media_id) "
        "VALUES('ab', 'x\xF0\x9F\x98\x80?y', 'ab', 3000000000, x'0001ff', x'')",
        sql);
    EXPECT_EQ(db::DB_DONE, insert->ExecuteNonQuery());
    accessor->CloseStatement(insert);

    // Asks SQLite itself what was stored: an empty blob, not NULL. Finding the row by 'ab' also
    // shows that the text was stored only up to its zero byte.
    EXPECT_EQ("blob|0", Query("SELECT typeof(media_id) || '|' || length(media_id) FROM printers "
                              "WHERE name = 'ab'"));

    db::SQLStatement* select =
        Prepare(*accessor,
                "SELECT printer_id, interface_type, option, media_id FROM printers "
                "WHERE name = 'ab'");
    ASSERT_NE(nullptr, select);
    ASSERT_EQ(db::DB_ROW, select->ExecuteQuery());
    EXPECT_EQ(L"x\U0001F600?y", select->GetColumnStringW(1));
    EXPECT_EQ(3000000000LL, select->GetColumnInt64(2));
    const void* data = nullptr;
    ASSERT_EQ(3, select->GetColumnBlob(3, data));
    EXPECT_EQ(0, std::memcmp(bytes, data, 3));
    // An empty blob reads back as size 0 with a null pointer, just as a NULL would. Only
    // IsColumnNull tells the two apart.
    EXPECT_EQ(0, select->GetColumnBlob(4, data));
    EXPECT_EQ(nullptr, data);
    EXPECT_FALSE(select->IsColumnNull(4));
    EXPECT_EQ(db::DB_DONE, select->FetchNext());
    accessor->CloseStatement(select);
}

TEST_F(DBAccessorTest, BlobBindsWithoutBytes) {
    // No bytes and size 0 is a zero-length blob; a null pointer with a size is NULL and
    // never reads memory.
    struct Case {
        const void* bytes;
        int size;
        const char* expanded;
    } cases[] = {{nullptr, 0, "SELECT x''"}, {"abc", 0, "SELECT x''"}, {nullptr, 5, "SELECT NULL"}};
    AccessorPtr accessor(db::ConnectDB(""));  // a private temporary database
    ASSERT_TRUE(accessor);
    // The expanded SQL shows what was bound without running the statement: x'' is an empty blob,
    // NULL is no value.
    for (const Case& c : cases) {
        db::SQLStatement* statement = Prepare(*accessor, "SELECT ?");
        ASSERT_NE(nullptr, statement);
        EXPECT_EQ(db::DB_OK, statement->BindParamBlob(1, c.bytes, c.size));
        std::string sql;
        statement->GetPreparedSQLString(sql);
        EXPECT_EQ(c.expanded, sql) << c.size;
        accessor->CloseStatement(statement);
    }
}

// SQLite gives both places of @n the same index, so one bind fills the two. The row P1 matches by
// name, and the count comes back as the first column of a single row.
TEST_F(DBAccessorTest, SameParameterNameIsOneParameter) {
    CreateDatabase();
    AccessorPtr accessor = Connect();
    ASSERT_TRUE(accessor);
    db::SQLStatement* statement =
        Prepare(*accessor, "SELECT COUNT(1) FROM printers WHERE name = @n OR printer_id = @n");
    ASSERT_NE(nullptr, statement);
    EXPECT_EQ(db::DB_OK, statement->BindParamString("@n", "P1"));
    ASSERT_EQ(db::DB_ROW, statement->ExecuteQuery());
    EXPECT_EQ(1, statement->GetColumnInt(1));
    accessor->CloseStatement(statement);
}

TEST_F(DBAccessorTest, UriSpecialCharactersStayInTheName) {
    // In a file URI, "?" starts the query, "#" the fragment and "%" an escape, so an unescaped
    // path would be cut or changed.
    fs::path folder = folder_ / "d?a#b%c";
    fs::create_directories(folder);
    path_ = (folder / "database.db").string();
    CreateDatabase();
    // Counted beside the odd folder, where a file opened under a shortened name such as "d" would
    // show up.
    size_t entriesBefore = std::distance(fs::directory_iterator(folder_), fs::directory_iterator());

    AccessorPtr accessor = Connect();
    ASSERT_TRUE(accessor);
    db::SQLStatement* statement = Prepare(*accessor, "SELECT name FROM printers");
    ASSERT_NE(nullptr, statement);
    EXPECT_EQ(db::DB_ROW, statement->ExecuteQuery());
    EXPECT_EQ("P1", statement->GetColumnString(1));
    accessor->CloseStatement(statement);
    // Closes the connection before the entries are counted again.
    accessor.reset();

    EXPECT_EQ(entriesBefore,
              (size_t)std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    EXPECT_EQ("file:/a/d%3Fa%23b%25c/x.db", db::SQLiteAccessor::MakeFileUri("/a/d?a#b%c/x.db"));
}

// The numbers are SQLite's primary result codes. Several share one result: 14 and 26 both give
// DB_CANTOPEN, and codes without a result of their own, such as 5 and 25, give DB_OTHER. Reaching
// the end of the rows counts as success.
TEST(DBResultTest, MapsNativeCodes) {
    struct Case {
        int native;
        db::DBResult expected;
    } cases[] = {{0, db::DB_OK},          {100, db::DB_ROW},     {101, db::DB_DONE},
                 {1, db::DB_ERROR},       {14, db::DB_CANTOPEN}, {26, db::DB_CANTOPEN},
                 {19, db::DB_CONSTRAINT}, {3, db::DB_PERM},      {23, db::DB_AUTH},
                 {7, db::DB_NOMEM},       {5, db::DB_OTHER},     {25, db::DB_OTHER}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, db::SQLiteAccessor::MapResult(c.native)) << c.native;
    }
    EXPECT_TRUE(db::IsSucceeded(db::DB_DONE));
    EXPECT_FALSE(db::IsSucceeded(db::DB_OTHER));
}

// The folder is what stands before the last separator, and a backslash counts as one. When nothing
// stands before it, as in "x.db" or "/x.db", the fallback "." is used.
TEST(DBAccessLogFolderTest, FolderFromDatabasePath) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/a/b/x.db", "/a/b"}, {"a/x.db", "a"}, {"x.db", "."}, {"/x.db", "."}, {"/d\\x.db", "/d"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.folder, db::DBAccessLog::LogFolderFromPath(c.path, ".")) << c.path;
    }
}

// The number is right-aligned in five places: 7 gets four spaces, and 123456 widens the field
// without losing digits.
TEST(DBAccessLogFolderTest, TimingLineFormat) {
    EXPECT_EQ("[    7 ms] SELECT 1", db::DBAccessLog::ElapsedTime::FormatLine(7, "SELECT 1"));
    EXPECT_EQ("[123456 ms] X", db::DBAccessLog::ElapsedTime::FormatLine(123456, "X"));
}

}  // namespace
