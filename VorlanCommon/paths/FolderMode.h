#pragma once

#include <boost/filesystem/path.hpp>

namespace Vorlan {

// Adds read, write and execute for owner, group and others to the folder `path`, through a
// descriptor opened without following a symbolic link. Throws filesystem_error on failure.
void AddOpenFolderBits(const boost::filesystem::path& path);

// Creates `path` with its missing parents when it does not exist, then adds the open bits to
// it (only when it was created here). Returns whether it was created. Throws
// filesystem_error on failure.
bool CreateOpenFolder(const boost::filesystem::path& path);

}  // namespace Vorlan
