// printer-sim: writes and inspects the state files of simulated printers, registers them in the
// searched-printer store and in the USB listing. Works only under a relocated system root, so it
// never touches the real system folders.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "SystemRoot.h"

namespace {

const char kUsage[] =
    "usage: printer-sim COMMAND STATE [ARGS]\n"
    "  init STATE [--serial S] [--kind usb|net|reply] [--valid-banks]\n"
    "  register STATE [--name N]\n"
    "  set STATE path=json ...\n"
    "  fault STATE json\n"
    "  usb STATE on|off\n"
    "  attach STATE | detach STATE\n"
    "  journal STATE [--clear]\n"
    "  help\n"
    "The state members and the fault rules: tools/printer-sim/README.md.\n";

bool IsHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h" || argument == "help";
}

// Whether the system root is one the tool may write under: an absolute folder other than "/"
// itself. NUVEL_ROOT "/", "///" or "/." would name the real system folders, and a relative one
// a folder below whatever the working directory is.
bool IsSafeRoot(const std::string& root) {
    if (root.empty() || root[0] != '/') {
        return false;
    }
    std::vector<std::string> parts;
    std::stringstream stream(root);
    std::string part;
    while (std::getline(stream, part, '/')) {
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    return !parts.empty();
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof(buffer)) == nullptr) {
        return std::string();
    }
    return std::string(buffer) + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && IsHelp(argv[1])) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::getenv("NUVEL_ROOT") == nullptr || std::getenv("NUVEL_ROOT")[0] == '\0') {
        std::fputs(
            "printer-sim: NUVEL_ROOT is not set; refusing to touch system paths\n"
            "NUVEL_ROOT must name the system root to work under.\n",
            stderr);
        return 2;
    }
    if (!IsSafeRoot(nuvel::GetSystemRoot())) {
        std::fprintf(stderr,
                     "printer-sim: NUVEL_ROOT \"%s\" names no folder below \"/\" by an absolute "
                     "path; refusing to touch system paths\n",
                     std::getenv("NUVEL_ROOT"));
        return 2;
    }
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    const std::string state = Absolute(argv[2]);
    if (state.empty()) {
        return printersim::Fail("cannot resolve the state path");
    }
    const std::vector<std::string> rest(argv + 3, argv + argc);
    try {
        if (command == "init") {
            return printersim::RunInit(state, rest);
        }
        if (command == "register") {
            return printersim::RunRegister(state, rest);
        }
        if (command == "set") {
            return printersim::RunSet(state, rest);
        }
        if (command == "fault") {
            return printersim::RunFault(state, rest);
        }
        if (command == "usb") {
            return printersim::RunUsb(state, rest);
        }
        if (command == "attach") {
            return printersim::RunAttach(state, rest);
        }
        if (command == "detach") {
            return printersim::RunDetach(state, rest);
        }
        if (command == "journal") {
            return printersim::RunJournal(state, rest);
        }
    } catch (const std::exception& e) {
        return printersim::Fail(e.what());
    }
    std::fputs(kUsage, stderr);
    return 2;
}
