// printer-sim: writes and inspects the state files of simulated printers, registers them in the
// searched-printer store and in the USB listing. Works only under a relocated system root, so it
// never touches the real system folders.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CliCommands.h"

namespace {

const char kUsage[] =
    "usage: printer-sim COMMAND STATE [ARGS]\n"
    "  init STATE [--serial S] [--kind usb|net|reply]\n"
    "  register STATE [--name N]\n"
    "  set STATE path=json ...\n"
    "  fault STATE json\n"
    "  usb STATE on|off\n"
    "  attach STATE | detach STATE\n"
    "  journal STATE [--clear]\n"
    "NUVEL_ROOT must name the system root to work under.\n";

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
    const char* root = std::getenv("NUVEL_ROOT");
    if (root == nullptr || root[0] == '\0') {
        std::fputs("printer-sim: NUVEL_ROOT is not set; refusing to touch system paths\n", stderr);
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
