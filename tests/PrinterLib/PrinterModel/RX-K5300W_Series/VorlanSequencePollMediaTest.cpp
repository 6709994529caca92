// The poll's media part against the simulated printer with valid custom banks: which media
// commands a poll sends, and the current media that travels with the status ("mechaParam").

#include <cstdio>

#include "SequenceFixture.h"

namespace seqtest {
namespace {

using Names = std::vector<std::string>;

// Index of field 3F (paper information) and 19 (job name) in the default state's field list.
constexpr int kPaperFieldIndex = 12;
constexpr int kJobFieldIndex = 7;

// Field 3F: a leading byte, then three 16-byte paper blocks; the first is the current one.
std::string PaperField(int paperType, int bank) {
    // The text is 32 hex digits, so the block is exactly 16 bytes. Type and bank must each fit in
    // one byte; a larger value would print more digits and shift what follows. For type 0x10 and
    // bank 5 it starts 01 00 10 and has 05 as its tenth byte.
    char block[80];
    std::snprintf(block, sizeof(block), "0100%02X0100D4170000%02X000000000001", paperType, bank);
    return std::string("00") + block + "02000000000000000000000000000000" +
           "03000000000000000000000000000000";
}

// Fixture in which state carries over between polls: the stored status and the media caches live
// in info_, so a test's second poll is judged against what its first one left.
class VorlanSequencePollMediaTest : public SequenceTest {
  protected:
    void SetUp() override {
        SequenceTest::SetUp();
        UseValidBanks();
    }
    struct Poll {
        int interval = 7;
        picojson::object status, media, history1, history2, staticInfo;
    };
    // Every poll gets fresh output objects, so an entry found in them was written by that poll and
    // not by an earlier one.
    Poll RunUpdate() {
        Poll poll;
        EXPECT_EQ(0, sequence_->Update(IO(), *info_, *spec_, poll.interval, poll.status, poll.media,
                                       poll.history1, poll.history2, poll.staticInfo));
        return poll;
    }
    void SetPaper(int paperType, int bank) {
        // The field is given as its number and its bytes; 63 is 3F in decimal.
        Set({"status.fields." + std::to_string(kPaperFieldIndex) + "=[63,\"" +
             PaperField(paperType, bank) + "\"]"});
    }
    // The name of the media the poll published, "(null)" for null, "(none)" without status.
    static std::string Mecha(const Poll& poll) {
        const auto it = poll.status.find("mechaParam");
        if (it == poll.status.end()) {
            return "(none)";
        }
        if (!it->second.is<picojson::object>()) {
            return "(null)";
        }
        const picojson::object& media = it->second.get<picojson::object>();
        const auto name = media.find("MediaName");
        return name != media.end() ? name->second.to_str() : "(unnamed)";
    }
    std::string StoredMediaName() const { return info_->GetStatus()->GetMediaName(); }
    // Gives bank `bank` another name and moves its change counter, as a registration would.
    void RenameBank(int bank, const std::string& from, const std::string& to) {
        const picojson::array banks = State().at("banks").get<picojson::array>();
        // Banks are numbered from 1 but stored from index 0, so bank 5 is entry 4.
        const picojson::object& entry = banks.at(bank - 1).get<picojson::object>();
        std::string params = entry.at("params").get<std::string>();
        const std::string oldHex = simtest::ToHexForTest(Bytes(from.begin(), from.end()));
        const std::size_t at = params.find(oldHex);
        ASSERT_NE(std::string::npos, at);
        // The names used are equally long, "Custom 05" and "Custom 55", so the bytes behind the
        // name keep their places.
        params.replace(at, oldHex.size(), simtest::ToHexForTest(Bytes(to.begin(), to.end())));
        const std::string b = "banks." + std::to_string(bank - 1);
        // The name and the change record are set together. The poll reads a bank again only when
        // its record has changed, so a new name alone would go unnoticed.
        Set({b + ".params=\"" + params + "\"", b + ".record=\"000001000000000901\""});
    }
    void ForgetCachedBank(int bank) {
        // Works on a copy, which has to be stored back. The change counters stay as they are, so
        // the next poll sees no reason to fetch the bank again.
        picojson::object user = Cache<picojson::object>("userMediaCache");
        ASSERT_EQ(1u, user.erase(std::to_string(bank)));
        info_->SetCache("userMediaCache", user);
    }
};

TEST_F(VorlanSequencePollMediaTest, FirstPollReadsEveryBankAndLaterPollsOnlyTheBankList) {
    const Poll first = RunUpdate();
    EXPECT_EQ(10, first.interval);
    // The bank list comes first and decides which banks are read. With nothing cached that is all
    // 30, in order, numbered in two hex digits up to 1E.
    Names expected{"vi", "status", "ex0140", "ex011B_C0"};
    for (int bank = 1; bank <= 30; ++bank) {
        char name[32];
        std::snprintf(name, sizeof(name), "ex011B_00 %02X", bank);
        expected.push_back(name);
    }
    EXPECT_EQ(expected, Commands()) << LogOf("");
    EXPECT_EQ(30u, first.media.at("media").get<picojson::array>().size());
    EXPECT_EQ("Custom 01", Mecha(first)) << "bank 1 is the current bank";

    ClearJournal();
    const Poll again = RunUpdate();
    EXPECT_EQ((Names{"status", "ex0140", "ex011B_C0"}), Commands());
    EXPECT_TRUE(again.status.empty());
    EXPECT_TRUE(again.media.empty());
}

TEST_F(VorlanSequencePollMediaTest, PrintingPrinterNeverGatheredReadsItsBanks) {
    // Printing normally holds back the media commands, but here no media was gathered before, so
    // the full read happens: four opening commands and 30 banks make 34.
    Set({"status.fields." + std::to_string(kJobFieldIndex) + "=[25,\"00000000004A4F42\"]"});
    const Poll poll = RunUpdate();
    EXPECT_EQ(3, poll.interval);
    const Names sent = Commands();
    ASSERT_EQ(34u, sent.size()) << LogOf("");
    EXPECT_EQ((Names{"vi", "status", "ex0140", "ex011B_C0", "ex011B_00 01"}),
              Names(sent.begin(), sent.begin() + 5));
    EXPECT_EQ("ex011B_00 1E", sent.back());
}

TEST_F(VorlanSequencePollMediaTest, CurrentMediaOfTheSameUserBankIsCarried) {
    SetPaper(0x10, 5);
    RunUpdate();
    EXPECT_EQ("Custom 05", StoredMediaName());
    ClearJournal();
    const Poll poll = RunUpdate();
    EXPECT_EQ("(none)", Mecha(poll)) << "unchanged";
    EXPECT_EQ("Custom 05", StoredMediaName());
}

TEST_F(VorlanSequencePollMediaTest, RereadBankGivesItsNewMediaAndAChange) {
    SetPaper(0x10, 5);
    RunUpdate();
    RenameBank(5, "Custom 05", "Custom 55");
    ClearJournal();
    const Poll poll = RunUpdate();
    EXPECT_EQ((Names{"status", "ex0140", "ex011B_C0", "ex011B_00 05"}), Commands());
    EXPECT_EQ("Custom 55", Mecha(poll));
    EXPECT_EQ("Custom 55", StoredMediaName());
}

TEST_F(VorlanSequencePollMediaTest, ChangedUserBankTakesItsCachedMedia) {
    SetPaper(0x10, 5);
    RunUpdate();
    SetPaper(0x10, 7);
    // The first poll cached every bank, so the media of bank 7 is already at hand when the printer
    // switches to it.
    const Poll poll = RunUpdate();
    EXPECT_EQ("Custom 07", Mecha(poll));
}

TEST_F(VorlanSequencePollMediaTest, ChangedUserBankWithoutCachedMediaCarriesThePrevious) {
    SetPaper(0x10, 5);
    RunUpdate();
    // Removed before the switch, so the poll meets a new current bank without media for it. It
    // then publishes the new bank number with the media of bank 5.
    ForgetCachedBank(7);
    SetPaper(0x10, 7);
    const Poll poll = RunUpdate();
    EXPECT_EQ("Custom 05", Mecha(poll)) << "the bank changed, so the status did";
    EXPECT_EQ(7, info_->GetStatus()->GetCurrentBankNo());
}

TEST_F(VorlanSequencePollMediaTest, BankZeroWithAnUnknownPaperTypeGivesNullMedia) {
    SetPaper(0x10, 5);
    RunUpdate();
    // With bank 0 there is no user bank to look up, and the type matches no known media. The
    // result is an explicit null, in contrast to a missing user bank, where the previous media
    // stays.
    SetPaper(0x77, 0);
    const Poll poll = RunUpdate();
    EXPECT_EQ("(null)", Mecha(poll));
    EXPECT_TRUE(info_->GetStatus()->GetCurrentMedia().is<picojson::null>());
}

}  // namespace
}  // namespace seqtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new seqtest::SequenceEnvironment);
    return RUN_ALL_TESTS();
}
