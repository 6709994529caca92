// The simulated printer reached through the agent's I/O facade: status record, remote-mode
// framing, state that outlives a facade, and fault rules.

#include <string>

#include "SimPrinterFixture.h"

namespace simtest {
namespace {

using printerIO::CommandVO;

// The data of field `code` in a status record, walking the fields after the 12-byte head.
bool FindField(const Bytes& record, uint8_t code, Bytes* data) {
    // Returns the first field with this code. Each field is a code byte, a size byte and then that
    // many data bytes, so the walk steps by 2 + size. A field whose size runs past the end of the
    // record stops the walk with false, and `data` is left untouched whenever the result is false.
    std::size_t pos = 12;
    while (pos + 2 <= record.size()) {
        const std::size_t size = record[pos + 1];
        if (pos + 2 + size > record.size()) {
            return false;
        }
        if (record[pos] == code) {
            data->assign(record.begin() + pos + 2, record.begin() + pos + 2 + size);
            return true;
        }
        pos += 2 + size;
    }
    return false;
}

using SimPrinterFacadeTest = SimPrinterTest;

TEST_F(SimPrinterFacadeTest, StatusRecordCarriesTheSerialInField40) {
    Bytes record;
    ASSERT_EQ(0, ReadStatus(&record));
    // Guards the fixed offsets read below: 12 head bytes, then the code, the size and the first
    // data byte of the first field, which is index 14.
    ASSERT_GE(record.size(), 15u);
    EXPECT_EQ("@BDC ST2\r\n", std::string(record.begin(), record.begin() + 10));
    // Bytes 10 and 11 hold a little-endian length that counts only what follows the 12-byte head.
    EXPECT_EQ(record.size(), 12u + (record[10] | (record[11] << 8)));
    EXPECT_EQ(0x01, record[12]);  // field 01 first
    // Index 12 is the code of field 01 and index 13 its size, so index 14 is its first data byte.
    // Other tests here read the status code from the same place.
    EXPECT_EQ(4, record[14]);     // Idle
    Bytes serial;
    ASSERT_TRUE(FindField(record, 0x40, &serial));
    EXPECT_EQ("SIM0001", std::string(serial.begin(), serial.end()));
}

TEST_F(SimPrinterFacadeTest, SerialSetInTheStateReachesTheRecord) {
    // The tool takes a JSON value after the equals sign, so a text needs its own quotes inside the
    // argument. The value looks like a path, and the record must give it back unchanged.
    ASSERT_EQ(0, Sim({"set", StatePath(), "serial=\"../x\""}));
    Bytes record, serial;
    ASSERT_EQ(0, ReadStatus(&record));
    ASSERT_TRUE(FindField(record, 0x40, &serial));
    EXPECT_EQ("../x", std::string(serial.begin(), serial.end()));
}

TEST_F(SimPrinterFacadeTest, RemoteCommandIsFramedInTheEnvelope) {
    Bytes reply{0xEE};
    ASSERT_EQ(0, Exchange({0x41, 0x42}, CommandVO::Remote, &reply));
    std::vector<std::string> writes;
    std::vector<std::string> calls;
    for (const picojson::object& line : Journal()) {
        const std::string call = Call(line);
        // Only these four calls are kept, so that the open and close entries in the journal don't
        // disturb the expected sequence.
        if (call == "status" || call == "write" || call == "flush" || call == "read") {
            calls.push_back(call);
        }
        if (call == "write") {
            writes.push_back(Field(line, "in"));
        }
        if (call == "flush") {
            EXPECT_EQ("0", Field(line, "code"));
        }
    }
    // The list has no read because this exchange doesn't ask for a reply; EchoReplyIsRead passes
    // CommandVO::hasReply for that. The three writes are the opening envelope, the payload 4142
    // exactly as given, and the closing bytes.
    EXPECT_EQ((std::vector<std::string>{"status", "write", "write", "write", "flush"}), calls);
    EXPECT_EQ((std::vector<std::string>{"1B401B285208000052454D4F544531", "4142", "1B000000"}),
              writes);
}

TEST_F(SimPrinterFacadeTest, EchoReplyIsRead) {
    Bytes reply;
    // After the two command bytes comes a little-endian length: 04 00 counts 0x01, 'a', 'b' and
    // 'c'. The leading 0x01 is not part of the text that comes back.
    ASSERT_EQ(0, Exchange({0x3F, 0x3F, 0x04, 0x00, 0x01, 'a', 'b', 'c'}, CommandVO::Remote, &reply,
                          CommandVO::hasReply));
    const std::string expected = "@BDC PS\r\n??:abc;\f";
    EXPECT_EQ(expected, std::string(reply.begin(), reply.end()));
}

TEST_F(SimPrinterFacadeTest, CleaningReportsStatusSevenForTheConfiguredReads) {
    // The count must be set before the cleaning command is sent. With 2, the first two status
    // reads give 7 and the third gives 4 (idle) again.
    ASSERT_EQ(0, Sim({"set", StatePath(), "cleaningReads=2"}));
    Bytes reply;
    ASSERT_EQ(
        0, Exchange({0x43, 0x48, 0x04, 0x00, 0x00, 0xF0, 0x00, 0x00}, CommandVO::Remote, &reply));
    Bytes record;
    ASSERT_EQ(0, ReadStatus(&record));
    EXPECT_EQ(7, record[14]);
    ASSERT_EQ(0, ReadStatus(&record));
    EXPECT_EQ(7, record[14]);
    ASSERT_EQ(0, ReadStatus(&record));
    EXPECT_EQ(4, record[14]);
}

TEST_F(SimPrinterFacadeTest, BankWriteRaisesTheCounterSeenByTheNextFacade) {
    // Asks for the table of all banks. It is sent once before and once after the write, and the
    // two replies are compared byte for byte at bank 2.
    const Bytes table{0x65, 0x78, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0xC0};
    // Records start after H "ex:" 00 00 C0 + 2 length bytes; bank 2 is the second record.
    const std::size_t bank2Counter = 9 + 3 + 3 + 2 + 9 + 7;
    Bytes before, after, reply;
    ASSERT_EQ(0, Packet(table, &before));
    ASSERT_GT(before.size(), bank2Counter);
    // The length 0A 00 counts the ten bytes after it: the 8-byte address part, which names bank
    // 02, and the two parameter bytes AA BB.
    ASSERT_EQ(0, Packet({0x65, 0x78, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x02, 0x00,
                         0xAA, 0xBB},
                        &reply));
    EXPECT_EQ("ex:OK;\f", std::string(reply.begin(), reply.end()));
    ASSERT_EQ(0, Packet(table, &after));
    ASSERT_EQ(before.size(), after.size());
    // The counter is a single byte. Without the cast a counter of 255 would be compared with 256,
    // which no byte can equal.
    EXPECT_EQ(static_cast<uint8_t>(before[bank2Counter] + 1), after[bank2Counter]);
    EXPECT_EQ(1, after[bank2Counter + 1]);  // in use
    // The state file holds it too.
    const picojson::object state = ReadJson(StatePath());
    // The array counts from zero, so bank 2 is element 1.
    const picojson::object& bank2 =
        state.at("banks").get<picojson::array>()[1].get<picojson::object>();
    EXPECT_EQ("AABB", bank2.at("params").get<std::string>());
}

TEST_F(SimPrinterFacadeTest, FaultWithTimesOneStrikesOnce) {
    // "7669" matches the first two bytes of the request below. The reply bytes of a rule are
    // handed over as they are, which is why the first answer lacks the "@BDC PS\r\n" that the
    // regular one starts with.
    ASSERT_EQ(
        0, Sim({"fault", StatePath(),
                R"({"on":"controlExchange","match":"7669","reply":"76693A4E413B0C","times":1})"}));
    const Bytes vi{0x76, 0x69, 0x01, 0x00, 0x00};
    Bytes reply;
    ASSERT_EQ(0, Packet(vi, &reply));
    EXPECT_EQ("vi:NA;\f", std::string(reply.begin(), reply.end()));
    ASSERT_EQ(0, Packet(vi, &reply));
    EXPECT_EQ("@BDC PS\r\nvi:00:1.00;\f", std::string(reply.begin(), reply.end()));
    const picojson::object state = ReadJson(StatePath());
    // A used-up rule stays in the list with its `times` at 0; it is not removed.
    EXPECT_EQ(0.0, state.at("faults")
                       .get<picojson::array>()[0]
                       .get<picojson::object>()
                       .at("times")
                       .get<double>());
}

TEST_F(SimPrinterFacadeTest, StatusFaultIsMappedByTheAgent) {
    ASSERT_EQ(0, Sim({"fault", StatePath(), R"({"on":"status","status":-65,"times":1})"}));
    Bytes record;
    // The plug-in's -65 doesn't reach the caller; the agent turns it into its own -102. The second
    // read works because the rule struck its one time.
    EXPECT_EQ(PIOErr(-102), ReadStatus(&record));
    EXPECT_EQ(0, ReadStatus(&record));
}

TEST_F(SimPrinterFacadeTest, FaultAfterGoodCallsStrikesOnlyThen) {
    // `after` is counted down first, by the calls that are let through, and only then does `times`
    // apply. With 2 and 1 the third read fails, the fourth works, and both members end at 0.
    ASSERT_EQ(0,
              Sim({"fault", StatePath(), R"({"on":"status","status":-65,"after":2,"times":1})"}));
    Bytes record;
    EXPECT_EQ(0, ReadStatus(&record));
    EXPECT_EQ(0, ReadStatus(&record));
    EXPECT_EQ(PIOErr(-102), ReadStatus(&record));
    EXPECT_EQ(0, ReadStatus(&record));
    const picojson::object rule =
        ReadJson(StatePath()).at("faults").get<picojson::array>()[0].get<picojson::object>();
    EXPECT_EQ(0.0, rule.at("after").get<double>());
    EXPECT_EQ(0.0, rule.at("times").get<double>());
}

TEST_F(SimPrinterFacadeTest, OpenFaultRefusesTheOpen) {
    ASSERT_EQ(0, Sim({"fault", StatePath(), R"({"on":"open","status":1})"}));
    // The facade is made by hand here because the result of Open itself is what the test checks.
    printerIO::PrinterIOFacade facade{nuvel::String(kPrinterName)};
    EXPECT_EQ(PIOErr(-102), facade.Open());
}

TEST_F(SimPrinterFacadeTest, InitRecordAndTeardownAreJournaled) {
    {
        // The inner scope destroys the facade before the journal is read; otherwise the teardown
        // calls would not be in it yet.
        printerIO::PrinterIOFacade facade{nuvel::String(kPrinterName)};
        ASSERT_EQ(0, facade.Open());
    }
    const std::vector<picojson::object> lines = Journal();
    bool sawInit = false;
    for (const picojson::object& line : lines) {
        if (Call(line) == "execute") {
            sawInit = true;
            const std::string address = "sim:" + StatePath();
            // The journal stores input as hex, two digits a byte. The lambda turns it back into
            // text so that the printer address can be compared with "sim:" and the state path.
            EXPECT_EQ(address, [&] {
                Bytes bytes;
                const std::string hex = Field(line, "in");
                for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                }
                return std::string(bytes.begin(), bytes.end());
            }());
            const picojson::object& init = line.at("init").get<picojson::object>();
            EXPECT_TRUE(init.at("zero1").get<bool>());
            EXPECT_TRUE(init.at("zero2").get<bool>());
            EXPECT_TRUE(init.at("callback").get<bool>());
            // "(nil)" is how glibc prints a null pointer, so any other text means that a context
            // was passed.
            EXPECT_NE("(nil)", init.at("context").get<std::string>()) << "the callback context";
            EXPECT_EQ((boost::filesystem::current_path() / "ZPTP.plugin").string(),
                      init.at("pluginPath").get<std::string>());
        }
    }
    // The checks above run only on an "execute" line; without this a journal that lacks one would
    // pass unnoticed.
    EXPECT_TRUE(sawInit);
    std::vector<std::string> tail;
    for (const picojson::object& line : lines) {
        const std::string call = Call(line);
        if (call == "close" || call == "terminate" || call == "release" ||
            call == "instanceRelease") {
            tail.push_back(call);
        }
    }
    // One more instance release precedes: the loader's AddRef/Release pair around the query.
    ASSERT_GE(tail.size(), 4u);
    // Only the last four entries are compared, because an earlier instance release may come before
    // them. The size check above keeps `end() - 4` inside the vector.
    EXPECT_EQ((std::vector<std::string>{"close", "terminate", "release", "instanceRelease"}),
              std::vector<std::string>(tail.end() - 4, tail.end()));
    // "free" isn't among the collected calls, so it is checked on its own: it must be the very
    // last line of the journal.
    EXPECT_EQ("free", Call(lines.back()));
}

TEST_F(SimPrinterFacadeTest, RecordFaultMovesTheHeader) {
    // A header at offset 245 still has its length inside the 257-byte buffer; at 246 it has not.
    ASSERT_EQ(0,
              Sim({"fault", StatePath(), R"({"on":"status","record":{"offset":245},"times":1})"}));
    Bytes record;
    ASSERT_EQ(0, ReadStatus(&record));
    // 245 + 12 is exactly 257, so the head fits with its length bytes at 255 and 256, and no room
    // is left for fields.
    EXPECT_EQ(12u, record.size());  // cut at the end of the buffer
    // The first rule was used up by the read above, so this one, which has no `times`, takes
    // effect. At 246 the second length byte would fall on index 257, one past the end.
    ASSERT_EQ(0, Sim({"fault", StatePath(), R"({"on":"status","record":{"offset":246}})"}));
    EXPECT_EQ(PIOErr(-101), ReadStatus(&record));
}

TEST_F(SimPrinterFacadeTest, ModeThreeReadsTheStatusThroughThePacketChannel) {
    ASSERT_EQ(0, Sim({"set", StatePath(), "mode=3"}));
    Bytes record;
    ASSERT_EQ(0, ReadStatus(&record));
    EXPECT_EQ(4, record[14]);
    int exchanges = 0;
    for (const picojson::object& line : Journal()) {
        // In this mode the status call must not be used at all; the one exchange checked below
        // replaces it, with a length of 01 00 and a single data byte 01.
        EXPECT_NE("status", Call(line));
        if (Call(line) == "controlExchange") {
            ++exchanges;
            EXPECT_EQ("7374010001", Field(line, "in"));
        }
    }
    EXPECT_EQ(1, exchanges);
}

TEST_F(SimPrinterFacadeTest, ErrorCallbackRunsOnAPluginThread) {
    // The rule sets no status, so the read itself still succeeds. The -65 goes only to the
    // callback, and the journal must show the same number as its answer.
    ASSERT_EQ(0, Sim({"fault", StatePath(), R"({"on":"status","callbackThread":-65})"}));
    Bytes record;
    ASSERT_EQ(0, ReadStatus(&record));
    bool called = false;
    for (const picojson::object& line : Journal()) {
        if (Call(line) == "status") {
            // The agent's callback only gives the status back.
            EXPECT_EQ("-65", Field(line, "callbackAnswer"));
            called = true;
        }
    }
    EXPECT_TRUE(called);
}

TEST_F(SimPrinterFacadeTest, ModeZeroIsSetToThree) {
    {
        printerIO::PrinterIOFacade facade{nuvel::String(kPrinterName)};
        ASSERT_EQ(0, facade.Open());
    }
    std::vector<std::string> controls;
    for (const picojson::object& line : Journal()) {
        if (Call(line) == "control") {
            controls.push_back(Field(line, "code") + ":" + Field(line, "in"));
        }
    }
    // The order matters: 203, which carries no input, comes before 115. The input of 115 is the
    // value 3 as eight little-endian bytes, 03 and seven zeros.
    EXPECT_EQ((std::vector<std::string>{"203:", "115:0300000000000000"}), controls);
}

TEST_F(SimPrinterFacadeTest, DeviceIdComesFromTheStoreEntry) {
    printerIO::PrinterIOFacade facade{nuvel::String(kPrinterName)};
    ASSERT_EQ(0, facade.Open());
    nuvel::String description;
    ASSERT_EQ(0, facade.GetDeviceIDString(&description));
    EXPECT_EQ("NUVEL RX-K5300W Series", description.ToSystemString());
}

TEST_F(SimPrinterFacadeTest, UsbDeviceOfTheToolMakesThePrinterBusy) {
    // IsBusy is asked without opening a facade. It is checked before the device exists, while it
    // exists and after it is gone, so a result that never changes would fail.
    EXPECT_FALSE(printerIO::PrinterIOFacade::IsBusy(nuvel::String(kPrinterName)));
    // Both sides take the vendor from the same setting (here its placeholder default).
    ASSERT_EQ(0, Sim({"usb", StatePath(), "on"}));
    EXPECT_TRUE(printerIO::PrinterIOFacade::IsBusy(nuvel::String(kPrinterName)));
    ASSERT_EQ(0, Sim({"usb", StatePath(), "off"}));
    EXPECT_FALSE(printerIO::PrinterIOFacade::IsBusy(nuvel::String(kPrinterName)));
    EXPECT_NE(0, Sim({"usb", StatePath(), "maybe"}));
}

TEST_F(SimPrinterFacadeTest, ToolRefusesToRunWithoutARoot) {
    const std::string state = (boost::filesystem::current_path() / "unrooted.json").string();
    // `env -u` drops the variable for the tool alone, and the test process keeps its root. The
    // command goes through a shell, so both paths are quoted.
    const std::string command =
        "env -u NUVEL_ROOT " + Quote(BinDir() + "/printer-sim") + " init " + Quote(state);
    const int status = std::system(command.c_str());
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_FALSE(boost::filesystem::exists(state));
}

}  // namespace
}  // namespace simtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new simtest::SimPrinterEnvironment);
    // GoogleTest owns the environment object added above and deletes it itself. It has to be
    // registered before this call, as its set-up runs ahead of the first test.
    return RUN_ALL_TESTS();
}
