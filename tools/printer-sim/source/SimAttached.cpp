/*
 * Turns the files of the attached folder into a sorted list of state paths and picks single fields
 * out of device ID strings. AttachedStatePaths takes its folder from AttachedFolder; an unset root
 * or a folder that cannot be opened gives an empty list, not an error.
 */
#include "SimAttached.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace printersim {

std::string AttachedFolder() {
    const char* root = std::getenv("NUVEL_ROOT");
    if (root == nullptr || root[0] == '\0') {
        return std::string();
    }
    return std::string(root) + "/printer-sim/attached";
}

std::string StateFileName(const std::string& statePath) {
    uint32_t hash = 2166136261u;
    // Bytes are taken unsigned, since a sign-extended byte above 7F would change the hash and so
    // the file name.
    for (unsigned char c : statePath) {
        hash = (hash ^ c) * 16777619u;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "sim-%08x", hash);
    return name;
}

std::vector<std::string> AttachedStatePaths() {
    std::vector<std::string> paths;
    const std::string folder = AttachedFolder();
    if (folder.empty()) {
        return paths;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return paths;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, 4, "sim-") == 0) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // readdir promises no order, so the names are sorted to keep the result stable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream in(folder + "/" + name);
        std::string path;
        // Only the first line counts; a file without an absolute path there is skipped.
        if (std::getline(in, path) && !path.empty() && path[0] == '/') {
            paths.push_back(path);
        }
    }
    return paths;
}

std::string DeviceIdField(const std::string& deviceId, const std::string& key) {
    std::stringstream stream(deviceId);
    std::string part;
    while (std::getline(stream, part, ';')) {
        // The colon is part of the comparison, so key "MD" does not match "MDL:y"; the first match
        // wins.
        if (part.compare(0, key.size() + 1, key + ":") == 0) {
            return part.substr(key.size() + 1);
        }
    }
    return std::string();
}

std::string ModelOfState(const std::string& deviceId) {
    const std::string model = DeviceIdField(deviceId, "MDL");
    return model.empty() ? "RX-K5300W Series" : model;
}

}  // namespace printersim
