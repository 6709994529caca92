#pragma once

// Installs the fake connection-address framework (tools/fake-kno-support) under the test's
// system root and writes its map; reads the queue names it was asked for.

#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fakekno {

inline std::string RootPath(const std::string& path) {
    const char* root = std::getenv("NUVEL_ROOT");
    return std::string(root != nullptr ? root : ".") + path;
}

inline std::string FrameworkFolder() {
    return RootPath("/Library/Printers/NUVEL/KNOSupport/KNOSupport.framework");
}

inline std::string Executable() {
    return FrameworkFolder() + "/KNOSupport";
}

// variant: "KNOSupport" (the function) or "KNOSupportNoSymbol".
inline void Install(const std::string& variant = "KNOSupport") {
    namespace fs = boost::filesystem;
    const char* bin = std::getenv("NUVEL_BIN_DIR");
    fs::create_directories(FrameworkFolder());
    // Copied under a temporary name and renamed over, so a mapped copy is never rewritten.
    const std::string staged = Executable() + ".new";
    fs::copy_file(fs::path(bin != nullptr ? bin : ".") / "fake-kno-support" / variant, staged,
                  fs::copy_option::overwrite_if_exists);
    fs::rename(staged, Executable());
}

inline void Remove() {
    boost::filesystem::remove_all(FrameworkFolder());
}

// queue name -> address text.
inline void WriteMap(const std::map<std::string, std::string>& map) {
    boost::filesystem::create_directories(RootPath("/fake-kno-support"));
    std::ofstream out(RootPath("/fake-kno-support/map"), std::ios::trunc);
    for (const auto& [name, address] : map) {
        out << name << "\t" << address << "\n";
    }
}

inline std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    std::ifstream in(RootPath("/fake-kno-support/calls"));
    std::string line;
    while (std::getline(in, line)) {
        calls.push_back(line);
    }
    return calls;
}

inline void ClearCalls() {
    std::remove(RootPath("/fake-kno-support/calls").c_str());
}

}  // namespace fakekno
