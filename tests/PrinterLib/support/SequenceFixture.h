#pragma once

// The served model's sequence against the simulated printer, through the real I/O path: the
// printer-sim tool writes the state, the bundle of this build tree answers through
// printerIO::PrinterIOFacade, and the journal shows every command the sequence sent.
//
// Each case gets a fresh default state with a serial of its own, so that the process-wide
// PrinterInfo of one case never leaks into the next (it is also removed in TearDown). Two
// printers are registered before the first store lookup: the USB printer of
// SimPrinterFixture.h and a network printer (UseNetworkPrinter).
//
//   class MySequenceTest : public seqtest::SequenceTest {};
//   TEST_F(MySequenceTest, ...) { ... sequence_->Update(IO(), *info_, *spec_, ...); ... }
//   int main(int argc, char** argv) {
//       ::testing::InitGoogleTest(&argc, argv);
//       ::testing::AddGlobalTestEnvironment(new seqtest::SequenceEnvironment);
//       return RUN_ALL_TESTS();
//   }

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>
#include <boost/make_shared.hpp>

#include "ByteNotation.h"
#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "SimPrinterFixture.h"
#include "StatusRecordBuilder.h"
#include "StatusReplyK53.h"
#include "TraceLines.h"
#include "VorlanSequence.h"

namespace seqtest {

using simtest::Bytes;
using simtest::Call;
using simtest::Field;
using simtest::Sim;

inline const char kNetPrinterName[] = "SEQNET01:RX-K5300W Series";

inline std::string NetStatePath() {
    return (boost::filesystem::current_path() / "seqnet1.json").string();
}

// Both printers into the store before the first lookup of the process.
class SequenceEnvironment : public simtest::SimPrinterEnvironment {
  public:
    void SetUp() override {
        simtest::SimPrinterEnvironment::SetUp();
        ASSERT_EQ(0, Sim({"init", NetStatePath(), "--serial", "SEQNET01", "--kind", "net"}));
        ASSERT_EQ(0, Sim({"register", NetStatePath(), "--name", kNetPrinterName}));
    }
};

// Upper-case hex of a byte notation (ByteNotation.h), as the journal writes bytes.
inline std::string Hex(const std::string& notation) {
    const std::vector<unsigned char> bytes = testsupport::Wire(notation);
    return simtest::ToHexForTest(Bytes(bytes.begin(), bytes.end()));
}

inline Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// A short name for one command the printer received, or "" for the plumbing of the I/O path
// (open, close, control, flush, ...):
//   "status"                       a status read
//   "vi", "ti", "di"               the packet commands of those names
//   "ss 0A"                        status-sheet category 0Ah
//   "ex0140", "ex011B_C0"          error list, bank list
//   "ex011B_00 07"                 bank 7 read
//   "ex001B_00 07", "ex001E 87"    bank 7 written, bank 7 reset (m2 0x87)
//   "ex0136_10 FE000000"           printer-information chunk at offset 254 (offset bytes)
//   "remote <hex>"                 a remote-mode command (inside the envelope)
//   "packet <hex>"                 any other packet command
inline std::string CommandName(const picojson::object& line) {
    const std::string call = Call(line);
    if (call == "status") {
        return "status";
    }
    if (call == "remote") {
        return "remote " + Field(line, "in");
    }
    if (call != "controlExchange") {
        return "";
    }
    const std::string in = Field(line, "in");
    const Bytes b = FromHex(in);
    auto hexAt = [&](std::size_t from, std::size_t count) {
        return from + count <= b.size() ? in.substr(from * 2, count * 2) : std::string("??");
    };
    if (b.size() >= 2 && b[0] == 's' && b[1] == 't') {
        return "status";
    }
    if (b.size() >= 2 && b[0] == 'v' && b[1] == 'i') {
        return "vi";
    }
    if (b.size() >= 2 && b[0] == 't' && b[1] == 'i') {
        return "ti";
    }
    if (b.size() >= 2 && b[0] == 'd' && b[1] == 'i') {
        return "di";
    }
    if (b.size() >= 2 && b[0] == 's' && b[1] == 's') {
        return "ss " + hexAt(5, 1);
    }
    if (b.size() >= 10 && b[0] == 'e' && b[1] == 'x') {
        const uint8_t code = b[8];
        const uint8_t sub = b[9];
        if (code == 0x40 && sub == 0x00) {
            return "ex0140";
        }
        if (code == 0x1B && sub == 0x00 && b[4] == 0x01) {
            return b.size() >= 12 && b[10] == 0x00 && b[11] == 0xC0 ? "ex011B_C0"
                                                                    : "ex011B_00 " + hexAt(10, 1);
        }
        if (code == 0x1B && sub == 0x00) {
            return "ex001B_00 " + hexAt(10, 1);
        }
        if (code == 0x1E) {
            return "ex001E " + hexAt(10, 1);
        }
        if (code == 0x36 && sub == 0x10) {
            return "ex0136_10 " + hexAt(12, 4);
        }
    }
    return "packet " + in;
}

// The local calendar time, for bracketing a call that stamps it.
inline std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

class SequenceTest : public simtest::SimPrinterTest {
  protected:
    void SetUp() override {
        simtest::SimPrinterTest::SetUp();
        static int cases = 0;
        char serial[32];
        std::snprintf(serial, sizeof(serial), "SEQ%05d", ++cases);
        serial_ = serial;
        ASSERT_EQ(0, Sim({"init", simtest::StatePath(), "--serial", serial_}));
        ASSERT_EQ(0, Sim({"journal", simtest::StatePath(), "--clear"}));
        spec_ = PRCL::PrclCommandSpecFactory::Create(PrinterLib::s_ModelName_K53);
        ASSERT_TRUE(spec_);
        sequence_ = PrinterLib::VorlanSequenceFactory::Create(PrinterLib::s_ModelName_K53);
        ASSERT_TRUE(sequence_);
        info_ = PrinterLib::PrinterInfo::GetPointer(serial_);
        ASSERT_TRUE(info_);
        info_->SetModelName(nuvel::String(PrinterLib::s_ModelName_K53));
    }

    void TearDown() override {
        CloseIO();
        PrinterLib::PrinterInfo::Remove(serial_);
    }

    // The case's printer becomes the network printer (SNMP carriage, address information),
    // with the case's serial. Call before the first IO().
    void UseNetworkPrinter() {
        CloseIO();
        printerName_ = kNetPrinterName;
        state_ = NetStatePath();
        ASSERT_EQ(0, Sim({"init", state_, "--serial", serial_, "--kind", "net"}));
        ASSERT_EQ(0, Sim({"journal", state_, "--clear"}));
    }

    // The case's printer with 30 complete, valid custom banks (printer-sim init --valid-banks).
    void UseValidBanks() {
        CloseIO();
        std::vector<std::string> args{"init", state_, "--serial", serial_, "--valid-banks"};
        if (state_ == NetStatePath()) {
            args.insert(args.end(), {"--kind", "net"});
        }
        ASSERT_EQ(0, Sim(args));
        ASSERT_EQ(0, Sim({"journal", state_, "--clear"}));
    }

    // The USB busy probe matches the device's serial with the serial part of the printer name,
    // so a case that needs the fake USB device gives its printer the name's serial. Call
    // before the first IO().
    void UseNameSerial() {
        CloseIO();
        PrinterLib::PrinterInfo::Remove(serial_);
        serial_ = printerName_.substr(0, printerName_.find(':'));
        ASSERT_EQ(0, Sim({"init", state_, "--serial", serial_}));
        ASSERT_EQ(0, Sim({"journal", state_, "--clear"}));
        PrinterLib::PrinterInfo::Remove(serial_);
        info_ = PrinterLib::PrinterInfo::GetPointer(serial_);
        ASSERT_TRUE(info_);
        info_->SetModelName(nuvel::String(PrinterLib::s_ModelName_K53));
    }

    // The open I/O facade of the case, opened on first use and kept until CloseIO.
    printerIO::PrinterIOFacade& IO() {
        if (!io_) {
            io_ = std::make_unique<printerIO::PrinterIOFacade>(nuvel::String(printerName_));
            const PIOErr opened = io_->Open();
            EXPECT_EQ(0, opened) << "open " << printerName_;
        }
        return *io_;
    }
    void CloseIO() { io_.reset(); }

    // printer-sim set / fault on the case's printer; each must be accepted. The plug-in reads
    // the state when a port opens, so each closes the case's I/O facade first.
    void Set(const std::vector<std::string>& assignments) {
        CloseIO();
        std::vector<std::string> args{"set", state_};
        args.insert(args.end(), assignments.begin(), assignments.end());
        ASSERT_EQ(0, Sim(args)) << assignments.front();
    }
    void Fault(const std::string& rule) {
        CloseIO();
        ASSERT_EQ(0, Sim({"fault", state_, rule})) << rule;
    }
    // The fake USB device of the busy probe (I/O facade IsBusy).
    void Usb(bool present) {
        CloseIO();
        ASSERT_EQ(0, Sim({"usb", state_, present ? "on" : "off"}));
    }

    void ClearJournal() { ASSERT_EQ(0, Sim({"journal", state_, "--clear"})); }
    std::vector<picojson::object> JournalLines() const { return simtest::Journal(state_); }
    // The commands received since the last clear, named by CommandName, in order.
    std::vector<std::string> Commands() const {
        std::vector<std::string> names;
        for (const picojson::object& line : JournalLines()) {
            std::string name = CommandName(line);
            if (!name.empty()) {
                names.push_back(std::move(name));
            }
        }
        return names;
    }
    // Journal lines of one call (and control code when given, e.g. "8" for the device ID).
    std::vector<picojson::object> CallLines(const std::string& call,
                                            const std::string& code = "") const {
        std::vector<picojson::object> lines;
        for (const picojson::object& line : JournalLines()) {
            if (Call(line) == call && (code.empty() || Field(line, "code") == code)) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    picojson::object State() const { return simtest::ReadJson(state_); }

    // Trace lines written since the fixture was made.
    size_t Logged(const std::string& function, const std::string& text) const {
        return trace_.Count(function, text);
    }
    size_t LoggedPrefix(const std::string& function, const std::string& prefix) const {
        size_t n = 0;
        for (const auto& line : trace_.Lines()) {
            n += line.function == function && line.text.compare(0, prefix.size(), prefix) == 0;
        }
        return n;
    }
    // Every line of one function, for failure messages.
    std::string LogOf(const std::string& function) const {
        std::string text;
        for (const auto& line : trace_.Lines()) {
            if (function.empty() || line.function == function) {
                text += line.function + ": " + line.text + "\n";
            }
        }
        return text;
    }

    // Stores a reply built from `record` as the printer's last status (what requests read).
    void StoreStatus(const nuvel_test::StatusRecordBuilder& record) {
        const Bytes bytes = record.Build();
        auto reply = boost::make_shared<PrinterLib::StatusReply>();
        ASSERT_TRUE(reply->SetReply(bytes.data(), bytes.size(), PIOErr::OK));
        reply->UpdatePaperInformation();
        info_->SetStatus(reply);
    }
    // Stores an Idle reply (status code 4, ready for requests).
    void StoreIdle() { StoreStatus(nuvel_test::StatusRecordBuilder().Status(4)); }

    // The case's JSON value of one cache entry.
    template <typename T>
    T Cache(const std::string& key) const {
        return info_->CopyCache<T>(key);
    }

    testsupport::TraceLines trace_;
    std::string serial_;
    std::string printerName_ = simtest::kPrinterName;
    std::string state_ = simtest::StatePath();
    std::unique_ptr<PRCL::PrclCommandSpec> spec_;
    std::unique_ptr<PrinterLib::VorlanSequence> sequence_;
    PrinterLib::PrinterInfo::Ptr info_;
    std::unique_ptr<printerIO::PrinterIOFacade> io_;
};

}  // namespace seqtest
