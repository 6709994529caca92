#pragma once

// Installs a test double of the media-setting SDK (tools/fake-qmf-sdk, built into NUVEL_BIN_DIR)
// as the SDK executable under the test's system root.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>

#include "SdkBundle.h"

namespace testsupport {

// Copied under a temporary name and renamed over the target, never overwriting a library that
// may still be mapped.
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
