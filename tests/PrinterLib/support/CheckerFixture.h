#pragma once

// Unique names of one case's coordination objects and the on-disk shapes of its lock file.
// Named semaphores are system-wide, so every case gets its own serial and every name is
// unlinked before and after.

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include "OtherMonitorSim.h"
#include "SystemRoot.h"

namespace monitortest {

enum class LockFile { Missing, Regular, Directory, Symlink, Fifo };

// Written out literally, so the checker's own name building is checked, not copied.
struct CaseNames {
    explicit CaseNames(int n)
        : serial("T" + std::to_string(getpid()) + "-" + std::to_string(n)),
          printerSem("Global_HelmAPILock_" + serial),
          lockFile("/Library/Caches/Nuvel/KVB Program Data/tmp/HelmAPILockFile_" + serial),
          modelName("NUVEL T" + std::to_string(getpid())),
          modelSem("_HelmAPI_T" + std::to_string(getpid())) {}

    std::string serial;
    std::string printerSem;
    std::string lockFile;  // system path, relocated under NUVEL_ROOT
    std::string modelName;
    std::string modelSem;
};

class CheckerFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        sim_.reset();
        for (const std::string& name : unlink_) {
            UnlinkSemaphore(name);
        }
    }

    // Starts a stand-in for the next case's names and sets up its objects: the lock file in
    // the given shape (Regular: created by the stand-in, exclusively locked when `held`),
    // the printer semaphore with `count` (none when negative), the model semaphore on ask.
    CaseNames Prepare(LockFile file, bool held, int count, bool modelSem = false) {
        CaseNames names(++cases_);
        UnlinkSemaphore(names.printerSem);
        UnlinkSemaphore(names.modelSem);
        unlink_.push_back(names.printerSem);
        unlink_.push_back(names.modelSem);
        sim_.reset();
        sim_.reset(new OtherMonitorSim(names.modelSem, names.printerSem, names.lockFile));
        EXPECT_TRUE(sim_->IsStarted());
        const boost::filesystem::path path = nuvel::SystemPath(names.lockFile);
        boost::filesystem::create_directories(path.parent_path());
        switch (file) {
            case LockFile::Missing:
                break;
            case LockFile::Regular:
                EXPECT_EQ("ok", sim_->Do("create-lock-file"));
                if (held) {
                    EXPECT_EQ("ok", sim_->Do("lock"));
                }
                break;
            case LockFile::Directory:
                boost::filesystem::create_directories(path);
                break;
            case LockFile::Fifo:
                EXPECT_EQ(0, mkfifo(path.c_str(), 0644));
                break;
            case LockFile::Symlink: {
                const boost::filesystem::path target = path.string() + ".target";
                boost::filesystem::ofstream(target) << "x";
                boost::filesystem::create_symlink(target, path);
                break;
            }
        }
        if (count >= 0) {
            EXPECT_EQ("ok", sim_->Do("create-printer-sem " + std::to_string(count)));
        }
        if (modelSem) {
            EXPECT_EQ("ok", sim_->Do("create-model-sem"));
        }
        return names;
    }

    OtherMonitorSim& Sim() { return *sim_; }

  private:
    int cases_ = 0;
    std::unique_ptr<OtherMonitorSim> sim_;
    std::vector<std::string> unlink_;
};

}  // namespace monitortest
