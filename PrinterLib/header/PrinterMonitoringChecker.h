#pragma once

#include <memory>
#include <string>

namespace PrinterLib {

class PrinterLockChecker;
class PrinterModelLockChecker;

// Permission to poll one USB printer whose polling is coordinated with the maker's other
// monitoring program. The acquiring form holds the printer's semaphore from construction to
// destruction (one poll); the check-only form only asks and never changes a count. An empty
// checker always allows.
//
// Movable, not copyable. One thread uses an object at a time. Constructors throw the
// PIOErr value BadMemory (-2) when their memory cannot be had.
class PrinterMonitoringChecker {
  public:
    struct allowed_check_t {
        explicit allowed_check_t() = default;
    };
    static constexpr allowed_check_t check_only{};

    PrinterMonitoringChecker();
    // Takes the printer semaphore (through the lock checker, built first), then asks for
    // the model semaphore.
    PrinterMonitoringChecker(const std::string& serial, const std::string& modelName);
    PrinterMonitoringChecker(const std::string& serial, const std::string& modelName,
                             allowed_check_t);
    PrinterMonitoringChecker(PrinterMonitoringChecker&& other) noexcept;
    // Releases what this checker holds first (posting a held semaphore).
    PrinterMonitoringChecker& operator=(PrinterMonitoringChecker&& other) noexcept;
    PrinterMonitoringChecker(const PrinterMonitoringChecker&) = delete;
    PrinterMonitoringChecker& operator=(const PrinterMonitoringChecker&) = delete;
    // Destroys the model checker, then the lock checker, which posts a held semaphore.
    virtual ~PrinterMonitoringChecker();

    // Whether this poll may run: empty checker, model semaphore present, or the printer
    // semaphore taken by this checker.
    bool IsMonitoringOK() const;
    // Whether monitoring is allowed at all (attribute bit 0x10): empty checker, model
    // semaphore present, or the printer semaphore present while another process holds the
    // lock file.
    bool IsAllowedMonitoring() const;

  private:
    struct Pair;
    std::unique_ptr<Pair> pair_;  // null: the empty checker
};

}  // namespace PrinterLib
