// broker-sim: the project's test broker, by hand.
//
//   broker-sim IDENTITY [REQUEST-FILE] [--ack=now|late:MS|never|frames:N|empty|bytes:N|bad-utf8]
//              [--request-frames=N] [--tag=E1] [--idle-exit=SECONDS]
//
// Sends each non-empty input line (REQUEST-FILE, default standard input) as
// one request to the agent IDENTITY and prints every message received, one
// per line. After the input ends it goes on printing until SIGINT or SIGTERM,
// or, with --idle-exit, until that long after the last message.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "BrokerSim.h"
#include "FrameText.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

struct Arguments {
    std::string identity;
    std::string requestFile;
    brokersim::AckPolicy ack;
    int requestFrames = 3;
    std::string tag = "broker-sim";
    int idleExitSeconds = -1;
};

bool ParseNumber(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::stoi(text);
    return true;
}

bool ParseArguments(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&arg](const char* prefix) { return arg.substr(std::string(prefix).size()); };
        if (arg.rfind("--ack=", 0) == 0) {
            if (!brokersim::AckPolicy::Parse(value("--ack="), args.ack)) {
                return false;
            }
        } else if (arg.rfind("--request-frames=", 0) == 0) {
            if (!ParseNumber(value("--request-frames="), args.requestFrames) ||
                args.requestFrames < 1) {
                return false;
            }
        } else if (arg.rfind("--tag=", 0) == 0) {
            args.tag = value("--tag=");
        } else if (arg.rfind("--idle-exit=", 0) == 0) {
            if (!ParseNumber(value("--idle-exit="), args.idleExitSeconds)) {
                return false;
            }
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else if (args.identity.empty()) {
            args.identity = arg;
        } else if (args.requestFile.empty()) {
            args.requestFile = arg;
        } else {
            return false;
        }
    }
    return !args.identity.empty() && args.identity.size() <= 255 && !args.tag.empty();
}

// [e1][e2][text] cut to the last N frames, or padded with empty frames.
brokersim::Frames RequestFrames(const std::string& tag, const std::string& number,
                                const std::string& text, int count) {
    brokersim::Frames frames = {tag, number, text};
    if (count < 3) {
        return brokersim::Frames(frames.end() - count, frames.end());
    }
    frames.resize(static_cast<size_t>(count));
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::cerr << "usage: broker-sim IDENTITY [REQUEST-FILE] "
                     "[--ack=now|late:MS|never|frames:N|empty|bytes:N|bad-utf8]"
                     " [--request-frames=N] [--tag=E1] [--idle-exit=SECONDS]\n";
        return 2;
    }

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);  // no SA_RESTART: a blocked read returns
    sigaction(SIGTERM, &action, nullptr);

    std::mutex outputMutex;
    brokersim::BrokerSim broker;
    broker.SetTag(args.tag);
    broker.SetAckPolicy(args.identity, args.ack);
    broker.SetObserver([&outputMutex](const brokersim::Message& message) {
        std::lock_guard<std::mutex> lock(outputMutex);
        std::cout << brokersim::FormatMessageLine(brokersim::ChannelName(message.channel),
                                                  message.frames)
                  << std::endl;
    });
    // The stop signals must reach the main thread, so that a blocked read of
    // the input returns: the broker's threads start with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::string error;
    const bool bound = broker.Start(error);
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    if (!bound) {
        std::cerr << "broker-sim: cannot bind: " << error << "\n";
        return 1;
    }

    std::ifstream file;
    if (!args.requestFile.empty()) {
        file.open(args.requestFile);
        if (!file) {
            std::cerr << "broker-sim: cannot read " << args.requestFile << "\n";
            return 1;
        }
    }
    std::istream& input = args.requestFile.empty() ? std::cin : file;
    std::string line;
    unsigned long number = 0;
    while (!g_stop && std::getline(input, line)) {
        if (line.empty()) {
            continue;
        }
        const std::string e2 = std::to_string(++number);
        broker.SendRaw(args.identity, RequestFrames(args.tag, e2, line, args.requestFrames));
    }

    const auto started = brokersim::Clock::now();
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (args.idleExitSeconds >= 0) {
            auto last = broker.LastMessageTime();
            if (last < started) {
                last = started;
            }
            if (brokersim::Clock::now() - last >= std::chrono::seconds(args.idleExitSeconds)) {
                break;
            }
        }
    }
    broker.Stop();
    return 0;
}
