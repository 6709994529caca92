// The host database taken from the agent during the monitoring's row update (locked by another
// connection, missing, not a database) and then made good again: requests are still served,
// the row is written by the first update that reaches the database again, and no other row
// changes. The agent's statement log says what SQLite answered meanwhile.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <fstream>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <picojson.h>

#include "AgentHarness.h"

namespace {

namespace fs = boost::filesystem;
using agente2e::AgentProcess;
using agente2e::Broker;
using agente2e::ReplyResult;
using agente2e::RequestText;

// The statement log beside the database; its folder switches it on.
std::string StatementLogFolder() {
    return agente2e::SupportFolder() + "DBLOG";
}

// One line of the statement log: "<yyyy-mm-dd hh:mm:ss> -- <text>".
struct LogLine {
    std::string text;
    bool IsStatement() const { return !text.empty() && text[0] == '['; }
    bool Has(const std::string& part) const { return text.find(part) != std::string::npos; }
};

// The lines of the statement log; a line of another form fails the case.
std::vector<LogLine> StatementLog() {
    static const std::regex form("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} -- (.*)");
    static const std::regex timed("\\[ *[0-9]+ ms\\] .*");
    std::ifstream in(StatementLogFolder() + "/db.log");
    std::vector<LogLine> lines;
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (!std::regex_match(line, match, form)) {
            ADD_FAILURE() << "statement log line of another form: " << line;
            continue;
        }
        lines.push_back(LogLine{match[1]});
        if (lines.back().IsStatement()) {
            EXPECT_TRUE(std::regex_match(lines.back().text, timed)) << line;
        }
    }
    return lines;
}

size_t CountLines(const std::string& text) {
    size_t n = 0;
    for (const LogLine& line : StatementLog()) {
        n += line.text == text ? 1 : 0;
    }
    return n;
}

const char kReplace[] = "REPLACE INTO printers(";
const char kReadRow[] = "FROM printers WHERE name = 'P1'";

enum class Fault { kLocked, kReaderHolds, kMissing, kNotADatabase };

struct FaultCase {
    const char* name;
    Fault fault;
    const char* message;  // SQLite's message while the fault lasts
    bool refusesAll;      // every statement fails, else only the COMMIT
};

const FaultCase kCases[] = {
    {"Locked", Fault::kLocked, "database is locked", true},
    // The agent's write goes through up to its COMMIT, which is rolled back.
    {"ReaderHolds", Fault::kReaderHolds, "database is locked", false},
    {"Missing", Fault::kMissing, "unable to open database file", true},
    {"NotADatabase", Fault::kNotADatabase, "file is not a database", true},
};

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

// Takes the database from the agent and gives it back.
class DatabaseFault {
  public:
    explicit DatabaseFault(Fault fault) : fault_(fault) {}

    void Apply() {
        if (fault_ == Fault::kLocked || fault_ == Fault::kReaderHolds) {
            lock_ = std::make_unique<hostdb::DatabaseLock>(
                hostdb::DefaultPath(), fault_ == Fault::kLocked ? hostdb::DatabaseLock::kExclusive
                                                                : hostdb::DatabaseLock::kReader);
            ASSERT_EQ(lock_->Error(), "");
            return;
        }
        fs::rename(hostdb::DefaultPath(), Aside());
        if (fault_ == Fault::kNotADatabase) {
            std::ofstream garbage(hostdb::DefaultPath(), std::ios::binary);
            for (int i = 0; i < 4096; ++i) {
                garbage.put(static_cast<char>((i * 131 + 7) % 251));
            }
        }
    }

    // Rows of the real database while the fault lasts.
    std::string Rows(const std::string& sql) const {
        return lock_ ? lock_->QueryRows(sql) : hostdb::QueryRows(Aside(), sql);
    }

    // The real database back in place (over the garbage).
    void Lift() {
        if (lock_) {
            ASSERT_EQ(lock_->Release(), "");
            return;
        }
        fs::rename(Aside(), hostdb::DefaultPath());
    }

  private:
    static std::string Aside() { return hostdb::DefaultPath() + ".aside"; }

    Fault fault_;
    std::unique_ptr<hostdb::DatabaseLock> lock_;
};

class DatabaseFaultTest : public ::testing::TestWithParam<FaultCase> {
  protected:
    void SetUp() override {
        serial_ = agente2e::PrepareServedPrinter("DB");
        // A stale serial: the first update that reaches the database rewrites the row.
        Db("UPDATE printers SET printer_id='OLD', option=x'0102' WHERE name='P1'");
        Db("INSERT INTO printers VALUES ('P2', 'SER-P2', 'NUVEL RX-J3900W Series', 0, x'0A0B', "
           "x'2C'), ('P3', 'SER-P3', '', 2, NULL, x'')");
        Db("INSERT INTO print_settings VALUES ('OLD', 1, 'paper', x'01', 'text')");
        Db("INSERT INTO mecha_param VALUES ('SER-P2', 2, 'mp', 'li', 1)");
        fs::create_directories(StatementLogFolder());
    }

    void TearDown() override {
        agente2e::ExpectStoppedCleanly(agent_);
        broker_.ExpectClean();
    }

    static void Db(const std::string& sql) {
        ASSERT_EQ(hostdb::Execute(hostdb::DefaultPath(), sql), "") << sql;
    }
    static std::string Rows(const std::string& sql) {
        return hostdb::QueryRows(hostdb::DefaultPath(), sql);
    }
    // Everything but the agent's own row.
    static std::string OtherRows() {
        return Rows(
                   "SELECT rowid, name, printer_id, model, interface_type, hex(option), "
                   "hex(media_id) FROM printers WHERE name <> 'P1' ORDER BY rowid") +
               Rows(
                   "SELECT printer_id, bank_no, data_type, hex(bin_data), text_data "
                   "FROM print_settings") +
               Rows("SELECT * FROM mecha_param");
    }

    void StartAgent() {
        agent_ = std::make_unique<AgentProcess>(std::vector<std::string>{"P1", "0"});
        ASSERT_TRUE(broker_.Sim().WaitAnnouncements("P1", 1, agente2e::kWait));
    }

    std::string Call(const std::string& type, const std::string& args = "{}") {
        return broker_.Call("P1", RequestText(type, args, "r1", serial_));
    }

    std::string serial_;
    Broker broker_;
    std::unique_ptr<AgentProcess> agent_;
};

TEST_P(DatabaseFaultTest, RowIsWrittenByTheFirstUpdateThatReachesTheDatabaseAgain) {
    const std::string others = OtherRows();
    const std::string failure = GetParam().message;
    StartAgent();
    DatabaseFault fault(GetParam().fault);
    ASSERT_NO_FATAL_FAILURE(fault.Apply());

    // The first real status comes from the update that tries to write the row.
    ASSERT_EQ(ReplyResult(Call("StartPrinter")), 0);
    ASSERT_TRUE(broker_.WaitNotification("NotifyStatus_P1", "\"statusRaw\":4"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CountLines(failure) > 0; }, agente2e::kWait))
        << "no \"" << failure << "\" in the statement log";
    // Only a write refused at its COMMIT reaches the agent's own trace log.
    const agente2e::AgentLog log("P1");
    const std::string cannotWrite = "Error: Cannot write Database " + hostdb::DefaultPath();
    if (!GetParam().refusesAll) {
        EXPECT_TRUE(log.WaitFor("UpdateDatabase", cannotWrite));
    }
    // Both runners still serve; the status request's forced update fails the same way, and a
    // request on the main runner comes after the monitoring update queued there.
    EXPECT_EQ(ReplyResult(Call("GetStatus")), 0);
    EXPECT_EQ(ReplyResult(Call("GetAttributes")), 0);
    EXPECT_EQ(ReplyResult(Call("Command")), 0);
    EXPECT_EQ(fault.Rows("SELECT printer_id FROM printers WHERE name = 'P1'"), "OLD\n");

    // The test reads the database only once the write is over: the agent waits for no lock,
    // so a read of the test during its COMMIT would refuse that COMMIT.
    const auto countWrites = [] {
        size_t n = 0;
        for (const LogLine& line : StatementLog()) {
            n += line.Has(kReplace) ? 1 : 0;
        }
        return n;
    };
    const size_t writesDuringFault = countWrites();
    ASSERT_NO_FATAL_FAILURE(fault.Lift());
    // The next poll (every 10 s) reaches the database again; a request on the main runner
    // then waits for that poll's COMMIT.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return countWrites() > writesDuringFault; },
                                       std::chrono::seconds(25)));
    EXPECT_EQ(ReplyResult(Call("Command")), 0);
    EXPECT_EQ(Rows("SELECT printer_id FROM printers WHERE name = 'P1'"), serial_ + "\n");
    // While the fault lasts every update ends in a failure line, so the reads between the last
    // failure and the write are those of the updates that reached the database: the first one
    // wrote (its own read, the check and the re-read inside the transaction).
    const std::vector<LogLine> statements = StatementLog();
    size_t lastFailure = 0;
    for (size_t i = 0; i < statements.size(); ++i) {
        lastFailure = statements[i].text == failure ? i : lastFailure;
    }
    size_t readsBeforeWrite = 0;
    size_t writes = 0;
    for (size_t i = lastFailure + 1; i < statements.size(); ++i) {
        writes += statements[i].Has(kReplace) ? 1 : 0;
        readsBeforeWrite += writes == 0 && statements[i].Has(kReadRow) ? 1 : 0;
    }
    EXPECT_LE(readsBeforeWrite, 3u);
    EXPECT_EQ(writes, 1u);
    if (GetParam().refusesAll) {
        EXPECT_EQ(writesDuringFault, 0u) << "the row was written while the database was away";
        EXPECT_EQ(log.Count("UpdateDatabase", cannotWrite), 0u);
    }

    // Nothing lost, nothing doubled, nothing else touched.
    EXPECT_EQ(Rows("SELECT count(*) FROM printers"), "3\n");
    EXPECT_EQ(Rows("SELECT name, printer_id, model, hex(option) FROM printers WHERE name = 'P1'"),
              "P1|" + serial_ + "|NUVEL RX-K5300W Series|0102\n");
    EXPECT_EQ(OtherRows(), others);

    EXPECT_EQ(ReplyResult(Call("GetAttributes")), 0);
    EXPECT_EQ(agent_->Stop(), 0);
    EXPECT_EQ(agent_->SanitizerReport(), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, DatabaseFaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
