#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <string>

#include "SafePathComponent.h"

// File operations for world-writable folders (library, temp): a symlink planted there is
// never followed. Failures throw boost::filesystem::filesystem_error with errno.
namespace nofollow {

// A relative path of safe components joined by "/" (no leading "/", no empty part).
bool IsSafeRelativePath(const std::string& text);
// True when some existing component of `relative` below `base` is a symlink.
bool HasSymlinkBelow(const boost::filesystem::path& base, const boost::filesystem::path& relative);

// Opens `path` with O_NOFOLLOW | O_CLOEXEC added to `flags`; throws on failure.
int Open(const boost::filesystem::path& path, int flags, mode_t mode = 0);
// Adds `bits` to the mode of `path`, which must not be a symlink (fchmod on a descriptor).
void AddPermissions(const boost::filesystem::path& path, mode_t bits);
void AddPermissions(int fd, const boost::filesystem::path& path, mode_t bits);
// Writes all of `size` bytes; throws on an error or a short write.
void WriteAll(int fd, const char* bytes, size_t size, const boost::filesystem::path& path);
// Closes `fd`; throws when close reports an error.
void Close(int fd, const boost::filesystem::path& path);
// Creates `folder` and its missing parents, adding 0777 to every folder created here.
// An existing component that is not a folder fails (ENOTDIR); a folder created here is
// never reached through a link.
void CreateFolders(const boost::filesystem::path& folder);

}  // namespace nofollow
