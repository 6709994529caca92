// The printer-sim tool run as a program: its command line, its refusals and what it leaves in
// the folder, and the states it writes as the plug-in then serves them.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ByteNotation.h"
#include "SimPrinterFixture.h"

namespace simtest {
namespace {

namespace fs = boost::filesystem;
using testsupport::Wire;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the tool: how it ended and what it printed.
struct ToolRun {
    bool exited = false;  // false: ended by a signal, or killed after the time limit
    int status = -1;      // exit status, or the signal number
    std::string out;
    std::string err;
};

// Runs printer-sim with `args` in `folder`; `env` sets variables (std::nullopt unsets one).
ToolRun RunTool(const std::vector<std::string>& args, const std::string& folder,
                const std::map<std::string, std::optional<std::string>>& env = {}) {
    const std::string outFile = folder + "/.tool-out";
    const std::string errFile = folder + "/.tool-err";
    const std::string tool = BinDir() + "/printer-sim";
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ToolRun run;
    if (pid < 0) {
        return run;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return run;
}

// The file names in `folder`, sorted.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A fresh empty folder for one case, below the test's root.
std::string CaseFolder(const std::string& name) {
    const fs::path folder = fs::current_path() / "cases" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// ---------------------------------------------------------------------------------------------
// init --valid-banks: every bank a complete parameter list, as the agent reads it.

// The agent's reading order of the parameter ids, with each id's full width (0: a text).
const std::vector<std::pair<uint8_t, std::size_t>> kParameterTable = {
    {2, 1},  {3, 1},  {4, 1},  {5, 2},  {6, 1},  {7, 2},  {8, 1},  {19, 1}, {25, 2},
    {26, 1}, {27, 1}, {30, 3}, {29, 1}, {31, 1}, {32, 1}, {33, 1}, {34, 1}, {35, 0},
    {36, 4}, {37, 1}, {38, 1}, {39, 2}, {40, 6}, {41, 1}, {42, 0}};

using SimValidBanksTest = SimPrinterTest;

TEST_F(SimValidBanksTest, EveryBankHoldsACompleteParameterList) {
    ASSERT_EQ(0, Sim({"init", StatePath(), "--valid-banks", "--serial", "VB0001"}));
    Bytes reply;
    ASSERT_EQ(0, Packet(Wire("65 78 08 00 01 00 00 00 1B 00 00 C0"), &reply));
    std::string records;
    for (int bank = 1; bank <= 30; ++bank) {
        records += " 00 00 01 00 00 00 00 01 01";
    }
    EXPECT_EQ(Wire("H \"ex:\" 00 00 C0 0E 01" + records + " T"), reply);

    for (int bank = 1; bank <= 30; ++bank) {
        SCOPED_TRACE("bank " + std::to_string(bank));
        ASSERT_EQ(0, Packet(Wire("65 78 08 00 01 00 00 00 1B 00 " +
                                 ToHexForTest({static_cast<uint8_t>(bank)}) + " 00"),
                            &reply));
        const Bytes head =
            Wire("H \"ex:\" 00 " + ToHexForTest({static_cast<uint8_t>(bank)}) + " 00");
        ASSERT_GT(reply.size(), head.size() + 4);
        ASSERT_TRUE(std::equal(head.begin(), head.end(), reply.begin()));
        const std::size_t length = reply[head.size()] | (reply[head.size() + 1] << 8);
        ASSERT_EQ(head.size() + 2 + length + 2, reply.size());
        const Bytes list(reply.begin() + head.size() + 2, reply.end() - 2);
        EXPECT_EQ(std::string::npos, ToHexForTest(list).find("3B0C"));

        std::size_t at = 0;
        std::map<uint8_t, Bytes> values;
        for (const auto& [id, width] : kParameterTable) {
            ASSERT_LE(at + 2, list.size()) << "id " << int(id);
            EXPECT_EQ(id, list[at]);
            const std::size_t size = list[at + 1];
            if (width != 0) {
                EXPECT_EQ(width, size) << "id " << int(id);
            }
            ASSERT_LE(at + 2 + size, list.size());
            values[list[at]] = Bytes(list.begin() + at + 2, list.begin() + at + 2 + size);
            at += 2 + size;
        }
        EXPECT_EQ(list.size(), at);
        char name[16];
        std::snprintf(name, sizeof(name), "Custom %02d", bank);
        EXPECT_EQ(Wire(std::string("\"") + name + "\""), values[35]);
        const uint32_t mediaId = 5000 + bank;
        EXPECT_EQ((Bytes{static_cast<uint8_t>(mediaId), static_cast<uint8_t>(mediaId >> 8), 0, 0}),
                  values[36]);
        EXPECT_TRUE(values[30][0] == 1 || values[30][0] == 3);
    }
    EXPECT_EQ("VB0001", ReadJson(StatePath()).at("serial").get<std::string>());
}

// ---------------------------------------------------------------------------------------------
// The command line.

struct CommandRow {
    const char* name;
    std::vector<std::string> args;  // STATE stands for the case's state file
    std::map<std::string, std::optional<std::string>> env;
    int status;
    std::string out;              // a text that standard output holds ("" : empty)
    std::string err;              // a text that standard error holds ("" : empty)
    std::set<std::string> files;  // the folder afterwards
};

const std::string kState = "STATE";

std::vector<CommandRow> CommandRows() {
    return {
        {"init_valid_banks",
         {"init", kState, "--valid-banks"},
         {},
         0,
         "",
         "",
         {"sim.json", "sim.json.lock"}},
        {"init_unknown_option",
         {"init", kState, "--serail", "X"},
         {},
         2,
         "",
         "unknown option --serail",
         {}},
        {"init_option_without_value",
         {"init", kState, "--serial"},
         {},
         2,
         "",
         "option --serial needs a value",
         {}},
        {"init_flag_given_twice",
         {"init", kState, "--valid-banks", "--valid-banks"},
         {},
         2,
         "",
         "given twice",
         {}},
        {"init_unknown_kind", {"init", kState, "--kind", "serial"}, {}, 2, "", "unknown kind", {}},
    };
}

class SimCommandLineTest : public ::testing::TestWithParam<CommandRow> {};

TEST_P(SimCommandLineTest, StatusOutputAndFilesLeft) {
    const CommandRow& row = GetParam();
    const std::string folder = CaseFolder(row.name);
    std::vector<std::string> args;
    for (const std::string& arg : row.args) {
        args.push_back(arg == kState ? folder + "/sim.json" : arg);
    }
    const ToolRun run = RunTool(args, folder, row.env);
    ASSERT_TRUE(run.exited) << "signal " << run.status;
    EXPECT_EQ(row.status, run.status) << run.err;
    if (row.out.empty()) {
        EXPECT_EQ("", run.out);
    } else {
        EXPECT_NE(std::string::npos, run.out.find(row.out)) << run.out;
    }
    if (row.err.empty()) {
        EXPECT_EQ("", run.err);
    } else {
        EXPECT_NE(std::string::npos, run.err.find(row.err)) << run.err;
    }
    std::set<std::string> files = FilesIn(folder);
    files.erase(".tool-out");
    files.erase(".tool-err");
    EXPECT_EQ(row.files, files);
}

INSTANTIATE_TEST_SUITE_P(Rows, SimCommandLineTest, ::testing::ValuesIn(CommandRows()),
                         [](const ::testing::TestParamInfo<CommandRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace simtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new simtest::SimPrinterEnvironment);
    return RUN_ALL_TESTS();
}
