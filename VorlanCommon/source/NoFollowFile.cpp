/*
 * Checks path text and opens files and folders without following a symlink in the last component,
 * turning failures into filesystem_error. The text checks and HasSymlinkBelow vet the components
 * of a relative path beforehand; Open then adds O_NOFOLLOW, and permission changes go through its
 * descriptor rather than through the path again. Descriptors opened inside a helper are closed on
 * its error paths too, while one returned by Open belongs to the caller.
 */
#include "NoFollowFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "WriteAll.h"

namespace fs = boost::filesystem;

namespace nofollow {

namespace {

[[noreturn]] void Throw(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path,
                               boost::system::error_code(error, boost::system::system_category()));
}

}  // namespace

bool IsSafeComponent(const std::string& text) {
    // An embedded NUL would cut the name short at c_str(), so the name opened would differ from
    // the one checked.
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos &&
           text.find('\0') == std::string::npos;
}

bool IsSafeRelativePath(const std::string& text) {
    if (text.empty() || text.find('\0') != std::string::npos) {
        return false;
    }
    std::string::size_type start = 0;
    while (true) {
        std::string::size_type slash = text.find('/', start);
        // Each part is tested, so "a/b" passes, while "/a", "a//b" and "a/" contain an empty part
        // and are refused.
        std::string part = text.substr(start, slash == std::string::npos ? slash : slash - start);
        if (!IsSafeComponent(part)) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

bool HasSymlinkBelow(const fs::path& base, const fs::path& relative) {
    fs::path current = base;
    for (const fs::path& part : relative) {
        current /= part;
        struct stat info;
        if (lstat(current.c_str(), &info) != 0) {
            return false;  // nothing further exists
        }
        if (S_ISLNK(info.st_mode)) {
            return true;
        }
    }
    return false;
}

int Open(const fs::path& path, int flags, mode_t mode) {
    // O_NOFOLLOW applies to the last component; links in the parent folders are still followed.
    // The mode matters only when the flags create a file, and the umask reduces it.
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        Throw("open", path, errno);
    }
    return fd;
}

void AddPermissions(int fd, const fs::path& path, mode_t bits) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        Throw("fstat", path, errno);
    }
    // The mask drops the file type bits; 0100644 with bits 0666 gives 0666. Unlike the mode given
    // to open, this one is not reduced by the umask.
    if (fchmod(fd, (info.st_mode & 07777) | bits) != 0) {
        Throw("fchmod", path, errno);
    }
}

void AddPermissions(const fs::path& path, mode_t bits) {
    // O_PATH is enough for fstat but not for fchmod; O_RDONLY opens files and folders,
    // and O_NONBLOCK keeps a FIFO from blocking the open.
    int fd = Open(path, O_RDONLY | O_NONBLOCK);
    try {
        AddPermissions(fd, path, bits);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void WriteAll(int fd, const char* bytes, size_t size, const fs::path& path) {
    const int error = nuvel::WriteAll(fd, bytes, size);
    if (error != 0) {
        Throw("write", path, error);
    }
}

void Close(int fd, const fs::path& path) {
    if (::close(fd) != 0) {
        Throw("close", path, errno);
    }
}

void CreateFolders(const fs::path& folder) {
    fs::path current;
    for (const fs::path& part : folder) {
        current /= part;
        struct stat info;
        // Existing folders may be reached through links (the system root may be one);
        // slot components were checked for links by the caller.
        if (stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                Throw("create_directories", current, ENOTDIR);
            }
            continue;
        }
        if (errno != ENOENT) {
            Throw("create_directories", current, errno);
        }
        if (::mkdir(current.c_str(), 0777) != 0) {
            Throw("create_directories", current, errno);
        }
        // A link put in place of the new folder fails here instead of being followed.
        int fd = Open(current, O_RDONLY | O_DIRECTORY);
        try {
            // The umask reduces the mode given to mkdir: with 022 the folder starts as 0755, and
            // this step adds the missing write bits.
            AddPermissions(fd, current, 0777);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
}

}  // namespace nofollow
