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

// POSIX leaves the declaration of this variable to the program. RunTool copies from it to build
// the environment of the tool.
extern char** environ;

namespace simtest {
namespace {

namespace fs = boost::filesystem;
using testsupport::Wire;

// A file that can't be opened gives an empty string, the same as an empty file. Binary mode keeps
// the bytes as they are, which the before-and-after comparisons of state files rely on.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole content; nothing of an earlier, longer file remains.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// `levels` objects nested in each other: {"":{"":...{}...}}.
std::string Nested(std::size_t levels) {
    // Needs at least one level, since `levels - 1` would wrap at zero. Nested(1) is {} and
    // Nested(3) is {"":{"":{}}}. Each level beyond the innermost takes 5 characters, so the length
    // is 5 * (levels - 1) + 2 and the reserve covers it. A loop builds the text, so a great depth
    // costs no stack here.
    std::string text;
    text.reserve(levels * 5);
    for (std::size_t i = 1; i < levels; ++i) {
        text += "{\"\":";
    }
    text += "{}";
    text.append(levels - 1, '}');
    return text;
}

// A state whose objects nest `levels` deep in all (the state itself is the first level).
std::string StateNested(std::size_t levels) {
    // The outer object takes one level, so StateNested(101) holds Nested(100) under "deep". It
    // needs at least 2 levels.
    return "{\"serial\":\"DEEP\",\"deep\":" + Nested(levels - 1) + "}";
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
    // The output goes to files, not pipes, so the tool can't block on a full pipe while the parent
    // only polls. Both files lie in the case's folder and are removed at the end, so that FilesIn
    // sees just what the tool left.
    const std::string outFile = folder + "/.tool-out";
    const std::string errFile = folder + "/.tool-err";
    const std::string tool = BinDir() + "/printer-sim";
    // The pointers borrow from `tool` and `args`, which stay alive until the exec. The casts are
    // there because execve takes non-const pointers; it doesn't change the strings.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // The environment is made before the fork: the child of a threaded process may only make
    // async-signal-safe calls.
    std::vector<std::string> variables;
    // Copies the test's own environment but leaves out each name that `env` mentions. A name to be
    // set therefore can't appear twice, and a name to be unset is simply not copied.
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (env.count(text.substr(0, text.find('='))) == 0) {
            variables.push_back(text);
        }
    }
    // An empty string is still a value and gives "NAME=", which is a different case from
    // std::nullopt, where the name stays absent. SimRootTest relies on that difference.
    for (const auto& [name, value] : env) {
        if (value) {
            variables.push_back(name + "=" + *value);
        }
    }
    // The pointers are taken only once `variables` is complete, because adding to the vector can
    // move its strings and leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The files are opened before the chdir, so their paths are resolved from the same
        // directory as in the parent. The tool's path is used after the chdir and so has to be
        // absolute.
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 127 marks a failed preparation or exec, as in a shell, and no row expects it.
        // `_exit` ends the child without running the exit handlers or flushing the stdio buffers
        // it inherited from the test process.
        if (out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ToolRun run;
    // A failed fork returns the defaults: `exited` false and status -1.
    if (pid < 0) {
        return run;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With WNOHANG the call returns 0 while the child is still running, so the loop can watch the
    // deadline. A steady clock is used because a change of the system time must not shorten or
    // stretch the 60 seconds.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        // The second waitpid blocks until the killed child is reaped, so no zombie remains. The
        // result keeps its defaults here, -1 and no output, and not the number of SIGKILL.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.exited = WIFEXITED(status);
    // Which macro is valid depends on how the child ended, so the exit status is read only after a
    // normal exit and the signal number otherwise.
    run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    // The outputs are already in memory. Removing the files now is what lets a case compare the
    // folder with an exact set of names.
    fs::remove(outFile);
    fs::remove(errFile);
    return run;
}

// The file names in `folder`, sorted.
std::set<std::string> FilesIn(const std::string& folder) {
    // Looks at the top level only. Hidden files and subfolders count too, so an unexpected
    // leftover shows up in the comparison.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A fresh empty folder for one case, below the test's root.
std::string CaseFolder(const std::string& name) {
    // All suites that use this share the "cases" folder, and an existing folder of the same name
    // is wiped first. Leftovers of an earlier run can't affect a case, but two cases with one name
    // would use the same place.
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
    // Each bank adds nine bytes: 30 * 9 = 270 = 0x010E, which is the 0E 01 in the expected reply,
    // low byte first. In each record the counter at offset 7 is 1 and the in-use byte at offset 8
    // is 1.
    std::string records;
    for (int bank = 1; bank <= 30; ++bank) {
        records += " 00 00 01 00 00 00 00 01 01";
    }
    EXPECT_EQ(Wire("H \"ex:\" 00 00 C0 0E 01" + records + " T"), reply);

    for (int bank = 1; bank <= 30; ++bank) {
        SCOPED_TRACE("bank " + std::to_string(bank));
        // The same request as for the table, but with the bank number and 00 in the last two
        // places, where the table request has 00 C0.
        ASSERT_EQ(0, Packet(Wire("65 78 08 00 01 00 00 00 1B 00 " +
                                 ToHexForTest({static_cast<uint8_t>(bank)}) + " 00"),
                            &reply));
        const Bytes head =
            Wire("H \"ex:\" 00 " + ToHexForTest({static_cast<uint8_t>(bank)}) + " 00");
        // The 4 stands for two length bytes and two trailer bytes, so a reply that passes holds at
        // least one byte of list. The check must come before std::equal and the length read, as
        // both index into the reply.
        ASSERT_GT(reply.size(), head.size() + 4);
        ASSERT_TRUE(std::equal(head.begin(), head.end(), reply.begin()));
        const std::size_t length = reply[head.size()] | (reply[head.size() + 1] << 8);
        // The head, the length field, the list and the trailer must make up the whole reply. Only
        // then are the iterators of `list` sure to be in range.
        ASSERT_EQ(head.size() + 2 + length + 2, reply.size());
        const Bytes list(reply.begin() + head.size() + 2, reply.end() - 2);
        // Replies end in ";\f", which is 3B 0C, so the same pair inside the parameters could be
        // taken for the end of the reply.
        EXPECT_EQ(std::string::npos, ToHexForTest(list).find("3B0C"));

        std::size_t at = 0;
        std::map<uint8_t, Bytes> values;
        // Walks the list by its own sizes while the table gives the expected order. Both ASSERT_LE
        // checks come before the bytes they guard are read: first id and size, then the data.
        for (const auto& [id, width] : kParameterTable) {
            ASSERT_LE(at + 2, list.size()) << "id " << int(id);
            EXPECT_EQ(id, list[at]);
            const std::size_t size = list[at + 1];
            // Width 0 marks a text (ids 35 and 42), whose size may vary; all the others must have
            // exactly the width in the table.
            if (width != 0) {
                EXPECT_EQ(width, size) << "id " << int(id);
            }
            ASSERT_LE(at + 2 + size, list.size());
            values[list[at]] = Bytes(list.begin() + at + 2, list.begin() + at + 2 + size);
            at += 2 + size;
        }
        // The walk has to end exactly at the end of the list, so extra bytes after the last id
        // fail as well.
        EXPECT_EQ(list.size(), at);
        char name[16];
        // The number is padded to two digits: bank 1 gives "Custom 01" and bank 30 "Custom 30".
        // With its terminator the name takes 10 of the 16 bytes.
        std::snprintf(name, sizeof(name), "Custom %02d", bank);
        EXPECT_EQ(Wire(std::string("\"") + name + "\""), values[35]);
        // Little-endian in four bytes. Bank 1 gives 5001 = 0x1389, stored as 89 13 00 00; the
        // highest value, 5030, still fits in two bytes, so the upper two are zero.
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
    // The default for `notInOut` lets a row leave it out, and an empty text turns that check off.
    CommandRow(std::string name, bool withState, std::vector<std::string> args,
               std::map<std::string, std::optional<std::string>> env, int status, std::string out,
               std::string err, std::set<std::string> files, std::string notInOut = "")
        : name(std::move(name)),
          withState(withState),
          args(std::move(args)),
          env(std::move(env)),
          status(status),
          out(std::move(out)),
          err(std::move(err)),
          files(std::move(files)),
          notInOut(std::move(notInOut)) {}

    // Serves both as the case's folder name and as the GoogleTest parameter name, so it must be
    // unique and may hold only letters, digits and underscores.
    std::string name;
    bool withState;                 // an initialised state first
    std::vector<std::string> args;  // FOLDER stands for the case's folder
    std::map<std::string, std::optional<std::string>> env;
    int status;
    std::string out;              // a text that standard output holds ("": empty)
    std::string err;              // a text that standard error holds ("": empty)
    std::set<std::string> files;  // the folder afterwards
    std::string notInOut;         // a text that neither output holds
};

std::string Substituted(std::string text, const std::string& folder) {
    // The search goes on behind the inserted path. A folder whose own path contains the word would
    // otherwise be replaced again and again without end.
    for (std::size_t at = text.find("FOLDER"); at != std::string::npos;
         at = text.find("FOLDER", at + folder.size())) {
        text.replace(at, 6, folder);
    }
    return text;
}

const std::string kState = "FOLDER/sim.json";
// The lock file stays beside the state after a successful command, so it belongs to the expected
// set.
const std::set<std::string> kStateFiles = {"sim.json", "sim.json.lock"};
const std::optional<std::string> kUnset;
const char kUsageLine[] = "usage: printer-sim COMMAND STATE";
const char kRootLine[] = "NUVEL_ROOT must name the system root to work under.";

// The statuses follow one scheme: 2 for a command line or root the tool refuses, 1 for a missing
// folder or state, 0 for success. The failing rows expect an empty folder, so a refusal may not
// leave even a lock file behind. Option names must match exactly: the misspelt --serail is
// refused, not ignored.
std::vector<CommandRow> CommandRows() {
    std::vector<CommandRow> rows = {
        {"init_valid_banks", false, {"init", kState, "--valid-banks"}, {}, 0, "", "", kStateFiles},
        {"init_unknown_option",
         false,
         {"init", kState, "--serail", "X"},
         {},
         2,
         "",
         "unknown option --serail",
         {}},
        {"init_option_without_value",
         false,
         {"init", kState, "--serial"},
         {},
         2,
         "",
         "option --serial needs a value",
         {}},
        {"init_flag_given_twice",
         false,
         {"init", kState, "--valid-banks", "--valid-banks"},
         {},
         2,
         "",
         "given twice",
         {}},
        {"init_unknown_kind",
         false,
         {"init", kState, "--kind", "serial"},
         {},
         2,
         "",
         "unknown kind",
         {}},
        {"init_missing_folder",
         false,
         {"init", "FOLDER/gone/sim.json"},
         {},
         1,
         "",
         "no folder FOLDER/gone/",
         {}},
        {"usage_without_command_is_refused",
         false,
         {"bogus", kState},
         {},
         2,
         "",
         kUsageLine,
         {},
         kRootLine},
        {"usage_names_the_readme", false, {"bogus", kState}, {}, 2, "", "README.md", {}},
        {"no_root_names_it",
         false,
         {"init", kState},
         {{"NUVEL_ROOT", kUnset}},
         2,
         "",
         kRootLine,
         {}},
        // A command on a missing state: non-zero, and no lock file left.
        {"set_missing_state", false, {"set", kState, "mode=1"}, {}, 1, "", "sim.json", {}},
        {"fault_missing_state",
         false,
         {"fault", kState, R"({"on":"open","status":1})"},
         {},
         1,
         "",
         "sim.json",
         {}},
        {"usb_missing_state", false, {"usb", kState, "on"}, {}, 1, "", "sim.json", {}},
        {"register_missing_state", false, {"register", kState}, {}, 1, "", "sim.json", {}},
        {"journal_missing_state", false, {"journal", kState}, {}, 1, "", "no state", {}},
        {"journal_clear_missing_state",
         false,
         {"journal", kState, "--clear"},
         {},
         1,
         "",
         "no state",
         {}},
        {"journal_of_a_state", true, {"journal", kState}, {}, 0, "", "", kStateFiles},
    };
    for (const char* help : {"--help", "-h", "help"}) {
        // Three spellings, each with and without a root, give six rows. Help must print the usage
        // on standard output and end with 0 in all of them, and must not mention the root even
        // when it is unset.
        for (const bool rootSet : {true, false}) {
            CommandRow row{"", false, {help}, {}, 0, kUsageLine, "", {}, kRootLine};
            if (!rootSet) {
                row.env["NUVEL_ROOT"] = kUnset;
            }
            // The second character is tested first because "--help" also starts with a dash:
            // "--help" gives "long_help", "-h" gives "short_help" and "help" gives "word_help".
            row.name = std::string(help[1] == '-'   ? "long"
                                   : help[0] == '-' ? "short"
                                                    : "word") +
                       "_help" + (rootSet ? "" : "_without_root");
            rows.push_back(row);
        }
    }
    return rows;
}

class SimCommandLineTest : public ::testing::TestWithParam<CommandRow> {};

TEST_P(SimCommandLineTest, StatusOutputAndFilesLeft) {
    const CommandRow& row = GetParam();
    const std::string folder = CaseFolder(row.name);
    if (row.withState) {
        // The preparing run doesn't get `row.env`, so the row's variables act only on the command
        // under test.
        ASSERT_EQ(0, RunTool({"init", folder + "/sim.json"}, folder).status);
    }
    std::vector<std::string> args;
    for (const std::string& arg : row.args) {
        args.push_back(Substituted(arg, folder));
    }
    const ToolRun run = RunTool(args, folder, row.env);
    // Has to come before the status is compared, since after a signal `status` holds the signal
    // number and could equal an expected exit status by chance.
    ASSERT_TRUE(run.exited) << "signal " << run.status;
    EXPECT_EQ(row.status, run.status) << run.err;
    // An empty expectation is strict: nothing at all may be printed. A non-empty one only has to
    // occur somewhere in the output.
    if (row.out.empty()) {
        EXPECT_EQ("", run.out);
    } else {
        EXPECT_NE(std::string::npos, run.out.find(row.out)) << run.out;
    }
    if (row.err.empty()) {
        EXPECT_EQ("", run.err);
    } else {
        // The expected text may name the folder too, as "no folder FOLDER/gone/" does, so it gets
        // the same replacement as the arguments.
        EXPECT_NE(std::string::npos, run.err.find(Substituted(row.err, folder))) << run.err;
    }
    // An empty text is found at position 0 of any string, so without this test the rows that leave
    // it out would fail.
    if (!row.notInOut.empty()) {
        EXPECT_EQ(std::string::npos, run.out.find(row.notInOut)) << run.out;
        EXPECT_EQ(std::string::npos, run.err.find(row.notInOut)) << run.err;
    }
    // Compares the exact set, so a file too many fails just as a missing one does.
    EXPECT_EQ(row.files, FilesIn(folder));
}

INSTANTIATE_TEST_SUITE_P(Rows, SimCommandLineTest, ::testing::ValuesIn(CommandRows()),
                         [](const ::testing::TestParamInfo<CommandRow>& info) {
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// NUVEL_ROOT: only an absolute folder below "/" itself.

struct RootRow {
    const char* name;
    // std::nullopt runs the tool without the variable, while an empty string sets it to nothing;
    // both have a row and both are refused.
    std::optional<std::string> root;  // "OWN" stands for the test's own root
    int status;
};

class SimRootTest : public ::testing::TestWithParam<RootRow> {};

TEST_P(SimRootTest, InitRunsOnlyUnderASafeRoot) {
    const RootRow& row = GetParam();
    const std::string folder = CaseFolder(row.name);
    std::optional<std::string> root = row.root;
    if (root && *root == "OWN") {
        // The test's own root is known only at run time, so the row carries a marker. NUVEL_ROOT
        // must be set in the test process here. The added slash checks that a trailing one does no
        // harm.
        root = std::string(std::getenv("NUVEL_ROOT")) + "/";
    }
    // The state path is the same kind of folder in each row, so the root alone decides the result.
    const ToolRun run = RunTool({"init", folder + "/sim.json"}, folder, {{"NUVEL_ROOT", root}});
    ASSERT_TRUE(run.exited) << "signal " << run.status;
    EXPECT_EQ(row.status, run.status) << run.err;
    if (row.status == 0) {
        EXPECT_EQ(kStateFiles, FilesIn(folder));
        EXPECT_EQ("", run.err);
    } else {
        // The refusal must come before anything is created, the lock file included.
        EXPECT_TRUE(FilesIn(folder).empty());
        EXPECT_NE(std::string::npos, run.err.find("refusing to touch system paths")) << run.err;
    }
}

// "/", "///" and "/./" are three spellings of the same top folder, so a plain comparison with "/"
// would let two of them through. "rel/dir" is refused because it is not absolute.
INSTANTIATE_TEST_SUITE_P(
    Roots, SimRootTest,
    ::testing::Values(RootRow{"unset", std::nullopt, 2}, RootRow{"empty", std::string(""), 2},
                      RootRow{"slash", std::string("/"), 2},
                      RootRow{"slashes", std::string("///"), 2},
                      RootRow{"slash_dot", std::string("/./"), 2},
                      RootRow{"relative", std::string("rel/dir"), 2},
                      RootRow{"own_with_trailing_slash", std::string("OWN"), 0}),
    [](const ::testing::TestParamInfo<RootRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// set and fault: the whole value parsed and checked; a refusal leaves the file as it was.

struct ChangeRow {
    // Refusals leave out `path` and `stored`; accepted rows pass an empty `err`, which is not
    // looked at when the status is 0.
    ChangeRow(const char* name, std::vector<std::string> args, int status, std::string err,
              std::string path = "", std::string stored = "")
        : name(name),
          args(std::move(args)),
          status(status),
          err(std::move(err)),
          path(std::move(path)),
          stored(std::move(stored)) {}

    const char* name;
    // The first element is the command. The test puts the state's path between it and the rest.
    std::vector<std::string> args;  // after STATE
    int status;
    std::string err;     // a text of standard error (refusals)
    std::string path;    // accepted: the dotted member path to read back ("" : last fault)
    std::string stored;  // accepted: its value, serialized
};

// Expected values are parsed so that the comparison is between JSON values: spacing and the order
// of members don't matter.
picojson::value Parsed(const std::string& text) {
    picojson::value value;
    picojson::parse(value, text);
    return value;
}

// Follows one part at a time: "banks.1.record" goes from the state to an array, takes index 1 and
// then the member. A missing member, or a part that goes below a plain value, gives null. An array
// index must be a number in range, or the call throws.
picojson::value MemberAt(const picojson::object& state, const std::string& path) {
    picojson::value at(state);
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '.')) {
        if (at.is<picojson::array>()) {
            at = at.get<picojson::array>().at(std::stoul(part));
        } else if (at.is<picojson::object>() && at.get<picojson::object>().count(part) != 0) {
            at = at.get<picojson::object>().at(part);
        } else {
            return picojson::value();
        }
    }
    return at;
}

std::vector<ChangeRow> ChangeRows() {
    // The refused rows come first. Banks count from 0, so index 30 is already one too many. A
    // record is nine bytes, or 18 hex digits, so "0001" is too short. In "later_bad_assignment"
    // the first assignment is valid, yet the file must stay as it was: one bad part refuses the
    // whole command.
    return {
        // Refused values.
        {"hex_without_quotes", {"set", "banks.0.params=0A0B"}, 2, "banks.0.params"},
        {"trailing_text", {"set", "status.code=2 junk"}, 2, "status.code"},
        {"leading_zeros", {"set", "status.code=007"}, 2, "status.code"},
        {"readme_quoting_lost", {"set", "banks.0.params=0102"}, 2, "banks.0.params"},
        {"unknown_member", {"set", "bogus=1"}, 2, "bogus: unknown member"},
        {"unknown_nested_member", {"set", "status.cod=1"}, 2, "status.cod: unknown member"},
        {"text_for_a_number", {"set", "status.code=\"x\""}, 2, "status.code: not an integer"},
        {"number_for_a_text", {"set", "serial=5"}, 2, "serial: not a text"},
        {"code_out_of_range", {"set", "status.code=256"}, 2, "status.code"},
        {"params_not_hex", {"set", "banks.0.params=\"XYZ\""}, 2, "banks.0.params: not hex"},
        {"record_not_nine_bytes", {"set", "banks.0.record=\"0001\""}, 2, "banks.0.record"},
        {"bank_past_30", {"set", "banks.30.params=\"\""}, 2, "banks.30"},
        {"category_with_leading_zero", {"set", "statusSheet.010=\"AA\""}, 2, "statusSheet.010"},
        {"category_not_a_number", {"set", "statusSheet.x=\"AA\""}, 2, "statusSheet.x"},
        {"fault_rule_in_set",
         {"set", R"(faults=[{"on":"status","statuz":3}])"},
         2,
         "faults.0.statuz: unknown member"},
        {"later_bad_assignment", {"set", "mode=1", "bogus=2"}, 2, "bogus"},
        {"no_assignment", {"set"}, 2, "nothing to set"},
        {"not_an_assignment", {"set", "mode"}, 2, "not path=json"},
        {"unknown_effect", {"fault", R"({"on":"status","statuz":3})"}, 2, "statuz: unknown member"},
        {"match_not_hex",
         {"fault", R"({"on":"controlExchange","match":"ZZ","reply":"00"})"},
         2,
         "match: not hex"},
        {"negative_times", {"fault", R"({"on":"status","status":1,"times":-1})"}, 2, "times"},
        {"negative_after", {"fault", R"({"on":"status","status":1,"after":-1})"}, 2, "after"},
        {"code_not_a_number",
         {"fault", R"({"on":"control","code":"eight","status":1})"},
         2,
         "code: not an integer"},
        {"unknown_entry", {"fault", R"({"on":"nowhere","status":1})"}, 2, "on: not an entry"},
        {"no_entry", {"fault", R"({"status":1})"}, 2, "on: missing"},
        {"unknown_record_effect",
         {"fault", R"({"on":"status","record":{"offsett":1}})"},
         2,
         "record.offsett: unknown member"},
        {"rule_not_an_object", {"fault", "[1]"}, 2, "not an object"},
        {"rule_with_trailing_text", {"fault", R"({"on":"open","status":1} x)"}, 2, "after"},
        {"two_rules", {"fault", R"({"on":"open"})", R"({"on":"open"})"}, 2, "one JSON rule"},
        // Accepted as the tests of the simulator and of its users write them.
        {"firmware_header", {"set", "firmwareHeader=false"}, 0, "", "firmwareHeader", "false"},
        {"firmware", {"set", "firmware=\"2.10\""}, 0, "", "firmware", "\"2.10\""},
        {"errors", {"set", "errors=[7,26]"}, 0, "", "errors", "[7,26]"},
        {"bank_record",
         {"set", "banks.1.record=\"00003B0C0000000101\""},
         0,
         "",
         "banks.1.record",
         "\"00003B0C0000000101\""},
        {"readme_example", {"set", "banks.0.params=\"0102\""}, 0, "", "banks.0.params", "\"0102\""},
        {"community", {"set", "community=\"secret\""}, 0, "", "community", "\"secret\""},
        {"serial_any_text", {"set", "serial=\"../x\""}, 0, "", "serial", "\"../x\""},
        {"cleaning_reads", {"set", "cleaningReads=2"}, 0, "", "cleaningReads", "2"},
        {"mode", {"set", "mode=3"}, 0, "", "mode", "3"},
        {"status_code", {"set", "status.code=2"}, 0, "", "status.code", "2"},
        {"status_field",
         {"set", "status.fields.0=[2,\"01\"]"},
         0,
         "",
         "status.fields.0",
         "[2,\"01\"]"},
        {"category_in_decimal",
         {"set", "statusSheet.10=\"0102\""},
         0,
         "",
         "statusSheet.10",
         "\"0102\""},
        {"value_with_blanks", {"set", "mode= 4 "}, 0, "", "mode", "4"},
        {"record_offset",
         {"fault", R"({"on":"status","record":{"offset":245},"times":1})"},
         0,
         "",
         "",
         R"({"on":"status","record":{"offset":245},"times":1})"},
        {"status_once",
         {"fault", R"({"on":"status","status":-65,"times":1})"},
         0,
         "",
         "",
         R"({"on":"status","status":-65,"times":1})"},
        {"reply_on_match",
         {"fault", R"({"on":"controlExchange","match":"7669","reply":"76693A4E413B0C","times":1})"},
         0,
         "",
         "",
         R"({"match":"7669","on":"controlExchange","reply":"76693A4E413B0C","times":1})"},
        {"reply_length",
         {"fault", R"({"on":"controlExchange","replyLength":5000})"},
         0,
         "",
         "",
         R"({"on":"controlExchange","replyLength":5000})"},
        {"snmp_error",
         {"fault", R"({"on":"control","code":6,"snmpErrorStatus":2})"},
         0,
         "",
         "",
         R"({"code":6,"on":"control","snmpErrorStatus":2})"},
        {"delay",
         {"fault", R"({"on":"status","delayMs":50})"},
         0,
         "",
         "",
         R"({"delayMs":50,"on":"status"})"},
        {"callback_thread",
         {"fault", R"({"on":"status","callbackThread":-65})"},
         0,
         "",
         "",
         R"({"callbackThread":-65,"on":"status"})"},
    };
}

class SimChangeTest : public ::testing::TestWithParam<ChangeRow> {};

TEST_P(SimChangeTest, RefusedOrStoredAsGiven) {
    const ChangeRow& row = GetParam();
    const std::string folder = CaseFolder(row.name);
    const std::string state = folder + "/sim.json";
    ASSERT_EQ(0, RunTool({"init", state}, folder).status);
    // Taken after init and before the command, so that a refusal can be checked byte by byte, not
    // just by value.
    const std::string before = ReadFile(state);
    std::vector<std::string> args{row.args[0], state};
    // For a row with the command alone, such as {"set"}, this range is empty and the tool gets
    // nothing after the state.
    args.insert(args.end(), row.args.begin() + 1, row.args.end());
    const ToolRun run = RunTool(args, folder);
    ASSERT_TRUE(run.exited) << "signal " << run.status;
    EXPECT_EQ(row.status, run.status) << run.err;
    if (row.status != 0) {
        EXPECT_NE(std::string::npos, run.err.find(row.err)) << run.err;
        EXPECT_EQ(before, ReadFile(state));
        return;
    }
    const picojson::object after = ReadJson(state);
    if (row.path.empty()) {
        // A new rule is added at the end of the list, so the last element is the one just given.
        const picojson::array& faults = after.at("faults").get<picojson::array>();
        ASSERT_FALSE(faults.empty());
        EXPECT_EQ(Parsed(row.stored), faults.back()) << faults.back().serialize();
    } else {
        EXPECT_EQ(Parsed(row.stored), MemberAt(after, row.path))
            << MemberAt(after, row.path).serialize();
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, SimChangeTest, ::testing::ValuesIn(ChangeRows()),
                         [](const ::testing::TestParamInfo<ChangeRow>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Nesting: a deep state, value, rule or path is refused with a message, never a crash.

struct NestingRow {
    // `changed` is false by default, so a row must say so explicitly when the state is meant to be
    // written.
    NestingRow(const char* name, std::size_t stateLevels, std::vector<std::string> args, int status,
               std::string message, bool changed = false)
        : name(name),
          stateLevels(stateLevels),
          args(std::move(args)),
          status(status),
          message(std::move(message)),
          changed(changed) {}

    const char* name;
    std::size_t stateLevels;        // 0: the default state
    std::vector<std::string> args;  // after STATE; DEEP: deeply nested objects, PATH: 60,000 parts
    int status;
    // Chosen by the expected status, because the journal command succeeds and prints to standard
    // output while the refusals write to standard error.
    std::string message;  // a text of standard error, or of standard output for status 0
    bool changed;         // the state was changed (mode 1)
};

const std::size_t kDeep = 60000;
// The deepest value one argument can carry: the kernel caps an argument at 128 KiB, and a level
// of objects takes 5 bytes ({"": and }).
const std::size_t kDeepArgument = 26000;

// A state that is too deep ends with 1, an argument that is too deep with 2. The last two rows fix
// the border: 100 levels are accepted and 101 refused, with the state itself counted as the first
// level.
std::vector<NestingRow> NestingRows() {
    return {
        {"deep_state_set", kDeep, {"set", "mode=1"}, 1, "nested deeper than 100"},
        {"deep_state_fault", kDeep, {"fault", R"({"on":"open","status":1})"}, 1, "sim.json"},
        {"deep_state_usb", kDeep, {"usb", "on"}, 1, "nested deeper than 100"},
        {"deep_state_register", kDeep, {"register"}, 1, "nested deeper than 100"},
        // As for any other unloadable state, the journal beside it.
        {"deep_state_journal", kDeep, {"journal"}, 0, "journal line"},
        {"deep_value", 0, {"set", "serial=DEEP"}, 2, "nested deeper than 100"},
        {"deep_rule", 0, {"fault", "DEEP"}, 2, "nested deeper than 100"},
        {"long_path", 0, {"set", "PATH=1"}, 2, "a path of 60000 parts"},
        {"state_at_the_limit", 100, {"set", "mode=1"}, 0, "", true},
        {"state_over_the_limit", 101, {"set", "mode=1"}, 1, "nested deeper than 100"},
    };
}

class SimNestingTest : public ::testing::TestWithParam<NestingRow> {};

TEST_P(SimNestingTest, RefusedWithAMessage) {
    const NestingRow& row = GetParam();
    const std::string folder = CaseFolder(row.name);
    const std::string state = folder + "/sim.json";
    ASSERT_EQ(0, RunTool({"init", state}, folder).status);
    if (row.stateLevels != 0) {
        // Overwrites the state that init has just made; the rows with 0 levels keep that one.
        WriteFile(state, StateNested(row.stateLevels));
    }
    // Gives the journal command something known to print. It shows that the journal can be read
    // even when the state beside it can't be loaded.
    WriteFile(state + ".journal", "journal line\n");
    const std::string before = ReadFile(state);
    std::vector<std::string> args{row.args[0], state};
    for (std::size_t i = 1; i < row.args.size(); ++i) {
        std::string arg = row.args[i];
        if (arg.find("DEEP") != std::string::npos) {
            // The markers are replaced here and not in the table, so the rows stay short and a
            // failure doesn't print an argument of 130 KB as part of the row.
            arg.replace(arg.find("DEEP"), 4, Nested(kDeepArgument));
        }
        if (arg.find("PATH") != std::string::npos) {
            std::string path = "a";
            // Starts from one "a" and adds 59,999 times ".a", which makes the 60,000 parts that
            // the expected message names.
            for (std::size_t part = 1; part < kDeep; ++part) {
                path += ".a";
            }
            arg.replace(arg.find("PATH"), 4, path);
        }
        args.push_back(arg);
    }
    const ToolRun run = RunTool(args, folder);
    ASSERT_TRUE(run.exited) << "signal " << run.status;
    EXPECT_EQ(row.status, run.status) << run.err;
    const std::string& shown = row.status == 0 ? run.out : run.err;
    EXPECT_NE(std::string::npos, shown.find(row.message)) << shown.substr(0, 300);
    // The message must not repeat the huge argument or path. The failure text above is cut to 300
    // characters for the same reason.
    EXPECT_LT(shown.size(), 1000u);
    if (row.changed) {
        EXPECT_EQ(1.0, ReadJson(state).at("mode").get<double>());
    } else {
        // Compared as raw text, because a state this deep shouldn't be given to the test's own
        // JSON parser.
        EXPECT_EQ(before, ReadFile(state));
    }
}

INSTANTIATE_TEST_SUITE_P(Nesting, SimNestingTest, ::testing::ValuesIn(NestingRows()),
                         [](const ::testing::TestParamInfo<NestingRow>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// An unloadable state, opened through the I/O facade: the open fails, and the reason is in the
// journal beside the state.

struct UnloadableRow {
    const char* name;
    std::string text;    // the state file
    std::string reason;  // a text of the "stateError" line
};

// SimPrinterTest already brings the GoogleTest base class, so only the parameter interface is
// added. TestWithParam would bring that base in a second time.
class SimUnloadableStateTest : public SimPrinterTest,
                               public ::testing::WithParamInterface<UnloadableRow> {};

TEST_P(SimUnloadableStateTest, OpenFailsAndTheJournalGivesTheReason) {
    const UnloadableRow& row = GetParam();
    const std::string journal = StatePath() + ".journal";
    // Removes what the set-up may have journaled, so every line found later comes from this one
    // attempt to open.
    fs::remove(journal);
    WriteFile(StatePath(), row.text);
    {
        // The scope ends the facade before the journal is read, so its last entries are written
        // too.
        printerIO::PrinterIOFacade facade{nuvel::String(kPrinterName)};
        EXPECT_NE(0, facade.Open());
    }
    ASSERT_TRUE(fs::exists(journal));
    bool found = false;
    for (const picojson::object& line : Journal()) {
        // Lines without the member give an empty text here and are skipped. Each line that has it
        // must name both the reason and the state's path, so that a reader knows which file to
        // repair.
        const std::string error = Field(line, "stateError");
        if (!error.empty()) {
            EXPECT_NE(std::string::npos, error.find(row.reason)) << error;
            EXPECT_NE(std::string::npos, error.find(StatePath())) << error;
            found = true;
        }
    }
    // Without this the test would pass on a journal with no "stateError" line at all; the whole
    // journal is shown when it fails.
    EXPECT_TRUE(found) << ReadFile(journal);
}

// The cases fail at different points: text that ends too early, valid JSON of the wrong kind, one
// level over the limit, and a depth that a parser recursing without a limit might not survive.
INSTANTIATE_TEST_SUITE_P(
    States, SimUnloadableStateTest,
    ::testing::Values(UnloadableRow{"invalid_json", "{\"serial\":", "not JSON"},
                      UnloadableRow{"array", "[1,2]", "not a JSON object"},
                      UnloadableRow{"over_the_limit", StateNested(101), "nested deeper than 100"},
                      UnloadableRow{"deep", StateNested(kDeep), "nested deeper than 100"}),
    [](const ::testing::TestParamInfo<UnloadableRow>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace simtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new simtest::SimPrinterEnvironment);
    // The environment registered above is set up before the first test and torn down after the
    // last. GoogleTest deletes it, so it must not be deleted here.
    return RUN_ALL_TESTS();
}
