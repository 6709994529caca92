/*
 * Exercises the file library, which keeps a slot folder for each category and name, holding one
 * data file and one timestamp file. The fixture takes the running test's name as the category, so
 * tests that share the library root stay out of each other's slots. Content goes in through
 * SetFile or RenameFile and is checked both through the reading calls and directly on disk.
 * Refused and failed calls must leave the slot as it was, and several tests also check the staging
 * folder or the trace. The staging folder is shared, so the test that empties it through Exit
 * comes last.
 */
#include "FileLibraryManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <streambuf>

#include "CancelledThread.h"
#include "LibraryTestSupport.h"
#include "TraceLines.h"

namespace {

using namespace librarytest;
using path = boost::filesystem::path;

class FileLibraryManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before Init, because the path helpers need an existing support folder.
        SupportFolder();
        FileLibraryManager::Init();
        category_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // Only builds the path. Tests that need the folder without a stored file create it themselves.
    path Slot(const std::string& name) { return LibraryRoot() / category_ / name; }

    // Stores `text` in the slot with `stamp` (null: the current time).
    path Store(const std::string& name, const std::string& text,
               const nuvel::String* stamp = nullptr) {
        return FileLibraryManager::SetFile(category_, name,
                                           std::vector<char>(text.begin(), text.end()), stamp);
    }

    // Returns a marker such as "<2 data files>" unless exactly one data file is there, so a
    // comparison fails with a readable reason. A file stored under its own name, such as
    // source.json, does not match the pattern and is not counted.
    std::string DataOf(const std::string& name) {
        std::vector<std::string> files = Matching(Slot(name), kDataName);
        return files.size() == 1 ? ReadAll(Slot(name) / files[0])
                                 : "<" + std::to_string(files.size()) + " data files>";
    }

    std::string category_;
};

TEST_F(FileLibraryManagerTest, IsNewerComparesPaddedStamps) {
    // Short stamps are filled with zeros to 14 digits before comparing: "2024" becomes
    // 20240000000000, which is below 20240101000000 and so not newer. Equal stamps count as newer,
    // and so does a missing stamp on either side.
    struct Case {
        const char* given;   // null: none
        const char* stored;  // null: no stamp file
        bool newer;
    } cases[] = {{nullptr, "20240101000000", true},    {"2024", nullptr, true},
                 {"2024", "20240101000000", false},    {"20240101000000", "20240101000000", true},
                 {"20240102", "20240101000000", true}, {"2024", "2024", true}};
    int index = 0;
    for (const Case& c : cases) {
        path slot = Slot("case" + std::to_string(index++));
        boost::filesystem::create_directories(slot);
        WriteAll(slot / "data", "x");
        if (c.stored) {
            WriteAll(slot / (std::string(c.stored) + ".timestamp"), c.stored);
        }
        // Built even when the case has no stamp; the null pointer passed below is what says
        // "none".
        nuvel::String given(c.given ? c.given : "");
        EXPECT_EQ(c.newer, FileLibraryManager::IsNewer(slot, c.given ? &given : nullptr))
            << (c.given ? c.given : "none") << " vs " << (c.stored ? c.stored : "none");
    }
    // A slot that does not exist is an error for the caller to handle, not a "newer" answer.
    nuvel::String any("1");
    EXPECT_THROW(FileLibraryManager::IsNewer(Slot("missing"), &any),
                 boost::filesystem::filesystem_error);
}

TEST_F(FileLibraryManagerTest, StoringBytesLeavesOneDataAndOneStampFile) {
    // The explicit length of 11 keeps the five bytes, the zero byte and the five after it. Without
    // it the string would end at the zero byte.
    path slot = Store("slot", std::string("first\0bytes", 11));
    ASSERT_EQ(Slot("slot"), slot);
    std::vector<std::string> data = Matching(slot, kDataName);
    std::vector<std::string> stamps = Matching(slot, kStampName);
    ASSERT_EQ(1u, data.size());
    ASSERT_EQ(1u, stamps.size());
    EXPECT_EQ(2u, EntryCount(slot));
    EXPECT_EQ(0777u, Mode(slot / data[0]) & 0777);
    // The mask leaves out the execute bits, so only read and write for everyone are required of
    // the stamp file.
    EXPECT_EQ(0666u, Mode(slot / stamps[0]) & 0666);
    EXPECT_EQ(std::string("first\0bytes", 11), ReadAll(slot / data[0]));
    // The stamp is held twice, as the first 14 characters of the file name and as the content, and
    // both must agree.
    EXPECT_EQ(stamps[0].substr(0, 14), ReadAll(slot / stamps[0]));

    // Storing again replaces both files. A leftover from the first round would raise the entry
    // count above two.
    ASSERT_EQ(slot, Store("slot", "second"));
    EXPECT_EQ(1u, Matching(slot, kDataName).size());
    EXPECT_EQ(1u, Matching(slot, kStampName).size());
    EXPECT_EQ(2u, EntryCount(slot));
    EXPECT_EQ("second", DataOf("slot"));

    std::string text;
    nuvel::String fileName;
    ASSERT_TRUE(FileLibraryManager::GetFile(category_, "slot", "", text, &fileName));
    EXPECT_EQ("second", text);
    EXPECT_EQ(nuvel::String(Matching(slot, kDataName)[0]), fileName);
    // The lock folder may or may not be here, depending on which tests ran earlier, so it is taken
    // out of the count.
    EXPECT_EQ(0u, EntryCount(TempRoot()) - Matching(TempRoot(), "^MediaIDManager$").size())
        << "no staging file left behind";
}

TEST_F(FileLibraryManagerTest, StreamAndCopiedFileAreStored) {
    std::istringstream stream("streamed");
    ASSERT_EQ(Slot("stream"), FileLibraryManager::SetFile(category_, "stream", &stream));
    EXPECT_EQ("streamed", DataOf("stream"));
    // A null stream is refused with an empty path rather than read.
    EXPECT_TRUE(FileLibraryManager::SetFile(category_, "stream", nullptr).empty());

    path source = boost::filesystem::current_path() / "source.json";
    WriteAll(source, "{}");
    nuvel::String stamp("2030");
    // A file stored from a path keeps its own name, here source.json, and the short stamp "2030"
    // is filled up to 20300000000000 in both name and content.
    ASSERT_EQ(Slot("copied"),
              FileLibraryManager::SetFile(category_, "copied", source, true, &stamp, false));
    EXPECT_TRUE(boost::filesystem::exists(source)) << "a copy was moved, not the source";
    EXPECT_EQ("{}", ReadAll(Slot("copied") / "source.json"));
    EXPECT_EQ("20300000000000", ReadAll(Slot("copied") / "20300000000000.timestamp"));
    EXPECT_EQ(Slot("copied") / "source.json",
              FileLibraryManager::GetFilePath(Slot("copied"), ".json"));
    EXPECT_EQ(Slot("copied") / "source.json", FileLibraryManager::GetFilePath(Slot("copied"), ""))
        << "never the stamp file";
}

// A stream whose reads fail after some bytes.
class FailingBuffer : public std::streambuf {
  protected:
    // Serves four bytes on the first call and throws on the second, so the failure strikes after
    // part of the content has been read.
    int_type underflow() override {
        if (served_) {
            throw std::runtime_error("device gone");
        }
        served_ = true;
        // All four bytes are marked as unread; underflow returns the first one without consuming
        // it.
        setg(data_, data_, data_ + 4);
        return traits_type::to_int_type(data_[0]);
    }

  private:
    char data_[4] = {'a', 'b', 'c', 'd'};
    bool served_ = false;
};

TEST_F(FileLibraryManagerTest, FailedStagingWriteLeavesSlotAndNoStagingFile) {
    ASSERT_FALSE(Store("kept", "old").empty());
    FailingBuffer buffer;
    std::istream failing(&buffer);
    // Created after the first store, so only the failing call is counted.
    testsupport::TraceLines trace;
    // The failure reaches the caller as an empty path, not as an exception. The old content
    // survives because the new bytes are staged outside the slot first.
    EXPECT_TRUE(FileLibraryManager::SetFile(category_, "kept", &failing).empty());
    EXPECT_EQ("old", DataOf("kept"));
    EXPECT_EQ(0u, EntryCount(TempRoot()) - Matching(TempRoot(), "^MediaIDManager$").size());
    EXPECT_EQ(1u, trace.CountRaw("\tSetFile:"));
}

// The slot's stamp of 2099 is later than the given 2024, so the move is refused. The source must
// stay in place too, or its content would be lost.
TEST_F(FileLibraryManagerTest, RenameIntoNewerSlotChangesNothing) {
    nuvel::String newer("20990101000000");
    ASSERT_FALSE(Store("slot", "kept", &newer).empty());
    path source = boost::filesystem::current_path() / "incoming.bin";
    WriteAll(source, "incoming");
    nuvel::String older("2024");
    EXPECT_TRUE(FileLibraryManager::RenameFile(Slot("slot"), source, &older, false).empty());
    EXPECT_EQ("kept", DataOf("slot"));
    EXPECT_EQ("incoming", ReadAll(source));
    EXPECT_TRUE(boost::filesystem::exists(Slot("slot") / "20990101000000.timestamp"));
}

// Here the file to move is already the slot's data file. Clearing the slot's old data to make room
// would delete the very file being stored, so only the stamp may change.
TEST_F(FileLibraryManagerTest, RenameOfFileInsideSlotOnlyRestamps) {
    nuvel::String first("2024");
    ASSERT_FALSE(Store("slot", "kept", &first).empty());
    path data = Slot("slot") / Matching(Slot("slot"), kDataName)[0];
    nuvel::String second("2025");
    // The slot given with a trailing separator is still the file's own folder.
    path withSeparator(Slot("slot").string() + "/");
    // The result is the slot path as the caller gave it, separator included.
    EXPECT_EQ(withSeparator, FileLibraryManager::RenameFile(withSeparator, data, &second, false));
    EXPECT_EQ("kept", ReadAll(data));
    // The loose pattern accepts any stamp name, so a 2024 stamp left beside the new one would be
    // found.
    EXPECT_EQ((std::vector<std::string>{"20250000000000.timestamp"}),
              Matching(Slot("slot"), ".*\\.timestamp"));
}

TEST_F(FileLibraryManagerTest, FailedMoveRestoresBackup) {
    nuvel::String stamp("2024");
    ASSERT_FALSE(Store("slot", "kept", &stamp).empty());
    // A named pipe is a source that exists but cannot be stored as a file. Nothing writes to it,
    // so a plain blocking open for reading would hang the test.
    path fifo = boost::filesystem::current_path() / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // No stamp is given, which IsNewer treats as newer, so the slot's 2024 stamp is no reason to
    // refuse and the failure comes from the pipe.
    EXPECT_TRUE(FileLibraryManager::RenameFile(Slot("slot"), fifo, nullptr, false).empty());
    EXPECT_EQ("kept", DataOf("slot"));
    EXPECT_TRUE(boost::filesystem::exists(Slot("slot") / "20240000000000.timestamp"));
    // Two entries mean that data and stamp are back and no backup file stays beside them.
    EXPECT_EQ(2u, EntryCount(Slot("slot")));
}

TEST_F(FileLibraryManagerTest, CreateTimestampDropsTextAfterLastDot) {
    boost::filesystem::create_directories(Slot("slot"));
    nuvel::String stamp("a.b");
    FileLibraryManager::CreateTimestamp(Slot("slot"), &stamp);
    // The stamp is filled with zeros to 14 characters and written in full. In the file name the
    // part after the last dot gives way to the extension, so "a.b00000000000" is stored in
    // "a.timestamp".
    EXPECT_EQ("a.b00000000000", ReadAll(Slot("slot") / "a.timestamp"));
}

TEST_F(FileLibraryManagerTest, MissingSlotReadsNothingAndLogsListing) {
    testsupport::TraceLines trace;
    std::string text = "unchanged";
    EXPECT_FALSE(FileLibraryManager::GetFile(category_, "absent", "", text));
    EXPECT_EQ("unchanged", text);
    EXPECT_FALSE(FileLibraryManager::ReadFile(category_, "absent", "").is_open());
    std::string expected = "\tGetFilePath:";
    // GetFile and ReadFile each log the failure once, which makes two. The output text of GetFile
    // is left untouched.
    EXPECT_EQ(2u, trace.CountRaw(expected));
    EXPECT_EQ(2u, trace.CountRaw("\terror: 2, No such file or directory file: \"" +
                                 Slot("absent").string() + "\"\n"));
}

TEST_F(FileLibraryManagerTest, UnsafeNamesAreRefused) {
    path outside = boost::filesystem::current_path() / "outside";
    boost::filesystem::create_directories(outside);
    WriteAll(outside / "victim", "safe");
    ASSERT_FALSE(Store("other", "other printer").empty());
    // Makes a category that is really a link to a folder outside the library, so a name below it
    // would be stored outside.
    boost::filesystem::create_directory_symlink(outside, LibraryRoot() / (category_ + "-link"));

    // Each pair breaks a rule for category or name. For example "a/../../x" climbs out of "a" and
    // then out of the category, landing beside it in the library root.
    struct Case {
        std::string category;
        std::string name;
    } cases[] = {
        {category_, ""},     {category_, "."}, {category_, ".."},          {category_, "a/../../x"},
        {category_, "/etc"}, {"", "x"},        {category_ + "-link", "x"}, {category_ + "/", "x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category + " | " + c.name);
        testsupport::TraceLines trace;
        // The preset value shows that a refused call does not write its output parameter.
        path out("unset");
        EXPECT_FALSE(FileLibraryManager::CreateDirPath(c.category, c.name, out, true));
        EXPECT_EQ(path("unset"), out);
        EXPECT_TRUE(
            FileLibraryManager::SetFile(c.category, c.name, std::vector<char>{'x'}).empty());
        std::string text;
        EXPECT_FALSE(FileLibraryManager::GetFile(c.category, c.name, "", text));
        EXPECT_FALSE(FileLibraryManager::ReadFile(c.category, c.name, "").is_open());
        FileLibraryManager::RemoveFile(c.category, c.name);
        // One line for each of the five calls above: CreateDirPath, SetFile, GetFile, ReadFile and
        // RemoveFile. Adding a call to the loop changes this number.
        EXPECT_EQ(5u, trace.CountRaw("error: invalid name: "));
    }
    // Nothing was added to or removed from the folder behind the link.
    EXPECT_EQ(1u, EntryCount(outside));
    EXPECT_EQ("safe", ReadAll(outside / "victim"));
    EXPECT_EQ("other printer", DataOf("other"));

    FileLibraryManager::RemoveFile(category_, "");
    EXPECT_EQ("other printer", DataOf("other")) << "an empty name never means the category";
}

TEST_F(FileLibraryManagerTest, PlantedStampLinkIsNotFollowed) {
    nuvel::String stamp("2024");
    ASSERT_FALSE(Store("slot", "data", &stamp).empty());
    path target = boost::filesystem::current_path() / "stamp-target";
    WriteAll(target, "target");
    // With 0600, any permission added for group or others through the link would show in the mode
    // compared at the end.
    ASSERT_EQ(0, chmod(target.c_str(), 0600));
    unsigned targetMode = Mode(target);
    nuvel::String next("2025");
    // The link takes exactly the name that the stamp "2025" gets once it is filled with zeros, so
    // the write meets it.
    boost::filesystem::create_symlink(target, Slot("slot") / "20250000000000.timestamp");
    // Whichever stamp entry the listing gives first is removed; the other one, link or
    // file, must never lead the write outside the slot.
    try {
        FileLibraryManager::CreateTimestamp(Slot("slot"), &next);
    } catch (const boost::filesystem::filesystem_error&) {
    }
    EXPECT_EQ("target", ReadAll(target));
    EXPECT_EQ(targetMode, Mode(target)) << "no permission was added through the link";
}

TEST_F(FileLibraryManagerTest, LinksInsideSlotAreNeverRead) {
    path secret = boost::filesystem::current_path() / "secret";
    WriteAll(secret, "secret");
    boost::filesystem::create_directories(Slot("linked"));
    // The name fits the pattern of a real data file, so the entry can be refused only for being a
    // link.
    const std::string name = "aaaa-bbbb-cccc-dddd";
    boost::filesystem::create_symlink(secret, Slot("linked") / name);

    std::string text = "unchanged";
    EXPECT_FALSE(FileLibraryManager::GetFile(category_, "linked", "", text));
    EXPECT_EQ("unchanged", text);
    EXPECT_TRUE(FileLibraryManager::GetFilePath(Slot("linked"), "").empty());
    EXPECT_FALSE(FileLibraryManager::ReadFileWithName(category_, "linked", name).is_open());
    EXPECT_FALSE(FileLibraryManager::OpenFile(Slot("linked") / name).is_open());
}

TEST_F(FileLibraryManagerTest, RemoveFileRemovesSlot) {
    ASSERT_FALSE(Store("gone", "x").empty());
    FileLibraryManager::RemoveFile(category_, "gone");
    EXPECT_FALSE(boost::filesystem::exists(Slot("gone")));
    // A name may hold a separator and then makes a nested slot, as long as it stays inside the
    // category.
    ASSERT_FALSE(Store("deep/er", "y").empty());
    EXPECT_EQ("y", DataOf("deep/er"));
}

// A runner thread cancelled by its forced join may be inside any library call: the unwind
// must pass the library's catch clauses, and the slot stays usable afterwards.
TEST_F(FileLibraryManagerTest, CancelledCallerUnwindsThroughEveryCall) {
    ASSERT_FALSE(Store("cancel", "before").empty());
    // Whether "during" gets stored depends on where the cancel strikes, so the test looks at the
    // slot only after a later, undisturbed store.
    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"SetFile", [&] { Store("cancel", "during"); }},
        {"GetFilePath", [&] { FileLibraryManager::GetFilePath(Slot("cancel"), ""); }},
        {"OpenFile", [&] { FileLibraryManager::OpenFile(Slot("cancel") / "missing"); }},
        {"CreateDirPath",
         [&] {
             path out;
             FileLibraryManager::CreateDirPath(category_, "cancel-new", out, true);
         }},
        {"RemoveFile", [&] { FileLibraryManager::RemoveFile(category_, "cancel-gone"); }},
    };
    // Each call runs in a thread with a cancel already pending. A catch-all clause that swallowed
    // the unwind without rethrowing would end the whole process under glibc.
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(testsupport::RunWithPendingCancel(c.call));
    }
    ASSERT_FALSE(Store("cancel", "after").empty());
    EXPECT_EQ("after", DataOf("cancel"));
}

}  // namespace

namespace {

// Last in this file: it empties the staging folder.
TEST_F(FileLibraryManagerTest, ExitEmptiesStagingButKeepsLockFolder) {
    // Sets up what Exit must tell apart: the lock folder with its content, a loose file, and a
    // folder that has another one inside and so needs a recursive removal.
    boost::filesystem::create_directories(TempRoot() / "MediaIDManager");
    WriteAll(TempRoot() / "MediaIDManager" / "SER_Lock", "SER");
    WriteAll(TempRoot() / "leftover", "x");
    boost::filesystem::create_directories(TempRoot() / "leftover-folder" / "inner");
    FileLibraryManager::Exit();
    // The one remaining entry is the lock folder, whose file must also keep its content.
    EXPECT_EQ(1u, EntryCount(TempRoot()));
    EXPECT_EQ("SER", ReadAll(TempRoot() / "MediaIDManager" / "SER_Lock"));
}

}  // namespace
