/*
 * Loads, saves and changes a JSON state file shared between processes. The public methods follow
 * one pattern: Load and Mutate first check that the file exists, then each of the three takes a
 * FileLock and leaves the work to the NoLock helpers, which rely on the caller for locking. The
 * lock lasts until the FileLock leaves scope, so Mutate's read, change and write form one step for
 * others using the same lock. Failures return false with the reason in *error.
 */
#include "SimState.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "JsonNesting.h"
#include "SimJson.h"

namespace printersim {

namespace {

// flock on PATH + ".lock" for the lifetime of the object.
class FileLock {
  public:
    // The operation carries no LOCK_NB here, so flock waits for other holders; a signal that
    // interrupts the wait only restarts it.
    FileLock(const std::string& path, int operation) {
        // The lock sits on a separate file because a save replaces the state file by rename. A
        // lock on the state file itself would stay with the old inode, and another process could
        // lock the new one meanwhile.
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, operation) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // also releases the lock
        }
    }
    // A copy would close the same descriptor a second time and end the lock early.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool IsHeld() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// write may take only part of the text, so the loop goes on from the bytes already accepted. A
// result of 0 counts as failure, since retrying it could loop forever.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Must run before a FileLock is made: the lock's O_CREAT would otherwise leave a lock file beside
// a state file that does not exist.
bool StateFile::ExistsNoLock(std::string* error) const {
    struct stat info;
    if (::stat(path_.c_str(), &info) != 0) {
        *error = ErrnoText("cannot open", path_);  // errno stays that of stat
        return false;
    }
    return true;
}

bool StateFile::LoadNoLock(picojson::object* state, std::string* error) const {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoText("cannot open", path_);
        return false;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = ErrnoText("cannot read", path_);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Parsing goes into a local value, so the caller's object changes only after the text has
    // proved to be a JSON object.
    picojson::value value;
    std::string parseError;
    if (!ParseJson(text, &value, &parseError) || !value.is<picojson::object>()) {
        *error = "not a JSON object: " + path_ + (parseError.empty() ? "" : ": " + parseError);
        errno = EINVAL;  // present, but unusable
        return false;
    }
    *state = std::move(value.get<picojson::object>());
    return true;
}

bool StateFile::SaveNoLock(const picojson::object& state, std::string* error) const {
    const std::string text = picojson::value(state).serialize(true);
    if (nuvel::NestsDeeperThan(text.begin(), text.end(), kMaxNesting)) {
        // The next load would refuse it.
        *error = "the state would nest deeper than " + std::to_string(kMaxNesting) +
                 " levels: " + path_ + " left as it was";
        return false;
    }
    // The temporary name is fixed, so two unlocked writers would truncate each other's copy; the
    // exclusive lock prevents that. O_TRUNC clears what an interrupted save may have left.
    const std::string temporary = path_ + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = ErrnoText("cannot create", temporary);
        return false;
    }
    // The data is synced before the rename, so that the new name does not come to stand for
    // content that never reached the disk.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        *error = ErrnoText("cannot write", path_);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool StateFile::Load(picojson::object* state, std::string* error) const {
    if (!ExistsNoLock(error)) {
        return false;
    }
    FileLock lock(path_, LOCK_SH);
    if (!lock.IsHeld()) {
        *error = ErrnoText("cannot lock", path_);
        return false;
    }
    return LoadNoLock(state, error);
}

bool StateFile::Save(const picojson::object& state, std::string* error) const {
    FileLock lock(path_, LOCK_EX);
    if (!lock.IsHeld()) {
        // Keeps the trailing slash: "a/b.json" gives "a/". Without a slash, npos + 1 wraps to 0
        // and the folder is empty.
        const std::string folder = path_.substr(0, path_.rfind('/') + 1);
        *error = errno == ENOENT ? "no folder " + folder + " for " + path_
                                 : ErrnoText("cannot lock", path_);
        return false;
    }
    return SaveNoLock(state, error);
}

bool StateFile::Mutate(const std::function<bool(picojson::object&)>& change,
                       picojson::object* after, std::string* error) const {
    if (!ExistsNoLock(error)) {
        return false;
    }
    FileLock lock(path_, LOCK_EX);
    if (!lock.IsHeld()) {
        *error = ErrnoText("cannot lock", path_);
        return false;
    }
    picojson::object state;
    if (!LoadNoLock(&state, error)) {
        return false;
    }
    // `change` runs with the exclusive lock held. It must not call Load, Save or Mutate for the
    // same path: each opens the lock file anew, and flock makes separate opens wait for each other
    // even within one process.
    if (!change(state)) {
        *error = "change refused";
        return false;
    }
    if (!SaveNoLock(state, error)) {
        return false;
    }
    if (after != nullptr) {
        *after = std::move(state);
    }
    return true;
}

}  // namespace printersim
