#pragma once

// The support folders under the system root, and the text of a path.
//
// Threads: every function may be called from any thread.

#include <string>

#include <boost/filesystem/path.hpp>

namespace Vorlan {

// The host product's support folder (trailing "/" kept), under the system root.
// Checked on every call, following links; anything found there counts as present.
// Missing: writes "<path> does not exists." to standard error, logs it and ends the
// process with status -1 (255), whatever the calling thread. Any other failure of the
// status query throws boost::filesystem::filesystem_error.
boost::filesystem::path GetWorkingPath();

// The media-setting installer's support folder (trailing "/" kept). Missing: the same
// two texts as GetWorkingPath, then an empty path. Other query failures throw.
boost::filesystem::path GetDockWorkingPath();

// Support folder + "library", created with its parents on first use (rwx added for all
// on a folder created here). A failure is logged and the path is returned all the same.
// Computed once per process.
boost::filesystem::path GetLibraryPath();

// Support folder + "temp", created like the library folder. A failure is logged and ends
// the process with status -1. Computed once per process.
boost::filesystem::path GetTemporaryPath();

// The path's text (UTF-8 on this platform: an unchanged copy).
std::string ToSystemString(const boost::filesystem::path& path);
std::string ToUTF8String(const boost::filesystem::path& path);

}  // namespace Vorlan
