/*
 * Drives VorlanLogFileUpdater against real folders and files. Constructing an updater creates the
 * printer's folder and points the process-wide trace log at today's file there; Clean then trims a
 * folder passed to it, which need not be the updater's own. The tests share the tree under
 * SystemPath("/Library") and a folder "clean" in the working directory, so the fixture wipes both
 * before and after each test. The folder name mapping is static and is checked by a table without
 * touching the disk.
 */
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "Logger.h"
#include "SystemRoot.h"
#include "TraceLines.h"
#include "Utility.h"
#include "VorlanLogFileUpdater.h"

namespace fs = boost::filesystem;

namespace {

// Ends with a slash, which LogFolder and the expected exit message rely on.
std::string Support() {
    return nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/");
}
std::string LogFolder() {
    return Support() + "log";
}
std::string Today() {
    return nuvel::Time::Current().ToDateString('-');
}

// Returns the permission bits without the file type, or 0 when the path cannot be read. stat
// follows symbolic links, so a link would report the mode of its target.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Yields an empty string when the file cannot be opened, so a missing file fails a content check
// instead of throwing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists the direct entries, subfolders and links included, without descending. A missing folder
// makes the iterator throw.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        names.insert(it->path().filename().string());
    }
    return names;
}

class VorlanLogFileUpdaterTest : public ::testing::Test {
  protected:
    // The "threadsafe" style runs a death test in a freshly executed process, which goes through
    // this setup again, instead of continuing in a bare fork. Wiping first removes what an aborted
    // run left behind. Only the support folder is created; the "log" folder is left for the
    // updater to make.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        fs::remove_all(nuvel::SystemPath("/Library"));
        fs::remove_all("clean");
        fs::create_directories(Support());
    }
    void TearDown() override {
        fs::remove_all(nuvel::SystemPath("/Library"));
        fs::remove_all("clean");
    }

    // The temporary stream is closed at the end of the statement, so the file is complete when
    // Touch returns.
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

    // A folder "clean" holding the given files.
    static std::string CleanFolder(const std::vector<std::string>& files) {
        fs::create_directories("clean");
        for (const auto& f : files) {
            Touch("clean/" + f);
        }
        return "clean";
    }

    // Two digits keep the order of names equal to the order of numbers up to 99; without the
    // padding "10" would sort before "2", and the tests could not predict which files go.
    static std::vector<std::string> Numbered(int count, const std::string& ext) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof(name), "%02d", i);
            names.push_back(name + ext);
        }
        return names;
    }
};

TEST_F(VorlanLogFileUpdaterTest, ConstructorReturnsWithTheTraceLogOnTodaysFile) {
    Vorlan::VorlanLogFileUpdater updater(nuvel::String("Printer A"));
    const std::string base = LogFolder() + "/Printer A/" + Today();
    // There is no wait before this line: the redirection must be finished when the constructor
    // returns, or the probe would land in another file.
    nuvel::Logger::GetLogger()->LogTrace("Probe", __LINE__, "probe line");
    EXPECT_THAT(ReadFile(base + ".log"), ::testing::HasSubstr("Probe:"));
    EXPECT_TRUE(fs::exists(base + "w.log"));
}

TEST_F(VorlanLogFileUpdaterTest, EmptyNameLogsIntoTheLogFolderItself) {
    Vorlan::VorlanLogFileUpdater updater(nuvel::String(""));
    EXPECT_TRUE(fs::exists(LogFolder() + "/" + Today() + ".log"));
}

// The file is removed while the updater lives, so its reappearance would reveal another renewal
// during destruction. The time limit shows that the destructor does not sit out a waiting period.
TEST_F(VorlanLogFileUpdaterTest, DestroyingRightAfterConstructionRenewsNoMore) {
    const std::string file = LogFolder() + "/once/" + Today() + ".log";
    const auto start = std::chrono::steady_clock::now();
    {
        Vorlan::VorlanLogFileUpdater updater(nuvel::String("once"));
        ASSERT_TRUE(fs::exists(file));
        fs::remove(file);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(file));  // a second renewal would have opened it again
}

TEST_F(VorlanLogFileUpdaterTest, NewFoldersAreOpenToAllAndExistingOnesKeepTheirMode) {
    // With this mask a plain mkdir of mode 0777 would give 0755, so finding 0777 proves that the
    // updater gets past the mask. The old mask is put back because it belongs to the whole
    // process.
    const mode_t old = ::umask(022);
    { Vorlan::VorlanLogFileUpdater updater(nuvel::String("fresh")); }
    EXPECT_EQ(ModeOf(LogFolder()), 0777u);
    EXPECT_EQ(ModeOf(LogFolder() + "/fresh"), 0777u);
    // "log" already exists here, made by the first updater, so only the last level is created. Its
    // mode 0700 must survive while the log file is still opened inside.
    fs::create_directory(LogFolder() + "/kept");
    ::chmod((LogFolder() + "/kept").c_str(), 0700);
    { Vorlan::VorlanLogFileUpdater updater(nuvel::String("kept")); }
    ::umask(old);
    EXPECT_EQ(ModeOf(LogFolder() + "/kept"), 0700u);
    EXPECT_TRUE(fs::exists(LogFolder() + "/kept/" + Today() + ".log"));
}

// The slashes are escaped, which turns the name into the single folder "..%2f..%2fx". The support
// folder gaining nothing but "log" shows that no path step was taken.
TEST_F(VorlanLogFileUpdaterTest, NameWithSeparatorsStaysInsideTheLogFolder) {
    { Vorlan::VorlanLogFileUpdater updater(nuvel::String("../../x")); }
    EXPECT_TRUE(fs::exists(LogFolder() + "/..%2f..%2fx/" + Today() + ".log"));
    EXPECT_EQ(Names(Support()), (std::set<std::string>{"log"}));
    EXPECT_FALSE(fs::exists(nuvel::SystemPath("/Library/Application Support/Nuvel/x")));
}

TEST_F(VorlanLogFileUpdaterTest, SymlinkedPrinterFolderIsRefusedAndTheLogKeepsItsFile) {
    fs::create_directories(LogFolder());
    fs::create_directories("elsewhere");
    fs::create_directory_symlink(fs::absolute("elsewhere"), LogFolder() + "/evil");
    // Collects the trace before the updater is built. After the refusal the logger must still
    // write to this place, so the probe line is found once.
    testsupport::TraceLines log;
    ::testing::internal::CaptureStderr();
    { Vorlan::VorlanLogFileUpdater updater(nuvel::String("evil")); }
    EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
    nuvel::Logger::GetLogger()->LogTrace("Probe", __LINE__, "still here");
    EXPECT_EQ(log.Count("Probe", "still here"), 1u);
    EXPECT_TRUE(Names("elsewhere").empty());
    fs::remove_all("elsewhere");
}

// The message is matched exactly against the whole of stderr, so further output before the exit
// would fail the test. Since the child process repeats the setup, the folder has to be removed
// inside the test body.
TEST_F(VorlanLogFileUpdaterTest, MissingSupportFolderEndsTheProcess) {
    fs::remove_all(Support());
    EXPECT_EXIT(Vorlan::VorlanLogFileUpdater(nuvel::String("p")), ::testing::ExitedWithCode(255),
                ::testing::StrEq(Support() + " does not exists.\n"));
}

// Of 45 numbered files the five smallest names, 00 to 04, go and 05 to 44 stay. The text file and
// the folder "00sub.log" are neither deleted nor counted; had the folder counted, there would be
// 46 entries and 05 would go too.
TEST_F(VorlanLogFileUpdaterTest, CleanKeepsTheFortyGreatestLogFilesOnly) {
    std::vector<std::string> files = Numbered(45, ".log");
    files.push_back("a.txt");
    const std::string folder = CleanFolder(files);
    fs::create_directory(folder + "/00sub.log");
    Vorlan::VorlanLogFileUpdater updater(nuvel::String("cleaner"));
    updater.Clean(folder);
    std::set<std::string> expected;
    for (int i = 5; i < 45; ++i) {
        expected.insert(Numbered(45, ".log")[i]);
    }
    expected.insert("a.txt");
    expected.insert("00sub.log");
    EXPECT_EQ(Names(folder), expected);
}

TEST_F(VorlanLogFileUpdaterTest, CleanLeavesExactlyFortyFiles) {
    const std::string folder = CleanFolder(Numbered(40, ".log"));
    Vorlan::VorlanLogFileUpdater updater(nuvel::String("cleaner"));
    updater.Clean(folder);
    EXPECT_EQ(Names(folder).size(), 40u);
}

// The extension match is case-sensitive: the five ".LOG" files do not count, so the 40 others are
// within the limit and nothing is deleted.
TEST_F(VorlanLogFileUpdaterTest, CleanIgnoresCapitalExtensions) {
    std::vector<std::string> files = Numbered(40, ".log");
    for (const auto& upper : Numbered(5, ".LOG")) {
        files.push_back(upper);
    }
    const std::string folder = CleanFolder(files);
    Vorlan::VorlanLogFileUpdater updater(nuvel::String("cleaner"));
    updater.Clean(folder);
    EXPECT_EQ(Names(folder).size(), 45u);
}

// The limit is on files, not days: 21 days with two files each make 42, so two must go. Names sort
// by date first, and "." sorts before "w", so the two smallest names are both files of 2024-03-01,
// and 20 complete days remain.
TEST_F(VorlanLogFileUpdaterTest, CleanDropsTheOldestDayWithItsCompanion) {
    std::vector<std::string> files;
    for (int day = 1; day <= 21; ++day) {
        char date[16];
        std::snprintf(date, sizeof(date), "2024-03-%02d", day);
        files.push_back(std::string(date) + ".log");
        files.push_back(std::string(date) + "w.log");
    }
    const std::string folder = CleanFolder(files);
    Vorlan::VorlanLogFileUpdater updater(nuvel::String("cleaner"));
    updater.Clean(folder);
    const std::set<std::string> names = Names(folder);
    EXPECT_EQ(names.size(), 40u);
    EXPECT_EQ(names.count("2024-03-01.log") + names.count("2024-03-01w.log"), 0u);
    EXPECT_EQ(names.count("2024-03-02.log") + names.count("2024-03-02w.log"), 2u);
}

// If the link counted, there would be 42 entries and both 00 and 01 would go, leaving 40 names. It
// does not count, so only 00 goes. The target must survive too.
TEST_F(VorlanLogFileUpdaterTest, CleanNeitherCountsNorFollowsSymlinks) {
    const std::string folder = CleanFolder(Numbered(41, ".log"));
    Touch("target.log");
    fs::create_symlink(fs::absolute("target.log"), folder + "/z.log");
    Vorlan::VorlanLogFileUpdater updater(nuvel::String("cleaner"));
    updater.Clean(folder);
    const std::set<std::string> names = Names(folder);
    EXPECT_EQ(names.size(), 41u);  // 40 regular files and the link
    EXPECT_EQ(names.count("00.log"), 0u);
    EXPECT_EQ(names.count("z.log"), 1u);
    EXPECT_TRUE(fs::exists("target.log"));
    fs::remove("target.log");
}

TEST_F(VorlanLogFileUpdaterTest, CleanOfAMissingFolderThrows) {
    Vorlan::VorlanLogFileUpdater updater(nuvel::String("cleaner"));
    EXPECT_THROW(updater.Clean("no-such-folder"), fs::filesystem_error);
}

struct ComponentCase {
    std::string name;
    std::string component;
};

class FolderComponentTest : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(FolderComponentTest, NameBecomesOneSafeComponent) {
    EXPECT_EQ(Vorlan::VorlanLogFileUpdater::FolderComponent(GetParam().name), GetParam().component);
}

// Slashes, control characters and DEL become a percent sign with two lower-case hex digits. Dots
// are escaped only when they form the whole name "." or "..", so "..a" stays. The percent sign in
// "50%" is kept. The NUL case passes its length, because a string built from the bare literal
// would end at "a". An empty name stays empty, which puts the log directly into the log folder.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderComponentTest,
    ::testing::Values(ComponentCase{"Printer A", "Printer A"}, ComponentCase{"a/b", "a%2fb"},
                      ComponentCase{".", "%2e"}, ComponentCase{"..", "%2e%2e"},
                      ComponentCase{"..a", "..a"}, ComponentCase{"x\ny", "x%0ay"},
                      ComponentCase{"50%", "50%"}, ComponentCase{"../../x", "..%2f..%2fx"},
                      ComponentCase{std::string("a\0b", 3), "a%00b"},
                      ComponentCase{"a\x7F", "a%7f"}, ComponentCase{"", ""}));

}  // namespace
