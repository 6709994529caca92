/*
 * Puts a root prefix, read from the environment at first use and then fixed, before absolute
 * paths; a root of "/" becomes "", leaving paths unchanged.
 */
#include "SystemRoot.h"

#include <cstdlib>

namespace nuvel {

std::string SystemRootFromValue(const char* value) {
    std::string root = value ? value : "";
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

const std::string& GetSystemRoot() {
    static const std::string root = SystemRootFromValue(std::getenv("NUVEL_ROOT"));
    return root;
}

std::string SystemPath(const std::string& absolutePath) {
    return GetSystemRoot() + absolutePath;
}

}  // namespace nuvel
