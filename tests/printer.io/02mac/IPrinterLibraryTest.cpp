// The back-end through the facade, against the scripted plug-in and its journal.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "CommandFraming.h"
#include "IPrinterLibrary.h"
#include "PrinterIOFacade.h"
#include "PrinterIOTestSupport.h"
#include "ZPTPluginABI.h"

namespace {

using piotest::B;
using piotest::Bytes;
using piotest::Calls;
using piotest::Port;
using printerIO::CommandVO;
using printerIO::PrinterIOFacade;

// Runs the printer back-end through PrinterIOFacade against a scripted port and checks both the
// returned codes and the calls the port journaled. A test scripts the port's answers with
// piotest::Script, opens a facade, issues commands, and then compares Calls() or CallNames() with
// what should have gone out. The port and its journal are shared by the tests, so SetUp resets
// them and OpenP clears the journal once opening is done. The environment is registered during
// static initialization so that it is in place before the tests start; GoogleTest takes ownership
// of it.
const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new piotest::StandardEnvironment);

// Expected content of the first write of a framed remote command. The payload and kEnd follow as
// separate writes, so the tests compare three buffers and not one joined one.
const Bytes kStart =
    B({0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 0x52, 0x45, 0x4D, 0x4F, 0x54, 0x45, 0x31});
const Bytes kEnd = B({0x1B, 0x00, 0x00, 0x00});

// Attributes default to plain, meaning that neither a reply nor the bgjc route is asked for.
CommandVO Remote(const Bytes& bytes, CommandVO::Attributes attributes = CommandVO::plain) {
    return CommandVO(bytes, CommandVO::Remote, attributes);
}

CommandVO D4(const Bytes& bytes) {
    return CommandVO(bytes, CommandVO::D4, CommandVO::plain);
}

// Gives each test a freshly reset port that reports a status accepting remote commands.
class PrinterBackEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Port()->Reset();
        // Code 4 is one of the two codes, with 3, that let remote commands through in
        // StatusGatesRemoteCommandsOnly. A test that says nothing about status therefore gets past
        // that check.
        SetStatus(4);
    }

    static void SetStatus(uint8_t code) {
        // The code is captured by value, so the script does not depend on this function's
        // parameter.
        piotest::Script(
            [code](TestPortScript& s) { s.statusBuffer = piotest::StatusRecord(code); });
    }

    // An opened facade for "P" with an empty journal.
    std::unique_ptr<PrinterIOFacade> OpenP() {
        auto facade = std::make_unique<PrinterIOFacade>(nuvel::String("P"));
        EXPECT_EQ(OK, facade->Open());
        // Opening makes port calls of its own. Clearing them here lets a test use index 0 and
        // exact counts for the calls it makes itself.
        piotest::ClearJournal();
        return facade;
    }

    // Journaled call names in order, without the "information" queries, so that an exact sequence
    // can be compared without fixing where or how often those occur.
    static std::vector<std::string> WireCalls() {
        std::vector<std::string> names;
        for (const std::string& name : piotest::CallNames()) {
            if (name != "information") {
                names.push_back(name);
            }
        }
        return names;
    }

    // A file that cannot be opened gives an empty result, because the iterator of a failed stream
    // equals the end iterator at once.
    static Bytes ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(PrinterBackEndTest, RemoteCommandIsFramedByteForByte) {
    auto facade = OpenP();
    // The reply starts out holding 0xEE as a marker. Finding the same byte afterwards proves that
    // Send left the object alone.
    CommandVO reply(B({0xEE}), CommandVO::Reply, CommandVO::plain);
    EXPECT_EQ(OK, facade->Send(Remote(B({0x41, 0x42})), &reply));
    // Status is asked first, since it can veto the command. The flush comes once, after the three
    // writes of the envelope.
    EXPECT_EQ((std::vector<std::string>{"status", "write", "write", "write", "flush"}),
              WireCalls());
    auto writes = Calls("write");
    EXPECT_EQ(kStart, writes[0].in);
    EXPECT_EQ(B({0x41, 0x42}), writes[1].in);
    EXPECT_EQ(kEnd, writes[2].in);
    EXPECT_EQ(0, Calls("flush")[0].number);
    EXPECT_EQ(B({0xEE}), reply.GetBytes()) << "no reply read without hasReply";
}

TEST_F(PrinterBackEndTest, HasReplyReadsTheReply) {
    piotest::Script([](TestPortScript& s) { s.readReply = piotest::Text("??:ECHO;\x0c"); });
    auto facade = OpenP();
    CommandVO reply;
    EXPECT_EQ(OK, facade->Send(Remote(piotest::Text("ECHO"), CommandVO::hasReply), &reply));
    EXPECT_EQ(piotest::Text("??:ECHO;\x0c"), reply.GetBytes());
    // The number journaled for a read is the length asked for, here the full 1024 bytes and not
    // the size of the scripted reply.
    EXPECT_EQ(1024, Calls("read").at(0).number);
}

// A D4 command skips the status query, the envelope and the flush: its bytes go out unchanged in
// one exchange that also brings back the reply.
TEST_F(PrinterBackEndTest, PacketChannelCommandIsOneControlExchange) {
    piotest::Script([](TestPortScript& s) { s.controlReply = piotest::Text("vi:00:1.00"); });
    auto facade = OpenP();
    CommandVO reply;
    const Bytes vi = B({0x76, 0x69, 0x01, 0x00, 0x00});
    EXPECT_EQ(OK, facade->Send(D4(vi), &reply));
    // An exact match on the whole list also proves that no status call was made.
    EXPECT_EQ(std::vector<std::string>{"controlExchange"}, WireCalls());
    EXPECT_EQ(vi, Calls("controlExchange")[0].in);
    EXPECT_EQ(1024, Calls("controlExchange")[0].number);
    EXPECT_EQ(piotest::Text("vi:00:1.00"), reply.GetBytes());
}

// The status code decides whether a remote command is sent, while a D4 command goes out whatever
// the code is.
TEST_F(PrinterBackEndTest, StatusGatesRemoteCommandsOnly) {
    struct Case {
        uint8_t code;
        PIOErr remote;
    };
    // Codes 3 and 4 let the command pass, 0 and 2 have results of their own, and the other codes
    // tried here end as Fatal.
    const Case cases[] = {{0, PrinterReply}, {2, PrinterBusy}, {1, Fatal}, {5, Fatal},
                          {19, Fatal},       {3, OK},          {4, OK}};
    for (const Case& c : cases) {
        SetStatus(c.code);
        // A new facade per case also clears the journal, so the counts below belong to this case
        // alone.
        auto facade = OpenP();
        // The cast to int makes a failure message show a number; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(c.remote, facade->Send(Remote(B({0x41})), nullptr)) << int(c.code);
        // A refused command must leave no partial envelope behind: there are either three writes
        // or none.
        EXPECT_EQ(c.remote == OK ? 3u : 0u, Calls("write").size()) << int(c.code);
        EXPECT_EQ(OK, facade->Send(D4(B({0x76, 0x69})), nullptr)) << int(c.code);
        EXPECT_EQ(1u, Calls("controlExchange").size()) << int(c.code);
    }
}

TEST_F(PrinterBackEndTest, ShortStatusRecordSendsNothing) {
    piotest::Script([](TestPortScript& s) {
        // The header is 10 bytes and the length field 2 more. The length announces two body bytes,
        // but only one follows.
        s.statusBuffer = piotest::Text("@BDC ST2\r\n");
        s.statusBuffer.push_back(2);
        s.statusBuffer.push_back(0);
        s.statusBuffer.push_back(1);  // 13 bytes: no status code
    });
    auto facade = OpenP();
    EXPECT_EQ(PrinterReply, facade->Send(Remote(B({0x41})), nullptr));
    // An unreadable status counts as a refusal, so not even the start sequence may go out.
    EXPECT_TRUE(Calls("write").empty());
}

// The record may start anywhere in the status buffer, and its size is limited both by its own
// length field and by the end of the buffer. The limits checked here match a buffer of 257 bytes.
TEST_F(PrinterBackEndTest, StatusRecordAtEveryOffset) {
    auto facade = OpenP();
    for (size_t bodyLength : {3u, 40u, 250u}) {
        for (size_t k = 0; k <= 250; ++k) {
            // The k leading zeros push the record to offset k, so it has to be found by its
            // marker.
            Bytes buffer(k, 0);
            buffer = piotest::Cat(buffer, piotest::Text("@BDC ST2\r\n"));
            // The length is stored low byte first. The largest body, 250, fits in one byte, so the
            // high byte stays 0.
            buffer.push_back(static_cast<uint8_t>(bodyLength));
            buffer.push_back(0);
            // 12 is the 10-byte marker plus the 2-byte length; the rest is filler for the body.
            buffer.resize(k + 12 + bodyLength, 0x33);
            piotest::Script([&](TestPortScript& s) { s.statusBuffer = buffer; });
            CommandVO record;
            PIOErr result = facade->GetStatus(&record);
            // At k = 245 exactly 12 bytes remain, just enough for marker and length. At 246 the
            // length field is cut and the record is rejected.
            if (k <= 245) {
                ASSERT_EQ(OK, result) << k;
                // With k = 100 and a body of 250, the record would take 262 bytes but only 157
                // remain, so 157 are returned. With a body of 3 at the same offset the whole 15
                // bytes come back.
                ASSERT_EQ(std::min(12 + bodyLength, 257 - k), record.GetBytes().size()) << k;
            } else {
                ASSERT_EQ(PrinterReply, result) << k;
            }
        }
    }
}

TEST_F(PrinterBackEndTest, StatusReadFailureIsMappedAndLogged) {
    auto facade = OpenP();
    // Scripted after OpenP so that the failure meets the GetStatus call below.
    piotest::Script([](TestPortScript& s) { s.fixed["status"] = -65; });
    CommandVO record;
    EXPECT_EQ(PrinterOffline, facade->GetStatus(&record));
    // The log keeps the raw plug-in status, while the caller sees only the mapped PIOErr.
    EXPECT_TRUE(piotest::HasLogLine("GetStatus", "error: -65"));
}

TEST_F(PrinterBackEndTest, PluginStatusesAreMappedEndToEnd) {
    // Several statuses share one result, such as -19 and -43 for NoFile, so the original number
    // cannot be recovered from the PIOErr. The last two rows, 2 and -1, show statuses that end as
    // Fatal.
    const std::pair<int32_t, PIOErr> cases[] = {{1, PrinterBusy},
                                                {-20, FileAlreadyExists},
                                                {-1301, FileAlreadyExists},
                                                {-65, PrinterOffline},
                                                {-50, BadArguments},
                                                {-19, NoFile},
                                                {-43, NoFile},
                                                {-23, NotOpen},
                                                {-28, NotOpen},
                                                {2, Fatal},
                                                {-1, Fatal}};
    auto facade = OpenP();
    for (const auto& [status, expected] : cases) {
        // The init-capture is needed because C++17 does not let a lambda capture a structured
        // binding by its plain name.
        piotest::Script(
            [status = status](TestPortScript& s) { s.fixed["controlExchange"] = status; });
        EXPECT_EQ(expected, facade->Send(D4(B({0x76, 0x69})), nullptr)) << status;
    }
}

TEST_F(PrinterBackEndTest, OpenFailures) {
    PrinterIOFacade missing(nuvel::String("NoSuchPrinter"));
    // A name that cannot be resolved gives NotOpen and a log line without a status number. A
    // refusal by the port itself, tested below, is mapped from its status and logged with the
    // number.
    EXPECT_EQ(NotOpen, missing.Open());
    EXPECT_TRUE(piotest::HasLogLine("OpenLibrary", "failed NoSuchPrinter"));

    PrinterIOFacade noAddress(nuvel::String("NoAddress"));
    EXPECT_EQ(NotOpen, noAddress.Open());

    piotest::Script([](TestPortScript& s) { s.fixed["open"] = -65; });
    PrinterIOFacade refused(nuvel::String("P"));
    EXPECT_EQ(PrinterOffline, refused.Open());
    EXPECT_TRUE(piotest::HasLogLine("OpenLibrary", "failed P error: -65"));
    // After a refused open Send answers Fatal. This differs from a facade that was never opened,
    // which answers Sequence.
    EXPECT_EQ(Fatal, refused.Send(Remote(B({0x41})), nullptr));
    EXPECT_TRUE(piotest::HasLogLine("Send", "ret: PIOErr::Fatal"));
}

// Before Open, each of these calls must answer Sequence without touching the port, as the empty
// journal confirms.
TEST_F(PrinterBackEndTest, NoPortMeansSequence) {
    PrinterIOFacade facade(nuvel::String("P"));
    CommandVO record;
    EXPECT_EQ(Sequence, facade.Send(Remote(B({0x41})), nullptr));
    EXPECT_EQ(Sequence, facade.GetStatus(&record));
    EXPECT_EQ(Sequence, facade.SendThrough(Remote(B({0x41})), false));
    nuvel::String text;
    EXPECT_EQ(Sequence, facade.GetDeviceIDString(&text));
    EXPECT_TRUE(piotest::CallNames().empty());
}

// A second Open must shut down the old port in a fixed order before it sets up the new one.
TEST_F(PrinterBackEndTest, ReopeningReplacesThePort) {
    auto facade = OpenP();
    EXPECT_EQ(OK, facade->Open());
    auto names = piotest::CallNames();
    // The assertion guards begin() + 4 below, which would be out of range on a shorter list.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{"close", "terminate", "release", "Release"}),
              std::vector<std::string>(names.begin(), names.begin() + 4));
    // Destroying the facade must give back the references of the second opening as well. A count
    // above zero would mean that one of the two ports was leaked.
    facade.reset();
    EXPECT_EQ(0, Port()->portRefs);
    EXPECT_EQ(0, Port()->instanceRefs);
}

// The device ID is cached in the facade: asking for the region looks into the same text and causes
// no second control call.
TEST_F(PrinterBackEndTest, DeviceIDIsReadOncePerFacade) {
    piotest::Script([](TestPortScript& s) { s.deviceID = piotest::Text("MFG:NUVEL;DES:Plug;"); });
    auto facade = OpenP();
    nuvel::String text;
    EXPECT_EQ(OK, facade->GetDeviceIDString(&text));
    EXPECT_EQ(PrinterReply, facade->GetDeviceRegionString(&text));  // no "RID:" field
    EXPECT_EQ(1u, Calls("control").size());
    // 256 is the reply capacity offered for the device ID. ReportedDeviceIDLengthsAreClamped
    // relies on the same limit.
    EXPECT_EQ(256, Calls("control")[0].number);
    facade.reset();
    facade = OpenP();
    EXPECT_EQ(OK, facade->GetDeviceIDString(&text));
    // The caller gets the value of the DES field, not the whole ID string.
    EXPECT_EQ("Plug", text.ToUTF8String());
    EXPECT_EQ(1u, Calls("control").size()) << "a new facade asks again";
}

// An ID kept in the store is used without asking the printer; an empty one counts as absent, and
// the printer is asked.
TEST_F(PrinterBackEndTest, StoredDeviceIDWinsUnlessEmpty) {
    piotest::Script([](TestPortScript& s) { s.deviceID = piotest::Text("DES:Plug;"); });
    PrinterIOFacade stored(nuvel::String("WithID"));
    ASSERT_EQ(OK, stored.Open());
    piotest::ClearJournal();
    nuvel::String text;
    EXPECT_EQ(OK, stored.GetDeviceIDString(&text));
    EXPECT_EQ("Stored", text.ToUTF8String());
    // The journal was cleared after Open, so this covers the lookup alone.
    EXPECT_TRUE(Calls("control").empty());

    PrinterIOFacade empty(nuvel::String("EmptyID"));
    ASSERT_EQ(OK, empty.Open());
    piotest::ClearJournal();
    EXPECT_EQ(OK, empty.GetDeviceIDString(&text));
    EXPECT_EQ("Plug", text.ToUTF8String());
    EXPECT_EQ(1u, Calls("control").size());
}

TEST_F(PrinterBackEndTest, ReportedDeviceIDLengthsAreClamped) {
    piotest::Script([](TestPortScript& s) {
        // The first four of the 256 bytes become "DES:", which leaves 252 characters of value.
        s.deviceID = Bytes(256, 'x');
        std::copy_n("DES:", 4, s.deviceID.begin());
        // The port claims 300 bytes for a 256-byte buffer. Clamping to 256 and removing the 4-byte
        // field name gives the 252 expected below.
        s.replyLengthOverride = 300;
    });
    auto facade = OpenP();
    nuvel::String text;
    EXPECT_EQ(OK, facade->GetDeviceIDString(&text));
    EXPECT_EQ(252u, text.ToUTF8String().size());

    piotest::Script([](TestPortScript& s) { s.replyLengthOverride = -5; });
    // The first facade already holds a cached ID, so only a new one will meet the negative length,
    // which has to be treated as a failed read.
    facade.reset();
    facade = OpenP();
    EXPECT_EQ(PrinterReply, facade->GetDeviceIDString(&text));
}

TEST_F(PrinterBackEndTest, FailedDeviceIDReadIsNotCached) {
    piotest::Script([](TestPortScript& s) {
        s.deviceID = piotest::Text("DES:Plug;");
        // Queued statuses are used up one per call, so only the first control call with code 8
        // fails.
        s.queued["control:8"] = {-65};
    });
    auto facade = OpenP();
    nuvel::String text;
    // A failed ID read gives PrinterReply here, not the PrinterOffline that -65 yields for
    // commands.
    EXPECT_EQ(PrinterReply, facade->GetDeviceIDString(&text));
    EXPECT_EQ(OK, facade->GetDeviceIDString(&text));
    // The second control call shows that the failure was not remembered as an empty ID.
    EXPECT_EQ(2u, Calls("control").size());
}

// A refused open still leaves enough of the port in place for the device ID query, although
// OpenFailures shows that Send answers Fatal in that state.
TEST_F(PrinterBackEndTest, DeviceIDIsReadAfterARefusedOpen) {
    piotest::Script([](TestPortScript& s) {
        s.deviceID = piotest::Text("DES:Plug;");
        s.fixed["open"] = -65;
    });
    PrinterIOFacade facade(nuvel::String("P"));
    EXPECT_EQ(PrinterOffline, facade.Open());
    nuvel::String text;
    EXPECT_EQ(OK, facade.GetDeviceIDString(&text));
    EXPECT_EQ("Plug", text.ToUTF8String());
}

// Adds real BER-encoded SNMP responses to the fixture, for commands that travel inside SNMP
// instead of the write envelope.
class SnmpCarriageTest : public PrinterBackEndTest {
  protected:
    // A GetResponse built by pyasn1 holding `value`, with `errorStatus`.
    static Bytes Response(const Bytes& value, int errorStatus) {
        // NUVEL_SOURCE_DIR must be set, because a std::string cannot be built from the null
        // pointer getenv returns otherwise.
        const std::string script = std::string(std::getenv("NUVEL_SOURCE_DIR")) +
                                   "/tests/printer.io/SNMP/snmp_get_response.py";
        std::ifstream in(script);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string hex;
        for (uint8_t b : value) {
            // Room for two digits and the terminating zero. The fixed width matters: byte 0x0A
            // must become "0a", or the script could not split the text back into bytes.
            char digits[3];
            std::snprintf(digits, sizeof(digits), "%02x", b);
            hex += digits;
        }
        // The script leaves its result in response.ber in the working directory, from where it is
        // read back as bytes.
        EXPECT_EQ(0, piotest::RunPython(
                         text, {"response.ber", "public", "2", std::to_string(errorStatus), hex}));
        return ReadAll("response.ber");
    }
};

TEST_F(SnmpCarriageTest, BgjcOnANetworkPortTravelsByControl6) {
    const Bytes reply = piotest::Text("@BDC PS\r\nvi:00:1.00;\x0c");
    piotest::Script([&](TestPortScript& s) {
        s.portKind = 4;
        // The two extra characters before the marker must be dropped: the reply handed out begins
        // at "@BDC PS".
        s.controlReply = Response(piotest::Cat(piotest::Text("xx"), reply), 0);
    });
    auto facade = OpenP();
    CommandVO out;
    EXPECT_EQ(OK, facade->Send(Remote(B({0x76, 0x69}), CommandVO::bgjc), &out));
    EXPECT_EQ(reply, out.GetBytes());
    EXPECT_TRUE(Calls("write").empty());
    auto controls = Calls("control");
    ASSERT_EQ(1u, controls.size());
    EXPECT_EQ(ZPT_CONTROL_SNMP, controls[0].code);
    EXPECT_EQ(1024, controls[0].number);
    // 0x30 is the BER tag of a SEQUENCE, with which an SNMP message begins.
    EXPECT_EQ(0x30, controls[0].in.at(0));
}

TEST_F(SnmpCarriageTest, ResponseWithoutReplyGivesOKAndErrorStatusFails) {
    piotest::Script([&](TestPortScript& s) {
        s.portKind = 4;
        s.controlReply = Response(piotest::Text("nothing"), 0);
    });
    auto facade = OpenP();
    CommandVO out;
    EXPECT_EQ(OK, facade->Send(Remote(B({0x41}), CommandVO::bgjc), &out));
    // The response is valid but holds no "@BDC PS" marker, so the caller receives the text "OK" in
    // place of a reply.
    EXPECT_EQ(piotest::Text("OK"), out.GetBytes());

    piotest::Script([&](TestPortScript& s) {
        // The value looks like a good reply, but error status 2 must win over it.
        s.controlReply = Response(piotest::Text("@BDC PS\r\nvi:00;"), 2);
    });
    EXPECT_EQ(PrinterReply, facade->Send(Remote(B({0x41}), CommandVO::bgjc), &out));

    // The key "control:6" limits the failure to control calls with that code.
    piotest::Script([&](TestPortScript& s) { s.fixed["control:6"] = -65; });
    EXPECT_EQ(PrinterOffline, facade->Send(Remote(B({0x41}), CommandVO::bgjc), &out));
    EXPECT_TRUE(piotest::HasLogLine("SendRecvRemote", "error: -65"));
}

TEST_F(SnmpCarriageTest, OversizedReportedLengthIsClamped) {
    piotest::Script([&](TestPortScript& s) {
        s.portKind = 4;
        s.controlReply = Response(piotest::Text("@BDC PS\r\nok"), 0);
        s.replyLengthOverride = 5000;
    });
    auto facade = OpenP();
    CommandVO out;
    EXPECT_EQ(OK, facade->Send(Remote(B({0x41}), CommandVO::bgjc), &out));
    // Only an upper bound is checked: the claimed 5000 bytes must not carry the reply past the
    // 1024-byte buffer.
    EXPECT_LE(out.GetBytes().size(), 1024u);
}

// Without the network port kind the bgjc attribute changes nothing in the transport: the command
// goes out in the usual three writes.
TEST_F(SnmpCarriageTest, BgjcOnOtherPortsTakesTheEnvelope) {
    auto facade = OpenP();
    EXPECT_EQ(OK, facade->Send(Remote(B({0x41}), CommandVO::bgjc), nullptr));
    EXPECT_EQ(3u, Calls("write").size());
    EXPECT_TRUE(Calls("control").empty());
}

TEST_F(PrinterBackEndTest, SendMultiCommandsSendsAllAndReportsTheFirstFailure) {
    // The second and third commands fail differently. The result must come from -65, the first
    // failure, and not from -50, the last.
    piotest::Script([](TestPortScript& s) { s.queued["controlExchange"] = {0, -65, -50}; });
    auto facade = OpenP();
    std::vector<CommandVO> replies;
    EXPECT_EQ(PrinterOffline,
              facade->SendMultiCommands({D4(B({1})), D4(B({2})), D4(B({3}))}, &replies));
    EXPECT_EQ(3u, Calls("controlExchange").size());
    // Failed commands keep their place in the list, so a reply can be matched to its command by
    // index.
    EXPECT_EQ(3u, replies.size());
    EXPECT_EQ(OK, facade->SendMultiCommands({}, &replies));
    // An empty batch succeeds and also clears the three replies left from the previous call.
    EXPECT_TRUE(replies.empty());
}

// Raw data gets the same envelope as a remote command, but without the status check before it or a
// reply read after it. D4 commands are refused.
TEST_F(PrinterBackEndTest, SendThroughFramesRawData) {
    auto facade = OpenP();
    EXPECT_EQ(OK, facade->SendThrough(Remote(B({9, 8, 7})), true));
    auto writes = Calls("write");
    ASSERT_EQ(3u, writes.size());
    EXPECT_EQ(kStart, writes[0].in);
    EXPECT_EQ(B({9, 8, 7}), writes[1].in);
    EXPECT_EQ(kEnd, writes[2].in);
    EXPECT_TRUE(Calls("status").empty());
    EXPECT_TRUE(Calls("read").empty());
    EXPECT_EQ(BadArguments, facade->SendThrough(D4(B({9})), false));

    // The start sequence is written and the payload then fails, so the error has to surface from
    // the middle of the envelope.
    piotest::Script([](TestPortScript& s) { s.queued["write"] = {0, -65}; });
    EXPECT_EQ(PrinterOffline, facade->SendThrough(Remote(B({9})), false));
    // SendThrough logs the mapped PIOErr, whereas Send logs the raw status number.
    EXPECT_TRUE(piotest::HasLogLine("SendThrough", "error: PIOErr::PrinterOffline"));
}

TEST_F(PrinterBackEndTest, RemoteWriteFailureStopsTheExchange) {
    piotest::Script([](TestPortScript& s) { s.queued["write"] = {0, -19}; });
    auto facade = OpenP();
    EXPECT_EQ(NoFile, facade->Send(Remote(B({0x41})), nullptr));
    // The failing second write is the payload. Neither the end sequence nor the flush may follow
    // it.
    EXPECT_EQ(2u, Calls("write").size());
    EXPECT_TRUE(Calls("flush").empty());
    EXPECT_TRUE(piotest::HasLogLine("SendRecvRemote", "error: -19"));
}

TEST_F(PrinterBackEndTest, ReadLengthIsClamped) {
    piotest::Script([](TestPortScript& s) {
        s.readReply = Bytes(10, 'r');
        s.replyLengthOverride = 4096;
    });
    auto facade = OpenP();
    CommandVO reply;
    EXPECT_EQ(OK, facade->Send(Remote(B({0x41}), CommandVO::hasReply), &reply));
    // The length the port reports decides the size, cut to 1024, even though only 10 bytes were
    // scripted.
    EXPECT_EQ(1024u, reply.GetBytes().size());
}

TEST_F(PrinterBackEndTest, ReportedReplyLengthsAreClampedToTheBuffer) {
    struct Case {
        int64_t reported;
        size_t kept;
    };
    // The values sit on both sides of the 1024-byte limit. A report of 3 keeps 3 of the 10
    // scripted bytes, and a negative length counts as 0.
    const Case cases[] = {{4096, 1024}, {1025, 1024}, {1024, 1024}, {3, 3}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        piotest::Script([&](TestPortScript& s) {
            s.readReply = Bytes(10, 'r');
            s.controlReply = Bytes(10, 'c');
            s.replyLengthOverride = c.reported;
        });
        auto facade = OpenP();
        // The 0xEE marker must disappear even when 0 bytes are reported: a reply that was asked
        // for replaces the old content.
        CommandVO read(B({0xEE}), CommandVO::Reply, CommandVO::plain);
        EXPECT_EQ(OK, facade->Send(Remote(B({0x41}), CommandVO::hasReply), &read)) << c.reported;
        EXPECT_EQ(c.kept, read.GetBytes().size()) << "read " << c.reported;
        CommandVO control(B({0xEE}), CommandVO::Reply, CommandVO::plain);
        EXPECT_EQ(OK, facade->Send(D4(B({0x76, 0x69})), &control)) << c.reported;
        EXPECT_EQ(c.kept, control.GetBytes().size()) << "control exchange " << c.reported;
    }
}

}  // namespace

namespace {

// Uses IPrinterLibrary directly, because the facade does not expose this step: after Terminate the
// object lives on and keeps its name, but it has no port.
TEST(PrinterLibraryTerminateTest, TerminatedBackEndAnswersSequence) {
    // This test has no fixture, so it must clear what earlier tests left in the shared port
    // itself.
    Port()->Reset();
    printerIO::IPrinterLibrary library(nuvel::String("P"));
    ASSERT_EQ(OK, library.OpenLibrary());
    EXPECT_EQ(OK, library.Terminate());
    EXPECT_EQ("P", library.Name().ToUTF8String());
    CommandVO record;
    EXPECT_EQ(Sequence, library.GetStatus(&record));
    // The port must be released by Terminate already, since the library object is still alive
    // here.
    EXPECT_EQ(0, Port()->portRefs);
}

}  // namespace
