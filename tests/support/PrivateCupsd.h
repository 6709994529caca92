#pragma once

// A private print scheduler for one test program (tests/support/private-cupsd): started under
// the test's system root, listening only on a Unix socket there, and named to libcups through
// CUPS_SERVER. Start it before the first libcups call of the process.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace privatecupsd {

inline std::string Root() {
    const char* root = std::getenv("NUVEL_ROOT");
    return root != nullptr ? root : ".";
}

inline std::string Script() {
    const char* source = std::getenv("NUVEL_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/support/private-cupsd";
}

inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs a shell command; its exit status, and its standard output in *out when given.
inline int Run(const std::string& command, std::string* out = nullptr) {
    FILE* pipe = ::popen((command + " </dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        text += buffer;
    }
    const int status = ::pclose(pipe);
    if (out != nullptr) {
        *out = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Scheduler {
  public:
    ~Scheduler() { Stop(); }

    // 0 once the scheduler answers (CUPS_SERVER then names it); 77 when no scheduler can run
    // here; anything else is a failure.
    int Start() {
        std::string out;
        const int status = Run(Quote(Script()) + " start " + Quote(Root()), &out);
        if (status != 0) {
            return status;
        }
        socket_ = out.substr(0, out.find('\n'));
        started_ = true;
        ::setenv("CUPS_SERVER", socket_.c_str(), 1);
        return 0;
    }

    void Stop() {
        if (started_) {
            Run(Quote(Script()) + " stop " + Quote(Root()));
            started_ = false;
        }
    }

    const std::string& Socket() const { return socket_; }

    // The folder holding the scheduler's files (its logs among them).
    std::string Folder() const {
        std::ifstream in(Root() + "/cups-dir");
        std::string folder;
        std::getline(in, folder);
        return folder;
    }

    // A queue that prints to /dev/null; ppd "" for none, info "" for no description.
    int AddQueue(const std::string& name, const std::string& ppd, const std::string& info) {
        std::string command =
            "lpadmin -h " + Quote(socket_) + " -p " + Quote(name) + " -E -v file:///dev/null";
        if (!ppd.empty()) {
            command += " -P " + Quote(ppd);
        }
        if (!info.empty()) {
            command += " -D " + Quote(info);
        }
        return Run(command + " 2>/dev/null");
    }

    // How many requests of an IPP operation the access log holds.
    int CountRequests(const std::string& operation) const {
        std::ifstream in(Folder() + "/access_log");
        std::string line;
        int count = 0;
        while (std::getline(in, line)) {
            if (line.find(" " + operation + " ") != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

  private:
    std::string socket_;
    bool started_ = false;
};

}  // namespace privatecupsd
