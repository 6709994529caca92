// The serial number of a plug-in address, read from the scripted port's status record.
#include "SerialFromAddress.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ISearchPrinter.h"
#include "PrinterIOTestSupport.h"

namespace {

using piotest::B;
using piotest::Bytes;
using piotest::Cat;
using piotest::Port;
using piotest::Text;

// `padding` bytes of 0, then "@BDC ST2\r\n", the little-endian length and the body; cut at 257.
Bytes Record(size_t padding, uint16_t length, const Bytes& body) {
    Bytes record(padding, 0);
    record = Cat(record, Text("@BDC ST2\r\n"));
    record.push_back(static_cast<uint8_t>(length & 0xFF));
    record.push_back(static_cast<uint8_t>(length >> 8));
    record = Cat(record, body);
    // The cut sets the limit that the table probes. A header at 238 takes 10 bytes plus 2 for the
    // length, so a 7-byte body ends exactly at 257. At 245 just the length still fits, at 246 its
    // high byte is lost, and at 247 both length bytes are.
    if (record.size() > 257) {
        record.resize(257);
    }
    return record;
}

// The stated length equals the real body size here; cases that need the two to disagree call
// Record directly.
Bytes Body(const Bytes& body) {
    return Record(0, static_cast<uint16_t>(body.size()), body);
}

class SerialFromAddressTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { piotest::InstallPluginBundle(); }
    void SetUp() override { Port()->Reset(); }

    // Runs one lookup against a freshly reset port, so nothing scripted for an earlier case leaks
    // in. A false answer comes back as "none", which keeps a refusal apart from an empty serial.
    static std::string Serial(const Bytes& status, int32_t open = 0) {
        Port()->Reset();
        piotest::Script([&](TestPortScript& s) {
            s.statusBuffer = status;
            s.fixed["open"] = open;
        });
        std::string serial = "none";
        return printerIO::GetSerialIDFromAddr(Text("sim:a"), &serial) ? serial : "none";
    }
};

TEST_F(SerialFromAddressTest, SerialTable) {
    const Bytes sn1 = Cat(B({0x40, 3}), Text("SN1"));
    const Bytes sn2 = Cat(B({0x1F, 3}), Text("SN2"));
    struct Case {
        const char* what;
        Bytes status;
        std::string serial;
    };
    // A body is a run of fields, each an id, a length and a value: 01 01 04 is id 01 with one
    // byte. Id 40 wins even when 1F comes first, and an empty 40 still gives no serial although a
    // good 1F follows. Where 40 lies behind the body, the length 8 covers the 3 + 5 bytes of the
    // first two fields and stops before 40 00.
    const std::vector<Case> cases = {
        {"header at 0, fields 01 and 40", Body(Cat(B({0x01, 0x01, 0x04}), sn1)), "SN1"},
        {"only 1F", Body(sn2), "SN2"},
        {"1F before 40", Body(Cat(sn2, sn1)), "SN1"},
        {"header at 238, body ending at byte 256", Record(238, 7, Cat(B({0x40, 5}), Text("SN999"))),
         "SN999"},
        {"header at 245, no body", Record(245, 5, {}), "none"},
        {"header at 246", Record(246, 5, {}), "none"},
        {"header at 247", Record(247, 5, {}), "none"},
        {"40 running past the body", Record(0, 4, Cat(B({0x40, 9}), Text("SN1xxxxxx"))), "none"},
        {"40 behind the body is not walked",
         Record(0, 8, Cat(Cat(B({0x01, 0x01, 0x04}), sn2), B({0x40, 0x00}))), "SN2"},
        {"40 with an empty value", Body(Cat(B({0x40, 0}), sn2)), "none"},
        {"invalid UTF-8", Body(B({0x40, 2, 0xFF, 0xFE})), "none"},
        {"no header", Cat(B({0x40, 3}), Text("SN1")), "none"},
        {"a length byte outside the body", Record(0, 1, B({0x1F, 3})), "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.serial, Serial(c.status)) << c.what;
    }
    // The same record shape gives SN1 when the open succeeds, so the failed open alone explains
    // "none".
    EXPECT_EQ("none", Serial(Body(sn1), -65)) << "open answers -65";
}

TEST_F(SerialFromAddressTest, ThePortIsOpenedReadClosedAndReleased) {
    EXPECT_EQ("SN1", Serial(Body(Cat(B({0x40, 3}), Text("SN1")))));
    std::vector<std::string> port;
    // The journal may name other plug-in calls too; keeping these five in journal order lets the
    // comparison check their sequence alone.
    const std::set<std::string> portCalls = {"open", "status", "close", "terminate", "release"};
    for (const std::string& call : piotest::CallNames()) {
        if (portCalls.count(call) != 0) {
            port.push_back(call);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"open", "status", "close", "terminate", "release"}), port);
    // An empty address must fail without touching the caller's string.
    std::string serial = "kept";
    EXPECT_FALSE(printerIO::GetSerialIDFromAddr({}, &serial));
    EXPECT_EQ("kept", serial);
}

TEST(ZPTErrorCallbackTest, AnswersZero) {
    EXPECT_EQ(0, printerIO::ZPTErrorCallback::callbackError(nullptr, -65, "offline"));
}

// Two facade-side searches set the table on their own threads while another reads it.
TEST(SupportModelsTest, TheTableIsReplacedAndReadFromSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                // Threads 0 and 2 replace the table while threads 1 and 3 read it.
                if (t % 2 == 0) {
                    printerIO::ISearchPrinter::SetSupportModels(
                        {{"NUVEL RX-K5300W Series", "a"}, {std::to_string(i), "b"}});
                } else {
                    const auto table = printerIO::ISearchPrinter::GetSupportModels();
                    // Empty is allowed because a reader may run before the first write; after
                    // that, a table without the model entry would be a half-made one.
                    EXPECT_TRUE(table.empty() || table.count("NUVEL RX-K5300W Series") == 1);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Each call replaces the whole table. Merging would leave the model name plus 500 numbers, 501
    // entries instead of 2.
    EXPECT_EQ(2u, printerIO::ISearchPrinter::GetSupportModels().size());
}

}  // namespace
