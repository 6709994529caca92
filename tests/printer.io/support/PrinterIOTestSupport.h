#pragma once

// Helpers shared by the printer I/O tests: the scripted test plug-in, files written by an
// independent writer (Debian's python3 with plistlib), and byte-string shorthands.

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Logger.h"
#include "SystemRoot.h"
#include "TestPortControl.h"
#include "ZPTPluginABI.h"

namespace piotest {

using Bytes = std::vector<uint8_t>;

inline Bytes B(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values) {
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The state of the scripted plug-in, shared with the copy that the library loads: dlopen of
// the same file yields the same object.
inline TestPortControl* Port() {
    static TestPortControl* control = [] {
        void* handle = ::dlopen(TEST_PORT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::abort();
        }
        auto fn = reinterpret_cast<TestPortControl* (*)()>(::dlsym(handle, "TestPort_Control"));
        return fn != nullptr ? fn() : nullptr;
    }();
    return control;
}

// Runs /usr/bin/python3 with a script and arguments; the exit status.
inline int RunPython(const std::string& script, const std::vector<std::string>& args) {
    const std::string scriptPath = "piotest-" + std::to_string(::getpid()) + ".py";
    {
        std::ofstream out(scriptPath);
        out << script;
    }
    std::string command = "/usr/bin/python3 " + scriptPath;
    for (const std::string& arg : args) {
        std::string quoted = "'";
        for (char c : arg) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        command += " " + quoted + "'";
    }
    int status = std::system(command.c_str());
    ::unlink(scriptPath.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes a property list with python's plistlib from a Python literal (bytes become <data>,
// int <integer>).
inline int WritePlistWithPython(const std::string& path, const std::string& literal,
                                bool binary = false) {
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    return RunPython(
        "import plistlib, sys\n"
        "value = eval(sys.argv[2])\n"
        "fmt = plistlib.FMT_BINARY if sys.argv[3] == 'binary' else plistlib.FMT_XML\n"
        "with open(sys.argv[1] + '.tmp', 'wb') as f:\n"
        "    f.write(plistlib.dumps(value, fmt=fmt))\n"
        "import os\n"
        "os.replace(sys.argv[1] + '.tmp', sys.argv[1])\n",
        {path, literal, binary ? "binary" : "xml"});
}

inline std::string SupportFolder() {
    std::string folder = nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/");
    boost::filesystem::create_directories(folder);
    return folder;
}

inline std::string StorePath() {
    return SupportFolder() + "com.nuvel.SearchedPrinterList.plist";
}

// Puts the test plug-in where the agent looks for its plug-in: the start directory.
inline void InstallPluginBundle() {
    boost::system::error_code ec;
    boost::filesystem::create_directory_symlink(TEST_PORT_BUNDLE, "ZPTP.plugin", ec);
}

// A status record "@BDC ST2\r\n" + LE16 length + body whose first field carries `code` at
// offset 14.
inline Bytes StatusRecord(uint8_t code, const Bytes& moreBody = {}) {
    Bytes body = Cat(B({0x01, 0x01, code}), moreBody);
    Bytes record = Text("@BDC ST2\r\n");
    record.push_back(static_cast<uint8_t>(body.size() & 0xFF));
    record.push_back(static_cast<uint8_t>(body.size() >> 8));
    return Cat(record, body);
}

// The journal entries of one call name.
inline std::vector<TestPortCall> Calls(const std::string& call) {
    std::lock_guard<std::mutex> lock(Port()->mutex);
    std::vector<TestPortCall> result;
    for (const TestPortCall& entry : Port()->journal) {
        if (entry.call == call) {
            result.push_back(entry);
        }
    }
    return result;
}

// The call names of the journal, in order, without the set-up calls of Open.
inline std::vector<std::string> CallNames() {
    std::lock_guard<std::mutex> lock(Port()->mutex);
    std::vector<std::string> names;
    for (const TestPortCall& entry : Port()->journal) {
        names.push_back(entry.call);
    }
    return names;
}

inline void ClearJournal() {
    std::lock_guard<std::mutex> lock(Port()->mutex);
    Port()->journal.clear();
}

template <class F>
void Script(F&& change) {
    std::lock_guard<std::mutex> lock(Port()->mutex);
    change(Port()->script);
}

}  // namespace piotest

namespace piotest {

// Sends the trace log to "trace.log" in the test's folder.
inline void StartLog() {
    nuvel::Logger::GetLogger()->SetLogFilePath("trace");
}

// True when the trace log has a line of `function` whose text is exactly `text`.
inline bool HasLogLine(const std::string& function, const std::string& text) {
    std::ifstream in("trace.log");
    std::string line;
    while (std::getline(in, line)) {
        const std::string tail = "\t" + text;
        if (line.find("\t" + function + ":") != std::string::npos && line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

// The store most back-end and facade tests use.
inline const char* kStandardStore = R"({
    "P": {"InfoAddress": b"addr-P", "InfoPrinterName": "NUVEL RX-K5300W Series",
          "InfoIOXType": 4},
    "Q": {"InfoAddress": b"addr-Q", "InfoIOXType": 4},
    "WithID": {"InfoAddress": b"addr-W", "InfoDeviceID": "MFG:NUVEL;DES:Stored;RID:r1;",
               "InfoIOXType": 4},
    "EmptyID": {"InfoAddress": b"addr-E", "InfoDeviceID": "", "InfoIOXType": 4},
    "NoAddress": {"InfoPrinterName": "no address"},
})";

// Writes the store and installs the test plug-in before any lookup of the process.
class StandardEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        StartLog();
        ASSERT_EQ(0, WritePlistWithPython(StorePath(), kStandardStore));
        InstallPluginBundle();
    }
};

}  // namespace piotest
