/*
 * Joins a lock tied to one serial number and a lock tied to a model name into one answer on
 * whether monitoring may run. Both locks live in a heap-held pair that moves as a unit. The
 * queries answer true when there is no pair, as after default construction or a move away;
 * otherwise either lock can grant permission.
 */
#include "PrinterMonitoringChecker.h"

#include <new>

#include "PIOErr.h"
#include "PrinterLockChecker.h"
#include "PrinterModelLockChecker.h"

namespace PrinterLib {

// Members in this order: the lock checker is built first and destroyed last, so a held
// printer semaphore is posted only after the model checker is gone.
struct PrinterMonitoringChecker::Pair {
    Pair(const std::string& serial, const std::string& modelName)
        : lock(serial), model(modelName) {}
    Pair(const std::string& serial, const std::string& modelName, allowed_check_t)
        : lock(serial, PrinterLockChecker::check_only), model(modelName) {}

    PrinterLockChecker lock;
    PrinterModelLockChecker model;
};

PrinterMonitoringChecker::PrinterMonitoringChecker() = default;

PrinterMonitoringChecker::PrinterMonitoringChecker(const std::string& serial,
                                                   const std::string& modelName) {
    // If the model checker's constructor throws, the lock checker already built is destroyed
    // before the exception leaves. Only std::bad_alloc is turned into BadMemory; other exceptions
    // pass through unchanged.
    try {
        pair_.reset(new Pair(serial, modelName));
    } catch (const std::bad_alloc&) {
        throw BadMemory;
    }
}

PrinterMonitoringChecker::PrinterMonitoringChecker(const std::string& serial,
                                                   const std::string& modelName,
                                                   allowed_check_t tag) {
    try {
        pair_.reset(new Pair(serial, modelName, tag));
    } catch (const std::bad_alloc&) {
        throw BadMemory;
    }
}

PrinterMonitoringChecker::PrinterMonitoringChecker(PrinterMonitoringChecker&& other) noexcept =
    default;

PrinterMonitoringChecker& PrinterMonitoringChecker::operator=(
    PrinterMonitoringChecker&& other) noexcept {
    // Without this test a self-move would reset the pair and lose the lock.
    if (this != &other) {
        pair_.reset();  // releases what this one holds before taking the other's
        pair_ = std::move(other.pair_);
    }
    return *this;
}

PrinterMonitoringChecker::~PrinterMonitoringChecker() = default;

bool PrinterMonitoringChecker::IsMonitoringOK() const {
    // Evaluation stops at the first true, so the serial lock is asked only when the model check
    // refuses.
    return !pair_ || pair_->model.IsAllowedMonitoring() || pair_->lock.IsMonitoringOK();
}

bool PrinterMonitoringChecker::IsAllowedMonitoring() const {
    return !pair_ || pair_->model.IsAllowedMonitoring() || pair_->lock.IsAllowedMonitoring();
}

}  // namespace PrinterLib
