// Media gathering and the media caches against the simulated printer with valid custom banks,
// the standard-media file under the root's MediaDock folder and the fake media-setting SDK.

#include <dlfcn.h>

#include <cstdio>
#include <fstream>

#include "CancelledThread.h"
#include "FakeQmfSdk.h"
#include "LockHolder.h"
#include "MediaIDManager.h"
#include "SequenceFixture.h"
#include "SystemRoot.h"
#include "fake_qmf_sdk.h"

namespace seqtest {
namespace {

namespace fs = boost::filesystem;
using Names = std::vector<std::string>;

std::string Dock() {
    return nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel MediaDock/");
}
// Standard-media file for this model. Tests that do not write it run without genuine media, or
// with a file of another name.
std::string ModelFile() {
    return Dock() + "StandardMedia/RX-K5300W Series.dat";
}

// The request of one bank read, as the journal writes it.
std::string BankRequest(int bank) {
    char notation[64];
    // The bank goes in as one byte, so 30 becomes 1E. The last byte is 00 for a single bank, where
    // the bank list request has bank 00 and C0.
    std::snprintf(notation, sizeof(notation), "65 78 08 00 01 00 00 00 1B 00 %02X 00", bank);
    return Hex(notation);
}

// Commands of a gathering that has no stored counters: the bank list, then banks 1 to 30 in
// ascending order, the last as 1E. Tests also use it to show that a failed gathering left nothing
// to build on.
Names FirstGatheringCommands() {
    Names names{"ex011B_C0"};
    for (int bank = 1; bank <= 30; ++bank) {
        char name[32];
        std::snprintf(name, sizeof(name), "ex011B_00 %02X", bank);
        names.push_back(name);
    }
    return names;
}

// Returns JSON text, so strings keep their quotes: a name reads "\"Custom 05\"" and a number "5".
// An absent key gives a marker that is no valid JSON and so cannot be mistaken for a value.
std::string Serialized(const picojson::object& object, const std::string& key) {
    const auto it = object.find(key);
    return it == object.end() ? "<missing>" : it->second.serialize();
}

// Builds the list without spaces, as picojson serializes an array: AllBanks(3) is "[1,2,3]".
std::string AllBanks(int last) {
    std::string text = "[";
    for (int bank = 1; bank <= last; ++bank) {
        text += (bank > 1 ? "," : "") + std::to_string(bank);
    }
    return text + "]";
}

// Tests change the simulated printer's banks or replace single replies, then call Gather and look
// at the caches in info_, the stored media IDs and the log. A bank's record in the list carries a
// change counter in its eighth byte; a gathering compares it with the stored one and reads the
// bank again only if they differ.
class VorlanSequenceMediaTest : public SequenceTest {
  protected:
    void SetUp() override {
        SequenceTest::SetUp();
        fs::create_directories(
            nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/"));
        fs::create_directories(Dock());
        // This count is static and a gathering with genuine media raises it, to 80 in one test. It
        // is set here and again in TearDown so that no test inherits the value of another.
        PrinterLib::s_MaxMediaCount = 30;
        UseValidBanks();
    }
    void TearDown() override {
        PrinterLib::s_MaxMediaCount = 30;
        // Both folders outlast the fixture object. Left in place, the media file or the fake SDK
        // would change the result of tests that expect to run without them.
        fs::remove_all(Dock());
        fs::remove_all(qmfsdk::FrameworkPath());
        SequenceTest::TearDown();
    }

    // Runs a whole gathering with empty options. `out` gets "media" and "utc" only if a bank was
    // read; otherwise it keeps what it held.
    PIOErr Gather(picojson::object& out) {
        return sequence_->GatherMediaInfo(IO(), *info_, *spec_, picojson::object(), out);
    }
    PIOErr Gather() {
        picojson::object out;
        return Gather(out);
    }

    std::string BankParams(int bank) const {
        return State()
            .at("banks")
            .get<picojson::array>()
            .at(bank - 1)
            .get<picojson::object>()
            .at("params")
            .to_str();
    }
    // Sets the list record and, if given, the parameters in one step. Empty `params` leaves the
    // stored ones alone. For the bank to be read again, the counter in `record` must differ from
    // the cached one, as 02 in "000001000000000201" differs from 01.
    void SetBank(int bank, const std::string& record, const std::string& params = "") {
        const std::string b = "banks." + std::to_string(bank - 1);
        std::vector<std::string> assignments{b + ".record=\"" + record + "\""};
        if (!params.empty()) {
            assignments.push_back(b + ".params=\"" + params + "\"");
        }
        Set(assignments);
    }
    // Bank `bank`'s parameters with the record `from` (hex) replaced by `to`.
    std::string ParamsWith(int bank, const std::string& from, const std::string& to) {
        std::string params = BankParams(bank);
        // Searches the hex digits and replaces the first match only. The length bytes around it
        // are not adjusted, so `to` should be as long as `from`, like the nine characters each of
        // "Custom 07" and "Seventh!!".
        const std::size_t at = params.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        return at == std::string::npos ? params : params.replace(at, from.size(), to);
    }
    // Disturbs a single read of one bank. `effect` is a JSON member without braces or outer
    // commas, such as "status":-1 or "reply":"...". After one use the bank answers normally again.
    void FaultBank(int bank, const std::string& effect) {
        Fault(R"({"on":"controlExchange","match":")" + BankRequest(bank) + R"(",)" + effect +
              R"(,"times":1})");
    }

    picojson::object User() const { return Cache<picojson::object>("userMediaCache"); }
    // Tells a bank that is not cached, "<no bank>", from a cached bank without this member,
    // "<missing>".
    std::string UserMember(int bank, const std::string& name) const {
        const picojson::object user = User();
        const auto it = user.find(std::to_string(bank));
        if (it == user.end() || !it->second.is<picojson::object>()) {
            return "<no bank>";
        }
        return Serialized(it->second.get<picojson::object>(), name);
    }
    std::string Counters() const {
        return picojson::value(Cache<picojson::array>("media_changed_info")).serialize();
    }
    // Media IDs as stored on disk for this serial number, indexed by bank number. Index 0 belongs
    // to no bank, so there is one slot more than the highest bank.
    std::vector<uint32_t> Slots() const {
        MediaIDStorageReader reader{nuvel::String(serial_)};
        return reader.Get();
    }

    // A failed gathering: its result, one line per (function, text prefix), nothing cached.
    void ExpectFailure(PIOErr result,
                       const std::vector<std::pair<std::string, std::string>>& lines) {
        // Runs the gathering itself, so the fault has to be set before the call. The checks for
        // empty caches hold only if no gathering has succeeded earlier in the test.
        EXPECT_EQ(result, Gather());
        for (const auto& line : lines) {
            EXPECT_EQ(1u, LoggedPrefix(line.first, line.second)) << line.second << "\n"
                                                                 << LogOf("");
        }
        EXPECT_TRUE(User().empty());
        EXPECT_EQ("[]", Counters());
        EXPECT_EQ("", Cache<std::string>("mediaUpdateDate"));
    }

    static void WriteFile(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a gathering reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
};

TEST_F(VorlanSequenceMediaTest, FirstGatheringReadsEveryBankAndCachesThem) {
    picojson::object out;
    ASSERT_EQ(0, Gather(out)) << LogOf("");
    EXPECT_EQ(FirstGatheringCommands(), Commands());
    EXPECT_EQ(AllBanks(30), Serialized(out, "media"));
    // Stops the test here if the member is absent, because at() below would throw.
    ASSERT_TRUE(out.count("utc"));
    EXPECT_EQ(out.at("utc").to_str(), Cache<std::string>("mediaUpdateDate"));
    EXPECT_EQ(23u, out.at("utc").to_str().size()) << "yyyy-mm-dd hh:mm:ss.mmm";
    EXPECT_EQ(30u, Cache<picojson::array>("media_changed_info").size());
    EXPECT_EQ(32u, User().size()) << "30 banks, user_min, user_max";
    EXPECT_EQ("\"Custom 05\"", UserMember(5, "MediaName"));
    EXPECT_EQ("5", UserMember(5, "No"));
    EXPECT_EQ("5030", UserMember(30, "MediaID"));
    EXPECT_EQ("1", Serialized(User(), "user_min"));
    EXPECT_EQ("30", Serialized(User(), "user_max"));
    const std::vector<uint32_t> slots = Slots();
    // Slots 0 to 30. The valid banks have media IDs of 5000 plus the bank number, so slot 30 holds
    // 5030.
    ASSERT_EQ(31u, slots.size());
    EXPECT_EQ(5001u, slots[1]);
    EXPECT_EQ(5030u, slots[30]);
    EXPECT_EQ(0u, slots[0]);
}

TEST_F(VorlanSequenceMediaTest, LaterGatheringsReadOnlyTheBanksWhoseCounterMoved) {
    ASSERT_EQ(0, Gather());
    const std::string stamp = Cache<std::string>("mediaUpdateDate");
    ClearJournal();
    // A member of the caller's own makes it visible that a gathering without changes neither
    // clears nor extends `out`.
    picojson::object out{{"keep", picojson::value(1.0)}};
    ASSERT_EQ(0, Gather(out));
    EXPECT_EQ(Names{"ex011B_C0"}, Commands());
    EXPECT_EQ(R"({"keep":1})", picojson::value(out).serialize()) << "out untouched";
    EXPECT_EQ(stamp, Cache<std::string>("mediaUpdateDate"));

    // Counter 2 replaces the cached 1. The new name has the same length as the old one, so the
    // length bytes in the parameters still fit.
    SetBank(7, "000001000000000201", ParamsWith(7, Hex("\"Custom 07\""), Hex("\"Seventh!!\"")));
    ClearJournal();
    ASSERT_EQ(0, Gather(out));
    EXPECT_EQ((Names{"ex011B_C0", "ex011B_00 07"}), Commands());
    EXPECT_EQ("[7]", Serialized(out, "media"));
    EXPECT_EQ("\"Seventh!!\"", UserMember(7, "MediaName"));
    EXPECT_EQ("\"Custom 08\"", UserMember(8, "MediaName")) << "other banks stay cached";
    // Index 6 is bank 7: the stored counter follows the printer, so the bank is not read again
    // next time.
    EXPECT_EQ(2.0, Cache<picojson::array>("media_changed_info").at(6).get<double>());
}

TEST_F(VorlanSequenceMediaTest, StoredCountersThatCannotBeCutCountAsChanged) {
    ASSERT_EQ(0, Gather());
    std::vector<picojson::value> counters = Cache<picojson::array>("media_changed_info");
    // Entries 4 and 5 belong to banks 5 and 6. Values of this size fit no integer type, and
    // converting them would be undefined behaviour, so they have to count as different without a
    // conversion.
    counters.at(4) = picojson::value(1e300);
    counters.at(5) = picojson::value(-1e300);
    info_->SetCache("media_changed_info", counters);
    ClearJournal();
    picojson::object out;
    ASSERT_EQ(0, Gather(out));
    EXPECT_EQ("[5,6]", Serialized(out, "media"));

    // A stored entry that is no number at all fails the gathering; nothing is replaced.
    counters = Cache<picojson::array>("media_changed_info");
    // The gathering before this has replaced the two huge values, so the string in bank 3's entry
    // is the only bad one left.
    counters.at(2) = picojson::value(std::string("3"));
    info_->SetCache("media_changed_info", counters);
    const std::string stamp = Cache<std::string>("mediaUpdateDate");
    EXPECT_EQ(PIOErr::PrinterReply, Gather());
    EXPECT_EQ(stamp, Cache<std::string>("mediaUpdateDate"));
}

TEST_F(VorlanSequenceMediaTest, ABankListOfTenRecordsComparesBanksOneToTen) {
    ASSERT_EQ(0, Gather());
    std::string records;
    for (int bank = 1; bank <= 10; ++bank) {
        records += bank == 10 ? " 00 00 01 00 00 00 00 05 01" : " 00 00 01 00 00 00 00 01 01";
    }
    // The length field 5A 00 is 90: ten records of nine bytes. Only bank 10 has a counter, 05,
    // that differs from the cached 1.
    Fault(R"({"on":"controlExchange","match":")" + Hex("65 78 08 00 01 00 00 00 1B 00 00 C0") +
          R"(","reply":")" + Hex("H \"ex:\" 00 00 C0 5A 00" + records + " T") + R"(","times":1})");
    ClearJournal();
    picojson::object out;
    ASSERT_EQ(0, Gather(out)) << LogOf("");
    EXPECT_EQ((Names{"ex011B_C0", "ex011B_00 0A"}), Commands());
    EXPECT_EQ("[10]", Serialized(out, "media"));
    EXPECT_EQ("[1,1,1,1,1,1,1,1,1,5]", Counters()) << "one counter per record of the reply";
}

TEST_F(VorlanSequenceMediaTest, BankBytesHolding3B0CAreReadWhole) {
    // Bank 5's list record carries 3B 0C, bank 3's suction values are 3B and 0C.
    SetBank(5, "00003B0C0000000101");
    // Id 07, length 02, then the two suction values. Hex 3B and 0C come back as 59 and 12 below,
    // and the name shows that the parameters were not cut off at these bytes.
    SetBank(3, "000001000000000101", ParamsWith(3, "07020203", "07023B0C"));
    ASSERT_EQ(0, Gather()) << LogOf("");
    EXPECT_EQ("59", UserMember(3, "CutSheetSuction"));
    EXPECT_EQ("12", UserMember(3, "RollPaperSuction"));
    EXPECT_EQ("\"Custom 03\"", UserMember(3, "MediaName"));
    // Bank 30 is the last record, behind bank 5 with its 3B 0C. Its new counter can only be
    // noticed if the list is read to the end.
    SetBank(30, "000001000000000701");
    ClearJournal();
    picojson::object out;
    ASSERT_EQ(0, Gather(out));
    EXPECT_EQ("[30]", Serialized(out, "media")) << "all 30 records compared";
}

TEST_F(VorlanSequenceMediaTest, SendFaultOnABankCachesNothing) {
    // Banks 1 and 2 have been read by the time bank 3 fails. Their data is dropped too, since
    // stored counters without complete bank data would keep the next gathering from reading the
    // rest.
    FaultBank(3, R"("status":-1)");
    EXPECT_NE(0, Gather());
    EXPECT_EQ(1u, LoggedPrefix("GatherChangedMediaInfo", "error PIOErr::")) << LogOf("");
    EXPECT_EQ(1u, LoggedPrefix("GatherUserMediaInfo", "GetChangedMediaInfo error: PIOErr::"));
    EXPECT_TRUE(User().empty());
    EXPECT_EQ("[]", Counters());
    EXPECT_EQ("", Cache<std::string>("mediaUpdateDate"));
    ClearJournal();
    ASSERT_EQ(0, Gather());
    EXPECT_EQ(FirstGatheringCommands(), Commands()) << "the next gathering reads all 30 again";
}

TEST_F(VorlanSequenceMediaTest, GarbageBankReplyFailsTheGatheringWithBadArguments) {
    // The exchange succeeds here but the reply does not parse. Both functions log the failure, and
    // the caller gets BadArguments, not PrinterReply.
    FaultBank(3, R"("reply":"DEADBEEF")");
    ExpectFailure(PIOErr::BadArguments,
                  {{"GatherChangedMediaInfo",
                    "Parse error ReplyResult FAILED. Request: ZXgIAAEAAAAbAAMA Reply: 3q2+7w"},
                   {"GatherChangedMediaInfo", "error request: Parse"},
                   {"GatherUserMediaInfo", "GetChangedMediaInfo error: PIOErr::BadArguments"}});
}

TEST_F(VorlanSequenceMediaTest, UnknownRollMarginSelectorFailsWithBadArguments) {
    // Changes the first of the three value bytes behind 1E 03 from 01 to 02. As bank 30 is read
    // last, 29 good banks are discarded with it.
    SetBank(30, "000001000000000101", ParamsWith(30, "1E03010505", "1E03020505"));
    ExpectFailure(PIOErr::BadArguments,
                  {{"GatherChangedMediaInfo", "error request: RollMargin"},
                   {"GatherUserMediaInfo", "GetChangedMediaInfo error: PIOErr::BadArguments"}});
}

// "ex:NA" behind the header matches the bank form (mm2 'A', the reply ending after nL): the
// cleared reply field then lacks every id, so bank 2's settings are never cached as bank 3's.
TEST_F(VorlanSequenceMediaTest, ShortBankReplyNeverShowsThePreviousBank) {
    FaultBank(3, R"("reply":")" + Hex("H \"ex:NA\" T") + "\"");
    // 65 is the character code of 'A', taken from the place where the bank number is expected.
    ExpectFailure(PIOErr::PrinterReply,
                  {{"GatherChangedMediaInfo", "error bank number. send: 3 result: 65"},
                   {"GatherChangedMediaInfo", "error printer reply: "},
                   {"GatherUserMediaInfo", "GetChangedMediaInfo error: PIOErr::PrinterReply"}});
}

TEST_F(VorlanSequenceMediaTest, EchoedBankOtherThanAskedIsLoggedAndCachedUnderTheAskedBank) {
    const std::string params = BankParams(3);
    char length[8];
    // Two hex digits make a byte, so size / 2 is the parameter length, written low byte first as
    // the reply needs it.
    std::snprintf(length, sizeof(length), "%02X %02X", unsigned(params.size() / 2 & 0xFF),
                  unsigned(params.size() / 2 >> 8));
    // The reply names bank 4 but carries bank 3's parameters. The differing number is only logged,
    // so the gathering succeeds and the data goes under the bank that was asked for.
    FaultBank(3, R"("reply":")" + Hex("H \"ex:\" 00 04 00 " + std::string(length)) + params +
                     Hex("T") + "\"");
    ASSERT_EQ(0, Gather()) << LogOf("");
    EXPECT_EQ(1u, Logged("GatherChangedMediaInfo", "error bank number. send: 3 result: 4"));
    EXPECT_EQ("\"Custom 03\"", UserMember(3, "MediaName"));
    EXPECT_EQ("3", UserMember(3, "No"));
}

TEST_F(VorlanSequenceMediaTest, HeldMediaIdentifierLockKeepsCachesAndReadsTheBanksAgain) {
    {
        // Creates the storage and its lock file. The inner scope destroys the writer first, so
        // that it does not hold the lock itself when LockHolder takes it.
        MediaIDStorageWriter maker{nuvel::String(serial_), 30};
        ASSERT_FALSE(maker.GetWritable().empty()) << "the lock file exists";
    }
    const fs::path lock(nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/temp/"
                                          "MediaIDManager/") +
                        serial_ + "_Lock");
    testsupport::LockHolder holder(lock);
    ASSERT_TRUE(holder.IsHeld());
    // The banks can be read but their media IDs cannot be stored. The counters stay unset as well,
    // which is why all 30 banks are read again after the release.
    EXPECT_EQ(PIOErr::PrinterReply, Gather());
    EXPECT_TRUE(User().empty());
    EXPECT_EQ("[]", Counters());
    holder.Release();
    ClearJournal();
    ASSERT_EQ(0, Gather());
    EXPECT_EQ(FirstGatheringCommands(), Commands());
    EXPECT_EQ(5030u, Slots().at(30));
}

TEST_F(VorlanSequenceMediaTest, RegionAskedOfThePrinterIsNeverStored) {
    ASSERT_EQ(0, Gather());
    EXPECT_EQ(nuvel::String(), info_->GetRegionID());

    UseNetworkPrinter();
    UseValidBanks();
    // With this device ID the genuine media step fails with PrinterReply. It runs before the
    // custom media, so the whole gathering ends there and the bank list is not requested.
    Set({"deviceID=\"MFG:NUVEL;CMD:GENNV;MDL:RX-K5300W Series;DES:NUVEL RX-K5300W Series;\""});
    picojson::object out;
    EXPECT_EQ(PIOErr::PrinterReply, Gather(out));
    EXPECT_EQ(1u, Logged("GatherMediaInfo", "GatherGenuineMediaInfo error: PIOErr::PrinterReply"))
        << LogOf("");
    EXPECT_TRUE(out.empty());
    for (const std::string& name : Commands()) {
        EXPECT_NE("ex011B_C0", name) << "no custom media read";
    }
}

TEST_F(VorlanSequenceMediaTest, GenuineMediaFromTheFileAndTheSdk) {
    testsupport::InstallFakeQmfSdk("libfake-qmf-sdk.so");
    // Keeps the fake loaded across the gathering, so that its call record survives.
    void* fake = dlopen(qmfsdk::ExecutablePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, fake);
    // Banks 31 to 33 have usable media IDs, 4711 being one that the fake SDK does not know. Bank
    // 34 has a number too large for an ID and bank 35 a string. Banks 36 to 80 are within the
    // range but absent.
    WriteFile(ModelFile(), R"({"RX-K5300W Series": {"min": 31, "max": 80,
        "31": {"MediaID": 1001, "MediaName": "file name", "Kept": 1, "region": {"20": {}}},
        "32": {"MediaID": 1002, "region": {"20": {"LegacyBaseMedia": 9}}},
        "33": {"MediaID": 4711, "MediaName": "unknown to the sdk", "region": {"20": {}}},
        "34": {"MediaID": 1e300, "region": {"20": {}}},
        "35": {"MediaID": "1001", "region": {"20": {}}}}})");
    ASSERT_EQ(0, Gather()) << LogOf("");
    auto getLast = reinterpret_cast<FakeQmfGetLastCallFunc>(dlsym(fake, "FakeQmfGetLastCall"));
    ASSERT_NE(nullptr, getLast);
    FakeQmfLastCall last;
    // Must come before dlclose: the call record lives in the library, and the function pointer is
    // invalid once it is unloaded.
    getLast(&last);
    dlclose(fake);
    EXPECT_EQ(3, last.calls) << "banks 31, 32 and 33 only";
    EXPECT_STREQ("RX-K5300W Series", last.model);

    const picojson::object genuine = Cache<picojson::object>("genuineMediaCache");
    const picojson::object& b31 = genuine.at("31").get<picojson::object>();
    // Values from the SDK win over those of the file, while a member such as Kept, which the SDK
    // leaves alone, survives.
    EXPECT_EQ("\"Fake Glossy Photo Paper\"", Serialized(b31, "MediaName"));
    EXPECT_EQ("\"FakeProfile.icc\"", Serialized(b31, "IccProfile"));
    EXPECT_EQ("-3", Serialized(b31, "MediaCategory"));
    EXPECT_EQ("true", Serialized(b31, "AutoCutting"));
    EXPECT_EQ("false", Serialized(b31, "MediaFeedLateralAdjustment"));
    EXPECT_EQ("116", Serialized(b31, "WindingUpTension"));
    EXPECT_EQ("1", Serialized(b31, "Kept"));
    EXPECT_EQ("true", Serialized(b31, "readonly"));
    EXPECT_EQ(332u, genuine.at("32").get<picojson::object>().at("IccProfile").to_str().size());
    // For an ID unknown to the SDK the record of the file stands as it is.
    EXPECT_EQ("\"unknown to the sdk\"",
              Serialized(genuine.at("33").get<picojson::object>(), "MediaName"));
    // A bank inside min to max without a file record still gets an entry, with only its number and
    // the readonly mark. Its slot below is 0.
    EXPECT_EQ(R"({"No":40,"readonly":true})", genuine.at("40").serialize());
    EXPECT_EQ("31", Serialized(genuine, "genuine_min"));
    EXPECT_EQ("80", Serialized(genuine, "genuine_max"));
    EXPECT_EQ(80, PrinterLib::s_MaxMediaCount.load());

    const std::vector<uint32_t> slots = Slots();
    // The maximum of 80 gives slots 0 to 80. The storage has to cover the genuine banks and still
    // hold the custom IDs in slots 1 to 30.
    ASSERT_EQ(81u, slots.size());
    EXPECT_EQ(1001u, slots[31]);
    EXPECT_EQ(4711u, slots[33]);
    EXPECT_EQ(0u, slots[34]) << "1e300 is no media ID";
    EXPECT_EQ(0u, slots[35]);
    EXPECT_EQ(0u, slots[40]);
    EXPECT_EQ(5030u, slots[30]) << "custom media written after the genuine";
}

TEST_F(VorlanSequenceMediaTest, SdkIsReleasedAfterEachBank) {
    testsupport::InstallFakeQmfSdk("libfake-qmf-sdk.so");
    WriteFile(ModelFile(), R"({"RX-K5300W Series": {"min": 31, "max": 32,
        "31": {"MediaID": 1001, "region": {"20": {}}},
        "32": {"MediaID": 1002, "region": {"20": {}}}}})");
    ASSERT_EQ(0, Gather());
    // With RTLD_NOLOAD dlopen loads nothing and returns a handle only if the library is still in
    // the process, so null proves that the gathering released it.
    void* mapped = dlopen(qmfsdk::ExecutablePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(nullptr, mapped);
    if (mapped != nullptr) {
        // A successful dlopen adds a reference even with RTLD_NOLOAD, so it has to be given back
        // or the fake would stay loaded for later tests.
        dlclose(mapped);
    }
    const picojson::object genuine = Cache<picojson::object>("genuineMediaCache");
    // The name comes from the SDK, which shows that it really was loaded; otherwise the null
    // handle above would prove nothing.
    EXPECT_EQ("\"Fake Glossy Photo Paper\"",
              Serialized(genuine.at("31").get<picojson::object>(), "MediaName"));
    EXPECT_EQ("1002", Serialized(genuine.at("32").get<picojson::object>(), "MediaID"));
}

TEST_F(VorlanSequenceMediaTest, WithoutTheSdkTheFileRecordsAreKept) {
    WriteFile(ModelFile(), R"({"RX-K5300W Series": {"min": 31, "max": 60,
        "31": {"MediaID": 1001, "MediaName": "file name", "region": {"20": {}}}}})");
    ASSERT_EQ(0, Gather());
    const picojson::object genuine = Cache<picojson::object>("genuineMediaCache");
    EXPECT_EQ("\"file name\"", Serialized(genuine.at("31").get<picojson::object>(), "MediaName"));
    EXPECT_EQ(61u, Slots().size()) << "max 60: 61 slots";
    picojson::object out;
    // Asks the cache for all banks at once, without the printer. The result ends at the file's
    // maximum of 60.
    ASSERT_EQ(0, sequence_->GetMediaInfoCache(
                     *info_, picojson::object{{"no", picojson::value("all")}}, out));
    EXPECT_TRUE(out.count("60"));
    EXPECT_FALSE(out.count("61"));
    EXPECT_EQ(R"({"No":45,"readonly":true})", Serialized(out, "45")) << "missing from the file";
}

TEST_F(VorlanSequenceMediaTest, BrokenStandardMediaFileStillLetsCustomMediaBeRead) {
    picojson::object before{{"31", picojson::value(1.0)}};
    // Stands for genuine media from an earlier gathering, to show that a failing one does not
    // replace it.
    info_->SetCache("genuineMediaCache", before);
    WriteFile(Dock() + "StandardMedia_1.dat", R"({"Other Model": {"min": 31, "max": 80}})");
    picojson::object out;
    // The file has no entry for this model. That error is logged but does not end the gathering,
    // unlike the failure in the region test, and the maximum stays at 30.
    ASSERT_EQ(0, Gather(out)) << LogOf("");
    EXPECT_EQ(1u, LoggedPrefix("GatherGenuineMediaInfo", "GatherGenuineMediaInfo error: "))
        << LogOf("");
    EXPECT_EQ(R"({"31":1})",
              picojson::value(Cache<picojson::object>("genuineMediaCache")).serialize());
    EXPECT_EQ(AllBanks(30), Serialized(out, "media"));
    EXPECT_EQ(30, PrinterLib::s_MaxMediaCount.load());
}

// With glibc a cancelled thread unwinds like an exception, and a catch-all that does not rethrow
// it aborts the process. The three calls enter at the outer, middle and inner gathering function,
// so that each level meets the cancellation.
TEST_F(VorlanSequenceMediaTest, CancelledGatheringUnwindsThroughEveryCatchAll) {
    // The printer is opened on the test's own thread, so the pending cancellation takes effect in
    // the gathering and not while opening.
    printerIO::PrinterIOFacade& io = IO();
    const PrinterLib::StatusReply status;
    EXPECT_TRUE(testsupport::RunWithPendingCancel([&] {
        picojson::object out;
        sequence_->GatherMediaInfo(io, status, *info_, *spec_, out);
    }));
    EXPECT_TRUE(testsupport::RunWithPendingCancel([&] {
        picojson::object user;
        picojson::array banks, counters;
        sequence_->GatherUserMediaInfo(io, status, *info_, *spec_, user, banks, counters);
    }));
    EXPECT_TRUE(testsupport::RunWithPendingCancel([&] {
        picojson::object user;
        // One stored counter and an empty user object are enough input, as the call is meant to be
        // cancelled and not to finish.
        sequence_->GatherChangedMediaInfo(io, status, *spec_, picojson::array{picojson::value(1.0)},
                                          user);
    }));
}

}  // namespace
}  // namespace seqtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new seqtest::SequenceEnvironment);
    // The result becomes the exit status, which is non-zero if a test failed, so it must be
    // returned for a test runner to notice.
    return RUN_ALL_TESTS();
}
