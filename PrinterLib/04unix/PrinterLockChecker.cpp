#include "PrinterLockChecker.h"

#include <cxxabi.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <utility>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/named_semaphore.hpp>

#include "SystemRoot.h"

namespace PrinterLib {

namespace bip = boost::interprocess;

namespace {

// Closes the lock file on every way out, so no lock of this process outlives the check.
class LockFile {
  public:
    // O_NONBLOCK: a device or FIFO put at the path must not make the check wait in open.
    explicit LockFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)) {}
    ~LockFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opened, and a regular file: the path lies in another program's folder, so a symlink
    // or a device there must not be opened for writing.
    bool IsOpenRegular() const {
        struct stat st;
        return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    }

    // F_SETLK with F_RDLCK on the whole file: 0 when the shared lock was had (it is released
    // at once), otherwise the errno of the refusal.
    int TryShared() {
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd_, F_SETLK, &lock) != 0) {
            return errno;
        }
        lock.l_type = F_UNLCK;
        ::fcntl(fd_, F_SETLK, &lock);
        return 0;
    }

  private:
    int fd_;
};

}  // namespace

struct PrinterLockChecker::Pimpl {
    static constexpr const char* SEMAPHORE_OBJ_NAME = "Global_HelmAPILock_";
    static constexpr const char* LOCK_FILE_PATH =
        "/Library/Caches/Nuvel/KVB Program Data/tmp/HelmAPILockFile_";

    // An empty serial names nothing: the bare prefixes are not this printer's objects.
    explicit Pimpl(const std::string& serial) {
        if (!serial.empty()) {
            semaphoreName = SEMAPHORE_OBJ_NAME + serial;
            lockFilePath = nuvel::SystemPath(LOCK_FILE_PATH + serial);
        }
    }

    // Steps 2 to 5: the printer semaphore opened (not taken) when the lock file exists, is a
    // regular file and another process holds it exclusively; otherwise null and `result`.
    std::unique_ptr<bip::named_semaphore> OpenUnheld(PIOErr& result) const {
        struct stat st;
        if (::stat(lockFilePath.c_str(), &st) != 0) {
            result = NoFile;
            return nullptr;
        }
        {
            LockFile file(lockFilePath);
            if (!file.IsOpenRegular()) {
                result = NotOpen;
                return nullptr;
            }
            const int refused = file.TryShared();
            if (refused == 0) {
                result = FileAlreadyExists;
                return nullptr;
            }
            if (refused != EACCES && refused != EAGAIN) {
                result = PermissionDenied;
                return nullptr;
            }
        }
        try {
            return std::unique_ptr<bip::named_semaphore>(
                new bip::named_semaphore(bip::open_only, semaphoreName.c_str()));
        } catch (const bip::interprocess_exception&) {
            result = NotOpen;
            return nullptr;
        }
    }

    std::string semaphoreName;
    std::string lockFilePath;
    std::unique_ptr<bip::named_semaphore> semaphore;  // non-null only while held
};

PrinterLockChecker::PrinterLockChecker() = default;

PrinterLockChecker::PrinterLockChecker(const std::string& serial) {
    try {
        serial_ = serial;
        pimpl_.reset(new Pimpl(serial_));
    } catch (const std::bad_alloc&) {
        throw BadMemory;
    }
    GetSemaphore();
}

PrinterLockChecker::PrinterLockChecker(const std::string& serial, allowed_check_t) {
    try {
        serial_ = serial;
        pimpl_.reset(new Pimpl(serial_));
    } catch (const std::bad_alloc&) {
        throw BadMemory;
    }
    CheckSemaphore();
}

PrinterLockChecker::PrinterLockChecker(PrinterLockChecker&& other) noexcept
    : serial_(std::move(other.serial_)), pimpl_(std::move(other.pimpl_)), allowed_(other.allowed_) {
    other.allowed_ = true;
}

PrinterLockChecker& PrinterLockChecker::operator=(PrinterLockChecker&& other) noexcept {
    if (this != &other) {
        if (pimpl_) {
            CloseSemaphore();
        }
        serial_ = std::move(other.serial_);
        pimpl_ = std::move(other.pimpl_);
        allowed_ = other.allowed_;
        other.allowed_ = true;
    }
    return *this;
}

PrinterLockChecker::~PrinterLockChecker() {
    if (pimpl_) {
        CloseSemaphore();
    }
}

bool PrinterLockChecker::IsReadyNoHold() const {
    return pimpl_ && !pimpl_->semaphoreName.empty() && !pimpl_->lockFilePath.empty() &&
           !pimpl_->semaphore;
}

PIOErr PrinterLockChecker::GetSemaphore() {
    if (!IsReadyNoHold()) {
        return Sequence;
    }
    try {
        PIOErr result = OK;
        std::unique_ptr<bip::named_semaphore> semaphore = pimpl_->OpenUnheld(result);
        if (!semaphore) {
            allowed_ = false;
            return result;
        }
        allowed_ = true;
        bool taken = false;
        try {
            taken = semaphore->try_wait();
        } catch (const bip::interprocess_exception&) {
            taken = false;
        }
        if (!taken) {
            return Fatal;  // the handle closes here; allowed stays true
        }
        pimpl_->semaphore = std::move(semaphore);
        return OK;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::bad_alloc&) {
        return BadMemory;
    } catch (const std::exception&) {
        return PermissionDenied;
    } catch (...) {
        return Fatal;
    }
}

void PrinterLockChecker::CheckSemaphore() {
    if (!IsReadyNoHold()) {
        return;
    }
    allowed_ = false;
    try {
        PIOErr result = OK;
        allowed_ = pimpl_->OpenUnheld(result) != nullptr;  // closed at once, count untouched
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        allowed_ = false;
    }
}

PIOErr PrinterLockChecker::CloseSemaphore() {
    if (!pimpl_) {
        return Sequence;
    }
    if (!pimpl_->semaphore) {
        return OK;
    }
    std::unique_ptr<bip::named_semaphore> semaphore = std::move(pimpl_->semaphore);
    try {
        semaphore->post();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return Fatal;
    }
    return OK;
}

bool PrinterLockChecker::IsMonitoringOK() const {
    return !pimpl_ || pimpl_->semaphore != nullptr;
}

}  // namespace PrinterLib
