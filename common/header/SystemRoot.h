#pragma once

#include <string>

namespace nuvel {

// Root prefix under which the fixed system folders ("/Library/...", "/Users/Shared/...",
// the sysfs USB tree) are found: the value of NUVEL_ROOT without trailing "/", or ""
// when it is unset or empty. Read once per process; thread-safe.
const std::string& GetSystemRoot();

// The fixed absolute path `absolutePath` under the system root.
std::string SystemPath(const std::string& absolutePath);

// How an environment value becomes a root prefix (null or empty: "", trailing "/" dropped).
std::string SystemRootFromValue(const char* value);

}  // namespace nuvel
