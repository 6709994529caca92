// Media registration against the simulated printer: the commands SetMedia sends, in order.

#include "FullBankJson.h"
#include "SequenceFixture.h"
#include "SystemRoot.h"

namespace seqtest {
namespace {

namespace fs = boost::filesystem;
using Names = std::vector<std::string>;

using testsupport::kFullBank;

// A parse error is recorded as a non-fatal failure, so the caller still gets a value back. Callers
// that go on to take an object from it therefore need well-formed text.
picojson::value Json(const std::string& text) {
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << text << ": " << error;
    return value;
}

// kFullBank with `extra` members added (an object text without braces, e.g. "\"reset\":true").
std::string Bank(const std::string& extra = "") {
    std::string text = kFullBank;
    if (!extra.empty()) {
        // Position 1 is just behind the opening brace and the comma precedes the bank's first
        // member, so `extra` must not end in a comma itself. "\"reset\":true" gives
        // {"reset":true,...}.
        text.insert(1, extra + ",");
    }
    return text;
}

// Each test first puts the simulated printer into a known state, then calls SetMedia with JSON
// text and compares the result, the journalled commands and the log. The journal is cleared by
// each SetMedia call but the log is not, so log counts add up within a test.
class VorlanSequenceMediaRegistrationTest : public SequenceTest {
  protected:
    void SetUp() override {
        SequenceTest::SetUp();
        fs::create_directories(
            nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/"));
        UseValidBanks();
        StoreIdle();
    }

    // Opens the printer and clears the journal, so that only SetMedia's commands show.
    PIOErr SetMedia(const std::string& args) {
        printerIO::PrinterIOFacade& io = IO();
        ClearJournal();
        return sequence_->SetMedia(io, *info_, *spec_, Json(args).get<picojson::object>());
    }
    // Hex text of a bank's stored parameters. Banks count from 1 and the state array from 0, so
    // bank 3 is entry 2; at() throws for a bank outside the array.
    std::string BankParams(int bank) const {
        return State()
            .at("banks")
            .get<picojson::array>()
            .at(bank - 1)
            .get<picojson::object>()
            .at("params")
            .to_str();
    }
    // Gives the bank a list record with which SetMedia refuses any request naming it, with -19.
    // The record is nine bytes long, like the other bank records.
    void ProtectBank(int bank) {
        Set({"banks." + std::to_string(bank - 1) + ".record=\"000000000000000001\""});
    }
    // Replaces the reply to one matching request. The leading bytes of the request are enough for
    // a match, and with times 1 the fault is used up by that exchange, so later calls reach the
    // simulated printer again.
    void FaultOn(const std::string& requestNotation, const std::string& replyNotation) {
        Fault(R"({"on":"controlExchange","match":")" + Hex(requestNotation) + R"(","reply":")" +
              Hex(replyNotation) + R"(","times":1})");
    }
};

// The rows run in order against the same printer. "ex011B_C0" reads the bank list, "ex001E" resets
// a bank and "ex001B_00" writes one, with the bank in hex: bank 10 is 0A. A reset is sent before
// the remaining members are checked, so the last two rows return -1 although the bank has already
// been reset.
TEST_F(VorlanSequenceMediaRegistrationTest, ScenarioTable) {
    struct Row {
        const char* what;
        std::string args;
        int result;
        Names commands;
    } rows[] = {
        {"only version", R"({"version":1})", 0, {"ex011B_C0"}},
        {"banks 31 and 0 neither checked nor written",
         R"({"31":)" + Bank() + R"(,"0":)" + Bank() + "}",
         0,
         {"ex011B_C0"}},
        {"reset alone", R"({"3":{"reset":true}})", 0, {"ex011B_C0", "ex001E 83"}},
        {"reset 1 alone", R"({"3":{"reset":1}})", 0, {"ex011B_C0", "ex001E 83"}},
        {"reset with every member",
         R"({"3":)" + Bank("\"reset\":true") + "}",
         0,
         {"ex011B_C0", "ex001E 83", "ex001B_00 03"}},
        {"reset false",
         R"({"3":)" + Bank("\"reset\":false") + "}",
         0,
         {"ex011B_C0", "ex001B_00 03"}},
        {"ascending bank order",
         R"({"10":)" + Bank() + R"(,"2":)" + Bank() + "}",
         0,
         {"ex011B_C0", "ex001B_00 02", "ex001B_00 0A"}},
        {"a bank value that is no object", R"({"4":7})", 0, {"ex011B_C0"}},
        {"reset 1 with a name only",
         R"({"3":{"reset":1,"MediaName":"x"}})",
         -1,
         {"ex011B_C0", "ex001E 83"}},
        {"reset, then an unknown member",
         R"({"3":{"reset":1,"foo":1}})",
         -1,
         {"ex011B_C0", "ex001E 83"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.result, SetMedia(row.args)) << row.what;
        EXPECT_EQ(row.commands, Commands()) << row.what;
    }
    // Only the last two rows leave bank 3 without LegacyBaseMedia while giving other members
    // besides reset, and the log spans all rows, hence two lines.
    EXPECT_EQ(2u, Logged("SetMedia", "error PIOErr::BadArguments bank#3 LegacyBaseMedia"));
}

TEST_F(VorlanSequenceMediaRegistrationTest, ResetSendsTheBankPlus128) {
    ASSERT_EQ(0, SetMedia(R"({"3":{"reset":true}})"));
    const auto lines = CallLines("controlExchange");
    ASSERT_EQ(2u, lines.size());
    // lines[0] is the bank list request and lines[1] the reset. Its last byte is 3 + 128 = 131,
    // hex 83. The length field 07 00 is low byte first and counts the seven bytes behind it.
    EXPECT_EQ(Hex("65 78 07 00 00 00 00 00 1E 00 83"), Field(lines[1], "in"));
}

TEST_F(VorlanSequenceMediaRegistrationTest, WrittenParametersReachTheBank) {
    ASSERT_EQ(0, SetMedia(R"({"3":)" + Bank() + "}"));
    const auto lines = CallLines("controlExchange");
    ASSERT_EQ(2u, lines.size());
    const std::string in = Field(lines[1], "in");
    // 97 + n bytes with n = 10 ("Registered"), length field 93 + n.
    EXPECT_EQ(2u * 107u, in.size());
    // The 30 digits are the first 15 bytes. Hex 67 is 103, which is 93 + 10 and also the 107 bytes
    // less the four up to the end of the length field. The 03 behind 1B 00 is the bank.
    EXPECT_EQ(Hex("65 78 67 00 00 00 00 00 1B 00 03 00 02 01 01"), in.substr(0, 30));
    // A parameter is stored as id, length and value: id 23, length 0A for ten characters, then the
    // name.
    EXPECT_NE(std::string::npos, BankParams(3).find(Hex("23 0A \"Registered\"")));
}

TEST_F(VorlanSequenceMediaRegistrationTest, NotReadyStatusSendsNothing) {
    StoreStatus(nuvel_test::StatusRecordBuilder().Status(2));
    EXPECT_EQ(-103, SetMedia(R"({"3":{"reset":true}})"));
    EXPECT_TRUE(Commands().empty());
    // The name "abc" alone would give -1, as the next test shows. Getting -103 proves that the
    // status is looked at before the member names.
    EXPECT_EQ(-103, SetMedia(R"({"abc":1})")) << "readiness comes first";
}

TEST_F(VorlanSequenceMediaRegistrationTest, MemberNamesThatAreNoNumberAreRefused) {
    // No digits, a number too large for a 32-bit int, and an empty name. All three are refused
    // before even the bank list is read.
    for (const char* args : {R"({"abc":1})", R"({"99999999999":1})", R"({"":1})"}) {
        EXPECT_EQ(-1, SetMedia(args)) << args;
        EXPECT_TRUE(Commands().empty()) << args;
    }
    size_t logged = 0;
    for (const auto& line : trace_.Lines()) {
        // Adds 1 for each line that begins with "error: "; rfind with position 0 can match at the
        // start only.
        logged += line.function == "SetMedia" && line.text.rfind("error: ", 0) == 0;
    }
    EXPECT_EQ(3u, logged) << LogOf("SetMedia");
}

TEST_F(VorlanSequenceMediaRegistrationTest, ProtectedBankRefusesTheWholeRequest) {
    ProtectBank(5);
    // Bank 2 is free and comes first, yet it is not written: the protection of all requested banks
    // is checked before the first write, so a refusal leaves the printer unchanged.
    EXPECT_EQ(-19, SetMedia(R"({"2":)" + Bank() + R"(,"5":)" + Bank() + "}"));
    EXPECT_EQ(Names{"ex011B_C0"}, Commands());
    EXPECT_EQ(1u, Logged("SetMedia", "Custom media is already set in bankno:5"));
    // Names read as numbers count in the check, whatever follows the digits.
    ProtectBank(1);
    // Each name is read as bank 1, so the answer is -19 for the protected bank and not the -1 of a
    // name without a number.
    for (const char* args : {R"({"1a":{}})", R"({" 1":{}})", R"({"01":{}})"}) {
        EXPECT_EQ(-19, SetMedia(args)) << args;
    }
}

TEST_F(VorlanSequenceMediaRegistrationTest, FailingBankStopsWithEarlierBanksWritten) {
    picojson::object bank4 = Json(Bank()).get<picojson::object>();
    bank4.erase("MediaName");
    const std::string before = BankParams(4);
    // Bank 4 lacks its MediaName. Bank 2 has been written by then and stays written, bank 4 keeps
    // its old parameters and bank 6 is not reached, so -1 does not mean that nothing changed.
    EXPECT_EQ(-1, SetMedia(R"({"2":)" + Bank() + R"(,"4":)" + picojson::value(bank4).serialize() +
                           R"(,"6":)" + Bank() + "}"));
    EXPECT_EQ((Names{"ex011B_C0", "ex001B_00 02"}), Commands());
    EXPECT_EQ(1u, Logged("SetMedia", "error PIOErr::BadArguments bank#4 MediaName"));
    EXPECT_NE(std::string::npos, BankParams(2).find(Hex("\"Registered\"")));
    EXPECT_EQ(before, BankParams(4));
}

TEST_F(VorlanSequenceMediaRegistrationTest, PrinterRefusalsTable) {
    struct Row {
        const char* what;
        const char* request;
        const char* reply;
        std::string args;
        const char* line;
    } rows[] = {
        {"write answered NA", "65 78 67 00", "\"ex:NA\" T", R"({"3":)" + Bank() + "}",
         "error ReplyResult NA"},
        {"reset answered NA", "65 78 07 00", "\"ex:NA\" T", R"({"3":{"reset":true}})",
         "error media init ReplyResult NA"},
        {"reset answered with garbage", "65 78 07 00", "DE AD", R"({"3":{"reset":true}})",
         "error media init ReplyResult FAILED"},
    };
    for (const Row& row : rows) {
        // The length bytes in the pattern pick the exchange: 67 00 for a bank write and 07 00 for
        // a reset. The bank list request has 08 00 and gets its normal reply.
        FaultOn(row.request, row.reply);
        EXPECT_EQ(-101, SetMedia(row.args)) << row.what;
        EXPECT_EQ(1u, Logged("SetMedia", row.line)) << row.what << "\n" << LogOf("SetMedia");
    }
}

TEST_F(VorlanSequenceMediaRegistrationTest, BankListFailures) {
    // Here the exchange itself fails, so there is no reply to parse. The reset must not follow,
    // because without the list it is unknown which banks are protected.
    Fault(R"({"on":"controlExchange","match":")" + Hex("65 78 08 00 01 00 00 00 1B 00 00 C0") +
          R"(","status":-1,"times":1})");
    EXPECT_NE(0, SetMedia(R"({"3":{"reset":true}})"));
    EXPECT_EQ(1u, LoggedPrefix("SetMedia", "error: PIOErr::")) << LogOf("SetMedia");
    EXPECT_EQ(Names{"ex011B_C0"}, Commands());

    // A bank list whose length field is 00 00 and which holds no records. It is treated as an
    // error and not as a printer without protected banks.
    FaultOn("65 78 08 00 01 00 00 00 1B 00 00 C0", "H \"ex:\" 00 00 C0 00 00 T");
    EXPECT_EQ(-101, SetMedia(R"({"3":{"reset":true}})"));
    EXPECT_EQ(1u, Logged("SetMedia", "Printer reply error"));

    FaultOn("65 78 08 00 01 00 00 00 1B 00 00 C0", "\"ex:NA\" T");
    EXPECT_EQ(-101, SetMedia(R"({"3":{"reset":true}})"));
    EXPECT_EQ(1u, LoggedPrefix("SetMedia", "Parse error ReplyResult NA. Request: "));
}

TEST_F(VorlanSequenceMediaRegistrationTest, ProtectedBankBehind3B0CIsStillFound) {
    // Entry 1 is bank 2, whose record precedes that of bank 5 in the list. If the bytes 3B 0C
    // inside it ended the list, bank 5 would look unprotected and the write would go through.
    Set({"banks.1.record=\"00003B0C0000000101\""});
    ProtectBank(5);
    EXPECT_EQ(-19, SetMedia(R"({"5":)" + Bank() + "}"));
}

TEST_F(VorlanSequenceMediaRegistrationTest, PsOptionWarnsOfAnIccProfile) {
    StoreStatus(nuvel_test::StatusRecordBuilder().Status(4).Field(0x28, {0x00, 0x02}));
    // The warning does not fail the request, so the result stays 0. Bank 4 gives an empty profile
    // name and causes no warning.
    EXPECT_EQ(0, SetMedia(R"({"3":)" + Bank("\"IccProfile\":\"x\"") + R"(,"4":)" +
                          Bank("\"IccProfile\":\"\"") + "}"));
    EXPECT_EQ(1u, Logged("SetMedia", "warning: not supported operation. bank#3 ICCProfile"));
    EXPECT_EQ(0u, Logged("SetMedia", "warning: not supported operation. bank#4 ICCProfile"));
    StoreIdle();
    EXPECT_EQ(0, SetMedia(R"({"3":)" + Bank("\"IccProfile\":\"x\"") + "}"));
    // Still one line, the one from the first call: with the idle status the same profile is
    // accepted without a warning.
    EXPECT_EQ(1u, Logged("SetMedia", "warning: not supported operation. bank#3 ICCProfile"));
}

TEST_F(VorlanSequenceMediaRegistrationTest, NextGatheringReadsExactlyTheWrittenBanks) {
    picojson::object out;
    // Fills the caches, so that the gathering after SetMedia has stored counters to compare with.
    // Without it all banks would count as changed.
    ASSERT_EQ(0, sequence_->GatherMediaInfo(IO(), *info_, *spec_, picojson::object(), out));
    ASSERT_EQ(0, SetMedia(R"({"4":)" + Bank() + R"(,"9":)" + Bank("\"reset\":true") + "}"));
    ClearJournal();
    out.clear();
    ASSERT_EQ(0, sequence_->GatherMediaInfo(IO(), *info_, *spec_, picojson::object(), out))
        << LogOf("");
    // Bank 9 was both reset and written but is read only once, since a gathering compares the
    // final counters and not the single changes.
    EXPECT_EQ((Names{"ex011B_C0", "ex011B_00 04", "ex011B_00 09"}), Commands());
    EXPECT_EQ("[4,9]", out.at("media").serialize());
    const picojson::object user = Cache<picojson::object>("userMediaCache");
    EXPECT_EQ("\"Registered\"", user.at("4").get<picojson::object>().at("MediaName").serialize());
}

}  // namespace
}  // namespace seqtest

// The environment is registered before the run so that its set-up comes ahead of the first test.
// GoogleTest takes ownership of the pointer, so it is not deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new seqtest::SequenceEnvironment);
    return RUN_ALL_TESTS();
}
