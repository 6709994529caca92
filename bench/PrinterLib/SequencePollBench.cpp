// CPU time of one poll cycle of the served model's sequence (open, Update: status, error list,
// media change check) against the simulated printer, next to the same exchanges sent raw
// through the I/O facade. The simulator runs inside the process and reads its state file and
// writes its journal on every call, so the sequence's own cost is the difference of the two.
//
// Needs a prepared environment (scripts/bench): NUVEL_ROOT, the bundle ZPTP.plugin in the
// working directory, and a printer registered under NUVEL_BENCH_PRINTER (default
// "SIM0001:RX-K5300W Series") whose banks are valid, so that a steady poll reads no bank.

#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <picojson.h>

#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "StatusReplyK53.h"
#include "VorlanSequence.h"

namespace {

std::string PrinterName() {
    const char* name = std::getenv("NUVEL_BENCH_PRINTER");
    return name != nullptr && *name != '\0' ? name : "SIM0001:RX-K5300W Series";
}

struct Printer {
    std::unique_ptr<PRCL::PrclCommandSpec> spec =
        PRCL::PrclCommandSpecFactory::Create(PrinterLib::s_ModelName_K53);
    std::unique_ptr<PrinterLib::VorlanSequence> sequence =
        PrinterLib::VorlanSequenceFactory::Create(PrinterLib::s_ModelName_K53);
    PrinterLib::PrinterInfo::Ptr info = PrinterLib::PrinterInfo::GetPointer("BENCH0001");
};

// One poll as the facade runs it: open, Update, close. False when the printer cannot be opened.
bool Poll(Printer& printer, int& interval) {
    printerIO::PrinterIOFacade io{nuvel::String(PrinterName())};
    if (io.Open() != PIOErr::OK) {
        return false;
    }
    picojson::object status, media, history1, history2, staticInfo;
    printer.sequence->Update(io, *printer.info, *printer.spec, interval, status, media, history1,
                             history2, staticInfo);
    return true;
}

void BM_SequencePollCycle(benchmark::State& state) {
    Printer printer;
    int interval = 10;
    // The first polls gather static information and every bank; later ones are the steady poll.
    if (!Poll(printer, interval) || !Poll(printer, interval)) {
        state.SkipWithError("the simulated printer cannot be opened (run scripts/bench)");
        return;
    }
    if (interval != 10 || !printer.info->GetStatus()->IsOnline()) {
        state.SkipWithError("the simulated printer is not idle and online");
        return;
    }
    for (auto _ : state) {
        Poll(printer, interval);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SequencePollCycle)->Unit(benchmark::kMicrosecond);

// The exchanges of a steady poll, sent raw: open, status, ex0140, ex011B_C0, close.
void BM_RawPollExchanges(benchmark::State& state) {
    Printer printer;
    const printerIO::CommandVO errorList = printer.spec->ex0140().SendParams().CreateBinary();
    const printerIO::CommandVO bankList = printer.spec->ex011B_C0().SendParams().CreateBinary();
    auto exchange = [&]() {
        printerIO::PrinterIOFacade io{nuvel::String(PrinterName())};
        if (io.Open() != PIOErr::OK) {
            return false;
        }
        printerIO::CommandVO record, errors, banks;
        io.GetStatus(&record);
        io.Send(errorList, &errors);
        io.Send(bankList, &banks);
        benchmark::DoNotOptimize(banks.GetBytes().data());
        return true;
    };
    if (!exchange()) {
        state.SkipWithError("the simulated printer cannot be opened (run scripts/bench)");
        return;
    }
    for (auto _ : state) {
        exchange();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawPollExchanges)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
