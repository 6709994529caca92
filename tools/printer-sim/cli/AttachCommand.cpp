// attach / detach: the printer in the plug-in's port enumeration.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "CliCommands.h"
#include "SimState.h"

namespace printersim {

namespace {

// Makes each folder on the way by cutting the path at every slash after the first character, then
// the path itself, so no trailing slash is needed: "/a/b" gives "/a", then "/a/b". A folder that
// is already there counts as made.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

int RunAttach(const std::string& statePath, const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        return Fail("attach takes no arguments");
    }
    picojson::object state;
    std::string error;
    // The loaded members are not used here; loading only makes sure that a readable state stands
    // behind the attachment.
    if (!StateFile(statePath).Load(&state, &error)) {
        return Fail(error);
    }
    const std::string folder = AttachedFolder();
    if (folder.empty() || !MakeFolders(folder)) {
        return Fail("cannot make " + folder);
    }
    const std::string file = folder + "/" + StateFileName(statePath);
    const std::string staged = file + ".tmp";
    {
        // The stream goes out of scope with this block, so the file is closed before it is
        // renamed.
        std::ofstream out(staged, std::ios::trunc);
        out << statePath << "\n";
        if (!out) {
            return Fail("cannot write " + staged);
        }
    }
    if (std::rename(staged.c_str(), file.c_str()) != 0) {
        ::unlink(staged.c_str());
        return Fail("cannot write " + file);
    }
    return 0;
}

int RunDetach(const std::string& statePath, const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        return Fail("detach takes no arguments");
    }
    const std::string folder = AttachedFolder();
    if (folder.empty()) {
        return Fail("NUVEL_ROOT is not set");
    }
    // The state is not loaded, so a printer can be detached after its state file is gone. An
    // attachment that is already missing counts as removed.
    if (::unlink((folder + "/" + StateFileName(statePath)).c_str()) != 0 && errno != ENOENT) {
        return Fail("cannot remove the attachment");
    }
    return 0;
}

}  // namespace printersim
