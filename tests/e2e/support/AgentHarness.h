#pragma once

// The agent binary end to end: a fresh system root with the host database and the simulated
// printer in the start directory, the agent started as a child with piped standard streams,
// requests through the test broker, and the agent's own trace log read back.

#include <unistd.h>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>

#include "BrokerSim.h"
#include "FrameworkHarness.h"
#include "HostDatabase.h"
#include "PipedChild.h"
#include "SimPrinterFixture.h"
#include "SystemRoot.h"
#include "TraceLines.h"
#include "VorlanLogFileUpdater.h"

namespace agente2e {

using std::chrono::milliseconds;

constexpr milliseconds kWait(20000);
// Receiver poll (2.5 s), two runners (10 s each) and two monitor threads (5 s each), with room.
constexpr milliseconds kStopLimit(60000);
const unsigned char kAgency[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                   0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f};
// Lower-case text of kAgency, frame 2 of every notification.
inline const char kAgencyText[] = "10213243-5465-7687-98a9-bacbdcedfe0f";

inline std::string SupportFolder() {
    return nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/");
}
inline std::string DockFolder() {
    return nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel MediaDock/");
}

// Empties what a case uses and writes the support folder (agency identity, database).
inline void PrepareRoot(bool withSupport = true, bool withDatabase = true) {
    namespace fs = boost::filesystem;
    fs::remove_all(nuvel::SystemPath("/Library"));
    fs::remove_all(nuvel::SystemPath("/Users"));
    if (!withSupport) {
        return;
    }
    e2e::WriteSupportFolder(kAgency);
    fs::create_directories(DockFolder());
    if (withDatabase) {
        ASSERT_EQ(hostdb::Create(hostdb::DefaultPath()), "");
    }
}

// The simulated printer of one case: its state in the start directory, registered under the
// agent's printer name, and the plug-in bundle beside it.
inline void PrepareSimPrinter(const std::string& name, const std::string& serial,
                              std::vector<std::string> initOptions = {"--valid-banks"}) {
    namespace fs = boost::filesystem;
    const fs::path bundle = fs::current_path() / "ZPTP.plugin";
    if (!fs::exists(fs::symlink_status(bundle))) {
        fs::create_directory_symlink(simtest::BinDir() + "/ZPTP.plugin", bundle);
    }
    std::vector<std::string> init{"init", simtest::StatePath(), "--serial", serial};
    init.insert(init.end(), initOptions.begin(), initOptions.end());
    ASSERT_EQ(simtest::Sim(init), 0);
    ASSERT_EQ(simtest::Sim({"register", simtest::StatePath(), "--name", name}), 0);
}

// The agent binary of this build as a child process.
class AgentProcess {
  public:
    explicit AgentProcess(const std::vector<std::string>& arguments) : child_(Command(arguments)) {}

    testsupport::PipedChild& Child() { return child_; }
    bool Write(const std::string& text) { return child_.Write(text); }
    // "exit" on standard input, then the exit status (-1 when still running).
    int Stop() {
        child_.Write("exit\n");
        return child_.Wait(kStopLimit);
    }
    int Wait() { return child_.Wait(kStopLimit); }
    // The agent's standard error from the first sanitizer finding on, "" when there is none
    // (the sanitizer builds report there; a halting report also ends the agent).
    std::string SanitizerReport() const {
        const std::string error = child_.Error();
        const std::string::size_type at =
            std::min(error.find("Sanitizer"), error.find("runtime error:"));
        if (at == std::string::npos) {
            return std::string();
        }
        const std::string::size_type line = error.rfind('\n', at);
        return error.substr(line == std::string::npos ? 0 : line + 1);
    }

  private:
    static std::vector<std::string> Command(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{simtest::BinDir() + "/VorlanAgent"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    testsupport::PipedChild child_;
};

// A fresh root with the simulated printer registered as "P1" under a serial of this case only
// (named semaphores are neither relocated nor isolated), and the host database's "P1" row
// naming that serial. `prefix` tells the programs apart; returns the serial.
inline std::string PrepareServedPrinter(const std::string& prefix) {
    PrepareRoot();
    static int counter = 0;
    const std::string serial =
        prefix + std::to_string(::getpid()) + "N" + std::to_string(++counter);
    PrepareSimPrinter("P1", serial);
    EXPECT_EQ(hostdb::Execute(hostdb::DefaultPath(),
                              "UPDATE printers SET printer_id='" + serial + "' WHERE name='P1'"),
              "");
    return serial;
}

// The end every agent case shares: stopped with "exit" and status 0 when still running, and no
// sanitizer finding on its standard error.
inline void ExpectStoppedCleanly(const std::unique_ptr<AgentProcess>& agent) {
    if (!agent) {
        return;
    }
    if (agent->Child().IsRunning()) {
        EXPECT_EQ(agent->Stop(), 0);
    }
    EXPECT_EQ(agent->SanitizerReport(), "");
}

// The agent's trace log for a printer name: "<support>/log/<component>/<yyyy-mm-dd>.log".
class AgentLog {
  public:
    using Line = testsupport::TraceLines::Line;

    // `decodedName` as the agent holds it (UTF-8); "" for the "log" folder itself.
    explicit AgentLog(const std::string& decodedName) : folder_(LogFolder(decodedName)) {}

    static std::string LogFolder(const std::string& decodedName) {
        std::string folder = SupportFolder() + "log";
        const std::string component = Vorlan::VorlanLogFileUpdater::FolderComponent(decodedName);
        return component.empty() ? folder : folder + "/" + component;
    }

    // The day's file (not its "w" companion); "" when there is none.
    std::string File() const {
        namespace fs = boost::filesystem;
        static const std::regex day("[0-9]{4}-[0-9]{2}-[0-9]{2}\\.log");
        boost::system::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            if (std::regex_match(it->path().filename().string(), day)) {
                return it->path().string();
            }
        }
        return std::string();
    }

    std::vector<Line> Lines() const {
        std::ifstream in(File(), std::ios::binary);
        return testsupport::TraceLines::ParseLines(in);
    }

    size_t Count(const std::string& function, const std::string& text) const {
        size_t n = 0;
        for (const Line& line : Lines()) {
            n += line.function == function && line.text == text ? 1 : 0;
        }
        return n;
    }

    // Position of the first line with `text` under `function` (any function when empty), or -1.
    long Index(const std::string& function, const std::string& text) const {
        const std::vector<Line> lines = Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if ((function.empty() || lines[i].function == function) && lines[i].text == text) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    bool WaitFor(const std::string& function, const std::string& text, size_t count = 1,
                 milliseconds limit = kWait) const {
        return testsupport::WaitUntil([&] { return Count(function, text) >= count; }, limit);
    }

  private:
    std::string folder_;
};

// A request envelope as the host writes it.
inline std::string RequestText(const std::string& type, const std::string& args = "{}",
                               const std::string& id = "r1", const std::string& serial = "",
                               const std::string& name = "P1") {
    return "{\"request\":{\"type\":\"" + type + "\",\"device\":{\"printerID\":{\"name\":\"" + name +
           "\",\"serial\":\"" + serial + "\"}},\"args\":" + args + ",\"id\":\"" + id + "\"}}";
}

// The "result" member of a reply text's "reply" object; 1e9 when there is none.
inline double ReplyResult(const std::string& text) {
    picojson::value document;
    picojson::parse(document, text);
    if (!document.is<picojson::object>() || !document.contains("reply")) {
        return 1e9;
    }
    const picojson::value& result = document.get("reply").get("result");
    return result.is<double>() ? result.get<double>() : 1e9;
}

// The test broker with the waits a case needs.
class Broker {
  public:
    Broker() {
        std::string error;
        started_ = broker_.Start(error);
        EXPECT_TRUE(started_) << error;
    }

    brokersim::BrokerSim& Sim() { return broker_; }

    // Stopped and started again on the same ports: every connection is lost.
    void Restart() {
        broker_.Stop();
        std::string error;
        EXPECT_TRUE(broker_.Start(error)) << error;
    }

    // Sends a request and waits for its acknowledgement; returns its number.
    std::string Send(const std::string& identity, const std::string& text) {
        const std::string number = broker_.SendRequest(identity, text);
        EXPECT_TRUE(broker_.WaitAck(identity, "broker-sim", number, kWait)) << text;
        return number;
    }

    // The reply text to request `number`, "<no reply>" when none came in time.
    std::string ReplyTo(const std::string& number, milliseconds limit = kWait) {
        brokersim::Reply reply;
        return broker_.WaitReply("broker-sim", number, limit, &reply) ? reply.text : "<no reply>";
    }

    std::string Call(const std::string& identity, const std::string& text) {
        return ReplyTo(Send(identity, text));
    }

    // Waits for the `count`-th notification on `topic` whose body holds `part`.
    bool WaitNotification(const std::string& topic, const std::string& part, size_t count = 1,
                          milliseconds limit = kWait) {
        return testsupport::WaitUntil([&] { return CountNotifications(topic, part) >= count; },
                                      limit);
    }

    size_t CountNotifications(const std::string& topic, const std::string& part = "") {
        size_t n = 0;
        for (const auto& notification : broker_.Notifications()) {
            n += notification.topic == topic && notification.body.find(part) != std::string::npos
                     ? 1
                     : 0;
        }
        return n;
    }

    // The broker's own findings; every case ends with both empty and every notification
    // carrying the agency identity.
    void ExpectClean() {
        EXPECT_TRUE(broker_.Violations().empty()) << Join(broker_.Violations());
        EXPECT_TRUE(broker_.Losses().empty()) << Join(broker_.Losses());
        for (const auto& notification : broker_.Notifications()) {
            EXPECT_EQ(notification.agency, kAgencyText) << notification.topic;
        }
    }

  private:
    static std::string Join(const std::vector<std::string>& texts) {
        std::string joined;
        for (const std::string& text : texts) {
            joined += text + "\n";
        }
        return joined;
    }

    brokersim::BrokerSim broker_;
    bool started_ = false;
};

// One agent serving "P1" on a simulated printer with its host database row, for fault cases.
// The end of each case checks what every fault must leave intact: exit status 0, no sanitizer
// report and the printers row.
class ServedAgentTest : public ::testing::Test {
  protected:
    void SetUp() override { serial_ = PrepareServedPrinter("BF"); }

    void TearDown() override {
        ExpectStoppedCleanly(agent_);
        EXPECT_EQ(hostdb::QueryText(hostdb::DefaultPath(),
                                    "SELECT count(*) FROM printers WHERE name='P1' AND "
                                    "printer_id='" +
                                        serial_ + "'"),
                  "1");
    }

    void StartAgent() {
        agent_ = std::make_unique<AgentProcess>(std::vector<std::string>{"P1", "0"});
        ASSERT_TRUE(broker_.Sim().WaitAnnouncements("P1", 1, kWait));
    }

    std::string Request(const std::string& type, const std::string& id = "r1") const {
        return RequestText(type, "{}", id, serial_);
    }
    // The result of a request answered through the broker, 1e9 when none came.
    double Call(const std::string& type, const std::string& id = "r1") {
        return ReplyResult(broker_.Call("P1", Request(type, id)));
    }
    // How many replies the broker got to request `number`.
    size_t RepliesTo(const std::string& number) {
        size_t n = 0;
        for (const brokersim::Reply& reply : broker_.Sim().Replies()) {
            n += reply.envelope1 == "broker-sim" && reply.envelope2 == number ? 1 : 0;
        }
        return n;
    }

    std::string serial_;
    Broker broker_;
    AgentLog log_{"P1"};
    std::unique_ptr<AgentProcess> agent_;
};

}  // namespace agente2e
