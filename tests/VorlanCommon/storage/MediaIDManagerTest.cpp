/*
 * Checks how lists of 32-bit ids are kept for each key: the list text sits in a slot of the file
 * library, and a lock file in the staging folder keeps other processes out. A writer loads the
 * list under the lock in GetWritable, hands out a reference to change, and saves in its destructor
 * if something changed. Where nothing may be written, tests compare a SlotState from before and
 * after. Lock checks use another process, because fcntl locks do not conflict within one. The
 * fixture does not empty the library, so each test uses keys of its own.
 */
#include "MediaIDManager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CancelledThread.h"
#include "FileLibraryManager.h"
#include "LibraryTestSupport.h"
#include "MediaIDLockHolder.h"
#include "TraceCapture.h"

namespace {

using namespace librarytest;
using path = boost::filesystem::path;
using Ids = std::vector<uint32_t>;
using testsupport::LockHolder;

// A list holds one entry more than the count: 31 entries, with indexes 0 to 30.
const int kCount = 30;

std::string Repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

// The slot's data file name, content and stamp file name, to show that nothing changed.
struct SlotState {
    std::vector<std::string> data;
    std::string content;
    std::vector<std::string> stamps;
    // All three parts are compared, since a rewrite with equal content could still show in the
    // name of the data file or the stamp.
    bool operator==(const SlotState& other) const {
        return data == other.data && content == other.content && stamps == other.stamps;
    }
};

// Runs `body` in a forked child and returns its exit status (-1 when it did not exit).
template <typename Body>
int InChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        // Leaves without running static destructors or flushing buffers copied from the parent,
        // which would otherwise repeat the parent's work and output.
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

class MediaIDManagerTest : public ::testing::Test {
  protected:
    void SetUp() override { SupportFolder(); }

    path Slot(const std::string& key) { return LibraryRoot() / "MediaIDManager" / key; }
    path LockFile(const std::string& key) {
        return TempRoot() / "MediaIDManager" / (key + "_Lock");
    }

    void StoreList(const std::string& key, const std::string& text) {
        // A failed ASSERT returns only from this helper; the calling test continues.
        ASSERT_FALSE(FileLibraryManager::SetFile("MediaIDManager", key,
                                                 std::vector<char>(text.begin(), text.end()))
                         .empty());
    }

    SlotState State(const std::string& key) {
        SlotState state;
        state.data = Matching(Slot(key), kDataName);
        state.stamps = Matching(Slot(key), ".*\\.timestamp");
        // The content stays empty unless there is exactly one data file to read it from.
        if (state.data.size() == 1) {
            state.content = ReadAll(Slot(key) / state.data[0]);
        }
        return state;
    }
};

TEST_F(MediaIDManagerTest, ListTextIsReadAndCompleted) {
    Ids tenAndZeros = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // resize adds zeros up to 31 entries, which is how a shorter stored list must be completed.
    tenAndZeros.resize(kCount + 1);
    Ids sevenEightNine = {7, 8, 9};
    sevenEightNine.resize(kCount + 1);
    Ids oneZeroThree = {1, 0, 3};
    oneZeroThree.resize(kCount + 1);
    Ids wrapped = {1};
    wrapped.resize(kCount + 1);
    // A damaged or empty part becomes 0 but keeps its place, so "1,x,3," gives 1, 0, 3. A value
    // too large for 32 bits wraps: 4294967297 is 2^32 + 1 and becomes 1.
    struct Case {
        const char* key;
        const char* stored;  // null: nothing stored
        Ids handedOut;
    } cases[] = {{"LIST-NONE", nullptr, Ids(kCount + 1, 0)},
                 {"LIST-TEN", "1,2,3,4,5,6,7,8,9,10,", tenAndZeros},
                 {"LIST-789", "7,8,9,", sevenEightNine},
                 {"LIST-DAMAGED", "1,x,3,", oneZeroThree},
                 {"LIST-EMPTY-PART", "1,,3", oneZeroThree},
                 {"LIST-WIDE", "4294967297,", wrapped}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.stored) {
            StoreList(c.key, c.stored);
        }
        SlotState before = State(c.key);
        {
            MediaIDStorageWriter writer(c.key, kCount);
            EXPECT_EQ(c.handedOut, writer.GetWritable());
            if (!c.stored) {
                // A new list is stored at once as 31 zeros with 30 commas between them, 61
                // characters and no comma at the end.
                EXPECT_EQ("0" + Repeat(",0", kCount), State(c.key).content);
                EXPECT_EQ(61u, State(c.key).content.size());
            }
            // Taken again because for a key with nothing stored the writer has only now made the
            // slot.
            before = State(c.key);
        }
        EXPECT_EQ(before, State(c.key)) << "an unchanged writer writes nothing";
    }
}

TEST_F(MediaIDManagerTest, ChangedEntryIsSavedAndLogged) {
    TraceCapture trace;
    {
        MediaIDStorageWriter writer("SER123", kCount);
        // Must be a reference: changing a copy of the list would leave the writer with nothing to
        // save.
        Ids& ids = writer.GetWritable();
        ASSERT_EQ(size_t(kCount + 1), ids.size());
        ids[5] = 1234;
    }
    // A saved list ends in a comma, unlike a new one. Five zeros, the changed entry and 25 zeros
    // make up the 31 entries.
    std::string expected = "0,0,0,0,0,1234," + Repeat("0,", 25);
    EXPECT_EQ(expected, State("SER123").content);
    EXPECT_EQ(1u, trace.Count("\tSave:"));
    EXPECT_EQ(1u, trace.Count("\tWrite: SER123 Media: " + expected + "\n"));
    EXPECT_EQ(1u, trace.Count("\tRead: \"" + LockFile("SER123").string() + "\"\n"));
    EXPECT_EQ("SER123", ReadAll(LockFile("SER123")));

    MediaIDStorageReader reader("SER123");
    ASSERT_EQ(size_t(kCount + 1), reader.Get().size());
    EXPECT_EQ(1234u, reader.Get()[5]);
}

// The writer saves in its destructor; a caller cancelled meanwhile still gets its change
// written, and the unwind ends the thread afterwards instead of the process.
TEST_F(MediaIDManagerTest, WriterDestroyedByCancelledCallerStillSaves) {
    EXPECT_TRUE(testsupport::RunWithPendingCancel([] {
        int old = 0;
        // Holds the pending cancel back until the change is made. Once the state is restored, the
        // next cancellation point can only be met while the writer is being destroyed.
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
        MediaIDStorageWriter writer("SER-CANCEL", kCount);
        writer.GetWritable()[2] = 77;
        pthread_setcancelstate(old, nullptr);
    }));
    EXPECT_EQ("0,0,77," + Repeat("0,", 28), State("SER-CANCEL").content);
}

TEST_F(MediaIDManagerTest, SecondGetWritableDropsChanges) {
    MediaIDStorageWriter writer("SER-AGAIN", kCount);
    writer.GetWritable()[1] = 9;
    // The second call loads the list afresh, so the 9 is gone. Make all changes through one call,
    // and do not use its reference after another.
    EXPECT_EQ(0u, writer.GetWritable()[1]);
    EXPECT_TRUE(writer.Save());
}

TEST_F(MediaIDManagerTest, LockHeldByOtherProcessGivesEmptyList) {
    StoreList("SER-LOCKED", "5,6,");
    {
        // Reading once creates the lock folder, which the holder needs for its lock file.
        MediaIDStorageReader create("SER-LOCKED");
        ASSERT_FALSE(create.Get().empty());
    }
    SlotState before = State("SER-LOCKED");
    LockHolder holder(LockFile("SER-LOCKED"));
    ASSERT_TRUE(holder.IsHeld());
    TraceCapture trace;
    {
        MediaIDStorageWriter writer("SER-LOCKED", kCount);
        // An empty list means the lock was not obtained, while a key without ids gives 31 zeros.
        // Callers must test for empty before using an index.
        EXPECT_TRUE(writer.GetWritable().empty());
    }
    EXPECT_EQ(1u, trace.Count("\tError file lock: \"" + LockFile("SER-LOCKED").string() + "\"\n"));
    EXPECT_EQ(before, State("SER-LOCKED"));
}

TEST_F(MediaIDManagerTest, LiveWriterExcludesOtherProcesses) {
    // Tries the lock without waiting and returns 0 if the child got it. A forked child does not
    // inherit fcntl locks, so the parent's lock counts against it.
    auto childCanLock = [this]() {
        path lockFile = LockFile("SER-EXCL");
        return InChild([lockFile]() {
            int fd = open(lockFile.c_str(), O_RDWR);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            return (fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0) ? 0 : 1;
        });
    };
    {
        MediaIDStorageWriter writer("SER-EXCL", kCount);
        ASSERT_FALSE(writer.GetWritable().empty());
        EXPECT_EQ(1, childCanLock());
        // Closing any descriptor of a file drops all fcntl locks the process holds on it, so
        // reopening and closing the lock file here would let others in.
        writer.GetWritable();  // a second use must not drop the lock
        EXPECT_EQ(1, childCanLock());
    }
    EXPECT_EQ(0, childCanLock());
}

TEST_F(MediaIDManagerTest, NegativeCountGivesEmptyListWithoutThrowing) {
    MediaIDStorageWriter writer("SER-NEGATIVE", -5);
    // For -5 the size is max(-4, 0) = 0. The stored text is still "0", because the first zero is
    // written before any repeats are added.
    EXPECT_TRUE(writer.GetWritable().empty()) << "the list holds max(count + 1, 0) entries";
    EXPECT_EQ("0", State("SER-NEGATIVE").content);
}

TEST_F(MediaIDManagerTest, UnsafeKeysAreRefused) {
    StoreList("SER-OTHER", "1,2,");
    SlotState other = State("SER-OTHER");
    // Counted before the refused keys are tried, so that a lock file made for one of them shows
    // up.
    size_t lockEntries = EntryCount(TempRoot() / "MediaIDManager");
    for (const char* key : {"", "../x", ".", "..", "a/b"}) {
        SCOPED_TRACE(key);
        MediaIDStorageWriter writer(key, kCount);
        EXPECT_FALSE(writer.Init());
        EXPECT_TRUE(writer.GetWritable().empty());
    }
    EXPECT_EQ(lockEntries, EntryCount(TempRoot() / "MediaIDManager"));
    // This is where "../x" would have led: with "_Lock" added, it climbs out of the lock folder
    // into the staging folder.
    EXPECT_FALSE(boost::filesystem::exists(TempRoot() / "x_Lock"));
    EXPECT_FALSE(boost::filesystem::exists(LibraryRoot() / "x"));
    EXPECT_EQ(other, State("SER-OTHER"));
}

TEST_F(MediaIDManagerTest, PlantedLockLinkIsNotFollowed) {
    {
        // Only the lock folder is wanted from this reader, so that the link can be placed in it.
        MediaIDStorageReader first("SER-FIRST");
        first.Get();
    }  // makes the lock folder
    path target = boost::filesystem::current_path() / "lock-target";
    WriteAll(target, "untouched");
    boost::filesystem::create_symlink(target, LockFile("SER-LINK"));
    TraceCapture trace;
    MediaIDStorageWriter writer("SER-LINK", kCount);
    EXPECT_FALSE(writer.Init());
    EXPECT_EQ(1u, trace.Count("\tError file: \"" + LockFile("SER-LINK").string() + "\" "));
    EXPECT_EQ("untouched", ReadAll(target));
    // The lock comes first: when it is refused, no slot is made for the key.
    EXPECT_FALSE(boost::filesystem::exists(Slot("SER-LINK")));
}

// Treating a list that cannot be read as an empty one would let the next save replace the stored 3
// and 4 with zeros.
TEST_F(MediaIDManagerTest, UnreadableListIsNeverOverwritten) {
    StoreList("SER-UNREAD", "3,4,");
    {
        // Makes the lock file while the list is still readable; its mode is opened up below.
        MediaIDStorageReader create("SER-UNREAD");
        ASSERT_FALSE(create.Get().empty());
    }
    SlotState before = State("SER-UNREAD");
    ASSERT_EQ(1u, before.data.size());
    ASSERT_EQ(0, chmod((Slot("SER-UNREAD") / before.data[0]).c_str(), 0));
    // Lets the child open the lock file for writing after it has given up root.
    ASSERT_EQ(0, chmod(LockFile("SER-UNREAD").c_str(), 0666));

    // The writer must reach the lock file and the slot, or an empty list would prove
    // nothing: the folders inside the root are made traversable for everyone.
    path dataFile = Slot("SER-UNREAD") / before.data[0];
    const path root = nuvel::GetSystemRoot();
    ASSERT_FALSE(root.empty());
    // Climbs from the slot up to and including the test root and stops before its parent. Adding
    // 0005 gives others read and search rights and keeps the bits already set.
    for (path folder = Slot("SER-UNREAD"); !folder.empty() && folder != root.parent_path();
         folder = folder.parent_path()) {
        ASSERT_EQ(0, chmod(folder.c_str(), Mode(folder) | 0005)) << folder;
    }
    path lockFile = LockFile("SER-UNREAD");
    // Returns a code of its own for each missing precondition, so that an empty list caused by an
    // unreachable file is not taken for a pass.
    auto runWriter = [&]() {
        int fd = open(lockFile.c_str(), O_RDWR);
        if (fd < 0) {
            return 3;  // the lock file cannot be reached
        }
        // Closed before the writer exists, since closing it later would drop the writer's lock.
        close(fd);
        if (access(dataFile.c_str(), R_OK) == 0) {
            return 4;  // the data file is readable after all
        }
        MediaIDStorageWriter writer("SER-UNREAD", kCount);
        bool refused = !writer.Init();
        bool empty = writer.GetWritable().empty();
        return refused && empty ? 0 : 1;
    };
    if (geteuid() == 0) {
        // Root reads every file: drop to nobody in a child, so the file really is unreadable.
        int status = InChild([&]() {
            // The group must go first: once the user id is no longer root, the process may not
            // change its group.
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                return 2;
            }
            return runWriter();
        });
        // Folders above the test root are not changed by this test, so if one of them shuts out
        // other users the test is skipped rather than failed.
        if (status == 3) {
            GTEST_SKIP() << "a folder above the test root is closed to other users";
        }
        EXPECT_EQ(0, status) << "2: no uid change, 3: lock file unreachable, 4: file readable";
    } else {
        EXPECT_EQ(0, runWriter()) << "3: lock file unreachable, 4: file readable";
    }
    EXPECT_EQ(before, State("SER-UNREAD"));
}

}  // namespace
