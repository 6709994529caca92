// other-monitor-sim: a stand-in for the maker's other monitoring program, for tests and by
// hand. It creates the named semaphores and the lock file that the agent only opens, and
// holds the lock file's exclusive fcntl lock on command. fcntl locks belong to the process,
// which is why this is a program of its own and not a test helper.
//
//   other-monitor-sim --model-sem NAME --printer-sem NAME --lock-file PATH
//
// NAMEs are the exact semaphore names (a leading "/" is added, as Boost.Interprocess does);
// PATH is the lock file's system path, relocated under NUVEL_ROOT. One command per line on
// standard input, each answered by one line "ok" ("ok N" for value) or "error TEXT":
//   create-model-sem | create-printer-sem N | create-lock-file | lock | unlock | take | post
//   value | remove | quit
// End of input and SIGTERM act as quit.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <boost/filesystem.hpp>

#include "SystemRoot.h"

namespace {

volatile sig_atomic_t g_terminated = 0;

void OnTerminate(int) {
    g_terminated = 1;
}

std::string ErrorText(const char* what) {
    return std::string("error ") + what + ": " + strerror(errno);
}

class OtherMonitor {
  public:
    OtherMonitor(std::string modelSem, std::string printerSem, std::string lockFile)
        : modelSem_("/" + modelSem), printerSem_("/" + printerSem), lockFile_(lockFile) {}

    ~OtherMonitor() { Remove(); }

    // The answer line to one command.
    std::string Run(const std::string& line) {
        const std::string::size_type space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        if (command == "create-model-sem") {
            return CreateSemaphore(modelSem_, 1, model_);
        }
        if (command == "create-printer-sem") {
            char* end = nullptr;
            const long count = std::strtol(argument.c_str(), &end, 10);
            if (argument.empty() || *end != '\0' || count < 0) {
                return "error bad count";
            }
            return CreateSemaphore(printerSem_, static_cast<unsigned>(count), printer_);
        }
        if (command == "create-lock-file") {
            return CreateLockFile();
        }
        if (command == "lock" || command == "unlock") {
            return SetLock(command == "lock" ? F_WRLCK : F_UNLCK);
        }
        if (command == "take") {
            if (printer_ == SEM_FAILED) {
                return "error no printer semaphore";
            }
            return sem_trywait(printer_) == 0 ? "ok" : ErrorText("sem_trywait");
        }
        if (command == "post") {
            if (printer_ == SEM_FAILED) {
                return "error no printer semaphore";
            }
            return sem_post(printer_) == 0 ? "ok" : ErrorText("sem_post");
        }
        if (command == "value") {
            int value = 0;
            if (printer_ == SEM_FAILED) {
                return "error no printer semaphore";
            }
            return sem_getvalue(printer_, &value) == 0 ? "ok " + std::to_string(value)
                                                       : ErrorText("sem_getvalue");
        }
        if (command == "remove") {
            Remove();
            return "ok";
        }
        return "error unknown command " + command;
    }

    void Remove() {
        CloseSemaphore(model_, modelSem_);
        CloseSemaphore(printer_, printerSem_);
        sem_unlink(modelSem_.c_str());
        sem_unlink(printerSem_.c_str());
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        unlink(lockFile_.c_str());
    }

  private:
    std::string CreateSemaphore(const std::string& name, unsigned count, sem_t*& handle) {
        CloseSemaphore(handle, name);
        sem_unlink(name.c_str());  // leftovers of an earlier run
        handle = sem_open(name.c_str(), O_CREAT | O_EXCL, 0644, count);
        return handle == SEM_FAILED ? ErrorText("sem_open") : "ok";
    }

    static void CloseSemaphore(sem_t*& handle, const std::string&) {
        if (handle != SEM_FAILED) {
            sem_close(handle);
            handle = SEM_FAILED;
        }
    }

    std::string CreateLockFile() {
        boost::system::error_code error;
        boost::filesystem::create_directories(boost::filesystem::path(lockFile_).parent_path(),
                                              error);
        if (error) {
            return "error create_directories: " + error.message();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        return fd_ < 0 ? ErrorText("open") : "ok";
    }

    std::string SetLock(short type) {
        if (fd_ < 0) {
            return "error no lock file";
        }
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        return fcntl(fd_, F_SETLK, &lock) == 0 ? "ok" : ErrorText("fcntl");
    }

    const std::string modelSem_;
    const std::string printerSem_;
    const std::string lockFile_;
    sem_t* model_ = SEM_FAILED;
    sem_t* printer_ = SEM_FAILED;
    int fd_ = -1;
};

// Signals allowed while waiting for input: SIGTERM stays blocked everywhere else, so it can
// only arrive inside ppoll and is never lost between a check and a blocking read.
sigset_t g_waitMask;

// One line from standard input without stdio buffering. False at end of input or on SIGTERM.
bool ReadLine(std::string& line) {
    line.clear();
    for (;;) {
        if (g_terminated) {
            return false;
        }
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        if (ppoll(&input, 1, nullptr, &g_waitMask) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return !line.empty();
        }
        if (c == '\n') {
            return true;
        }
        line.push_back(c);
    }
}

int Usage() {
    std::cerr << "usage: other-monitor-sim --model-sem NAME --printer-sem NAME --lock-file PATH\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string modelSem, printerSem, lockFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--model-sem") {
            modelSem = argv[i + 1];
        } else if (option == "--printer-sem") {
            printerSem = argv[i + 1];
        } else if (option == "--lock-file") {
            lockFile = argv[i + 1];
        } else {
            return Usage();
        }
    }
    if (argc % 2 == 0 || modelSem.empty() || printerSem.empty() || lockFile.empty() ||
        lockFile[0] != '/') {
        return Usage();
    }
    // Never create the lock file in the real system folders.
    if (nuvel::GetSystemRoot().empty()) {
        std::cerr << "other-monitor-sim: NUVEL_ROOT is not set\n";
        return 2;
    }

    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigaction(SIGTERM, &action, nullptr);
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigprocmask(SIG_BLOCK, &terminate, &g_waitMask);
    sigdelset(&g_waitMask, SIGTERM);

    OtherMonitor monitor(modelSem, printerSem, nuvel::SystemPath(lockFile));
    std::string line;
    while (ReadLine(line)) {
        if (line == "quit") {
            break;
        }
        std::cout << monitor.Run(line) << std::endl;
    }
    monitor.Remove();
    std::cout << "ok" << std::endl;
    return 0;
}
