// The agent's program entry: decodes the command line, builds the request path in a fixed
// order, serves the broker and standard input until "exit" or end of input, and stops it all
// again in a fixed order.

#include <cxxabi.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "CommandLine.h"
#include "Logger.h"
#include "RequestTable.h"
#include "Utility.h"
#include "VorlanAgent.h"
#include "VorlanConsole.h"
#include "VorlanLogFileUpdater.h"
#include "VorlanRequest.h"
#include "ZMAgentReceiver.h"
#include "ZMCommon.h"
#include "ZMQ_Context.h"

namespace {

using nuvel::TraceLog;

// Async-signal-safe: the number is formatted by hand and written with write(2).
void signal_callback_handler(int signum) {
    char text[40] = "Caught signal SIGPIPE ";
    size_t length = std::strlen(text);
    char digits[12];
    size_t count = 0;
    unsigned value = static_cast<unsigned>(signum);
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < sizeof(digits));
    while (count > 0) {
        text[length++] = digits[--count];
    }
    text[length++] = '\n';
    const ssize_t written = ::write(1, text, length);
    (void)written;
}

// SA_RESTART keeps the standard-input read going across the signal.
void InstallSigpipeHandler() {
    struct sigaction action {};
    action.sa_handler = signal_callback_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

// The receiver thread's body: the receive loop until Quit or an error.
void ReceiveRequests(ZMAgentReceiver& receiver, const ZMAgentReceiver::Callback& callback,
                     const nuvel::String& printerName) {
    try {
        receiver.agent_request_poll_recv(callback, ZMQ_TIMEOUT{2500, -1});
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        TraceLog("operator()", __LINE__,
                 nuvel::string_util::JoinString("printer ", printerName,
                                                " request receiver error: ", e.what()));
    } catch (...) {
    }
}

int Serve(AgentArguments&& arguments) {
    const std::string stopWord = "exit";
    const nuvel::String printerName = std::move(arguments.printerName);
    const nuvel::String identity = std::move(arguments.identity);

    // Ends the process when the support folder is missing.
    Vorlan::VorlanLogFileUpdater logFileUpdater{nuvel::String(printerName)};
    if (!nuvel::String::NullOrEmpty(&printerName) && !nuvel::String::NullOrEmpty(&identity)) {
        TraceLog("main", __LINE__,
                 nuvel::string_util::JoinString("VorlanAgent ", printerName, " accept request in ",
                                                identity));
    }
    VorlanAgent::Init();
    VorlanAgent agent(nuvel::String(printerName), nuvel::String(identity), arguments.attributes);
    Vorlan::VorlanConsole::Start("Agent::");
    TraceLog("main", __LINE__, "VorlanAgent start");

    Vorlan::AgentRequestRunner mainRunner;
    mainRunner.Start();
    Vorlan::AgentRequestRunner statusRunner;
    statusRunner.Start();
    const Vorlan::AgentRequestFuncs table = MakeRequestTable(agent, mainRunner, statusRunner);
    Vorlan::AgentRequestParser parser;
    parser.Start(table);

    ZMAgentReceiver receiver(ZMCommon::String2Msg(identity.ToUTF8String()));
    const ZMAgentReceiver::Callback callback = [&parser](const ZMRequestInfo& info,
                                                         const std::string& text) {
        // The receiver reuses its own return address for the next request.
        parser.Enqueue(text, info.Copy());
        TraceLog("operator()", __LINE__, nuvel::string_util::JoinString("recv: ", text));
    };
    std::thread receiverThread(
        [&receiver, &callback, &printerName] { ReceiveRequests(receiver, callback, printerName); });

    std::string line;
    while (std::cin.good()) {
        if (!std::getline(std::cin, line)) {
            break;
        }
        if (nuvel::string_util::str_equal_i(line, stopWord, 0)) {
            TraceLog("main", __LINE__, "exit");
            break;
        }
        if (!line.empty()) {
            parser.Enqueue(std::move(line), ZMRequestInfo());
            line.clear();
        }
    }

    TraceLog("main", __LINE__, "VorlanAgent quiting...");
    receiver.Quit();
    parser.Quit();
    statusRunner.Quit();
    mainRunner.Quit();
    VorlanAgent::Quit();
    Vorlan::VorlanConsole::Quit();
    Vorlan::VorlanConsole::Delete();
    receiverThread.join();
    TraceLog("main", __LINE__, "VorlanAgent end");
    // A receive loop that ended with an error leaves its socket open, and the context's
    // termination would wait for it forever.
    receiver.close_socket();
    ZMQ_Context::quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    InstallSigpipeHandler();
    if (argc < 3) {
        TraceLog("main", __LINE__, "VorlanAgent needs printer name and attributes");
        return -1;
    }
    AgentArguments arguments;
    try {
        arguments = DecodeArguments(argc, argv);
    } catch (const std::range_error&) {
        // Nothing has started yet and no log file exists: end like a missing argument.
        return -1;
    }
    return Serve(std::move(arguments));
}
