#pragma once

#include <string>

namespace PrinterLib {

struct PrinterModelLockCheckerDefine {
    static constexpr const char* LOCK_OBJ_NAME = "_HelmAPI_";
};

// The per-model half of the monitoring permission: when the other monitoring program has
// created the semaphore "_HelmAPI_" + model text, printers of that model may be monitored
// freely. Only opens the semaphore; never touches its count.
class PrinterModelLockChecker {
  public:
    explicit PrinterModelLockChecker(const std::string& modelName);
    PrinterModelLockChecker(PrinterModelLockChecker&&) noexcept = default;
    PrinterModelLockChecker& operator=(PrinterModelLockChecker&&) noexcept = default;
    PrinterModelLockChecker(const PrinterModelLockChecker&) = delete;
    PrinterModelLockChecker& operator=(const PrinterModelLockChecker&) = delete;
    virtual ~PrinterModelLockChecker() = default;

    // Sets the allowed flag: the model semaphore exists.
    void Check();
    bool IsAllowedMonitoring() const { return allowed_; }
    // The semaphore name, empty when the model text is empty.
    const std::string& GetSemaphoreName() const { return semaphoreName_; }

  private:
    std::string modelText_;
    std::string semaphoreName_;
    bool allowed_ = false;
};

}  // namespace PrinterLib
