#pragma once

// The agent's request path without the agent: receiver thread, parser, two
// runners and the real consoles, started and stopped in the program entry's
// order, with a small table of test handlers. Used against the test broker.

#include <boost/filesystem.hpp>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Logger.h"
#include "PIOErr.h"
#include "RequestParser.h"
#include "RequestRunner.h"
#include "SystemRoot.h"
#include "UDPSender.h"
#include "Utility.h"
#include "VorlanConsole.h"
#include "VorlanMessageFormat.h"
#include "ZMAgentReceiver.h"
#include "ZMCommon.h"
#include "ZMQ_Context.h"

namespace e2e {

using Message = Vorlan::VorlanMessageFormat;
using Runner = Vorlan::RequestRunner<Message, ZMRequestInfo>;
using Parser = Vorlan::RequestParser<Message, ZMRequestInfo, Runner>;
using Table = Parser::Table;
using Func = Table::Func;

// A gate a handler can wait at; opened once.
class Gate {
  public:
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitOpen(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Answers `request` with `result` and `output` through the replier console.
inline PIOErr Answer(Message&& request, ZMRequestInfo&& address, int result,
                     picojson::object output = picojson::object()) {
    Message reply;
    reply.SetReply(request, result, std::move(output));
    Vorlan::VorlanConsole::ReplyJson(std::move(address), reply.Assemble());
    return PIOErr::OK;
}

inline void WriteSupportFolder(const unsigned char (&agency)[16]) {
    const std::string folder =
        nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/");
    boost::filesystem::create_directories(folder);
    std::ofstream(folder + "AgencyUuid.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(agency), sizeof(agency));
}

// The request path of one agent identity. Test handlers: "Echo" (0) answers with the request's
// args, "Block" (255) waits at the gate and answers, "Urgent" (255) and "Normal" (0) answer at
// once, "Probe" (0, status runner) answers at once, "Notify" (255) publishes an event, "Announce"
// (255) broadcasts a UDP text, "bad_command" answers -12 and "timeout" answers -9; "exit" is the
// empty handler.
class FrameworkHarness {
  public:
    explicit FrameworkHarness(const std::string& identity) : identity_(identity) {
        Vorlan::VorlanConsole::Start("Agent::");
        mainRunner_.Start();
        statusRunner_.Start();
        table_ = std::make_unique<Table>(std::initializer_list<std::pair<const std::string, Row>>{
            {"exit", Row{Func(), Vorlan::PRIORITY_URGENT, mainRunner_}},
            {"Echo", Row{EchoHandler(), Vorlan::PRIORITY_NORMAL, mainRunner_}},
            {"Block", Row{BlockHandler(), Vorlan::PRIORITY_URGENT, mainRunner_}},
            {"Urgent", Row{AnswerHandler(0), Vorlan::PRIORITY_URGENT, mainRunner_}},
            {"Normal", Row{AnswerHandler(0), Vorlan::PRIORITY_NORMAL, mainRunner_}},
            {"Probe", Row{AnswerHandler(0), Vorlan::PRIORITY_NORMAL, statusRunner_}},
            {"Notify", Row{NotifyHandler(), Vorlan::PRIORITY_URGENT, mainRunner_}},
            {"Announce", Row{AnnounceHandler(), Vorlan::PRIORITY_URGENT, mainRunner_}},
            {Vorlan::BAD_CMD_FUNC,
             Row{AnswerHandler(PIOErr::BadCommand), Vorlan::PRIORITY_URGENT, mainRunner_}},
            {Vorlan::TIMEOUT_FUNC,
             Row{AnswerHandler(PIOErr::Timeout), Vorlan::PRIORITY_URGENT, mainRunner_}},
        });
        parser_.Start(*table_);
        receiver_ = std::make_unique<ZMAgentReceiver>(ZMCommon::String2Msg(identity));
        receiverThread_ = std::thread([this] {
            receiver_->agent_request_poll_recv(
                [this](const ZMRequestInfo& info, const std::string& text) {
                    parser_.Enqueue(text, info.Copy());
                    nuvel::Logger::GetLogger()->LogTrace(
                        "operator()", __LINE__, nuvel::string_util::JoinString("recv: ", text));
                },
                ZMQ_TIMEOUT{2500, -1});
        });
    }

    ~FrameworkHarness() { Shutdown(); }

    // The program entry's shutdown order up to (not including) the context.
    void Shutdown() {
        if (shutDown_) {
            return;
        }
        shutDown_ = true;
        block_.Open();
        receiver_->Quit();
        parser_.Quit();
        statusRunner_.Quit();
        mainRunner_.Quit();
        Vorlan::VorlanConsole::Quit();
        Vorlan::VorlanConsole::Delete();
        receiverThread_.join();
    }

    Gate& BlockGate() { return block_; }
    bool WaitBlockEntered(std::chrono::milliseconds limit) { return blockEntered_.WaitOpen(limit); }
    // The JSON text of the last event the "Notify" handler published.
    std::string LastEventText() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastEvent_;
    }
    // How long "Block" waits at its gate before answering anyway.
    void SetBlockLimit(std::chrono::milliseconds limit) { blockLimit_ = limit; }

  private:
    using Row = Table::Row;

    Func AnswerHandler(int result) {
        return [result](Message&& request, ZMRequestInfo&& address) {
            return Answer(std::move(request), std::move(address), result);
        };
    }

    Func EchoHandler() {
        return [](Message&& request, ZMRequestInfo&& address) {
            picojson::object args = request.args;
            return Answer(std::move(request), std::move(address), 0, std::move(args));
        };
    }

    Func BlockHandler() {
        return [this](Message&& request, ZMRequestInfo&& address) {
            blockEntered_.Open();
            block_.WaitOpen(blockLimit_);
            return Answer(std::move(request), std::move(address), 0);
        };
    }

    Func NotifyHandler() {
        return [this](Message&& request, ZMRequestInfo&& address) {
            Message event;
            event.SetEvent("NotifyStatus", request.printerID, picojson::object(request.args));
            picojson::value value = event.Assemble();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lastEvent_ = value.serialize();
            }
            Vorlan::VorlanConsole::PublishJson("NotifyStatus", nuvel::String(identity_),
                                               std::move(value));
            return Answer(std::move(request), std::move(address), 0);
        };
    }

    // Broadcasts args "text" on UDP port 30559 from a short-lived thread.
    Func AnnounceHandler() {
        return [](Message&& request, ZMRequestInfo&& address) {
            const auto text = request.args.find("text");
            const std::string xml = text != request.args.end() && text->second.is<std::string>()
                                        ? text->second.get<std::string>()
                                        : std::string();
            std::thread([xml] {
                try {
                    Vorlan::UDPSender().publish(xml, 30559);
                } catch (...) {
                }
            }).detach();
            return Answer(std::move(request), std::move(address), 0);
        };
    }

    std::string identity_;
    Gate block_;
    Gate blockEntered_;
    std::chrono::milliseconds blockLimit_{10000};
    std::mutex mutex_;
    std::string lastEvent_;
    bool shutDown_ = false;

    // Declared in the program entry's order of construction.
    Runner mainRunner_;
    Runner statusRunner_;
    std::unique_ptr<Table> table_;
    Parser parser_;
    std::unique_ptr<ZMAgentReceiver> receiver_;
    std::thread receiverThread_;
};

}  // namespace e2e
