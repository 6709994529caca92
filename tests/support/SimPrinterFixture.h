#pragma once

// Drives the simulated printer of this build tree (NUVEL_BIN_DIR) through the agent's real
// path: the printer-sim tool writes the state and the store entry, the bundle is linked into
// the start directory, and the printer is opened through printerIO::PrinterIOFacade.

#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>

#include "CommandVO.h"
#include "PrinterIOFacade.h"

namespace simtest {

using Bytes = std::vector<uint8_t>;

// The printer every case of a test program talks to. The store is read once per process, so it
// is registered before the first lookup (SimPrinterEnvironment) and each case starts by writing
// a fresh state under the same path.
inline const char kPrinterName[] = "SIM0001:RX-K5300W Series";

inline std::string BinDir() {
    const char* dir = std::getenv("NUVEL_BIN_DIR");
    return dir != nullptr ? dir : "";
}

inline std::string StatePath() {
    return (boost::filesystem::current_path() / "sim1.json").string();
}

inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the printer-sim tool; its exit status.
inline int Sim(const std::vector<std::string>& args) {
    std::string command = Quote(BinDir() + "/printer-sim");
    for (const std::string& arg : args) {
        command += " " + Quote(arg);
    }
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ToHexForTest(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

inline picojson::object ReadJson(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    picojson::value value;
    picojson::parse(value, text.str());
    return value.is<picojson::object>() ? value.get<picojson::object>() : picojson::object();
}

// The journal lines of the printer at `state`, parsed.
inline std::vector<picojson::object> Journal(const std::string& state = StatePath()) {
    std::vector<picojson::object> lines;
    std::ifstream in(state + ".journal");
    std::string line;
    while (std::getline(in, line)) {
        picojson::value value;
        if (picojson::parse(value, line).empty() && value.is<picojson::object>()) {
            lines.push_back(value.get<picojson::object>());
        }
    }
    return lines;
}

inline std::string Call(const picojson::object& line) {
    auto it = line.find("call");
    return it != line.end() && it->second.is<std::string>() ? it->second.get<std::string>() : "";
}

inline std::string Field(const picojson::object& line, const std::string& key) {
    auto it = line.find(key);
    return it == line.end()               ? ""
           : it->second.is<std::string>() ? it->second.get<std::string>()
                                          : it->second.serialize();
}

class SimPrinterEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_FALSE(BinDir().empty()) << "NUVEL_BIN_DIR is not set";
        ASSERT_EQ(0, Sim({"init", StatePath()}));
        ASSERT_EQ(0, Sim({"register", StatePath()}));
        boost::system::error_code ec;
        boost::filesystem::create_directory_symlink(BinDir() + "/ZPTP.plugin", "ZPTP.plugin", ec);
    }
};

// Each case: a fresh default state and an empty journal.
class SimPrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(0, Sim({"init", StatePath()}));
        ASSERT_EQ(0, Sim({"journal", StatePath(), "--clear"}));
    }

    // One exchange on a newly opened facade.
    PIOErr Exchange(const Bytes& bytes, printerIO::CommandVO::CmdType type, Bytes* reply,
                    printerIO::CommandVO::Attributes attributes = printerIO::CommandVO::plain) {
        printerIO::PrinterIOFacade facade{nuvel::String(kPrinterName)};
        PIOErr opened = facade.Open();
        if (opened != 0) {
            return opened;
        }
        printerIO::CommandVO answer;
        PIOErr result = facade.Send(printerIO::CommandVO(bytes, type, attributes), &answer);
        *reply = answer.GetBytes();
        return result;
    }

    PIOErr Packet(const Bytes& bytes, Bytes* reply) {
        return Exchange(bytes, printerIO::CommandVO::D4, reply);
    }

    PIOErr ReadStatus(Bytes* record) {
        printerIO::PrinterIOFacade facade{nuvel::String(kPrinterName)};
        PIOErr opened = facade.Open();
        if (opened != 0) {
            return opened;
        }
        printerIO::CommandVO status;
        PIOErr result = facade.GetStatus(&status);
        *record = status.GetBytes();
        return result;
    }
};

}  // namespace simtest
