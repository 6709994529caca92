#pragma once

// Puts a fake media-setting SDK (tools/fake-qmf-sdk) where the loader looks for it, under the
// test's system root.

#include <cstdlib>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "SdkBundle.h"

namespace testsupport {

// Installs `library` (a file of NUVEL_BIN_DIR, e.g. "libfake-qmf-sdk.so") as the SDK
// executable: copied under a temporary name and renamed over the target, never overwriting a
// library that may still be mapped. Fails the test (fatally) when it cannot.
inline void InstallFakeQmfSdk(const char* library) {
    namespace fs = boost::filesystem;
    const char* bin = std::getenv("NUVEL_BIN_DIR");
    ASSERT_NE(nullptr, bin);
    fs::create_directories(qmfsdk::FrameworkPath());
    fs::path staged = qmfsdk::ExecutablePath() + ".new";
    fs::copy_file(fs::path(bin) / library, staged, fs::copy_option::overwrite_if_exists);
    fs::rename(staged, qmfsdk::ExecutablePath());
}

}  // namespace testsupport
