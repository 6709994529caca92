#pragma once

#include <memory>
#include <string>

#include "PIOErr.h"

namespace PrinterLib {

// The per-printer half of the monitoring permission: the semaphore
// "Global_HelmAPILock_" + serial and the lock file "HelmAPILockFile_" + serial that the
// maker's other monitoring program creates. The agent opens both, never creates them. The
// semaphore counts only while that program holds the lock file exclusively.
//
// Movable, not copyable; one thread uses an object at a time. A default-built or moved-from
// checker holds nothing and allows.
class PrinterLockChecker {
  public:
    struct allowed_check_t {
        explicit allowed_check_t() = default;
    };
    static constexpr allowed_check_t check_only{};

    PrinterLockChecker();
    // Acquiring form: runs GetSemaphore; ask IsMonitoringOK for the outcome. Throws the
    // PIOErr value BadMemory (-2) when its memory cannot be had.
    explicit PrinterLockChecker(const std::string& serial);
    // Check-only form: runs CheckSemaphore. Never waits, never changes a count.
    PrinterLockChecker(const std::string& serial, allowed_check_t);
    PrinterLockChecker(PrinterLockChecker&& other) noexcept;
    // Posts what this checker holds first, then takes over.
    PrinterLockChecker& operator=(PrinterLockChecker&& other) noexcept;
    PrinterLockChecker(const PrinterLockChecker&) = delete;
    PrinterLockChecker& operator=(const PrinterLockChecker&) = delete;
    // Posts a held semaphore once.
    virtual ~PrinterLockChecker();

    // One non-blocking take of the printer semaphore. Sequence (-10) without names or when
    // already held; NoFile (-4) without the lock file; NotOpen (-6) when the lock file
    // cannot be opened (also a symlink or a non-regular file) or the semaphore is missing;
    // FileAlreadyExists (-5) when nobody holds the lock file exclusively; PermissionDenied
    // (-8) for another lock error; Fatal (-100000) when the count is 0 (allowed stays true).
    PIOErr GetSemaphore();
    // Steps of GetSemaphore without taking anything: sets the allowed flag only.
    void CheckSemaphore();
    // Gives a held semaphore back once. Sequence without names; Fatal when the post fails
    // (the handle is forgotten all the same).
    PIOErr CloseSemaphore();

    // True without names, otherwise whether the printer semaphore is held.
    bool IsMonitoringOK() const;
    bool IsAllowedMonitoring() const { return allowed_; }

  private:
    struct Pimpl;
    // Step 1 of both forms: names present and nothing held.
    bool IsReadyNoHold() const;

    std::string serial_;
    std::unique_ptr<Pimpl> pimpl_;
    bool allowed_ = true;
};

}  // namespace PrinterLib
