// The facade-side device search and online check against the simulated printers, inside the
// private network (every search broadcasts LNDP). One process: the searched-printer store is
// read once, so its fixture is written first and the cases build on each other in file order.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "FacadeFixture.h"
#include "ISearchPrinter.h"
#include "LndpResponder.h"
#include "PaddedBase64.h"
#include "PrinterLibFacade.h"
#include "SearchedPrinterInfo.h"
#include "SimPrinterFixture.h"
#include "TraceLines.h"

namespace {

namespace fs = boost::filesystem;
using PrinterLib::PrinterLibFacade;
using PrinterLib::SearchedPrinterInfo;
using simtest::Sim;

// The part before the colon is the serial number for the USB printer and the IPv4 address for the
// network printers. These must agree with the serials and addresses given to the simulator in
// ProbeTable, or Find returns null.
const char kUsbKey[] = "S112U1:RX-K5300W Series";
const char kNetKey[] = "192.0.2.41:RX-K5300W Series";
const char kFaultKey[] = "192.0.2.42:RX-K5300W Series";
const char kNoNameKey[] = "S112NONAME";   // an earlier entry without "InfoPrinterName"
const char kElsewhereKey[] = "S112ELSE";  // an earlier entry at 192.0.2.43, in no list

// Gives an absolute path, since the same text is also embedded in the store as a "sim:" address.
std::string StatePath(const std::string& name) {
    return (fs::current_path() / (name + ".json")).string();
}

std::string StorePath() {
    return facadetest::SupportFolder() + "com.nuvel.SearchedPrinterList.plist";
}

// Reads in binary, so the store can be compared byte for byte before and after a call. A file that
// can't be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders and replaces existing content. The temporary stream closes at the end
// of the statement, so the file is complete when the function returns.
void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Two earlier entries of the store: one without a printer name, and a network printer at an
// address that no case lists (the state "elsewhere" answers there).
std::string StoreFixture() {
    const std::string elsewhere = "sim:" + StatePath("elsewhere");
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
           "<key>" +
           std::string(kNoNameKey) + "</key><dict><key>InfoAddress</key><data>" +
           testsupport::PaddedBase64("sim:" + StatePath("noname")) +
           "</data><key>InfoIOXType</key><integer>4</integer></dict>"
           "<key>" +
           std::string(kElsewhereKey) + "</key><dict><key>InfoAddress</key><data>" +
           testsupport::PaddedBase64(elsewhere) +
           "</data><key>InfoIOXType</key><integer>4</integer>"
           "<key>InfoPrinterName</key><string>NUVEL RX-K5300W Series</string>"
           "<key>InfoTCPIPAddress</key><string>192.0.2.43</string>"
           "<key>QWAgencyInfoPrinterAttributes</key><integer>9</integer></dict>"
           "</dict></plist>";
}

// The search needs this list in the working directory and returns NoFile without it. Cases call
// this themselves because one of them removes the file.
void WriteSupportList() {
    WriteFile((fs::current_path() / "SupportPrinterList.plist").string(),
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>SupportModels</key>"
              "<array><string>RX-K5300W</string></array></dict></plist>");
}

// Counts the open calls in a printer's journal. The count grows over successive searches, so cases
// take it beforehand and compare the difference.
size_t Opens(const std::string& state) {
    size_t n = 0;
    for (const picojson::object& line : simtest::Journal(StatePath(state))) {
        n += simtest::Call(line) == "open" ? 1 : 0;
    }
    return n;
}

// Result of one search. It starts as Fatal with no callbacks, so an OK or a callback count of 1
// can only come from the search itself.
struct Outcome {
    PIOErr result = Fatal;
    int callbacks = 0;
    std::vector<SearchedPrinterInfo> records;

    // Returns the first record with that name, or null. The pointer refers into records, so it is
    // valid only while this Outcome exists and its vector is unchanged.
    const SearchedPrinterInfo* Find(const std::string& name) const {
        for (const SearchedPrinterInfo& r : records) {
            if (r.name.ToUTF8String() == name) {
                return &r;
            }
        }
        return nullptr;
    }
};

// The callback writes to a local variable by reference, so this relies on the callback running
// before the facade's call returns. The last argument is a function that returns true; an empty
// one ends the search with Shutdown, as the entry checks show.
Outcome SearchDevices(const std::vector<std::string>& first, bool force,
                      const std::vector<std::string>& names = {}) {
    Outcome outcome;
    outcome.result = PrinterLibFacade::SearchDevices(
        [&outcome](std::vector<SearchedPrinterInfo>&& records) {
            ++outcome.callbacks;
            outcome.records = std::move(records);
        },
        first, {}, names, {}, force, false, [] { return true; });
    return outcome;
}

class DeviceSearchEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_FALSE(simtest::BinDir().empty()) << "NUVEL_BIN_DIR is not set";
        fs::create_directories(facadetest::SupportFolder());
        // Must happen before the first case, because the process reads the store only once and
        // later changes to the file would not be seen.
        WriteFile(StorePath(), StoreFixture());
        // Passing an error code keeps a link left by an earlier run from throwing; its value is
        // ignored.
        boost::system::error_code ec;
        fs::create_directory_symlink(simtest::BinDir() + "/ZPTP.plugin", "ZPTP.plugin", ec);
    }
};

// Each test gets its own responder and log collector, while the simulated printers, the store and
// the facades carry over from one case to the next.
class DeviceSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip comes before the check that the responder is bound, so a machine without the
        // private network skips the cases instead of failing them.
        if (!testsupport::AddSourceAddress("192.0.2.20")) {
            GTEST_SKIP() << "no private network";
        }
        ASSERT_TRUE(responder_.IsBound());
    }

    // Every request is answered at once, so a search that stops its discovery early does not
    // wait out a whole receive.
    testsupport::LndpResponder responder_{
        {{"192.0.2.20", 100,
          testsupport::LndpReplyDatagram(testsupport::LndpMac("AABBCCDDEEFF"))}}};
    testsupport::TraceLines log_;
};

// An empty run check gives Shutdown and an empty callback gives BadArguments, both before the
// store, the network or the model table is touched. The support list is written first so that its
// absence can't be what stops the calls.
TEST_F(DeviceSearchTest, EntryChecksComeBeforeAnySideEffect) {
    const std::string before = ReadAll(StorePath());
    WriteSupportList();
    int callbacks = 0;
    const auto callback = [&callbacks](std::vector<SearchedPrinterInfo>&&) { ++callbacks; };

    EXPECT_EQ(Shutdown, PrinterLibFacade::SearchDevices(callback, {"192.0.2.41"}, {}, {}, {}, false,
                                                        false, std::function<bool()>()));
    EXPECT_EQ(BadArguments, PrinterLibFacade::SearchDevices(
                                PrinterLibFacade::SearchDevicesCallback(), {"192.0.2.41"}, {}, {},
                                {}, false, false, [] { return true; }));
    EXPECT_EQ(0, callbacks);
    EXPECT_EQ(before, ReadAll(StorePath()));
    EXPECT_TRUE(responder_.Requests().empty()) << "no search ran";
    // Holds only while no earlier search in this process has supplied the table, so this case has
    // to run first.
    EXPECT_TRUE(printerIO::ISearchPrinter::GetSupportModels().empty()) << "no model table given";
}

TEST_F(DeviceSearchTest, AFailedSearchStillReportsTheDummyPrinters) {
    // Removing the list is what makes the search and the online check fail with NoFile.
    fs::remove(fs::current_path() / "SupportPrinterList.plist");
    WriteFile("printers/dummy.dat", "S112D1,RX-K5300W,S112D1SN,1.00,10.0.0.2,,R1,TCP\n");
    const std::string before = ReadAll(StorePath());

    const Outcome failed = SearchDevices({}, false);
    EXPECT_EQ(NoFile, failed.result);
    EXPECT_EQ(1, failed.callbacks);
    // The model table is supplied before the search fails, so its eight names are present even
    // after NoFile.
    EXPECT_EQ(8u, printerIO::ISearchPrinter::GetSupportModels().size());
    ASSERT_EQ(1u, failed.records.size());
    EXPECT_EQ("S112D1", failed.records[0].name.ToUTF8String());
    EXPECT_EQ(1u, log_.Count("SearchDevices", "Search printer error PIOErr::NoFile"));

    // The online check has no error result: a failed search gives an empty list and is visible
    // only in the log.
    EXPECT_TRUE(PrinterLibFacade::CheckDevicesOnline({"192.0.2.41"}, {}, {}).empty());
    EXPECT_EQ(1u, log_.Count("CheckDevicesOnline", "Search printer error PIOErr::NoFile"));
    EXPECT_EQ(before, ReadAll(StorePath()));
    // Removed so that the dummy printer doesn't turn up in the records of later cases.
    fs::remove_all("printers");
}

// Runs three searches over the same printers: unforced, forced, and forced with a name filter that
// excludes them. The order matters, because the first search stores the firmware version that
// makes the network printer no longer new in the second.
TEST_F(DeviceSearchTest, ProbeTable) {
    WriteSupportList();
    // A USB printer whose device ID lacks GENNV (the search's word 42), a network printer, and
    // a network printer that does not open.
    ASSERT_EQ(0, Sim({"init", StatePath("usb"), "--serial", "S112U1"}));
    ASSERT_EQ(0, Sim({"set", StatePath("usb"),
                      "deviceID=\"MFG:NUVEL;CMD:REMOTE1;MDL:RX-K5300W Series;CLS:PRINTER;"
                      "DES:NUVEL RX-K5300W Series;RID:20;\""}));
    ASSERT_EQ(0, Sim({"init", StatePath("net"), "--serial", "S112N1", "--kind", "net"}));
    ASSERT_EQ(0, Sim({"set", StatePath("net"), "ipv4=\"192.0.2.41\""}));
    ASSERT_EQ(0, Sim({"init", StatePath("fault"), "--serial", "S112N2", "--kind", "net"}));
    ASSERT_EQ(0, Sim({"set", StatePath("fault"), "ipv4=\"192.0.2.42\""}));
    // The port fails to open with this status, so the third printer is found by the search but
    // can't be probed.
    ASSERT_EQ(0, Sim({"fault", StatePath("fault"), R"({"on":"open","status":-65})"}));
    for (const char* state : {"usb", "net", "fault"}) {
        ASSERT_EQ(0, Sim({"attach", StatePath(state)}));
    }

    // The network printer's facade is bound already, without a firmware version: new.
    {
        const nuvel::String model("NUVEL RX-K5300W Series");
        const nuvel::String serial("S112N1");
        ASSERT_TRUE(PrinterLibFacade::CreateInstance(nuvel::String(kNetKey), &model, &serial, 0));
    }

    // The search itself opens each port once, to read the serial for its queue step.
    const Outcome first = SearchDevices({"192.0.2.41", "192.0.2.42"}, false);
    ASSERT_EQ(OK, first.result);
    EXPECT_EQ(1, first.callbacks);
    EXPECT_EQ(nullptr, first.Find(kUsbKey)) << "USB without GENNV, not forced: not reported";
    EXPECT_EQ(1u, Opens("usb")) << "and not opened by the probe";

    const SearchedPrinterInfo* net = first.Find(kNetKey);
    // An assertion rather than an expectation, since the lines after it dereference the pointer.
    ASSERT_NE(nullptr, net);
    EXPECT_TRUE(net->online);
    EXPECT_EQ(9u, net->attributes);
    EXPECT_EQ("S112N1", net->info.serial.ToUTF8String());
    EXPECT_EQ("1.00", net->info.firmVersion.ToUTF8String()) << "from GatherPrinterDeviceInfo";
    EXPECT_EQ("20", net->info.regionID.ToUTF8String());
    EXPECT_EQ("192.0.2.41", net->info.IP.ToUTF8String());
    EXPECT_TRUE(net->isNew) << "bound, but no firmware version was known";
    // More than one open means the probe opened the printer in addition to the search's own open.
    EXPECT_LT(1u, Opens("net"));

    const SearchedPrinterInfo* fault = first.Find(kFaultKey);
    ASSERT_NE(nullptr, fault);
    EXPECT_FALSE(fault->online);
    EXPECT_EQ(9u, fault->attributes);
    EXPECT_EQ("", fault->info.serial.ToUTF8String()) << "never bound";
    EXPECT_EQ("192.0.2.42", fault->info.IP.ToUTF8String()) << "the search's address";
    EXPECT_EQ(kFaultKey, fault->agentID.ToUTF8String()) << "no identity from LNDP";

    EXPECT_EQ(nullptr, first.Find(kNoNameKey)) << "no printer name: never probed";
    EXPECT_FALSE(PrinterLibFacade::GetInstance(nuvel::String(kNoNameKey)));

    // Forced: the USB printer is opened, bound from its status record and reported.
    const size_t usbOpens = Opens("usb");
    const Outcome forced = SearchDevices({"192.0.2.41", "192.0.2.42"}, true);
    ASSERT_EQ(OK, forced.result);
    const SearchedPrinterInfo* usb = forced.Find(kUsbKey);
    ASSERT_NE(nullptr, usb);
    EXPECT_TRUE(usb->online);
    EXPECT_EQ("S112U1", usb->info.serial.ToUTF8String());
    // The word changes from 42 to 10 once bit 0x20 is cleared: 42 - 32 = 10.
    EXPECT_EQ(10u, usb->attributes) << "a served model may be monitored: 0x20 cleared";
    // One of the new opens belongs to the search itself, so the count must grow by at least two to
    // prove that the probe opened the printer as well.
    EXPECT_LT(usbOpens + 1, Opens("usb"));
    ASSERT_NE(nullptr, forced.Find(kNetKey));
    EXPECT_FALSE(forced.Find(kNetKey)->isNew) << "its firmware version is known now";

    // A name filter without the printers' model: nothing is probed or reported.
    const size_t netOpens = Opens("net");
    const Outcome filtered =
        SearchDevices({"192.0.2.41", "192.0.2.42"}, true, {"NUVEL RX-J3900W Series"});
    ASSERT_EQ(OK, filtered.result);
    EXPECT_EQ(1, filtered.callbacks);
    EXPECT_TRUE(filtered.records.empty());
    EXPECT_EQ(netOpens + 1, Opens("net")) << "only the search's own open";
}

// Uses the printers that ProbeTable set up and the entries its searches added, so it can't run on
// its own.
TEST_F(DeviceSearchTest, OnlineCheck) {
    WriteSupportList();
    // The store entry for this printer has existed since start-up, but its simulator state is
    // created only here, at the address recorded in the entry.
    ASSERT_EQ(0, Sim({"init", StatePath("elsewhere"), "--serial", "S112E1", "--kind", "net"}));
    ASSERT_EQ(0, Sim({"set", StatePath("elsewhere"), "ipv4=\"192.0.2.43\""}));
    // Establishes that this printer answers, so its absence from the results below is due to the
    // address lists and not to a failed connection.
    EXPECT_TRUE(PrinterLibFacade::CheckOnline(nuvel::String(kElsewhereKey)));

    EXPECT_EQ((std::vector<std::string>{"192.0.2.41"}),
              PrinterLibFacade::CheckDevicesOnline({"192.0.2.41"}, {"192.0.2.42"}, {}))
        << "the printer at .43 answers but is in neither list; .42 does not open";
    EXPECT_EQ((std::vector<std::string>{"192.0.2.41"}),
              PrinterLibFacade::CheckDevicesOnline({}, {"192.0.2.41"}, {}))
        << "a match on the second list counts";
    // The address is listed and its printer is online, but the name filter excludes its model, so
    // the result is empty.
    EXPECT_TRUE(PrinterLibFacade::CheckDevicesOnline({"192.0.2.41"}, {}, {"NUVEL RX-J3900W Series"})
                    .empty());

    // The same check by key: true for the printer that opens, and false both for the one with the
    // open fault and for a key that no printer has.
    EXPECT_TRUE(PrinterLibFacade::CheckOnline(nuvel::String(kNetKey)));
    EXPECT_FALSE(PrinterLibFacade::CheckOnline(nuvel::String(kFaultKey)));
    EXPECT_FALSE(PrinterLibFacade::CheckOnline(nuvel::String("S112UNKNOWN:RX-K5300W Series")));
}

}  // namespace

// The cases depend on file order, so shuffling them or filtering out earlier ones changes the
// results. The environment is registered before the run so that the store fixture exists when the
// first case starts.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new DeviceSearchEnvironment);
    return RUN_ALL_TESTS();
}
