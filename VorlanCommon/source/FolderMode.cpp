#include "FolderMode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

namespace Vorlan {

namespace {

[[noreturn]] void ThrowErrno(const char* what, const boost::filesystem::path& path, int err) {
    throw boost::filesystem::filesystem_error(
        what, path, boost::system::error_code(err, boost::system::system_category()));
}

}  // namespace

void AddOpenFolderBits(const boost::filesystem::path& path) {
    // The log and library folders are world-writable: a path-based chmod could be redirected
    // by a symbolic link planted there, so the bits go through the opened folder itself.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ThrowErrno("boost::filesystem::permissions", path, errno);
    }
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0 || ::fchmod(fd, (st.st_mode & 07777) | 0777) != 0) {
        err = errno;
    }
    ::close(fd);
    if (err != 0) {
        ThrowErrno("boost::filesystem::permissions", path, err);
    }
}

bool CreateOpenFolder(const boost::filesystem::path& path) {
    boost::system::error_code ec;
    const boost::filesystem::file_status st = boost::filesystem::status(path, ec);
    if (st.type() != boost::filesystem::file_not_found) {
        if (st.type() == boost::filesystem::status_error) {
            throw boost::filesystem::filesystem_error("boost::filesystem::status", path, ec);
        }
        return false;
    }
    if (!boost::filesystem::create_directories(path)) {
        return false;
    }
    AddOpenFolderBits(path);
    return true;
}

}  // namespace Vorlan
