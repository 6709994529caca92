/*
 * Finds the SDK framework under the system root and wraps dlopen, dlsym and dlclose, passing null
 * handles through harmlessly.
 */
#include "SdkBundle.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "SystemRoot.h"

namespace qmfsdk {

namespace {
const char kFramework[] =
    "/Applications/Nuvel Software/Nuvel QuayWorks/Nuvel QuayWorks.app/Contents/Resources/sdk/"
    "QmfSDK.framework";
}  // namespace

std::string FrameworkPath() {
    return nuvel::SystemPath(kFramework);
}

std::string ExecutablePath() {
    return FrameworkPath() + "/QmfSDK";
}

void* OpenBundle() {
    struct stat info;
    if (stat(FrameworkPath().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function symbol fail here instead of at its first call;
    // RTLD_LOCAL keeps the SDK's symbols from satisfying libraries loaded later.
    return dlopen(ExecutablePath().c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LookUp(void* bundle, const char* name) {
    return bundle == nullptr ? nullptr : dlsym(bundle, name);
}

void CloseBundle(void* bundle) {
    if (bundle != nullptr) {
        dlclose(bundle);
    }
}

}  // namespace qmfsdk
