#include <cxxabi.h>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "FolderMode.h"
#include "ProcessExit.h"
#include "SystemRoot.h"
#include "VorlanPaths.h"

namespace Vorlan {

namespace {

const char kSupportFolder[] = "/Library/Application Support/Nuvel/Nuvel QuayWorks/";
const char kDockFolder[] = "/Library/Application Support/Nuvel/Nuvel MediaDock/";

// Whether anything exists at `path` (following links). Not found gives false; any other
// failure of the query throws.
bool IsPresent(const boost::filesystem::path& path) {
    // Queried without the trailing "/", which would refuse anything but a folder.
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    boost::system::error_code ec;
    const boost::filesystem::file_status st = boost::filesystem::status(text, ec);
    if (st.type() == boost::filesystem::file_not_found) {
        return false;
    }
    if (st.type() == boost::filesystem::status_error) {
        throw boost::filesystem::filesystem_error("boost::filesystem::status", path, ec);
    }
    return true;
}

// Support folder + `name`, created when missing; logs and returns false on failure.
bool PrepareSubFolder(const boost::filesystem::path& path, const char* function, int line) {
    try {
        CreateOpenFolder(path);
        return true;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        LogMissingFolder(path.string(), function, line);
        return false;
    }
}

}  // namespace

boost::filesystem::path GetWorkingPath() {
    const boost::filesystem::path path(nuvel::SystemPath(kSupportFolder));
    if (!IsPresent(path)) {
        ReportMissingFolder(path.string(), "GetWorkingPath", __LINE__);
        ExitProcess();
    }
    return path;
}

boost::filesystem::path GetDockWorkingPath() {
    const boost::filesystem::path path(nuvel::SystemPath(kDockFolder));
    if (!IsPresent(path)) {
        ReportMissingFolder(path.string(), "GetDockWorkingPath", __LINE__);
        return boost::filesystem::path();
    }
    return path;
}

boost::filesystem::path GetLibraryPath() {
    static const boost::filesystem::path path = [] {
        // The support folder ends with "/", so concatenation adds no second separator.
        boost::filesystem::path p = GetWorkingPath();
        p += "library";
        PrepareSubFolder(p, "GetLibraryPath", __LINE__);
        return p;
    }();
    return path;
}

boost::filesystem::path GetTemporaryPath() {
    static const boost::filesystem::path path = [] {
        boost::filesystem::path p = GetWorkingPath();
        p += "temp";
        if (!PrepareSubFolder(p, "GetTemporaryPath", __LINE__)) {
            ExitProcess();
        }
        return p;
    }();
    return path;
}

std::string ToSystemString(const boost::filesystem::path& path) {
    return path.string();
}

std::string ToUTF8String(const boost::filesystem::path& path) {
    return path.string();
}

}  // namespace Vorlan
