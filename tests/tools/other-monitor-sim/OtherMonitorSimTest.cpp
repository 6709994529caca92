// The stand-in for the maker's other monitoring program, driven through its pipes as the
// checker tests drive it.

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "PipedChild.h"
#include "SystemRoot.h"

namespace {

using std::chrono::seconds;

// Each test talks to a child process of its own, one command line for one answer line, and then
// checks from this process what the child did to the named semaphores and the lock file. Looking
// from outside matters because the child's "ok" alone proves nothing.
class OtherMonitorSimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and running number keep the names apart, both between test processes and
        // between repeated SetUp calls. In process 4711 the second call gives S4711-2.
        const std::string id = "S" + std::to_string(getpid()) + "-" + std::to_string(++cases_);
        modelSem_ = "_HelmAPI_" + id;
        printerSem_ = "Global_HelmAPILock_" + id;
        lockFile_ = "/Library/Caches/Nuvel/KVB Program Data/tmp/HelmAPILockFile_" + id;
        const char* bin = std::getenv("NUVEL_BIN_DIR");
        child_ = std::make_unique<testsupport::PipedChild>(std::vector<std::string>{
            std::string(bin ? bin : ".") + "/other-monitor-sim", "--model-sem", modelSem_,
            "--printer-sem", printerSem_, "--lock-file", lockFile_});
        ASSERT_TRUE(child_->IsRunning());
    }
    void TearDown() override {
        // The child goes first, so that it can't still be using the semaphores. The unlinks then
        // remove what it may have left; when nothing is left they fail, which is ignored.
        child_.reset();
        sem_unlink(("/" + modelSem_).c_str());
        sem_unlink(("/" + printerSem_).c_str());
    }

    // A failed write or no answer within 5 seconds gives an empty text, which matches neither "ok"
    // nor the "error " prefix.
    std::string Do(const std::string& command) {
        std::string line;
        if (!child_->WriteLine(command) || !child_->ReadLine(line, seconds(5))) {
            return "";
        }
        return line;
    }
    bool Exists(const std::string& semaphore) {
        // Without O_CREAT the call only opens an existing semaphore, so the check can't create
        // what it is looking for.
        sem_t* handle = sem_open(("/" + semaphore).c_str(), 0);
        if (handle == SEM_FAILED) {
            return false;
        }
        sem_close(handle);
        return true;
    }
    std::string LockPath() const { return nuvel::SystemPath(lockFile_); }
    void CreateAll() {
        ASSERT_EQ("ok", Do("create-model-sem"));
        ASSERT_EQ("ok", Do("create-printer-sem 1"));
        ASSERT_EQ("ok", Do("create-lock-file"));
        ASSERT_TRUE(Exists(modelSem_));
        ASSERT_TRUE(Exists(printerSem_));
        ASSERT_TRUE(boost::filesystem::is_regular_file(LockPath()));
    }
    void ExpectAllRemoved() {
        EXPECT_FALSE(Exists(modelSem_));
        EXPECT_FALSE(Exists(printerSem_));
        EXPECT_FALSE(boost::filesystem::exists(LockPath()));
    }
    // F_RDLCK from this process: 0 when had (and released), else the errno.
    int TrySharedLock() {
        const int fd = open(LockPath().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        // Start and length of zero cover the whole file. F_SETLK returns at once instead of
        // waiting when another process holds the lock.
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        const int result = fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
        // Closing the file also releases the lock. The errno was stored before, since close may
        // change it.
        close(fd);
        return result;
    }

    std::unique_ptr<testsupport::PipedChild> child_;
    std::string modelSem_, printerSem_, lockFile_;
    // Static because googletest builds a new fixture object for each test, and the number has to
    // go on counting.
    static int cases_;
};

int OtherMonitorSimTest::cases_ = 0;

TEST_F(OtherMonitorSimTest, CommandsDriveSemaphoreAndLock) {
    CreateAll();
    EXPECT_EQ("ok 1", Do("value"));
    EXPECT_EQ("ok", Do("take"));
    EXPECT_EQ("ok 0", Do("value"));
    // The count is 0 by now, so a second take must answer with an error instead of blocking. rfind
    // with position 0 gives 0 only when the line starts with the prefix.
    EXPECT_EQ(0, Do("take").rfind("error ", 0));
    EXPECT_EQ("ok", Do("post"));
    EXPECT_EQ("ok", Do("create-printer-sem 3"));  // leftovers are replaced
    EXPECT_EQ("ok 3", Do("value"));

    EXPECT_EQ(0, TrySharedLock());
    EXPECT_EQ("ok", Do("lock"));
    const int refused = TrySharedLock();
    // POSIX allows either error for a lock held by another process.
    EXPECT_TRUE(refused == EAGAIN || refused == EACCES) << refused;
    EXPECT_EQ("ok", Do("unlock"));
    EXPECT_EQ(0, TrySharedLock());

    EXPECT_EQ(0, Do("create-printer-sem x").rfind("error ", 0));
    EXPECT_EQ(0, Do("frobnicate").rfind("error ", 0));
    EXPECT_EQ("ok", Do("remove"));
    ExpectAllRemoved();
}

TEST_F(OtherMonitorSimTest, EveryWayOfEndingRemovesItsObjects) {
    const struct {
        const char* name;
        void (*end)(testsupport::PipedChild&);
    } rows[] = {
        {"quit", [](testsupport::PipedChild& c) { c.WriteLine("quit"); }},
        {"end of input", [](testsupport::PipedChild& c) { c.CloseInput(); }},
        {"SIGTERM", [](testsupport::PipedChild& c) { kill(c.Pid(), SIGTERM); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The framework has already started one child, so each row replaces it with a fresh one
        // under new names.
        TearDown();
        SetUp();
        CreateAll();
        EXPECT_EQ("ok", Do("lock"));
        row.end(*child_);
        EXPECT_EQ(0, child_->Wait(seconds(5)));
        // Has to come before the next TearDown, which unlinks the semaphores itself and would hide
        // any that were left.
        ExpectAllRemoved();
    }
}

}  // namespace
