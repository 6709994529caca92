// Commands built per second (with the bytes each command serialises to) and answers matched per
// second, for the served model's command table.
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PrclCommandSetK53.h"

namespace {

using PRCL::Bytes;
using PRCL::PrclArray;
using PRCL::PrclByte;
using PRCL::PrclCommandSpec;

// One command as a sequence sends it: a fresh pack, its named elements set, serialised.
struct Request {
    const char* name;
    // Takes the spec by reference because one spec serves the whole run, while the lambda makes a
    // new pack on each call.
    std::function<printerIO::CommandVO(PrclCommandSpec&)> build;
};

// Filled once at start-up, so the timed loop does not pay for creating these 512 bytes.
const Bytes kParameters(512, 0x11);

const std::vector<Request>& Requests() {
    // The position in this table is the benchmark's argument. A new entry therefore needs a wider
    // DenseRange below, and inserting one in the middle shifts the numbers of those after it.
    static const std::vector<Request> requests = {
        {"ECHO",
         [](PrclCommandSpec& s) {
             // The pack is named so that its elements can be set before CreateBinary. Commands
             // with nothing to set, such as di, chain the calls on a temporary instead.
             auto p = s.ECHO();
             p.SendParams().Set(PrclArray("chr-str"), Bytes{'a', 'b', 'c'});
             return p.SendParams().CreateBinary();
         }},
        {"CH04",
         [](PrclCommandSpec& s) {
             auto p = s.CH04();
             p.SendParams().Set(PrclByte("m1"), 0xF0);
             return p.SendParams().CreateBinary();
         }},
        {"di", [](PrclCommandSpec& s) { return s.di().SendParams().CreateBinary(); }},
        {"vi", [](PrclCommandSpec& s) { return s.vi().SendParams().CreateBinary(); }},
        {"ex001B_00_512",
         [](PrclCommandSpec& s) {
             auto p = s.ex001B_00();
             p.SendParams().Set(PrclByte("m2"), 3);
             p.SendParams().Set(PrclArray("parameterField"), kParameters);
             return p.SendParams().CreateBinary();
         }},
        {"ex011B_00",
         [](PrclCommandSpec& s) {
             auto p = s.ex011B_00();
             p.SendParams().Set(PrclByte("m2"), 5);
             return p.SendParams().CreateBinary();
         }},
        {"ex011B_C0", [](PrclCommandSpec& s) { return s.ex011B_C0().SendParams().CreateBinary(); }},
        {"ex001E",
         [](PrclCommandSpec& s) {
             auto p = s.ex001E();
             p.SendParams().Set(PrclByte("m2"), 0x83);
             return p.SendParams().CreateBinary();
         }},
        {"ex0140", [](PrclCommandSpec& s) { return s.ex0140().SendParams().CreateBinary(); }},
        {"ex0136_10",
         [](PrclCommandSpec& s) {
             auto p = s.ex0136_10();
             // This refers into p, so p has to stay alive until CreateBinary has returned.
             auto& d = p.SendParams();
             d.Set(PrclByte("mL"), 0xFE);
             d.Set(PrclByte("n1"), 0x45);
             d.Set(PrclByte("n2"), 0x23);
             d.Set(PrclByte("n3"), 0x01);
             return d.CreateBinary();
         }},
        {"ti",
         [](PrclCommandSpec& s) {
             auto p = s.ti();
             auto& d = p.SendParams();
             d.Set(PrclArray("YYYY"), Bytes{0x07, 0xE8});
             d.Set(PrclByte("MM"), 5);
             d.Set(PrclByte("DD"), 6);
             d.Set(PrclByte("hh"), 7);
             d.Set(PrclByte("mm"), 8);
             d.Set(PrclByte("ss"), 9);
             return d.CreateBinary();
         }},
        {"ss",
         [](PrclCommandSpec& s) {
             auto p = s.ss();
             p.SendParams().Set(PrclByte("m2"), 5);
             return p.SendParams().CreateBinary();
         }},
    };
    return requests;
}

void BM_BuildCommand(benchmark::State& state) {
    // The spec is created before the loop, so the model lookup is not part of the measured time.
    auto spec = PRCL::PrclCommandSpecFactory::Create("NUVEL RX-K5300W Series");
    // The index is not checked, so the registered range must stay within the table.
    const Request& request = Requests()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(request.name);
    std::size_t bytes = 0;
    for (auto _ : state) {
        printerIO::CommandVO command = request.build(*spec);
        // Each iteration builds the same command, so the last size stands for them all.
        bytes = command.GetBytes().size();
        // Keeps the optimiser from discarding a command that nothing else uses.
        benchmark::DoNotOptimize(command);
    }
    // A plain value, not a rate: it shows the size of one command next to the timing.
    state.counters["bytes_per_command"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
    // Total bytes are iterations times command size, so 1000 runs of a 10-byte command count as
    // 10000 bytes, from which the library derives bytes per second.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
// Both ends are inclusive, so 0 to 11 covers the twelve requests.
BENCHMARK(BM_BuildCommand)->DenseRange(0, 11);

// Copies the characters without a terminating NUL, so the parts join with no gap.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// In the table below, vi_na is the one answer that does not begin with this.
const Bytes kHeader = Text("@BDC PS\r\n");
// Closes four of the six answers; ex0140_ok and ex0136_10_chunk go without it.
const Bytes kEnd = {0x3B, 0x0C};

// One answer matched against a fresh pack, as a sequence does after each exchange.
struct Reply {
    const char* name;
    std::function<PRCL::ReplyResult(PrclCommandSpec&, const printerIO::CommandVO&)> parse;
    // Held as raw bytes; BM_ParseReply wraps them in a CommandVO.
    Bytes answer;
};

const std::vector<Reply>& Replies() {
    // Sizes inside the answers agree with the data that follows. In ex011B_C0_30banks the bytes
    // 0x0E, 0x01, low byte first, make 0x010E, which is 270, and 270 bytes follow; in ss_ok 0x40,
    // 0x00 make 64, and 64 bytes follow. Anyone resizing such data must change these bytes too.
    static const std::vector<Reply> replies = {
        {"vi_ok", [](PrclCommandSpec& s, const printerIO::CommandVO& a) { return s.vi().Parse(a); },
         Concat({kHeader, Text("vi:00:1.02"), kEnd})},
        {"vi_na", [](PrclCommandSpec& s, const printerIO::CommandVO& a) { return s.vi().Parse(a); },
         Concat({Text("vi:NA"), kEnd})},
        {"ex0140_ok",
         [](PrclCommandSpec& s, const printerIO::CommandVO& a) { return s.ex0140().Parse(a); },
         Concat({kHeader, Text("ex:00"), Bytes{0x03, 0x11, 0x22, 0x33}})},
        {"ex011B_C0_30banks",
         [](PrclCommandSpec& s, const printerIO::CommandVO& a) { return s.ex011B_C0().Parse(a); },
         Concat(
             {kHeader, Text("ex:"), Bytes{0x00, 0x00, 0xC0, 0x0E, 0x01}, Bytes(270, 0x01), kEnd})},
        {"ex0136_10_chunk",
         [](PrclCommandSpec& s, const printerIO::CommandVO& a) { return s.ex0136_10().Parse(a); },
         Concat({kHeader, Text("ex:"),
                 Bytes{0x00, 0x58, 0x02, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x3A},
                 Bytes(254, 0x5A)})},
        {"ss_ok", [](PrclCommandSpec& s, const printerIO::CommandVO& a) { return s.ss().Parse(a); },
         Concat({kHeader, Text("ss:"), Bytes{0x01, 0x05, 0x40, 0x00}, Bytes(64, 0x41), kEnd})},
    };
    return replies;
}

void BM_ParseReply(benchmark::State& state) {
    auto spec = PRCL::PrclCommandSpecFactory::Create("NUVEL RX-K5300W Series");
    const Reply& reply = Replies()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(reply.name);
    // Wrapped once outside the loop, so the timing covers making a pack and matching the answer,
    // not copying the input. It is const because the iterations share it.
    const printerIO::CommandVO answer(reply.answer, printerIO::CommandVO::Reply,
                                      printerIO::CommandVO::plain);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reply.parse(*spec, answer));
    }
    state.SetItemsProcessed(state.iterations());
    // Counts the bytes of the answer being read, whether or not the parser accepts it.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.answer.size()));
}
// Covers the six replies, with the same tie between range and table as for the requests.
BENCHMARK(BM_ParseReply)->DenseRange(0, 5);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be global. Command-line
// options such as --benchmark_filter=BM_ParseReply choose what runs.
BENCHMARK_MAIN();
