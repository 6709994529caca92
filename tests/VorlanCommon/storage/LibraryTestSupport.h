/*
 * Gives the storage tests their folders and small helpers that look at the disk directly, without
 * going through the library under test. The helpers do not report errors: a missing file or folder
 * reads as empty text, mode 0, no names or a count of 0.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SystemRoot.h"

namespace librarytest {

namespace fs = boost::filesystem;

// The support folder must exist before the first path helper runs.
inline fs::path SupportFolder() {
    fs::path folder = nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/");
    fs::create_directories(folder);
    return folder;
}

inline fs::path LibraryRoot() {
    return SupportFolder() / "library";
}
inline fs::path TempRoot() {
    return SupportFolder() / "temp";
}

// A missing file and an empty one both give empty text, so check existence separately where that
// matters.
inline std::string ReadAll(const fs::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void WriteAll(const fs::path& file, const std::string& text) {
    std::ofstream(file.string(), std::ios::binary) << text;
}

// Uses lstat, so a link reports its own mode and not that of its target.
inline unsigned Mode(const fs::path& file) {
    struct stat info;
    return lstat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The names in `folder` that match `pattern`.
inline std::vector<std::string> Matching(const fs::path& folder, const std::string& pattern) {
    std::vector<std::string> names;
    boost::system::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; ++it) {
        std::string name = it->path().filename().string();
        // regex_match needs the whole name to fit, so a pattern for part of a name finds nothing.
        if (std::regex_match(name, std::regex(pattern))) {
            names.push_back(name);
        }
    }
    return names;
}

inline size_t EntryCount(const fs::path& folder) {
    boost::system::error_code error;
    size_t count = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; ++it) {
        ++count;
    }
    return count;
}

// Four groups of four hex digits, such as aaaa-bbbb-cccc-dddd.
const char kDataName[] = "^[0-9a-f]{4}(-[0-9a-f]{4}){3}$";
// Needs all 14 digits, so a shortened stamp name such as a.timestamp does not match.
const char kStampName[] = "^\\d{14}\\.timestamp$";

}  // namespace librarytest
