/*
 * Turns category and name strings into slot paths under the library root, and produces random file
 * names and 14-digit time stamps. SafeSlotPath converts both strings first and checks the
 * converted text, so the checks see the same text that goes into the path. StampText and PadStamp
 * bring a shorter stamp to the width that CurrentStamp produces.
 */
#include "FileLibraryNames.h"

#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "Logger.h"
#include "NoFollowFile.h"
#include "Utility.h"
#include "VorlanPaths.h"

namespace fs = boost::filesystem;

namespace filelibrary {

std::string SystemText(const nuvel::String& text) {
    return nuvel::ToSystemString(static_cast<std::wstring>(text), "?");
}

fs::path SafeSlotPath(const char* function, const nuvel::String& category,
                      const nuvel::String& name) {
    std::string categoryText = SystemText(category);
    std::string nameText = SystemText(name);
    // "../" would leave the library, and an empty name would address a whole category.
    bool safe =
        nofollow::IsSafeRelativePath(categoryText) && nofollow::IsSafeRelativePath(nameText);
    if (safe) {
        fs::path root = Vorlan::GetLibraryPath();
        fs::path relative = fs::path(categoryText) / nameText;
        // The root itself is not tested for being a link, only the components appended to it.
        if (!nofollow::HasSymlinkBelow(root, relative)) {
            return root / relative;
        }
    }
    nuvel::Logger::GetLogger()->LogTrace(
        function, __LINE__,
        nuvel::string_util::JoinString("error: invalid name: ", category, "/", name));
    return fs::path();
}

fs::path UniqueName() {
    return fs::unique_path("%%%%-%%%%-%%%%-%%%%");
}

std::string PadStamp(const std::string& stamp) {
    std::string padded = stamp;
    // The size test also keeps 14 - size from wrapping around as unsigned; "20240131" gains six
    // zeros and becomes "20240131000000".
    if (padded.size() <= 13) {
        padded.append(14 - padded.size(), '0');
    }
    return padded;
}

std::string StampText(const nuvel::String& stamp) {
    std::string text;
    try {
        text = stamp.ToUTF8String();
    } catch (const std::exception&) {
        text = "?";
    }
    return PadStamp(text);
}

std::string CurrentStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024, 07:08:09 gives
    // "20240305070809".
    std::snprintf(text, sizeof(text), "%d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace filelibrary
