// Static printer information, the firmware version exchange and the cached-history answers of
// the served model's sequence, against the simulated printer.

#include "SequenceFixture.h"

namespace seqtest {
namespace {

using Names = std::vector<std::string>;

// Byte pattern, as Hex renders it, that picks the firmware version exchange out of the simulator's
// control exchanges. The reply override in FirmwareAnswers and the send fault below both match on
// it, so a changed command must be updated here or neither fault takes effect.
const std::string kFirmwareMatch = Hex("\"vi\" 01 00 00");

class VorlanSequenceStaticInfoTest : public SequenceTest {
  protected:
    // Passes the same info_ on each call, so whatever one gathering stores there (model, region,
    // firmware version, cached media) is the starting state of the next one in the same test.
    PIOErr Gather(picojson::object& out) {
        return sequence_->GatherPrinterStaticInfo(IO(), *info_, *spec_, picojson::object(), out);
    }
    // Replaces the printer's answer to the version exchange. The notation mixes quoted text with
    // hex bytes and is converted by Hex before it is placed in the JSON fault.
    void FirmwareAnswers(const std::string& notation) {
        Fault(R"({"on":"controlExchange","match":")" + kFirmwareMatch + R"(","reply":")" +
              Hex(notation) + R"("})");
    }
    picojson::object BaseMedia() const { return Cache<picojson::object>("baseMedia"); }
    // Stores a non-empty marker object, so that a later reset shows as an empty cache and a kept
    // cache still has the member "x".
    void SetBaseMedia() {
        picojson::object marked{{"x", picojson::value(1.0)}};
        info_->SetCache("baseMedia", marked);
    }
    // picojson::object is an ordered map, so the names come out alphabetically whatever order they
    // were written in. Expected lists must be sorted the same way.
    static std::vector<std::string> Keys(const picojson::object& out) {
        std::vector<std::string> keys;
        for (const auto& member : out) {
            keys.push_back(member.first);
        }
        return keys;
    }
};

// --- Firmware version ---------------------------------------------------------------------

TEST_F(VorlanSequenceStaticInfoTest, FirmwareVersionFormsInOrder) {
    struct Row {
        const char* reply;  // byte notation; "" for a send fault
        int result;
        const char* version;
        const char* log;  // under GetFirmVersionString; "" for none
    };
    // The accepted forms carry the version after "vi:00:", with or without the leading H byte.
    // "NA" in that place is returned as an ordinary version with result 0, while "vi:NA" without
    // the "00:" is an error of -101 whose log text depends on whether H came first.
    const Row rows[] = {
        {"H \"vi:00:2.10\" T", 0, "2.10", ""},
        {"\"vi:00:2.10\" T", 0, "2.10", ""},
        {"\"vi:00:NA\" T", 0, "NA", ""},  // the second form shadows the third
        {"\"vi:NA\" T", -101, "", "parsing firm version failed: ReplyResult NA"},
        {"H \"vi:NA\" T", -101, "", "parsing firm version failed: ReplyResult FAILED"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        // Each row starts from a newly initialised printer, paired with the CloseIO at the end of
        // the loop, so that the next IO() opens a new connection to it.
        ASSERT_EQ(0, Sim({"init", state_, "--serial", serial_}));
        FirmwareAnswers(row.reply);
        testsupport::TraceLines trace;
        std::string version = "unchanged";
        EXPECT_EQ(row.result, sequence_->GetFirmVersionString(IO(), *spec_, version));
        // The output is compared only on success; what a failed call leaves in the variable is not
        // part of the tested contract.
        if (row.result == 0) {
            EXPECT_EQ(row.version, version);
        }
        // Tests the first character of the expected text: an empty string asks for no matching
        // line, any other text for exactly one.
        EXPECT_EQ(*row.log ? 1u : 0u, trace.Count("GetFirmVersionString", row.log))
            << LogOf("GetFirmVersionString");
        CloseIO();
    }
}

TEST_F(VorlanSequenceStaticInfoTest, FirmwareSendFaultIsReturnedAndLogged) {
    // A status in place of a reply makes the exchange itself fail, unlike the NA rows above, where
    // a reply arrives and is then rejected.
    Fault(R"({"on":"controlExchange","match":")" + kFirmwareMatch + R"(","status":-1})");
    std::string version;
    EXPECT_NE(0, sequence_->GetFirmVersionString(IO(), *spec_, version));
    EXPECT_EQ(1u, LoggedPrefix("GetFirmVersionString", "getting firm version failed: PIOErr::"))
        << LogOf("GetFirmVersionString");
}

TEST_F(VorlanSequenceStaticInfoTest, FirmwareVersionBytesAreCopiedUndecoded) {
    // E9 FF is not valid UTF-8. Both bytes must survive between the "vi:00:" prefix and the T
    // terminator, so the version has to be handled as raw bytes.
    FirmwareAnswers("\"vi:00:1.\" E9 FF T");
    std::string version;
    ASSERT_EQ(0, sequence_->GetFirmVersionString(IO(), *spec_, version));
    EXPECT_EQ(std::string("1.\xE9\xFF"), version);
}

// --- GatherPrinterStaticInfo --------------------------------------------------------------

TEST_F(VorlanSequenceStaticInfoTest, UsbPrinterGivesAllMembersAndANullAddress) {
    info_->SetIP(nuvel::String("10.0.0.9"));
    picojson::object out;
    EXPECT_EQ(0, Gather(out));
    EXPECT_EQ("NUVEL RX-K5300W Series", out.at("modelName").get<std::string>());
    EXPECT_EQ("1.00", out.at("firmVersion").get<std::string>());
    EXPECT_EQ("20", out.at("regionID").get<std::string>());
    // The member must be present and null rather than absent; the count is asserted first because
    // at() throws on a missing key.
    ASSERT_EQ(1u, out.count("ipv4"));
    EXPECT_TRUE(out.at("ipv4").is<picojson::null>());
    EXPECT_EQ("", info_->GetIP().ToUTF8String());
    EXPECT_EQ("1.00", info_->GetFirmVersion().ToUTF8String());
    EXPECT_EQ("20", info_->GetRegionID().ToUTF8String());
}

TEST_F(VorlanSequenceStaticInfoTest, NetworkPrinterGivesItsAddress) {
    UseNetworkPrinter();
    Set({"ipv4=\"192.168.7.21\""});
    picojson::object out;
    EXPECT_EQ(0, Gather(out));
    EXPECT_EQ("192.168.7.21", out.at("ipv4").get<std::string>());
    EXPECT_EQ("192.168.7.21", info_->GetIP().ToUTF8String());
}

TEST_F(VorlanSequenceStaticInfoTest, KnownModelIsNotAskedOfThePrinter) {
    UseNetworkPrinter();
    // The region has to be known as well as the model, since an unknown region also causes a
    // device-ID read and the check for no such calls would fail.
    info_->SetRegionID(nuvel::String("20"));
    picojson::object out;
    EXPECT_EQ(0, Gather(out));
    EXPECT_TRUE(CallLines("control", "8").empty()) << "no device-ID read";
    EXPECT_EQ("NUVEL RX-K5300W Series", out.at("modelName").get<std::string>());
}

TEST_F(VorlanSequenceStaticInfoTest, UnknownModelAndRegionComeFromTheDeviceIdAndAreStored) {
    UseNetworkPrinter();
    // RID:31 differs from the region "20" seen in the other tests, so a region of "31" can only
    // have come from this device ID.
    Set({"deviceID=\"MFG:NUVEL;MDL:RX-J3900W Series;DES:NUVEL RX-J3900W Series;RID:31;\""});
    info_->SetModelName(nuvel::String());
    picojson::object out;
    EXPECT_EQ(0, Gather(out));
    EXPECT_FALSE(CallLines("control", "8").empty());
    EXPECT_EQ("NUVEL RX-J3900W Series", out.at("modelName").get<std::string>());
    EXPECT_EQ("31", out.at("regionID").get<std::string>());
    EXPECT_EQ("NUVEL RX-J3900W Series", info_->GetModelName().ToUTF8String());
    EXPECT_EQ("31", info_->GetRegionID().ToUTF8String());
}

// The steps run in the order model name, firmware version, region. Each block fails one step later
// than the block before, and the keys left in the output show how far it got. The blocks share
// info_, so each must restore what the previous one cleared.
TEST_F(VorlanSequenceStaticInfoTest, StepsStopAtTheFirstFailureKeepingWhatWasWritten) {
    {
        SCOPED_TRACE("device ID without a model description");
        UseNetworkPrinter();
        Set({"deviceID=\"MFG:NUVEL;RID:20;\""});
        info_->SetModelName(nuvel::String());
        picojson::object out;
        EXPECT_EQ(-101, Gather(out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(
            1u, Logged("GatherPrinterStaticInfo", "GetDeviceIDString error: PIOErr::PrinterReply"));
    }
    {
        SCOPED_TRACE("firmware not available");
        // The model is known again, so the first step passes and the version reply is what fails.
        info_->SetModelName(nuvel::String(PrinterLib::s_ModelName_K53));
        FirmwareAnswers("\"vi:NA\" T");
        picojson::object out;
        EXPECT_EQ(-101, Gather(out));
        EXPECT_EQ((std::vector<std::string>{"modelName"}), Keys(out));
        EXPECT_EQ(1u, Logged("GatherPrinterStaticInfo",
                             "GetFirmVersionString error: PIOErr::PrinterReply"));
    }
    {
        SCOPED_TRACE("device ID without a region");
        // Initialising again gives a printer with a working version exchange, which the expected
        // "firmVersion" key depends on.
        ASSERT_EQ(0, Sim({"init", state_, "--serial", serial_, "--kind", "net"}));
        Set({"deviceID=\"MFG:NUVEL;DES:NUVEL RX-K5300W Series;\""});
        // Clearing the region forces it to be read from the device ID, which here has no RID
        // field.
        info_->SetRegionID(nuvel::String());
        picojson::object out;
        EXPECT_EQ(-101, Gather(out));
        EXPECT_EQ((std::vector<std::string>{"firmVersion", "modelName"}), Keys(out));
        EXPECT_EQ(1u, Logged("GatherPrinterStaticInfo",
                             "GetDeviceRegionString error: PIOErr::PrinterReply"));
    }
}

// The cached base media belongs to one firmware version. Gathering compares the version just read
// with the one stored in info_ and empties the cache when they differ; a version that was never
// stored counts as different.
TEST_F(VorlanSequenceStaticInfoTest, BaseMediaIsResetWhenTheFirmwareVersionChanges) {
    SetBaseMedia();
    picojson::object out;
    ASSERT_EQ(0, Gather(out));
    EXPECT_TRUE(BaseMedia().empty()) << "the first gathering: no version was stored";

    // The marker is set again because the first gathering removed it. Version "1.00" is now stored
    // and read again, so this time the marker must stay.
    SetBaseMedia();
    ASSERT_EQ(0, Gather(out));
    EXPECT_EQ(1u, BaseMedia().count("x")) << "same version";

    // Moves the printer from "1.00" to "2.00" while info_ still holds the old version.
    Set({"firmware=\"2.00\""});
    ASSERT_EQ(0, Gather(out));
    EXPECT_TRUE(BaseMedia().empty()) << "new version";
    EXPECT_EQ("2.00", out.at("firmVersion").get<std::string>());
}

TEST_F(VorlanSequenceStaticInfoTest, DeviceInfoTakesFirmwareAndRegionAndAlwaysSucceeds) {
    EXPECT_EQ(0, sequence_->GatherPrinterDeviceInfo(IO(), *info_, *spec_));
    EXPECT_EQ("1.00", info_->GetFirmVersion().ToUTF8String());
    EXPECT_EQ("20", info_->GetRegionID().ToUTF8String());

    // The version exchange now fails, yet the result stays 0 and the "1.00" stored by the first
    // call is kept, so callers can't detect the failure from the result.
    FirmwareAnswers("\"vi:NA\" T");
    EXPECT_EQ(0, sequence_->GatherPrinterDeviceInfo(IO(), *info_, *spec_));
    EXPECT_EQ("1.00", info_->GetFirmVersion().ToUTF8String());
}

// --- Answers from nothing -----------------------------------------------------------------

TEST_F(VorlanSequenceStaticInfoTest, HistoryAnswersByKind) {
    struct Row {
        const char* args;
        int result;
    };
    // The kind is matched with regard to case. "Job", a number and a missing member all give -1,
    // whereas the recognised kind "monitoring" gives -104, the not-supported result.
    for (const Row& row :
         {Row{R"({"history":"job"})", 0}, Row{R"({"history":"monitoring"})", -104},
          Row{R"({"history":"Job"})", -1}, Row{R"({"history":3})", -1}, Row{"{}", -1}}) {
        picojson::value args;
        // picojson::parse returns an error message, so an empty string means the row's JSON was
        // read.
        ASSERT_TRUE(picojson::parse(args, row.args).empty());
        picojson::object out;
        EXPECT_EQ(row.result,
                  sequence_->GetHistoryInfoCache(*info_, args.get<picojson::object>(), out))
            << row.args;
        EXPECT_TRUE(out.empty()) << row.args;
    }
    picojson::object out;
    // The direct calls must agree with the dispatch by kind above: 0 for jobs and -104 for
    // monitoring, with nothing written.
    EXPECT_EQ(0, sequence_->GetJobInfoCache(*info_, picojson::object(), out));
    EXPECT_EQ(-104, sequence_->GetMonitoringInfoCache(*info_, picojson::object(), out));
    EXPECT_TRUE(out.empty());
}

TEST_F(VorlanSequenceStaticInfoTest, LongTermInfoIsTwoEmptyObjectsWithoutPrinterIO) {
    // Opens the connection before the journal is cleared, so that commands sent on opening aren't
    // counted against the gathering.
    IO();
    ClearJournal();
    picojson::object out;
    EXPECT_EQ(0, sequence_->GatherLongTermInfo(IO(), *info_, *spec_, picojson::object(), out));
    EXPECT_EQ(R"({"jobData":{},"monitoring":{}})", picojson::value(out).serialize());
    EXPECT_TRUE(Commands().empty());
}

TEST_F(VorlanSequenceStaticInfoTest, DefaultMediaIsDeclined) {
    // As in the test above, the connection is opened first so that the empty journal at the end
    // speaks only for the calls made here.
    IO();
    ClearJournal();
    picojson::object out;
    std::vector<picojson::value> list;
    nuvel::String master;
    EXPECT_EQ(-104,
              sequence_->GetDefaultMediaInfoCache(IO(), *info_, *spec_, picojson::object(), out));
    EXPECT_EQ(-104, sequence_->GetDefaultMediaInfoCache(*info_, picojson::object(), out));
    EXPECT_EQ(-104, sequence_->GetDefaultMediaInfoCache(*info_, picojson::object(), list, out));
    EXPECT_EQ(-104,
              sequence_->GatherDefaultMediaInfo(IO(), *info_, *spec_, picojson::object(), out));
    EXPECT_EQ(-104, sequence_->GetMasterPCInfo(IO(), *spec_, master));
    // Only the first form logs.
    EXPECT_EQ(1u, Logged("GetDefaultMediaInfoCache",
                         "GetDefaultMediaInfoCache error: PIOErr::PrinterNotSupported"))
        << LogOf("");
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(
        PrinterLib::VorlanSequence::GetAvailable3LayersMedia(nuvel::String("x"), nuvel::String()));
}

}  // namespace
}  // namespace seqtest

// The environment must be registered before RUN_ALL_TESTS for its set-up to run ahead of the
// tests. GoogleTest takes ownership of the pointer, so it must not be deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new seqtest::SequenceEnvironment);
    return RUN_ALL_TESTS();
}
