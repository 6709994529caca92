/*
 * Checks how the Vorlan path functions behave when their folders are present, missing, plain
 * files, self-linked or already restricted. The fixture clears the "/Library" tree under the
 * system root around each test, and each test builds the state it needs. Calls that may end the
 * process, or whose result is kept for the life of the process, run in EXPECT_EXIT children, so
 * the parent never holds a remembered library or temporary folder. Log lines from such a child are
 * counted in the parent once it has ended.
 */
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "SystemRoot.h"
#include "TraceLines.h"
#include "VorlanCommon.h"
#include "support/ChildCheck.h"

namespace fs = boost::filesystem;

namespace {

const std::string kSupportText = "/Library/Application Support/Nuvel/Nuvel QuayWorks/";
const std::string kDockText = "/Library/Application Support/Nuvel/Nuvel MediaDock/";

std::string Support() {
    return nuvel::SystemPath(kSupportText);
}
std::string Dock() {
    return nuvel::SystemPath(kDockText);
}
// Drops the trailing separator so that a plain file or a link can take the folder's name. The text
// must not be empty, as pop_back on an empty string is undefined.
std::string Trimmed(std::string text) {
    text.pop_back();
    return text;
}

// Gives 0 when stat fails, so a missing folder can match neither 0777 nor 0700. The set-id and
// sticky bits are kept too: a folder with 01777 would not pass for 0777.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class VorlanPathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // This style starts the test program again for each death test, so the child repeats SetUp
        // and every line before EXPECT_EXIT, and begins with fresh statics.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        fs::remove_all(nuvel::SystemPath("/Library"));
    }
    void TearDown() override { fs::remove_all(nuvel::SystemPath("/Library")); }

    void MakeSupportFolder() { fs::create_directories(Support()); }
    void MakeSupportFile() {
        // Only the parent is made as a folder. The last component then becomes a file, below which
        // no "library" or "temp" can be created.
        fs::create_directories(fs::path(Trimmed(Support())).parent_path());
        std::ofstream(Trimmed(Support())) << "x";
    }

    testsupport::TraceLines log_;
};

TEST_F(VorlanPathsTest, WorkingPathIsUnderTheRootWithItsTrailingSeparator) {
    MakeSupportFolder();
    EXPECT_EQ(Vorlan::GetWorkingPath().string(), nuvel::GetSystemRoot() + kSupportText);
    // The separator at the end of the working path keeps the join from adding a second one.
    EXPECT_EQ((Vorlan::GetWorkingPath() / "database.db").string(),
              nuvel::GetSystemRoot() + kSupportText + "database.db");
    EXPECT_EQ(Vorlan::ToSystemString(Vorlan::GetWorkingPath()), Support());
    EXPECT_EQ(Vorlan::ToUTF8String(Vorlan::GetWorkingPath()), Support());
}

TEST_F(VorlanPathsTest, PlainFileAtTheSupportPathCountsAsPresent) {
    // The check asks only whether something exists at the path, not whether it is a folder.
    MakeSupportFile();
    EXPECT_EQ(Vorlan::GetWorkingPath().string(), Support());
}

TEST_F(VorlanPathsTest, MissingSupportFolderEndsTheProcessWithItsPathOnStandardError) {
    // StrEq compares the child's whole standard error, so one extra line of output fails the test.
    EXPECT_EXIT(Vorlan::GetWorkingPath(), ::testing::ExitedWithCode(255),
                ::testing::StrEq(Support() + " does not exists.\n"));
    EXPECT_EQ(log_.Count("GetWorkingPath", "error: " + Support() + " does not exists."), 1u);
}

TEST_F(VorlanPathsTest, MissingSupportFolderEndsTheProcessFromAnyThreadWithoutStaticTeardown) {
    const auto start = std::chrono::steady_clock::now();
    // The worker ends the whole process, so the join does not return. An exit that ran static
    // destructors would sit in ~Blocker for 60 seconds.
    EXPECT_EXIT(
        {
            // A static whose destructor would hang a normal exit.
            struct Blocker {
                ~Blocker() { std::this_thread::sleep_for(std::chrono::seconds(60)); }
            };
            static Blocker blocker;
            (void)blocker;
            std::thread worker([] { Vorlan::GetWorkingPath(); });
            worker.join();
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(255), ::testing::StrEq(Support() + " does not exists.\n"));
    // The limit lies well below the 60 seconds of the blocker and still leaves time to start the
    // child.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// An unexpected failure is thrown by both functions, unlike a missing folder, which ends the
// process for one and gives an empty path for the other.
TEST_F(VorlanPathsTest, OtherStatusFailuresReachTheCaller) {
    // A link to itself fails with ELOOP, which is not "not found".
    fs::create_directories(fs::path(Trimmed(Support())).parent_path());
    fs::create_symlink(Trimmed(Support()), Trimmed(Support()));
    fs::create_symlink(Trimmed(Dock()), Trimmed(Dock()));
    EXPECT_THROW(Vorlan::GetWorkingPath(), fs::filesystem_error);
    EXPECT_THROW(Vorlan::GetDockWorkingPath(), fs::filesystem_error);
}

TEST_F(VorlanPathsTest, MissingDockFolderGivesAnEmptyPathAndReportsIt) {
    ::testing::internal::CaptureStderr();
    // Needs no child process: a missing dock folder is reported, but the caller goes on and must
    // test for an empty path.
    const fs::path dock = Vorlan::GetDockWorkingPath();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), Dock() + " does not exists.\n");
    EXPECT_TRUE(dock.empty());
    EXPECT_EQ(log_.Count("GetDockWorkingPath", "error: " + Dock() + " does not exists."), 1u);
}

TEST_F(VorlanPathsTest, PresentDockFolderIsReturned) {
    fs::create_directories(Dock());
    EXPECT_EQ(Vorlan::GetDockWorkingPath().string(), Dock());
}

TEST_F(VorlanPathsTest, NewLibraryAndTemporaryFoldersAreOpenToAll) {
    MakeSupportFolder();
    // With umask 022 a plain mkdir with mode 0777 leaves 0755, so these checks pass only if the
    // mode is forced past the mask.
    EXPECT_EXIT(
        {
            ::umask(022);
            CHILD_CHECK(Vorlan::GetLibraryPath().string() == Support() + "library");
            CHILD_CHECK(Vorlan::GetTemporaryPath().string() == Support() + "temp");
            CHILD_CHECK(ModeOf(Support() + "library") == 0777);
            CHILD_CHECK(ModeOf(Support() + "temp") == 0777);
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(0), "");
}

// Opening the mode to all applies to folders the call creates itself; one that already exists
// stays at 0700.
TEST_F(VorlanPathsTest, ExistingRestrictedFoldersKeepTheirMode) {
    MakeSupportFolder();
    fs::create_directory(Support() + "library");
    fs::create_directory(Support() + "temp");
    ::chmod((Support() + "library").c_str(), 0700);
    ::chmod((Support() + "temp").c_str(), 0700);
    EXPECT_EXIT(
        {
            CHILD_CHECK(Vorlan::GetLibraryPath().string() == Support() + "library");
            CHILD_CHECK(Vorlan::GetTemporaryPath().string() == Support() + "temp");
            CHILD_CHECK(ModeOf(Support() + "library") == 0700);
            CHILD_CHECK(ModeOf(Support() + "temp") == 0700);
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VorlanPathsTest, FoldersAreComputedOncePerProcess) {
    MakeSupportFolder();
    // The second call returns the remembered path without touching the disk, so a folder removed
    // in between is not made again in that process.
    EXPECT_EXIT(
        {
            const fs::path first = Vorlan::GetLibraryPath();
            fs::remove_all(Support() + "library");
            CHILD_CHECK(Vorlan::GetLibraryPath() == first);
            CHILD_CHECK(!fs::exists(Support() + "library"));
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(0), "");
}

// Failing to make the library folder is logged, yet the path is still returned. The temporary
// folder in the next test is stricter and ends the process.
TEST_F(VorlanPathsTest, LibraryUnderAPlainFileIsLoggedAndKept) {
    MakeSupportFile();
    EXPECT_EXIT(
        {
            CHILD_CHECK(Vorlan::GetLibraryPath().string() == Support() + "library");
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(log_.Count("GetLibraryPath", "error: " + Support() + "library does not exists."), 1u);
}

TEST_F(VorlanPathsTest, TemporaryFolderThatCannotBeMadeEndsTheProcess) {
    MakeSupportFile();
    EXPECT_EXIT(Vorlan::GetTemporaryPath(), ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(log_.Count("GetTemporaryPath", "error: " + Support() + "temp does not exists."), 1u);
}

TEST_F(VorlanPathsTest, ModelIdentifierChainFindsTheInstalledName) {
    // The first call's result feeds the second. Only the end of the chain is fixed here: the
    // leading brand word is gone and K4200 has become K6200.
    EXPECT_EQ(Vorlan::ReplaceNotPreparedQMFModel(Vorlan::FormatModelID("NUVEL RX-K4200 Series")),
              "RX-K6200 Series");
}

}  // namespace
