#pragma once

// Drives build/bin/other-monitor-sim, the stand-in for the maker's other monitoring program,
// as a separate process (fcntl locks belong to the process).

#include <fcntl.h>
#include <semaphore.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PipedChild.h"

namespace monitortest {

class OtherMonitorSim {
  public:
    // Names exactly as the program creates them; lockFile is a system path ("/Library/...").
    OtherMonitorSim(const std::string& modelSem, const std::string& printerSem,
                    const std::string& lockFile) {
        const char* bin = std::getenv("NUVEL_BIN_DIR");
        child_ = std::make_unique<testsupport::PipedChild>(std::vector<std::string>{
            std::string(bin ? bin : ".") + "/other-monitor-sim", "--model-sem", modelSem,
            "--printer-sem", printerSem, "--lock-file", lockFile});
        started_ = child_->IsRunning();
    }
    ~OtherMonitorSim() {
        if (started_ && child_->WriteLine("quit")) {
            std::string line;
            child_->ReadLine(line, std::chrono::seconds(5));
            child_->Wait(std::chrono::seconds(5));
        }
    }

    bool IsStarted() const { return started_; }

    // The program's answer to one command ("ok", "ok N" or "error ..."); "" when none came.
    std::string Do(const std::string& command) {
        std::string line;
        if (!child_->WriteLine(command) || !child_->ReadLine(line, std::chrono::seconds(5))) {
            return "";
        }
        return line;
    }

  private:
    std::unique_ptr<testsupport::PipedChild> child_;
    bool started_ = false;
};

// The count of the named semaphore (name without "/"), or -1 when it does not exist.
inline int SemaphoreCount(const std::string& name) {
    sem_t* semaphore = sem_open(("/" + name).c_str(), 0);
    if (semaphore == SEM_FAILED) {
        return -1;
    }
    int value = -1;
    sem_getvalue(semaphore, &value);
    sem_close(semaphore);
    return value;
}

inline void UnlinkSemaphore(const std::string& name) {
    sem_unlink(("/" + name).c_str());
}

}  // namespace monitortest
