/*
 * Looks for a resource beside the running executable, found through the Linux /proc link, so the
 * working directory has no influence.
 */
#include "MainBundle.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printerIO {

std::string MainBundleResourcePath(const std::string& name, const std::string& type) {
    char exe[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0) {
        return std::string();
    }
    // readlink writes no terminating zero, so the text is built from the returned length.
    const std::string program(exe, static_cast<std::size_t>(length));
    const std::string::size_type slash = program.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    const std::string path = program.substr(0, slash + 1) + name + "." + type;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::string();
    }
    return path;
}

}  // namespace printerIO
