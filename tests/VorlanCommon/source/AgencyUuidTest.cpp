/*
 * Checks how the 16-byte agency identity is read from its file, created when it is missing or too
 * short, and remembered. A case puts the file system into some state, then a child process asks
 * for the identity, compares the file's bytes with the result and exits with code 0 if all checks
 * hold. Paths go through SystemPath, and the fixture wipes and rebuilds the folder tree around
 * each case, so cases do not see each other's files.
 */
#include <fstream>
#include <iterator>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/filesystem.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "SystemRoot.h"
#include "TraceLines.h"
#include "VorlanCommon.h"
#include "support/ChildCheck.h"

namespace fs = boost::filesystem;

// Each case runs in a child process: the identity is kept for the life of a process.
namespace {

std::string Support() {
    return nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/");
}
std::string IdFile() {
    return Support() + "AgencyUuid.dat";
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so a missing file fails a comparison
    // instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next line runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
// The raw 16 bytes as stored in the file, not the hyphenated text form.
std::string Bytes(const boost::uuids::uuid& id) {
    return std::string(reinterpret_cast<const char*>(id.data), id.size());
}
// Lists the whole folder, so that a comparison also catches stray files left next to the expected
// one.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        names.insert(it->path().filename().string());
    }
    return names;
}
bool IsRandomV4(const boost::uuids::uuid& id) {
    return id.version() == boost::uuids::uuid::version_random_number_based &&
           id.variant() == boost::uuids::uuid::variant_rfc_4122;
}

class AgencyUuidTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // In this style the child starts the test program again and runs this test from its
        // beginning. SetUp and the lines before EXPECT_EXIT therefore run in the child too, and
        // must give the same starting state a second time.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        fs::remove_all(nuvel::SystemPath("/Library"));
        fs::create_directories(Support());
    }
    void TearDown() override { fs::remove_all(nuvel::SystemPath("/Library")); }
};

TEST_F(AgencyUuidTest, MissingFileGetsANewIdentityWrittenWhole) {
    EXPECT_EXIT(
        {
            const boost::uuids::uuid id = Vorlan::GetAgencyUuid();
            CHILD_CHECK(IsRandomV4(id));
            CHILD_CHECK(ReadFile(IdFile()) == Bytes(id));
            CHILD_CHECK(Names(Support()) == std::set<std::string>{"AgencyUuid.dat"});
            CHILD_CHECK(Vorlan::GetAgencyUuid() == id);
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(0), "");
}

// Fifteen bytes is one short of an identity, so the content is discarded and a new random identity
// takes its place in the file.
TEST_F(AgencyUuidTest, ShortFileIsReplaced) {
    WriteFile(IdFile(), std::string(15, 'a'));
    EXPECT_EXIT(
        {
            const boost::uuids::uuid id = Vorlan::GetAgencyUuid();
            CHILD_CHECK(IsRandomV4(id));
            CHILD_CHECK(ReadFile(IdFile()) == Bytes(id));
            CHILD_CHECK(Names(Support()) == std::set<std::string>{"AgencyUuid.dat"});
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(0), "");
}

// Of the 20 characters the first 16, "0123456789abcdef", become the identity. The extra "WXYZ" is
// neither an error nor cut from the file.
TEST_F(AgencyUuidTest, LongFileGivesItsFirstSixteenBytesAndStaysUnchanged) {
    const std::string content = "0123456789abcdefWXYZ";
    WriteFile(IdFile(), content);
    EXPECT_EXIT(
        {
            CHILD_CHECK(Bytes(Vorlan::GetAgencyUuid()) == content.substr(0, 16));
            CHILD_CHECK(ReadFile(IdFile()) == content);
            // Kept: a changed file is not read again.
            WriteFile(IdFile(), std::string(16, 'z'));
            CHILD_CHECK(Bytes(Vorlan::GetAgencyUuid()) == content.substr(0, 16));
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(0), "");
}

// A nil result is not remembered, unlike other identities: after the file changes, the second call
// in the same process returns the new bytes.
TEST_F(AgencyUuidTest, ZeroFileReadsNilAndIsReadAgain) {
    WriteFile(IdFile(), std::string(16, '\0'));
    EXPECT_EXIT(
        {
            CHILD_CHECK(Vorlan::GetAgencyUuid().is_nil());
            WriteFile(IdFile(), std::string(16, 'q'));
            CHILD_CHECK(Bytes(Vorlan::GetAgencyUuid()) == std::string(16, 'q'));
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AgencyUuidTest, SupportPathThatIsAPlainFileStillGivesAnIdentity) {
    fs::remove_all(Support());
    std::string file = Support();
    // Support() ends in a slash; without it the path can name a plain file in the place of the
    // folder.
    file.pop_back();
    WriteFile(file, "plain");
    EXPECT_EXIT(
        {
            CHILD_CHECK(IsRandomV4(Vorlan::GetAgencyUuid()));
            CHILD_CHECK(ReadFile(file) == "plain");
            CHILD_CHECK(Names(fs::path(file).parent_path().string()) ==
                        std::set<std::string>{"Nuvel QuayWorks"});
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(0), "");
}

// The error is caught inside the call, which logs one line and returns nil, so the child still
// exits normally. The parent reads the log after the child has ended.
TEST_F(AgencyUuidTest, FileSystemErrorIsLoggedAndGivesNil) {
    fs::create_directory(IdFile());  // file_size refuses a folder
    testsupport::TraceLines log;
    EXPECT_EXIT(
        {
            CHILD_CHECK(Vorlan::GetAgencyUuid().is_nil());
            CHILD_DONE();
        },
        ::testing::ExitedWithCode(0), "");
    const std::vector<std::string> texts = log.Texts("GetAgencyUuid");
    ASSERT_EQ(texts.size(), 1u);
    // Only the start is compared, because the rest is the text of the error itself.
    EXPECT_THAT(texts[0], ::testing::StartsWith("agency uuid generate error: "));
}

}  // namespace
