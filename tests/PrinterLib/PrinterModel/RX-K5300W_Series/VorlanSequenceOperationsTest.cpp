// Printer operations of the served model's sequence against the simulated printer: the clock,
// nozzle cleaning, the printer-information file, the status sheet and the declined operations.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "CancelledThread.h"
#include "SequenceFixture.h"
#include "VorlanSequenceUtil.h"

namespace seqtest {
namespace {

using Names = std::vector<std::string>;
using PrinterLib::VorlanSequence;

// A text that does not parse marks the test failed but does not stop it: the caller gets an empty
// object, as it also does for valid JSON that is not an object. A mistyped argument string
// therefore shows up with the text itself in the message.
picojson::object Args(const std::string& json) {
    picojson::value value;
    const std::string error = picojson::parse(value, json);
    EXPECT_TRUE(error.empty()) << json;
    return value.is<picojson::object>() ? value.get<picojson::object>() : picojson::object();
}

// The request of the chunk at `offset`, as a fault "match".
std::string ChunkRequest(const std::string& offsetNotation) {
    // The offset is written as four bytes, low byte first, so "FE 00 00 00" matches only the
    // request at offset 254. The 0C 00 after the letters is the count of bytes that follow, 12
    // with the offset included, so a shorter offset would match other requests too.
    return Hex("\"ex\" 0C 00 01 00 00 00 36 10 FE 00 " + offsetNotation);
}

// An OK chunk answer: total, offset and length little-endian, then the data.
std::string ChunkAnswer(const std::string& total, const std::string& offset,
                        const std::string& length, const std::string& data) {
    // The numbers are not checked against the data, which lets a row announce "FE 00" (254 bytes)
    // and supply only "AA*100". A total of "58 02 00 00" is 600, the size of the default
    // information block.
    return Hex("H \"ex:\" 00 " + total + " " + offset + " " + length + " 3A " + data);
}

// Fixture for the operations. They are judged by their result code, by what the simulator's
// journal shows was sent, and by what is left on disk.
class VorlanSequenceOperationsTest : public SequenceTest {
  protected:
    void SetUp() override {
        SequenceTest::SetUp();
        // The operations look at the stored status first and refuse with -103 when it is not
        // ready, so each test starts from an idle one and overrides it where the refusal is the
        // subject.
        StoreIdle();
    }
    std::string FilePath(const std::string& name = "info.bin") const {
        // The absolute path keeps the file in the working directory, and the serial in front keeps
        // runs with different serials apart.
        return (boost::filesystem::current_path() / (serial_ + "-" + name)).string();
    }
    // The path is put into the JSON text as it stands, so it must not hold a quote or a backslash.
    // The output object has to stay empty whether the download succeeds or fails, because the
    // information goes to the file alone.
    PIOErr Download(const std::string& path) {
        picojson::object out;
        const PIOErr result = sequence_->GatherPrinterInfo(
            IO(), *info_, *spec_, Args(R"({"filepath":")" + path + R"("})"), out);
        EXPECT_TRUE(out.empty());
        return result;
    }
    // A file that cannot be opened reads as empty, so absence is tested with Exists and not with a
    // size of 0.
    static Bytes ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // lstat looks at the entry itself, so a symbolic link whose target is missing still counts as
    // present. With stat the dangling link would look like a free path.
    static bool Exists(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }
    // Picks the information requests out of the journal and keeps what follows the ten-character
    // prefix: the offset in hex as sent, low byte first. "FC010000" is offset 508. The order of
    // sending is kept, so comparing the list also checks the sequence.
    std::vector<std::string> Chunks() const {
        std::vector<std::string> chunks;
        for (const std::string& name : Commands()) {
            if (name.compare(0, 10, "ex0136_10 ") == 0) {
                chunks.push_back(name.substr(10));
            }
        }
        return chunks;
    }
    // The printer's stored status becomes one that is not ready (Busy, code 2).
    void StoreBusy() { StoreStatus(nuvel_test::StatusRecordBuilder().Status(2)); }
    // Opens the printer and forgets what the open itself did.
    void OpenAndClearJournal() {
        // The open has to come before the clearing; otherwise its own entries would be counted by
        // the tests that expect an empty journal.
        IO();
        ClearJournal();
    }
};

// --- SetTime ------------------------------------------------------------------------------

const char kClockArgs[] = R"({"year":2026,"month":12,"day":20,"hour":13,"minute":5,"second":9})";

TEST_F(VorlanSequenceOperationsTest, SetTimeSendsTheClockBytesOnce) {
    OpenAndClearJournal();
    EXPECT_EQ(0, sequence_->SetTime(IO(), *info_, *spec_, Args(kClockArgs)));
    const auto lines = CallLines("controlExchange");
    ASSERT_EQ(1u, lines.size());
    // 08 00 counts the eight bytes after it. The year goes high byte first, 2026 being 07 EA, and
    // the rest take one byte each: 12 is 0C, 20 is 14, 13 is 0D, then 05 and 09.
    EXPECT_EQ(Hex("74 69 08 00 00 07 EA 0C 14 0D 05 09"), Field(lines[0], "in"));
    CloseIO();
    // The simulator's own clock shows that the bytes were understood as this date, beyond having
    // the expected form.
    EXPECT_EQ("2026-12-20 13:05:09", State().at("clock").get<std::string>());
}

TEST_F(VorlanSequenceOperationsTest, SetTimeNeverExaminesTheAnswer) {
    // The simulated printer answers the clock command with NA, and the call still returns 0. A
    // result of 0 thus says that the command was sent, not that the printer accepted it.
    Fault(R"({"on":"controlExchange","match":")" + Hex("\"ti\"") + R"(","reply":")" +
          Hex("\"ti:NA\" T") + R"("})");
    EXPECT_EQ(0, sequence_->SetTime(IO(), *info_, *spec_, Args(kClockArgs)));
}

TEST_F(VorlanSequenceOperationsTest, SetTimeKeepsTheLowByteOfEachValue) {
    OpenAndClearJournal();
    EXPECT_EQ(0,
              sequence_->SetTime(
                  IO(), *info_, *spec_,
                  Args(R"({"year":2026.9,"month":300,"day":1,"hour":-1,"minute":0,"second":0})")));
    const auto lines = CallLines("controlExchange");
    ASSERT_EQ(1u, lines.size());
    // The fraction of 2026.9 is dropped, giving 07 EA. 300 is 12C in hex and leaves 2C, and -1
    // leaves FF. No calendar range is applied to month or hour.
    EXPECT_EQ(Hex("74 69 08 00 00 07 EA 2C 01 FF 00 00"), Field(lines[0], "in"));
}

TEST_F(VorlanSequenceOperationsTest, SetTimeRefusalsSendNothing) {
    struct Row {
        const char* name;
        bool ready;
        const char* args;
        int result;
    };
    // The first row has two reasons to be refused and gets -103, which fixes the order: status
    // before arguments. The others are ready and get -1 for a value that is absent, not a number,
    // or outside a 32-bit int; 2147483648 is one past its largest value. Merely odd values such as
    // month 300 are not refused.
    const Row rows[] = {
        {"not ready, second missing", false,
         R"({"year":2026,"month":12,"day":20,"hour":13,"minute":5})", -103},
        {"second missing", true, R"({"year":2026,"month":12,"day":20,"hour":13,"minute":5})", -1},
        {"month a text", true,
         R"({"year":2026,"month":"12","day":20,"hour":13,"minute":5,"second":9})", -1},
        {"year 1e300", true,
         R"({"year":1e300,"month":12,"day":20,"hour":13,"minute":5,"second":9})", -1},
        {"year -1e300", true,
         R"({"year":-1e300,"month":12,"day":20,"hour":13,"minute":5,"second":9})", -1},
        {"second 2^31", true,
         R"({"year":2026,"month":12,"day":20,"hour":13,"minute":5,"second":2147483648})", -1},
    };
    // Opened and cleared once before the loop, so the two checks after it cover every row
    // together.
    OpenAndClearJournal();
    for (const Row& row : rows) {
        if (row.ready) {
            StoreIdle();
        } else {
            StoreBusy();
        }
        EXPECT_EQ(row.result, sequence_->SetTime(IO(), *info_, *spec_, Args(row.args))) << row.name;
    }
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(CallLines("controlExchange").empty());
}

// --- CleanNozzle --------------------------------------------------------------------------

TEST_F(VorlanSequenceOperationsTest, CleanNozzleSendsTheRemoteCommandWithoutReading) {
    OpenAndClearJournal();
    EXPECT_EQ(0, sequence_->CleanNozzle(IO(), *info_, *spec_, picojson::object()));
    // The command leaves through the remote channel, with 04 00 counting the four bytes behind it.
    EXPECT_EQ((Names{"remote " + Hex("43 48 04 00 00 F0 00 00")}), Commands());
    // Without a read the call cannot know how the cleaning went, so 0 means only that the command
    // was handed over.
    EXPECT_TRUE(CallLines("read").empty());
    EXPECT_TRUE(CallLines("controlExchange").empty());
}

TEST_F(VorlanSequenceOperationsTest, CleanNozzleOnAPrinterNotReadyIsRefused) {
    // Replaces the idle status from SetUp; the refusal has the same code as that of SetTime.
    StoreBusy();
    OpenAndClearJournal();
    EXPECT_EQ(-103, sequence_->CleanNozzle(IO(), *info_, *spec_, picojson::object()));
    EXPECT_TRUE(Commands().empty());
}

// --- GatherPrinterInfo --------------------------------------------------------------------

TEST_F(VorlanSequenceOperationsTest, PrinterInformationIsReadInChunksAndGetsItsTrailer) {
    const std::string path = FilePath();
    // The trailer takes the local time at some moment inside the call, so the time is read on both
    // sides and the stamp must lie between the two.
    const std::tm before = LocalNow();
    EXPECT_EQ(0, Download(path));
    const std::tm after = LocalNow();
    // 600 bytes in steps of 254 need three requests, at 0, 254 (FE) and 508 (01FC). The last one
    // has only 92 bytes left to fetch.
    EXPECT_EQ((Names{"00000000", "FE000000", "FC010000"}), Chunks());

    const Bytes file = ReadFile(path);
    // 600 bytes of information, six bytes of time and an eight-character tag whose final space
    // counts.
    ASSERT_EQ(614u, file.size());
    const Bytes blob = FromHex(State().at("printerInfo").get<std::string>());
    EXPECT_EQ(blob, Bytes(file.begin(), file.begin() + 600));
    EXPECT_EQ(std::string("NQW02D2 "), std::string(file.begin() + 606, file.end()));
    // y-2000, M, D, h, m, s between the local times read around the call.
    auto stamp = [](const std::tm& t) {
        // tm_year counts from 1900 and tm_mon from 0, hence the two corrections; 2026 is stored as
        // 26.
        return Bytes{static_cast<uint8_t>((t.tm_year + 1900 - 2000) & 0xFF),
                     static_cast<uint8_t>(t.tm_mon + 1),
                     static_cast<uint8_t>(t.tm_mday),
                     static_cast<uint8_t>(t.tm_hour),
                     static_cast<uint8_t>(t.tm_min),
                     static_cast<uint8_t>(t.tm_sec)};
    };
    const Bytes got(file.begin() + 600, file.begin() + 606);
    // Byte vectors compare from the front, and the stamp runs from year down to second, so this
    // comparison is one of time. Both ends are included because the call may finish within one
    // second.
    EXPECT_LE(stamp(before), got);
    EXPECT_GE(stamp(after), got);
}

TEST_F(VorlanSequenceOperationsTest, EmptyPrinterInformationIsTheTrailerAlone) {
    Set({"printerInfo=\"\""});
    const std::string path = FilePath();
    EXPECT_EQ(0, Download(path));
    // One request is still needed, since the total of 0 is only learned from its answer.
    EXPECT_EQ((Names{"00000000"}), Chunks());
    // Six time bytes and the eight-character tag, with nothing in front.
    EXPECT_EQ(14u, ReadFile(path).size());
}

TEST_F(VorlanSequenceOperationsTest, FailedDownloadsRemoveTheirFile) {
    struct Row {
        const char* name;
        std::string rule;
        int result;
        Names chunks;
        const char* log;  // under GatherPrinterInfo, "" for none
    };
    const std::string second = ChunkRequest("FE 00 00 00");
    const std::string first = ChunkRequest("00 00 00 00");
    // An answer that is well formed but carries an offset or length that does not fit gives -10.
    // One with too few bytes, or a bare NA, gives -101. The first row fails after 254 good bytes
    // were received, the others on the first answer. A length of 0 with 600 bytes outstanding
    // would bring the download no further.
    const Row rows[] = {
        {"second chunk at another offset",
         R"({"on":"controlExchange","match":")" + second + R"(","reply":")" +
             ChunkAnswer("58 02 00 00", "00 00 00 00", "FE 00", "AA*254") + R"("})",
         -10,
         {"00000000", "FE000000"},
         ""},
        {"chunk length 0",
         R"({"on":"controlExchange","match":")" + first + R"(","reply":")" +
             ChunkAnswer("58 02 00 00", "00 00 00 00", "00 00", "") + R"("})",
         -10,
         {"00000000"},
         ""},
        {"data shorter than the chunk",
         R"({"on":"controlExchange","match":")" + first + R"(","reply":")" +
             ChunkAnswer("58 02 00 00", "00 00 00 00", "FE 00", "AA*100") + R"("})",
         -101,
         {"00000000"},
         ""},
        {"bare NA",
         R"({"on":"controlExchange","match":")" + first + R"(","reply":")" + Hex("\"ex:NA\" T") +
             R"("})",
         -101,
         {"00000000"},
         "error ReplyResult NA"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a newly initialised printer, so it does not build on the state the
        // row before it left.
        ASSERT_EQ(0, Sim({"init", state_, "--serial", serial_}));
        Fault(row.rule);
        ClearJournal();
        testsupport::TraceLines trace;
        // A path of its own for each row: a file left by one row would otherwise make the next
        // fail with -5 and hide the result under test.
        const std::string path = FilePath(row.name);
        EXPECT_EQ(row.result, Download(path));
        EXPECT_EQ(row.chunks, Chunks());
        EXPECT_FALSE(Exists(path)) << "no block without its trailer is left behind";
        if (*row.log) {
            EXPECT_EQ(1u, trace.Count("GatherPrinterInfo", row.log)) << LogOf("GatherPrinterInfo");
        }
        CloseIO();
    }
}

TEST_F(VorlanSequenceOperationsTest, RetryAfterAFailedDownloadIsNotRefused) {
    // The fault is used up after one hit, so the first download breaks at offset 254 and the
    // second meets a working printer.
    Fault(R"({"on":"controlExchange","match":")" + ChunkRequest("FE 00 00 00") +
          R"(","status":-1,"times":1})");
    const std::string path = FilePath();
    EXPECT_NE(0, Download(path));
    EXPECT_EQ(1u, LoggedPrefix("GatherPrinterInfo", "error PIOErr::"))
        << LogOf("GatherPrinterInfo");
    EXPECT_FALSE(Exists(path));
    // The same path is used on purpose. A file left by the failed attempt would be refused with -5
    // as already existing.
    EXPECT_EQ(0, Download(path));
    EXPECT_EQ(614u, ReadFile(path).size());
}

TEST_F(VorlanSequenceOperationsTest, PathsThatCannotTakeANewFileAreRefusedBeforeSending) {
    const std::string file = FilePath("existing");
    // The temporary stream is closed at the end of this statement, so the byte is in the file
    // before the rows run.
    std::ofstream(file) << "x";
    const std::string folder = FilePath("folder");
    boost::filesystem::create_directory(folder);
    const std::string dangling = FilePath("dangling");
    // The link's target does not exist. A check that follows links would take the path for free,
    // and creating the file would then write to the target.
    ASSERT_EQ(0, ::symlink((FilePath("nowhere")).c_str(), dangling.c_str()));
    struct Row {
        const char* name;
        std::string args;
        int result;
    };
    // Anything already at the path gives -5, whatever its kind; a missing parent folder gives -6;
    // a path that is absent or not text gives -1.
    const Row rows[] = {
        {"file", R"({"filepath":")" + file + R"("})", -5},
        {"folder", R"({"filepath":")" + folder + R"("})", -5},
        {"dangling symlink", R"({"filepath":")" + dangling + R"("})", -5},
        {"parent missing", R"({"filepath":")" + FilePath("missing") + R"(/info.bin"})", -6},
        {"filepath missing", R"({})", -1},
        {"filepath a number", R"({"filepath":5})", -1},
    };
    OpenAndClearJournal();
    for (const Row& row : rows) {
        picojson::object out;
        EXPECT_EQ(row.result,
                  sequence_->GatherPrinterInfo(IO(), *info_, *spec_, Args(row.args), out))
            << row.name;
    }
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(Exists(FilePath("nowhere"))) << "the link was not followed";
    // The existing file keeps its single byte, so it was neither truncated nor replaced.
    EXPECT_EQ(1u, ReadFile(file).size());
}

TEST_F(VorlanSequenceOperationsTest, FailedWriteGivesWriteFileWithoutTrailer) {
    // The printer is opened before the limit is set, so that the limit meets the download and not
    // the open.
    IO();
    // Writes past 300 bytes fail with EFBIG (the signal is ignored); the second chunk fails.
    struct sigaction ignore {};
    // The default action of SIGXFSZ ends the process, which would take the whole test run with it.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(0, sigaction(SIGXFSZ, &ignore, &previous));
    struct rlimit saved {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    struct rlimit limited = saved;
    // Only the soft limit is lowered, because a process without privileges can raise it again up
    // to the hard one. At 300 the first chunk of 254 bytes fits and the second, ending at 508,
    // does not.
    limited.rlim_cur = 300;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    const std::string path = FilePath();
    const PIOErr result = Download(path);
    // Limit and signal action hold for the whole process, so both are put back before the checks,
    // which may themselves cause output.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(-14, result);
    EXPECT_FALSE(Exists(path));
}

TEST_F(VorlanSequenceOperationsTest, CancelledDownloadUnwindsAndRemovesItsFile) {
    // Opening first makes the pending cancel act inside the download.
    IO();
    const std::string path = FilePath();
    PIOErr result = PIOErr::OK;
    // A cancelled thread leaves Download by unwinding and does not complete the assignment, so the
    // result is not examined.
    const bool cancelled = testsupport::RunWithPendingCancel([&] { result = Download(path); });
    EXPECT_TRUE(cancelled);
    // Statements after the point of cancellation do not run, so the file must be removed by
    // cleanup that takes part in the unwinding.
    EXPECT_FALSE(Exists(path));
}

// --- Status sheet -------------------------------------------------------------------------

TEST_F(VorlanSequenceOperationsTest, StatusSheetNeedsTheServedModel) {
    OpenAndClearJournal();
    picojson::object out;
    // The name must match exactly: a trailing space or a missing first word is enough for -104.
    for (const char* model : {"", "NUVEL RX-K5300W Series ", "RX-K5300W Series"}) {
        info_->SetModelName(nuvel::String(model));
        EXPECT_EQ(-104, sequence_->GatherStatusSheet(IO(), *info_, *spec_, picojson::object(), out))
            << model;
    }
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(out.empty());
}

TEST_F(VorlanSequenceOperationsTest, StatusSheetOfBothModelsReadsEveryCategory) {
    Set({"statusSheet.0=\"0D06001122AABBCC\""});
    for (const std::string& model : {PrinterLib::s_ModelName_K53, PrinterLib::s_ModelName_J39}) {
        SCOPED_TRACE(model);
        info_->SetModelName(nuvel::String(model));
        // Clearing inside the loop makes the count of 19 commands that of one model alone.
        ClearJournal();
        picojson::object out;
        EXPECT_EQ(0, sequence_->GatherStatusSheet(IO(), *info_, *spec_, picojson::object(), out));
        EXPECT_EQ(19u, Commands().size());
        EXPECT_EQ(1u, out.count("00h")) << picojson::value(out).serialize();
    }
}

// --- Declined operations ------------------------------------------------------------------

TEST_F(VorlanSequenceOperationsTest, DeclinedOperationsSendAndLogNothing) {
    using Op = PIOErr (VorlanSequence::*)(printerIO::PrinterIOFacade&, PrinterLib::PrinterInfo&,
                                          PRCL::PrclCommandSpec&, const picojson::object&);
    using OpOut = PIOErr (VorlanSequence::*)(printerIO::PrinterIOFacade&, PrinterLib::PrinterInfo&,
                                             PRCL::PrclCommandSpec&, const picojson::object&,
                                             picojson::object&);
    const std::pair<const char*, Op> ops[] = {
        {"ChargeInk", &VorlanSequence::ChargeInk},
        {"CircurateInk", &VorlanSequence::CircurateInk},
        {"CheckNozzle", &VorlanSequence::CheckNozzle},
        {"PreheatHeater", &VorlanSequence::PreheatHeater},
        {"SetMasterPC", &VorlanSequence::SetMasterPC},
        {"SetPrinterFriendlyName", &VorlanSequence::SetPrinterFriendlyName},
        {"SetCurrentMedia", &VorlanSequence::SetCurrentMedia},
        {"SetMediaUsage", &VorlanSequence::SetMediaUsage},
        {"SetMediaFeed", &VorlanSequence::SetMediaFeed},
    };
    // The OpOut type also selects the GatherJobInfo overload that takes a PrinterInfo; the one
    // that takes a serial number is called separately below.
    const std::pair<const char*, OpOut> withOut[] = {
        {"GatherJobInfo", &VorlanSequence::GatherJobInfo},
        {"GatherMonitoringInfo", &VorlanSequence::GatherMonitoringInfo},
    };
    OpenAndClearJournal();
    const picojson::object args = Args(R"({"x":1})");
    for (const auto& op : ops) {
        EXPECT_EQ(-104, ((*sequence_).*op.second)(IO(), *info_, *spec_, args)) << op.first;
    }
    for (const auto& op : withOut) {
        picojson::object out;
        EXPECT_EQ(-104, ((*sequence_).*op.second)(IO(), *info_, *spec_, args, out)) << op.first;
        EXPECT_TRUE(out.empty()) << op.first;
    }
    picojson::object out;
    EXPECT_EQ(-104, sequence_->GatherJobInfo(IO(), nuvel::String(serial_), *spec_, out));
    // Command has a result of its own, -10000, so a caller can tell it from the -104 of the
    // declined operations.
    EXPECT_EQ(-10000, sequence_->Command(IO(), *info_, *spec_, args, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(JournalLines().empty()) << "nothing reached the printer after the open";
    EXPECT_TRUE(trace_.Lines().empty()) << LogOf("");
}

// --- Trailer ------------------------------------------------------------------------------

TEST(VorlanSequenceUtilTest, OlderTrailerHoldsSixLittleEndianValuesAndTheTag) {
    const std::tm before = LocalNow();
    const Bytes old = PrinterLib::VorlanSequenceUtil::FillPrinterInfoOldSpec();
    // Six values of four bytes and the eight-character tag: 24 + 8.
    ASSERT_EQ(32u, old.size());
    // The top byte is widened before its shift, since shifting it by 24 as an int could reach the
    // sign bit. 2026 is stored as EA 07 00 00.
    const uint32_t year = old[0] | (old[1] << 8) | (old[2] << 16) | (uint32_t(old[3]) << 24);
    // Not an equality, because the year may change between the two clock reads.
    EXPECT_GE(year, static_cast<uint32_t>(before.tm_year + 1900));
    EXPECT_EQ(std::string("NQW02D2 "), std::string(old.begin() + 24, old.end()));
    EXPECT_EQ(14u, PrinterLib::VorlanSequenceUtil::FillPrinterInfo().size());
}

}  // namespace
}  // namespace seqtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new seqtest::SequenceEnvironment);
    // The registered environment is set up inside this call, before the first test, and googletest
    // owns and deletes it.
    return RUN_ALL_TESTS();
}
