// The agent binary against the test broker (scripts/bench runs it inside a private network
// namespace, in a prepared root with a simulated printer): request round trips next to a raw
// ZeroMQ round trip of the same shape, idle memory next to a bare process with the same
// sockets, and the CPU of idle polls.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zmq.hpp>

#include "BrokerSim.h"

extern char** environ;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::string BinDir() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/'));
}

// The printer scripts/bench registered; the agent serves it under that name.
std::string PrinterName() {
    const char* name = std::getenv("NUVEL_BENCH_PRINTER");
    return name != nullptr ? name : "SIM0001:RX-K5300W Series";
}

std::string UrlForm(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string url;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
}

// A child process whose standard input is a pipe; "exit" or closing it stops the agent.
class Child {
  public:
    explicit Child(std::vector<std::string> argv) {
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        input_ = in[1];
    }
    ~Child() {
        Write("exit\n");
        ::close(input_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    void Write(const std::string& text) {
        if (input_ >= 0 && ::write(input_, text.data(), text.size()) < 0) {
            input_ = -1;
        }
    }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
};

// Resident memory of a process in kB (VmRSS), -1 when unknown.
long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// User plus system CPU of a process in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

std::string Request(const std::string& type, const std::string& args) {
    return "{\"request\":{\"type\":\"" + type + "\",\"device\":{\"printerID\":{\"name\":\"" +
           PrinterName() + "\",\"serial\":\"\"}},\"args\":" + args + ",\"id\":\"b\"}}";
}

// One broker and one agent monitoring the printer, for the whole run.
struct AgentRun {
    AgentRun() {
        std::string error;
        started = broker.Start(error);
        agent = std::make_unique<Child>(
            std::vector<std::string>{BinDir() + "/VorlanAgent", UrlForm(PrinterName()), "0"});
        started = started && broker.WaitAnnouncements(PrinterName(), 1, seconds(20));
        started = started && Call("StartPrinter", "{}");
        // The first update follows at once; it has published once NotifyAttributes came.
        started = started && broker.WaitNotification(
                                 [](const brokersim::Notification& n) {
                                     return n.topic.rfind("NotifyAttributes", 0) == 0;
                                 },
                                 seconds(20), nullptr);
    }
    bool Call(const std::string& type, const std::string& args) {
        const std::string number = broker.SendRequest(PrinterName(), Request(type, args));
        brokersim::Reply reply;
        return broker.WaitReply("broker-sim", number, seconds(20), &reply);
    }
    static AgentRun& Get() {
        static AgentRun run;
        return run;
    }

    brokersim::BrokerSim broker;
    std::unique_ptr<Child> agent;
    bool started = false;
};

void RoundTrip(benchmark::State& state, const char* type, const char* args) {
    AgentRun& run = AgentRun::Get();
    if (!run.started) {
        state.SkipWithError("the agent did not start monitoring");
        return;
    }
    for (auto _ : state) {
        if (!run.Call(type, args)) {
            state.SkipWithError("no reply");
            break;
        }
    }
}

void BM_GetAttributesRoundTrip(benchmark::State& state) {
    RoundTrip(state, "GetAttributes", "{}");
}
void BM_GetStatusRoundTrip(benchmark::State& state) {
    RoundTrip(state, "GetStatus", "{\"cache\":true}");
}

// The same shape without the agent, through the same broker: a peer of raw REQ sockets that
// announces itself, acknowledges each request and sends its reply at once.
void BM_RawZmqRoundTrip(benchmark::State& state) {
    AgentRun& run = AgentRun::Get();
    zmq::context_t context(1);
    std::atomic<bool> stop{false};
    std::thread peer([&context, &stop] {
        zmq::socket_t in(context, zmq::socket_type::req);
        zmq::socket_t out(context, zmq::socket_type::req);
        in.set(zmq::sockopt::routing_id, "RAW");
        in.set(zmq::sockopt::linger, 0);
        in.set(zmq::sockopt::rcvtimeo, 100);
        out.set(zmq::sockopt::linger, 0);
        in.connect("tcp://localhost:30551");
        out.connect("tcp://localhost:30552");
        in.send(zmq::str_buffer(""), zmq::send_flags::sndmore);
        in.send(zmq::str_buffer(""), zmq::send_flags::sndmore);
        in.send(zmq::str_buffer("server replier ready.."), zmq::send_flags::none);
        while (!stop) {
            zmq::message_t e1, e2, body, ack;
            if (!in.recv(e1)) {
                continue;
            }
            (void)in.recv(e2);
            (void)in.recv(body);
            const std::string reply = "{\"reply\":" + body.to_string() + "}";
            const std::string envelope1 = e1.to_string();
            const std::string envelope2 = e2.to_string();
            in.send(e1, zmq::send_flags::sndmore);
            in.send(e2, zmq::send_flags::sndmore);
            in.send(zmq::str_buffer("{ \"ack\": null }"), zmq::send_flags::none);
            out.send(zmq::buffer(envelope1), zmq::send_flags::sndmore);
            out.send(zmq::buffer(envelope2), zmq::send_flags::sndmore);
            out.send(zmq::buffer(reply), zmq::send_flags::none);
            for (int frame = 0; frame < 3; ++frame) {
                (void)out.recv(ack);
            }
        }
    });
    if (!run.broker.WaitAnnouncements("RAW", 1, seconds(20))) {
        state.SkipWithError("the raw peer did not announce itself");
    }
    const std::string text = Request("GetAttributes", "{}");
    for (auto _ : state) {
        const std::string number = run.broker.SendRequest("RAW", text);
        brokersim::Reply reply;
        if (!run.broker.WaitReply("broker-sim", number, seconds(20), &reply)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    stop = true;
    peer.join();
}

// Idle resident memory: the agent monitoring one printer, and the bare process.
void BM_IdleResidentMemory(benchmark::State& state) {
    AgentRun& run = AgentRun::Get();
    if (!run.started) {
        state.SkipWithError("the agent did not start monitoring");
        return;
    }
    Child bare({BinDir() + "/BareZmqAgent"});
    std::this_thread::sleep_for(seconds(2));
    for (auto _ : state) {
        state.counters["agent_kB"] = static_cast<double>(ResidentKb(run.agent->Pid()));
        state.counters["bare_zmq_kB"] = static_cast<double>(ResidentKb(bare.Pid()));
    }
}

// CPU of the agent process over N idle poll intervals of 10 s (NUVEL_BENCH_POLLS, default 3).
void BM_IdlePollCpu(benchmark::State& state) {
    AgentRun& run = AgentRun::Get();
    if (!run.started) {
        state.SkipWithError("the agent did not start monitoring");
        return;
    }
    const char* polls = std::getenv("NUVEL_BENCH_POLLS");
    const int intervals = polls != nullptr ? std::max(1, std::atoi(polls)) : 3;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (auto _ : state) {
        const long before = CpuTicks(run.agent->Pid());
        std::this_thread::sleep_for(seconds(10 * intervals));
        const long after = CpuTicks(run.agent->Pid());
        state.counters["cpu_ms_per_interval"] = (after - before) * 1000.0 / tick / intervals;
        state.counters["intervals"] = intervals;
    }
}

BENCHMARK(BM_RawZmqRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAttributesRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetStatusRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleResidentMemory)->Iterations(1);
BENCHMARK(BM_IdlePollCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
