#pragma once

// Holds a file's record lock from another process, as a second agent or the installer would.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/path.hpp>

namespace testsupport {

// A child process that takes the lock file's record lock and holds it until released.
class LockHolder {
  public:
    explicit LockHolder(const boost::filesystem::path& lockFile) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            int fd = open(lockFile.c_str(), O_RDWR);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            char ok = (fd >= 0 && fcntl(fd, F_SETLKW, &lock) == 0) ? 1 : 0;
            ssize_t ignored = write(ready[1], &ok, 1);
            char byte;
            ignored = read(release[0], &byte, 1);
            (void)ignored;
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char ok = 0;
        held_ = read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { Release(); }
    bool IsHeld() const { return held_; }
    // Ends the child, which drops the lock.
    void Release() {
        if (release_ >= 0) {
            close(release_);
            release_ = -1;
        }
        if (pid_ > 0) {
            int status;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        held_ = false;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace testsupport
