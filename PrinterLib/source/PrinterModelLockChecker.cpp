#include "PrinterModelLockChecker.h"

#include <cxxabi.h>

#include <cstring>

#include <boost/interprocess/sync/named_semaphore.hpp>

namespace PrinterLib {

namespace {

// The model name without a leading "NUVEL " and a trailing " Comm Driver", cut so that the
// whole semaphore name stays within 29 characters.
std::string ModelText(const std::string& modelName) {
    static const std::string kPrefix = "NUVEL ";
    static const std::string kEnding = " Comm Driver";
    std::string text = modelName;
    if (text.compare(0, kPrefix.size(), kPrefix) == 0) {
        text.erase(0, kPrefix.size());
    }
    if (text.size() >= kEnding.size() + 1 &&
        text.compare(text.size() - kEnding.size(), kEnding.size(), kEnding) == 0) {
        text.erase(text.size() - kEnding.size());
    }
    const std::size_t prefixLength = std::strlen(PrinterModelLockCheckerDefine::LOCK_OBJ_NAME);
    if (prefixLength + text.size() >= 30) {
        text.resize(20);
    }
    return text;
}

}  // namespace

PrinterModelLockChecker::PrinterModelLockChecker(const std::string& modelName)
    : modelText_(ModelText(modelName)) {
    if (!modelText_.empty()) {
        semaphoreName_ = PrinterModelLockCheckerDefine::LOCK_OBJ_NAME + modelText_;
    }
    Check();
}

void PrinterModelLockChecker::Check() {
    allowed_ = false;
    if (semaphoreName_.empty()) {
        return;
    }
    try {
        // Opened and closed at once: only its existence counts.
        boost::interprocess::named_semaphore semaphore(boost::interprocess::open_only,
                                                       semaphoreName_.c_str());
        allowed_ = true;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        allowed_ = false;
    }
}

}  // namespace PrinterLib
