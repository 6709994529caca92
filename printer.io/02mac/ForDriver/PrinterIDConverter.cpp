/*
 * Loads a shared object on first need and asks one C function in it for the address of a queue.
 * GetZPTAddress goes through getKNOSupportFramework on each call, which returns at once when the
 * library is held and tries again after a failed load.
 */
#include "PrinterIDConverter.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

#include "SystemRoot.h"

namespace printerIO {

namespace {

const char kFramework[] = "/Library/Printers/NUVEL/KNOSupport/KNOSupport.framework";
const char kExecutable[] = "/KNOSupport";
// An address longer than this is no plug-in address.
constexpr int64_t kMaxAddressBytes = 4096;

}  // namespace

PrinterIDConverter::~PrinterIDConverter() {
    if (bundle_ != nullptr) {
        dlclose(bundle_);
    }
}

int PrinterIDConverter::getKNOSupportFramework() {
    if (bundle_ != nullptr) {
        return 0;
    }
    const std::string folder = nuvel::SystemPath(kFramework);
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return -1;
    }
    void* bundle = dlopen((folder + kExecutable).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (bundle == nullptr) {
        return -1;
    }
    void* function = dlsym(bundle, KNO_SUPPORT_CREATE_ADDRESS_SYMBOL);
    if (function == nullptr) {
        dlclose(bundle);
        return -1;
    }
    // Stored only after both lookups succeed, so a non-null bundle_ means that create_ can be
    // called.
    bundle_ = bundle;
    create_ = reinterpret_cast<KNOSupportCreateKNOAddressFromQNameFn>(function);
    return 0;
}

std::optional<plist::Data> PrinterIDConverter::GetZPTAddress(const std::string& queueName) {
    if (getKNOSupportFramework() != 0) {
        return std::nullopt;
    }
    int64_t length = 0;
    uint8_t* bytes = create_(queueName.c_str(), &length);
    if (bytes == nullptr) {
        return std::nullopt;
    }
    std::optional<plist::Data> address;
    // A length of 0, below 0 or above 4096 gives no address, but the buffer is still freed below.
    if (length > 0 && length <= kMaxAddressBytes) {
        address.emplace(bytes, bytes + length);
    }
    std::free(bytes);
    return address;
}

}  // namespace printerIO
