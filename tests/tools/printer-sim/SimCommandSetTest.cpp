// Every pack of the served model's command table, built by the command set, sent to the
// simulated printer and matched against its reply forms: the simulator and the command set
// cannot drift apart.

#include <functional>
#include <memory>
#include <string>

#include "PrclCommandSetK53.h"
#include "SimPrinterFixture.h"

namespace simtest {
namespace {

using PRCL::Bytes;
using PRCL::PrclArray;
using PRCL::PrclByte;
using PRCL::ReplyResult;
using printerIO::CommandVO;

// Each test fills in a pack, sends it over the simulated printer's connection and lets the same
// pack parse the answer. Tests that need a certain printer state write it to the state file first,
// and some read the file afterwards to see what the command changed.
class SimCommandSetTest : public SimPrinterTest {
  protected:
    void SetUp() override {
        SimPrinterTest::SetUp();
        spec_ = PRCL::PrclCommandSpecFactory::Create("NUVEL RX-K5300W Series");
        ASSERT_TRUE(spec_);
    }

    // Sends the pack's command and matches the answer; the result of the match.
    template <typename Pack>
    ReplyResult SendPack(Pack& pack, bool hasReply = true) {
        CommandVO command = pack.SendParams().CreateBinary();
        printerIO::PrinterIOFacade facade{nuvel::String(kPrinterName)};
        // The checks here are EXPECT because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_EQ(0, facade.Open());
        CommandVO reply;
        EXPECT_EQ(0, facade.Send(command, &reply));
        // Commands without an answer skip only this check. Parse still runs, and reports
        // NOT_DEFINED for a pack that has no reply form.
        if (hasReply) {
            EXPECT_FALSE(reply.GetBytes().empty());
        }
        return pack.Parse(reply);
    }

    std::unique_ptr<PRCL::PrclCommandSpec> spec_;
};

TEST_F(SimCommandSetTest, EchoAnswersItsText) {
    auto pack = spec_->ECHO();
    pack.SendParams().Set(PrclArray("chr-str"), Bytes{'a', 'b', 'c'});
    ASSERT_EQ(ReplyResult::OK, SendPack(pack));
    EXPECT_EQ((Bytes{'a', 'b', 'c'}), pack.ResultParams()->Get(PrclArray("reply-chr-str")));
}

TEST_F(SimCommandSetTest, CleaningHasNoReplyForm) {
    auto pack = spec_->CH04();
    pack.SendParams().Set(PrclByte("m1"), 0xF0);
    EXPECT_EQ(ReplyResult::NOT_DEFINED, SendPack(pack, false));
    // The command has no answer to look at, so its effect is read from the state file.
    EXPECT_EQ(3.0, ReadJson(StatePath()).at("cleaningLeft").get<double>());
}

TEST_F(SimCommandSetTest, DeviceIdMatchesItsFields) {
    auto pack = spec_->di();
    ASSERT_EQ(ReplyResult::OK, SendPack(pack));
    const Bytes rid = pack.ResultParams()->Get(PrclArray("rid"));
    EXPECT_EQ("20", std::string(rid.begin(), rid.end()));
    const Bytes model = pack.ResultParams()->Get(PrclArray("Model Name"));
    EXPECT_EQ("RX-K5300W Series", std::string(model.begin(), model.end()));
}

TEST_F(SimCommandSetTest, FirmwareVersionWithAndWithoutHeader) {
    auto pack = spec_->vi();
    ASSERT_EQ(ReplyResult::OK, SendPack(pack));
    Bytes version = pack.ResultParams()->Get(PrclArray("firmwareversion"));
    EXPECT_EQ("1.00", std::string(version.begin(), version.end()));
    // Changes the state between two packs; the second one must find the same version text without
    // the header in front of it.
    ASSERT_EQ(0, Sim({"set", StatePath(), "firmwareHeader=false"}));
    auto bare = spec_->vi();
    ASSERT_EQ(ReplyResult::OK, SendPack(bare));
    version = bare.ResultParams()->Get(PrclArray("firmwareversion"));
    EXPECT_EQ("1.00", std::string(version.begin(), version.end()));
}

TEST_F(SimCommandSetTest, BankWriteThenReadKeepsParametersHoldingTheTerminator) {
    // A parameter block that holds 3B 0C must come back whole.
    const Bytes params{0x01, 0x02, 0x3B, 0x0C, 0x09, 0x3B, 0x0C};
    auto write = spec_->ex001B_00();
    write.SendParams().Set(PrclByte("m2"), 4);
    // The pair 3B 0C stands both in the middle and at the end. A reader that stops at the first
    // pair would return only 01 02, and one that trims the end would lose the last two bytes.
    write.SendParams().Set(PrclArray("parameterField"), params);
    ASSERT_EQ(ReplyResult::OK, SendPack(write));
    auto read = spec_->ex011B_00();
    read.SendParams().Set(PrclByte("m2"), 4);
    ASSERT_EQ(ReplyResult::OK, SendPack(read));
    // The answer repeats the bank number, which shows that the block came from the bank that was
    // written.
    EXPECT_EQ(4, read.ResultParams()->GetObj(PrclByte("mm2")).value());
    EXPECT_EQ(params, read.ResultParams()->Get(PrclArray("replyField")));
}

TEST_F(SimCommandSetTest, BankTableKeepsRecordsHoldingTheTerminator) {
    // The index counts from zero, so this is bank 2. The record is 9 bytes long, with 3B 0C at
    // offsets 2 and 3 and 01 at offset 7.
    ASSERT_EQ(0, Sim({"set", StatePath(), "banks.1.record=\"00003B0C0000000101\""}));
    auto pack = spec_->ex011B_C0();
    ASSERT_EQ(ReplyResult::OK, SendPack(pack));
    const Bytes table = pack.ResultParams()->Get(PrclArray("replyField"));
    // Thirty records of 9 bytes. Bank 2 starts at 9, so its counter is at 16, behind the 3B 0C
    // pair, and would be missing or shifted if the table were cut there.
    ASSERT_EQ(270u, table.size());
    EXPECT_EQ(0x01, table[9 + 7]);  // bank 2's change counter
    EXPECT_EQ(0x3B, table[9 + 2]);
}

TEST_F(SimCommandSetTest, BankResetAnswersOK) {
    auto pack = spec_->ex001E();
    pack.SendParams().Set(PrclByte("m2"), 0x81);
    EXPECT_EQ(ReplyResult::OK, SendPack(pack));
}

TEST_F(SimCommandSetTest, ErrorListCarriesTheCodes) {
    ASSERT_EQ(0, Sim({"set", StatePath(), "errors=[7,26]"}));
    auto pack = spec_->ex0140();
    ASSERT_EQ(ReplyResult::OK, SendPack(pack));
    // The first field is the number of codes and the second holds the codes, one byte each.
    EXPECT_EQ(2, pack.ResultParams()->GetObj(PrclByte("d0")).value());
    EXPECT_EQ((Bytes{7, 26}), pack.ResultParams()->Get(PrclArray("d")));
}

TEST_F(SimCommandSetTest, PrinterInformationIsReadInChunks) {
    Bytes whole;
    // The real size is known only from the first answer; starting at 1 just gets the loop going.
    uint32_t total = 1;
    for (uint32_t offset = 0; offset < total;) {
        auto pack = spec_->ex0136_10();
        pack.SendParams().Set(PrclByte("mL"), 0xFE);
        pack.SendParams().Set(PrclByte("mH"), 0x00);
        // The offset goes out low byte first: 508 is 0x01FC, so n1 is 0xFC and n2 is 0x01.
        pack.SendParams().Set(PrclByte("n1"), offset & 0xFF);
        pack.SendParams().Set(PrclByte("n2"), (offset >> 8) & 0xFF);
        ASSERT_EQ(ReplyResult::OK, SendPack(pack));
        const Bytes size = pack.ResultParams()->Get(PrclArray("s1-4"));
        const Bytes at = pack.ResultParams()->Get(PrclArray("o1-4"));
        // Low byte first as well: 0x58 and 0x02 give 88 + 512 = 600.
        total = size[0] | (size[1] << 8);
        EXPECT_EQ(offset, static_cast<uint32_t>(at[0] | (at[1] << 8)));
        const Bytes chunk = pack.ResultParams()->Get(PrclArray("d"));
        // An empty chunk would leave the offset where it is and the loop would never end.
        ASSERT_FALSE(chunk.empty());
        whole.insert(whole.end(), chunk.begin(), chunk.end());
        // Moves on by what really came, not by the length asked for, since the last chunk may be
        // shorter.
        offset += static_cast<uint32_t>(chunk.size());
    }
    ASSERT_EQ(600u, whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // The pattern repeats every 251 bytes, which fits neither 254 nor 256, so a chunk that is
        // repeated or misplaced shows up as a wrong value. Byte 254, for instance, must be 3.
        ASSERT_EQ(i % 251, whole[i]) << i;
    }
}

TEST_F(SimCommandSetTest, ClockIsSet) {
    auto pack = spec_->ti();
    // The year goes high byte first, unlike the offsets above: 0x07E8 is 2024.
    pack.SendParams().Set(PrclArray("YYYY"), Bytes{0x07, 0xE8});
    pack.SendParams().Set(PrclByte("MM"), 12);
    pack.SendParams().Set(PrclByte("DD"), 22);
    pack.SendParams().Set(PrclByte("hh"), 1);
    pack.SendParams().Set(PrclByte("mm"), 2);
    pack.SendParams().Set(PrclByte("ss"), 3);
    ASSERT_EQ(ReplyResult::OK, SendPack(pack));
    EXPECT_EQ("2024-12-22 01:02:03", ReadJson(StatePath()).at("clock").get<std::string>());
}

TEST_F(SimCommandSetTest, StatusSheetCategoryAndMissingCategory) {
    auto pack = spec_->ss();
    pack.SendParams().Set(PrclByte("m2"), 2);
    ASSERT_EQ(ReplyResult::OK, SendPack(pack));
    EXPECT_EQ((Bytes{1, 2, 3, 4}), pack.ResultParams()->Get(PrclArray("reply field")));
    auto missing = spec_->ss();
    missing.SendParams().Set(PrclByte("m2"), 9);
    // The category is not in the simulator's state, and the answer must still be one that the
    // command set recognises, as NA.
    EXPECT_EQ(ReplyResult::NA, SendPack(missing));
}

}  // namespace
}  // namespace simtest

// The environment is registered before the tests run, so that its setup comes ahead of the first
// fixture. googletest takes ownership of the object, so it is not deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new simtest::SimPrinterEnvironment);
    return RUN_ALL_TESTS();
}
