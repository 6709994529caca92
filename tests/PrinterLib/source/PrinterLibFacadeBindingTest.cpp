// Binding a facade to printer information: serial validation, the connection and
// auto-monitoring bits, the queue-name set, the attributes as JSON, unsupported models, the
// model learnt from the device ID, and the serial read from the simulated printer's status.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>

#include "Base64.h"
#include "FacadeSimFixture.h"
#include "ISearchPrinter.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "PrinterLibFacade.h"
#include "SerialNumber.h"
#include "TraceLines.h"

namespace {

using facadetest::NewName;
using facadetest::NewSerial;
using PrinterLib::FacadeHandle;
using PrinterLib::PrinterLibFacade;

// A name for which no command or sequence tables can be created, so binding with it fails with
// PrinterNotSupported.
const char kUnlisted[] = "NUVEL UNLISTED Series";

// The log shows rejected serials in Base64. The same encoding is used here to build the expected
// lines and to keep control bytes out of the failure messages.
std::string Base64(const std::string& bytes) {
    return nuvel::EncodeToBase64(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// picojson keeps object members in a std::map, so the keys come out sorted and the text can be
// compared with a literal.
std::string Serialized(const picojson::object& object) {
    return picojson::value(object).serialize();
}

// --- Serial numbers ---------------------------------------------------------------------------

struct SerialCase {
    std::string serial;
    bool valid;
};

// The cases sit on the borders of the rule: 64 characters pass and 65 fail, "..." passes while "."
// and ".." fail, and a space is allowed but a slash, the control bytes 0x1F and 0x7F and non-ASCII
// bytes are not.
std::vector<SerialCase> SerialCases() {
    return {
        {"SN1", true},
        {"A B", true},
        {std::string(64, 'S'), true},
        {"...", true},
        {"a/b", false},
        {".", false},
        {"..", false},
        {std::string(65, 'S'), false},
        {"SN\x1F", false},
        {"SN\x7F", false},
        {"SN\xC3\xA9", false},
    };
}

TEST(SerialNumberTest, Table) {
    for (const SerialCase& c : SerialCases()) {
        EXPECT_EQ(c.valid, PrinterLib::IsValidSerialNumber(c.serial)) << Base64(c.serial);
    }
    // The empty serial is invalid too, but it is not in the table, so the binding loop below does
    // not see it; EmptySerialNeverUnbinds covers that case.
    EXPECT_FALSE(PrinterLib::IsValidSerialNumber(""));
}

class FacadeBindingTest : public facadetest::FacadeTest {};

// Serials are made unique by a prefix that keeps their kind ("." and ".." stay themselves:
// they never bind).
std::string Unique(const SerialCase& c) {
    // Invalid serials must reach the facade exactly as listed. "..." is valid but stays as it is
    // too, since a prefix would turn it into an ordinary serial.
    if (!c.valid || c.serial == "...") {
        return c.serial;
    }
    // With a prefix of p characters, "SN1" grows to p + 3, while the 64-character serial loses its
    // first p characters and ends at 64 again, still on the limit.
    const std::string prefix = NewSerial("V") + "-";
    // A long serial keeps its length.
    return c.serial.size() > 32 ? prefix + c.serial.substr(prefix.size()) : prefix + c.serial;
}

TEST_F(FacadeBindingTest, InvalidSerialsNeverBind) {
    for (const SerialCase& c : SerialCases()) {
        const std::string serial = Unique(c);
        SCOPED_TRACE(Base64(serial));
        // Guards the helper above: a long serial that changed its length would no longer test the
        // limit. For short ones the comparison is trivially true.
        ASSERT_EQ(c.serial.size() > 32 ? c.serial.size() : serial.size(), serial.size());
        const nuvel::String text(serial);
        // The trace has to exist before the facade, because the constructor itself logs the
        // rejected serial.
        testsupport::TraceLines trace;
        PrinterLibFacade facade(NewName(), nullptr, &text, 0);
        // Constructor and InitInfo log the same text under different tags: "PrinterLibFacade" for
        // the first, "InitInfo" for the second.
        const std::string line = "invalid serial number ignored: " + Base64(serial);
        if (c.valid) {
            EXPECT_EQ(serial, facade.GetInfo().serial.ToUTF8String());
            EXPECT_TRUE(trace.Texts("PrinterLibFacade").empty());
        } else {
            EXPECT_TRUE(facade.GetInfo().serial.ToUTF8String().empty());
            EXPECT_EQ(1u, trace.Count("PrinterLibFacade", line));
        }

        // A bound facade keeps its binding.
        const std::string kept = NewSerial("K");
        const nuvel::String keptText(kept);
        PrinterLibFacade bound(NewName(), nullptr, &keptText, 0);
        // Started once bound exists, so the total below counts only what InitInfo logs: nothing
        // for a valid serial, one line for an invalid one.
        testsupport::TraceLines after;
        bound.InitInfo(serial);
        EXPECT_EQ(c.valid ? serial : kept, bound.GetInfo().serial.ToUTF8String());
        EXPECT_EQ(c.valid ? 0u : 1u, after.Count("InitInfo", line));
        EXPECT_EQ(c.valid ? 0u : 1u, after.Lines().size());
    }
}

TEST_F(FacadeBindingTest, EmptySerialNeverUnbinds) {
    const nuvel::String serial(NewSerial());
    PrinterLibFacade facade(NewName(), nullptr, &serial, 0);
    // An empty serial is ignored rather than taken as a request to unbind.
    facade.InitInfo("");
    EXPECT_EQ(serial, facade.GetInfo().serial);
    const nuvel::String empty;
    PrinterLibFacade none(NewName(), nullptr, &empty, 0);
    EXPECT_TRUE(none.GetInfo().serial.ToUTF8String().empty());
}

// --- Attribute bits ---------------------------------------------------------------------------

struct BitsCase {
    // The attribute word given to the constructor; out is the word expected once the serial is
    // bound.
    uint32_t in;
    bool found;  // the store has an address for the name
    const char* model;
    uint32_t out;
};

// Bit 0x1 is set when the store has an address, and it is kept when given, even against 0x2 (0x3
// becomes 0x1). Without it the result is 0x2, which IsUSB reports, and 0x20 joins it for an
// unlisted or empty model, giving 0x22. A 0x20 passed in for a name with an address is cleared.
TEST_F(FacadeBindingTest, InitInfoBits) {
    const BitsCase cases[] = {
        {0x0, true, "", 0x1},
        {0x1, false, "", 0x1},
        {0x0, false, "NUVEL RX-K5300W Series", 0x2},
        {0x0, false, kUnlisted, 0x22},
        {0x0, false, "", 0x22},
        {0x3, false, "", 0x1},
        {0x20, true, "", 0x1},
    };
    // The second pass adds bits that binding must carry through unchanged: 0x80000220 with a
    // stored address becomes 0x80000201.
    for (const uint32_t others : {0x0u, 0x80000200u}) {
        for (const BitsCase& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << "in 0x" << (c.in | others) << " found "
                                            << c.found << " model '" << c.model << "'");
            const nuvel::String name =
                c.found ? nuvel::String(seqtest::kNetPrinterName) : NewName();
            const nuvel::String model(c.model);
            const nuvel::String serial(NewSerial());
            PrinterLibFacade facade(name, &model, &serial, c.in | others);
            EXPECT_EQ(c.out | others, facade.GetAttributes());
            EXPECT_EQ((c.out & 0x2) != 0, facade.IsUSB());
            // Binding also copies the address found for the name into the printer information.
            if (c.found) {
                EXPECT_EQ("127.0.0.2", facade.GetInfo().IP.ToUTF8String());
            }
        }
    }
}

// The bits are worked out only when a serial is bound. Here 0x21 keeps its 0x20 although the name
// has a stored address, where InitInfoBits shows binding clear it.
TEST_F(FacadeBindingTest, WithoutSerialTheWordStaysAsGiven) {
    const nuvel::String model(kUnlisted);
    PrinterLibFacade facade(NewName(), &model, nullptr, 0x22);
    EXPECT_EQ(0x22u, facade.GetAttributes());
    PrinterLibFacade network(nuvel::String(seqtest::kNetPrinterName), nullptr, nullptr, 0x21);
    EXPECT_EQ(0x21u, network.GetAttributes());
}

TEST_F(FacadeBindingTest, SetAttributesReplacesTheWord) {
    PrinterLibFacade facade(NewName(), nullptr, nullptr, 0x1);
    // The new word is not merged with the old one: 0x1 is gone, and the result is 0x80000002, not
    // 0x80000003.
    facade.SetAttributes(0x80000002);
    EXPECT_EQ(0x80000002u, facade.GetAttributes());
    EXPECT_TRUE(facade.IsUSB());
}

TEST(QueueNameSetTest, HasGENNV) {
    const char* names[] = {
        "NUVEL RX-J1600 Series",
        "NUVEL RX-J1600Q Series",
        "NUVEL RX-J1605 Series",
        "NUVEL RX-J2600 Series",
        "NUVEL RX-J2600Q Series",
        "NUVEL RX-J2605 Series",
        "NUVEL RX-K4200 Series",
        "NUVEL RX-K6200 Series",
        "NUVEL RX-K5300W Series",
        "NUVEL RX-G70000 Series",
        "NUVEL RX-G70000Z Series FpFy",
        "NUVEL RX-G70000Z Series LcLm",
        "NUVEL RX-N2700 Series",
        "NUVEL RX-N2700A Series",
        "NUVEL RX-G2100 Series",
        "NUVEL RX-J3900W Series",
        "NUVEL TL-4100",
    };
    for (const char* name : names) {
        EXPECT_TRUE(printerIO::ISearchPrinter::HasGENNV(name)) << name;
    }
    // The match is exact. A lower-case first word or one trailing space is enough to miss, so
    // callers have to pass the name unaltered.
    for (const char* name : {"nuvel RX-K5300W Series", "NUVEL RX-K5300W Series ", ""}) {
        EXPECT_FALSE(printerIO::ISearchPrinter::HasGENNV(name)) << "'" << name << "'";
    }
}

TEST_F(FacadeBindingTest, AttributesObject) {
    // The argument of GetAttributesObject picks the shape: false gives the monitoring keys with
    // the whole word as a decimal number (0x32 is 50), true gives workOffline instead.
    PrinterLibFacade facade(NewName(), nullptr, nullptr, 0x32);
    EXPECT_EQ(R"({"allowAutoMonitoring":false,"monitoring":true,"monitoringRawBit":50})",
              Serialized(facade.GetAttributesObject(false)));
    facade.SetAttributes(0x232);
    EXPECT_EQ(R"({"allowAutoMonitoring":false,"workOffline":true})",
              Serialized(facade.GetAttributesObject(true)));
    facade.SetAttributes(0x0);
    EXPECT_EQ(R"({"allowAutoMonitoring":true,"workOffline":false})",
              Serialized(facade.GetAttributesObject(true)));
}

// --- Models -----------------------------------------------------------------------------------

TEST_F(FacadeBindingTest, EmptyModelStillGetsTableAndSequences) {
    const nuvel::String serial(NewSerial());
    PrinterLibFacade facade(NewName(), nullptr, &serial, 0);
    // An empty model name counts as initialised, unlike an unlisted one. That allows a facade to
    // be built before the printer has told its model.
    EXPECT_TRUE(facade.IsInited());
    PrinterLibFacade unbound(NewName(), nullptr, nullptr, 0);
    EXPECT_FALSE(unbound.IsInited());  // no printer information
    picojson::object out;
    EXPECT_EQ(PIOErr::Sequence, unbound.GetStatus({}, out));
}

TEST_F(FacadeBindingTest, UnsupportedModel) {
    const nuvel::String model(kUnlisted);
    const nuvel::String serial(NewSerial());
    testsupport::TraceLines trace;
    PrinterLibFacade facade(NewName(), &model, &serial, 0);
    // A constructor cannot return the error, so the failed binding shows only in these two lines
    // and in IsInited; calling InitInfo again returns the code itself.
    EXPECT_EQ(1u, trace.Count("InitInfo", std::string("command spec create failed: ") + kUnlisted));
    EXPECT_EQ(1u,
              trace.Count("InitInfo", std::string("sequence spec create failed: ") + kUnlisted));
    EXPECT_FALSE(facade.IsInited());
    EXPECT_EQ(PIOErr::PrinterNotSupported, facade.InitInfo(serial.ToUTF8String()));
    // The model name is kept although no tables exist for it.
    EXPECT_EQ(model, facade.GetModelName());

    picojson::object out;
    // Queries on a facade that is not initialised answer Sequence, not PrinterNotSupported, and
    // leave the output object empty.
    EXPECT_EQ(PIOErr::Sequence, facade.GetStatus({}, out));
    EXPECT_EQ(PIOErr::Sequence, facade.GetCurrentMedia({}, out));
    EXPECT_EQ(PIOErr::Sequence, facade.GetMediaInfo({}, out));
    EXPECT_EQ(PIOErr::Sequence, facade.GetHistoryInfo({}, out));
    EXPECT_TRUE(out.empty());

    testsupport::TraceLines update;
    int interval = 10;
    printerIO::PrinterIOFacade io(NewName());
    picojson::object status, media, history1, history2, staticInfo;
    // Update answers PrinterOffline here, so the code alone does not tell why; the log line does.
    // The interval keeps the caller's value of 10.
    EXPECT_EQ(PIOErr::PrinterOffline,
              facade.Update(io, interval, status, media, history1, history2, staticInfo));
    EXPECT_EQ(1u, update.Count("Update", "fatal error: sequence not allowed."));
    EXPECT_EQ(10, interval);
}

class FacadeSimBindingTest : public facadetest::FacadeSimTest {};

// A printer operation on a served printer whose printer information names an unserved model:
// binding fails with -104, and that is the answer.
TEST_F(FacadeSimBindingTest, PrinterOperationOnUnsupportedModel) {
    // The model has to be set before the facade is created, because binding picks it up from the
    // shared printer information.
    info_->SetModelName(nuvel::String(kUnlisted));
    FacadeHandle facade = CreateFacade();
    ASSERT_TRUE(facade);
    EXPECT_FALSE(facade->IsInited());
    // Operations on the printer pass on the error from binding, while GetStatus below stops
    // earlier and answers Sequence.
    EXPECT_EQ(PIOErr::PrinterNotSupported, facade->CleanNozzle({}));
    picojson::object out;
    EXPECT_EQ(PIOErr::PrinterNotSupported, facade->GatherStatusSheet({}, out));
    EXPECT_EQ(PIOErr::Sequence, facade->GetStatus({}, out));
}

TEST_F(FacadeSimBindingTest, ModelLearntFromTheDeviceIDOfANetworkPrinter) {
    UseNetworkPrinter();
    // The text after DES: equals kUnlisted, the model name expected further down.
    Set({R"(deviceID="MFG:NUVEL;MDL:UNLISTED Series;DES:NUVEL UNLISTED Series;")"});
    const std::string serial = NewSerial("NET");
    // The printer reports the same serial that the facade is bound to, so opening it gives no
    // cause to bind to another one.
    Set({"serial=\"" + serial + "\""});
    const nuvel::String serialText(serial);
    FacadeHandle facade =
        PrinterLibFacade::CreateInstance(nuvel::String(printerName_), nullptr, &serialText, 0);
    ASSERT_TRUE(facade);
    EXPECT_TRUE(facade->IsInited());  // built for the empty name
    EXPECT_EQ(0x1u, facade->GetAttributes());
    testsupport::TraceLines trace;
    PrinterLibFacade::IOHolder io;
    // Opening reads the device ID, stores the name in the facade and in the printer information,
    // and binds again. No tables exist for that name, so a facade that was initialised stops being
    // so.
    EXPECT_EQ(PIOErr::PrinterNotSupported, facade->OpenPrinterFacade(io));
    EXPECT_FALSE(facade->IsInited());
    EXPECT_EQ(kUnlisted, facade->GetModelName().ToUTF8String());
    EXPECT_EQ(kUnlisted, facade->GetInfo().modelName.ToUTF8String());
    // At least one line is required, not exactly one: the number of binding attempts during
    // opening is left free.
    EXPECT_LE(1u, trace.Count("InitInfo", std::string("command spec create failed: ") + kUnlisted));
    // The registry outlives the test, so an entry made under a serial of the test's own is taken
    // out again.
    PrinterLib::PrinterInfo::Remove(serial);
}

TEST_F(FacadeSimBindingTest, SerialOfTheStatusRecordBinds) {
    // Unbound at first: the facade learns its serial from the printer.
    FacadeHandle facade =
        PrinterLibFacade::CreateInstance(nuvel::String(printerName_), nullptr, nullptr, 0);
    ASSERT_TRUE(facade);
    EXPECT_TRUE(facade->GetInfo().serial.ToUTF8String().empty());
    picojson::object out;
    // Command reads the printer's status, and the serial found there binds the facade.
    EXPECT_EQ(PIOErr::OK, facade->Command({}, out));
    EXPECT_EQ(serial_, facade->GetInfo().serial.ToUTF8String());
    // The registry still returns the fixture's object, so binding joined the existing entry and
    // did not replace it.
    EXPECT_EQ(info_.get(), PrinterLib::PrinterInfo::GetPointer(serial_).get());

    // A record without a serial keeps the binding.
    Set({R"(serial="")"});
    EXPECT_EQ(PIOErr::OK, facade->Command({}, out));
    EXPECT_EQ(serial_, facade->GetInfo().serial.ToUTF8String());

    // Another serial rebinds.
    const std::string second = NewSerial("SN");
    Set({"serial=\"" + second + "\""});
    EXPECT_EQ(PIOErr::OK, facade->Command({}, out));
    EXPECT_EQ(second, facade->GetInfo().serial.ToUTF8String());
    PrinterLib::PrinterInfo::Remove(second);
}

TEST_F(FacadeSimBindingTest, OpenFailureIsLoggedOnce) {
    const nuvel::String name = NewName();
    // No printer stands behind a new name, so opening it is bound to fail.
    FacadeHandle facade = PrinterLibFacade::CreateInstance(name, nullptr, nullptr, 0);
    ASSERT_TRUE(facade);
    testsupport::TraceLines trace;
    PrinterLibFacade::IOHolder io;
    const PIOErr opened = facade->OpenPrinterFacade(io);
    EXPECT_NE(PIOErr::OK, opened);
    EXPECT_TRUE(io);  // the failed printer stays in the holder
    // Lines under every tag are counted, so a second report of the same failure from another layer
    // would be noticed. The last check then ties the single line to OpenPrinterFacade, the name
    // and the code.
    std::size_t lines = 0;
    for (const auto& line : trace.Lines()) {
        // rfind with position 0 can match only at the start of the text, which makes it a prefix
        // test; the comparison adds 0 or 1.
        lines += line.text.rfind("open failed: ", 0) == 0;
    }
    EXPECT_EQ(1u, lines);
    EXPECT_EQ(1u, trace.Count("OpenPrinterFacade", nuvel::string_util::JoinString(
                                                       "open failed: ", name, " error: ", opened)));
}

}  // namespace

// A main of its own is needed to register the environment, which has to happen before
// RUN_ALL_TESTS: GoogleTest sets it up ahead of the first test and tears it down after the last.
// GoogleTest also takes ownership of the object, so it is not deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new facadetest::FacadeEnvironment);
    return RUN_ALL_TESTS();
}
