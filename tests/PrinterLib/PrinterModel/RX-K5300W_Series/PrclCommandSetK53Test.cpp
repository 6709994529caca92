/*
 * Checks the K53 command table in both directions: the bytes a pack builds from named settings,
 * and the form and fields it finds in an answer. MakePack picks a pack by name and wraps it as a
 * PackView, so one test body serves both remote and D4 packs. A request test calls Set and then
 * Build; a reply test calls Parse and then looks at Matched. Cases are written in a notation that
 * Wire expands, where quoted text stands for its characters, H for a fixed start and T for the
 * closing bytes 3B 0C. The remaining tests cover independence of packs, reuse after a truncated
 * answer, and the factory.
 */
#include "PrclCommandSetK53.h"

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/PrclTranscript.h"

namespace {

using PRCL::Bytes;
using PRCL::PrclArray;
using PRCL::PrclByte;
using PRCL::PrclCommandSpec;
using PRCL::ReplyResult;
using prcltest::Hex;
using prcltest::ToHex;
using prcltest::Wire;
using Attr = printerIO::CommandVO;

// One pack of either kind, seen through the operations a caller uses.
class PackView {
  public:
    virtual ~PackView() = default;
    // Gives access to the parameters inside the pack, so values set here are what Build later
    // turns into bytes.
    virtual PRCL::PrclDefineObjectBase& Send() = 0;
    virtual printerIO::CommandVO Build() = 0;
    virtual ReplyResult Parse(const Bytes& answer) = 0;
    // Null when the last answer fitted no form. The form belongs to the pack and must not be used
    // after the pack is gone.
    virtual const PRCL::ReplyDefine* Matched() const = 0;
    virtual std::size_t ReplyCount() const = 0;
};

// The packs for the two kinds of command are separate template types without a common base used
// here; this adapter forwards to either one.
template <typename T>
class PackViewOf : public PackView {
  public:
    explicit PackViewOf(PRCL::PrclPack<T> pack) : pack_(std::move(pack)) {}
    PRCL::PrclDefineObjectBase& Send() override { return pack_.SendParams(); }
    printerIO::CommandVO Build() override { return pack_.SendParams().CreateBinary(); }
    ReplyResult Parse(const Bytes& answer) override {
        // The bytes are wrapped as a Reply with plain attributes, whatever kind of command the
        // pack sends.
        return pack_.Parse(printerIO::CommandVO(answer, printerIO::CommandVO::Reply, Attr::plain));
    }
    const PRCL::ReplyDefine* Matched() const override { return pack_.ResultParams(); }
    std::size_t ReplyCount() const override { return pack_.ReplyCount(); }

  private:
    PRCL::PrclPack<T> pack_;
};

// Lets T be deduced from the pack, so the table below need not say which kind each command is.
template <typename T>
std::unique_ptr<PackView> View(PRCL::PrclPack<T> pack) {
    return std::make_unique<PackViewOf<T>>(std::move(pack));
}

// The table is built once and lives across tests, while the spec is new for each test. That is why
// the lambdas take the spec as an argument; a captured one would dangle.
std::unique_ptr<PackView> MakePack(PrclCommandSpec& spec, const std::string& name) {
    static const std::map<std::string, std::function<std::unique_ptr<PackView>(PrclCommandSpec&)>>
        kCommands = {
            {"ECHO", [](PrclCommandSpec& s) { return View(s.ECHO()); }},
            {"CH04", [](PrclCommandSpec& s) { return View(s.CH04()); }},
            {"di", [](PrclCommandSpec& s) { return View(s.di()); }},
            {"vi", [](PrclCommandSpec& s) { return View(s.vi()); }},
            {"ex001B_00", [](PrclCommandSpec& s) { return View(s.ex001B_00()); }},
            {"ex011B_00", [](PrclCommandSpec& s) { return View(s.ex011B_00()); }},
            {"ex011B_C0", [](PrclCommandSpec& s) { return View(s.ex011B_C0()); }},
            {"ex001E", [](PrclCommandSpec& s) { return View(s.ex001E()); }},
            {"ex0140", [](PrclCommandSpec& s) { return View(s.ex0140()); }},
            {"ex0136_10", [](PrclCommandSpec& s) { return View(s.ex0136_10()); }},
            {"ti", [](PrclCommandSpec& s) { return View(s.ti()); }},
            {"ss", [](PrclCommandSpec& s) { return View(s.ss()); }},
        };
    // An unknown name throws std::out_of_range, so a typing error in a case fails its test.
    return kCommands.at(name)(spec);
}

class PrclCommandSetK53Test : public ::testing::Test {
  protected:
    // Created anew for each test. It may be null, which is why the parameterised request and reply
    // bodies depend on the factory serving this name.
    std::unique_ptr<PrclCommandSpec> spec_ =
        PRCL::PrclCommandSpecFactory::Create("NUVEL RX-K5300W Series");
};

// ---- requests --------------------------------------------------------------------------------

// A setting "m1=F0" is a named byte, "chr-str=[61 62 63]" a named array.
struct Setting {
    const char* name;
    // Chooses between the two Set overloads, because bytes and arrays are addressed by different
    // key types.
    bool isByte;
    // For a named byte only the first byte of the expanded notation is used, so it must not be
    // empty.
    std::string value;  // notation
};

// Settings are applied in the order listed, and whatever is not listed keeps the default of its
// field.
struct RequestCase {
    const char* command;
    std::vector<Setting> settings;
    std::string expected;  // notation
    printerIO::CommandVO::CmdType type;
    Attr::Attributes attribute;
};

// GoogleTest finds this overload by argument lookup and uses it to show the case; without it the
// parameter would be printed as raw memory.
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.command << " -> " << c.expected;
}

class PrclRequestTest : public PrclCommandSetK53Test,
                        public ::testing::WithParamInterface<RequestCase> {};

TEST_P(PrclRequestTest, Bytes) {
    const RequestCase& c = GetParam();
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(nullptr, spec_);
    std::unique_ptr<PackView> pack = MakePack(*spec_, c.command);
    for (const Setting& s : c.settings) {
        const Bytes value = Wire(s.value);
        const PIOErr result = s.isByte ? pack->Send().Set(PrclByte(s.name), value.at(0))
                                       : pack->Send().Set(PrclArray(s.name), value);
        // Stops at the first name the command does not take, before a byte comparison that could
        // only mislead.
        ASSERT_EQ(PIOErr::OK, result) << s.name;
    }
    const printerIO::CommandVO request = pack->Build();
    // Both sides are turned into the same text form, so a mismatch is readable and spacing in the
    // notation has no effect.
    EXPECT_EQ(Hex(c.expected), ToHex(request.GetBytes()));
    EXPECT_EQ(c.type, request.GetType());
    EXPECT_EQ(c.attribute, request.GetAttributes());
}

const auto kRemote = printerIO::CommandVO::Remote;
const auto kD4 = printerIO::CommandVO::D4;

// After two command letters comes a length, low byte first, counting what follows it: ECHO with
// three characters has 1 + 3 = 04 00, and ex001B_00 with five has 8 + 5 = 0D 00. The cases without
// settings show the defaults: an unset byte is sent as 00, a free-length array such as chr-str as
// nothing, and YYYY still fills its two bytes. YYYY is sent in the order given, 07 E8.
INSTANTIATE_TEST_SUITE_P(
    Table, PrclRequestTest,
    ::testing::Values(
        RequestCase{"ECHO",
                    {{"chr-str", false, "61 62 63"}},
                    "3F 3F 04 00 01 61 62 63",
                    kRemote,
                    Attr::hasReply},
        RequestCase{"ECHO", {}, "3F 3F 01 00 01", kRemote, Attr::hasReply},
        RequestCase{"CH04", {{"m1", true, "F0"}}, "43 48 04 00 00 F0 00 00", kRemote, Attr::plain},
        RequestCase{"CH04", {}, "43 48 04 00 00 00 00 00", kRemote, Attr::plain},
        RequestCase{"di", {}, "64 69 01 00 01", kD4, Attr::plain},
        RequestCase{"vi", {}, "76 69 01 00 00", kD4, Attr::plain},
        RequestCase{"ex001B_00",
                    {{"m2", true, "03"}, {"parameterField", false, "A1 A2 A3 A4 A5"}},
                    "65 78 0D 00 00 00 00 00 1B 00 03 00 A1 A2 A3 A4 A5",
                    kD4,
                    Attr::plain},
        RequestCase{"ex001B_00", {}, "65 78 08 00 00 00 00 00 1B 00 00 00", kD4, Attr::plain},
        RequestCase{"ex011B_00",
                    {{"m2", true, "05"}},
                    "65 78 08 00 01 00 00 00 1B 00 05 00",
                    kD4,
                    Attr::plain},
        RequestCase{"ex011B_C0", {}, "65 78 08 00 01 00 00 00 1B 00 00 C0", kD4, Attr::plain},
        RequestCase{
            "ex001E", {{"m2", true, "83"}}, "65 78 07 00 00 00 00 00 1E 00 83", kD4, Attr::plain},
        RequestCase{"ex0140", {}, "65 78 06 00 01 00 00 00 40 00", kD4, Attr::plain},
        RequestCase{"ex0136_10",
                    {{"mL", true, "FE"},
                     {"mH", true, "00"},
                     {"n1", true, "45"},
                     {"n2", true, "23"},
                     {"n3", true, "01"},
                     {"n4", true, "00"}},
                    "65 78 0C 00 01 00 00 00 36 10 FE 00 45 23 01 00",
                    kD4,
                    Attr::plain},
        RequestCase{
            "ex0136_10", {}, "65 78 0C 00 01 00 00 00 36 10 00 00 00 00 00 00", kD4, Attr::plain},
        RequestCase{"ti",
                    {{"YYYY", false, "07 E8"},
                     {"MM", true, "05"},
                     {"DD", true, "06"},
                     {"hh", true, "07"},
                     {"mm", true, "08"},
                     {"ss", true, "09"}},
                    "74 69 08 00 00 07 E8 05 06 07 08 09",
                    kD4,
                    Attr::plain},
        RequestCase{"ti", {}, "74 69 08 00 00 00 00 00 00 00 00 00", kD4, Attr::plain},
        RequestCase{"ss", {{"m2", true, "05"}}, "73 73 02 00 01 05", kD4, Attr::plain}));

// A form is one answer layout the pack can recognise. CH04 has none, so it cannot match an answer;
// the others have at least one for each outcome they tell apart.
TEST_F(PrclCommandSetK53Test, EveryPackHasItsFormCount) {
    const std::map<std::string, std::size_t> counts = {
        {"ECHO", 1},      {"CH04", 0},      {"di", 2},        {"vi", 4},
        {"ex001B_00", 3}, {"ex011B_00", 3}, {"ex011B_C0", 3}, {"ex001E", 3},
        {"ex0140", 3},    {"ex0136_10", 3}, {"ti", 4},        {"ss", 2}};
    for (const auto& [name, count] : counts) {
        EXPECT_EQ(count, MakePack(*spec_, name)->ReplyCount()) << name;
    }
}

TEST_F(PrclCommandSetK53Test, PacksAreIndependent) {
    PRCL::PrclPack<PRCL::RemoteDefine> first = spec_->CH04();
    ASSERT_EQ(PIOErr::OK, first.SendParams().Set(PrclByte("m1"), 0xF0));
    // Taken after the first pack was changed: a parameter table shared between packs would carry
    // F0 into this one.
    PRCL::PrclPack<PRCL::RemoteDefine> second = spec_->CH04();
    EXPECT_EQ("43 48 04 00 00 F0 00 00", ToHex(first.SendParams().CreateBinary().GetBytes()));
    EXPECT_EQ("43 48 04 00 00 00 00 00", ToHex(second.SendParams().CreateBinary().GetBytes()));
    // With no forms to try, Parse reports NOT_DEFINED rather than FAILED, while ResultCode stays
    // at FAILED. A caller that looks only at ResultCode cannot tell the two apart.
    EXPECT_EQ(ReplyResult::NOT_DEFINED,
              first.Parse(printerIO::CommandVO(Wire("\"CH:OK\" T"), Attr::Reply, Attr::plain)));
    EXPECT_EQ(ReplyResult::FAILED, first.ResultCode());
}

// ---- replies ---------------------------------------------------------------------------------

// An expected field: a named byte ("d0", true, "02") or a named array ("d", false, "11 22").
struct Field {
    const char* name;
    bool isByte;
    // A named byte must expand to one byte here; an empty notation for an array expects an empty
    // field.
    std::string expected;  // notation
};

struct ReplyCase {
    const char* command;
    std::string answer;  // notation
    ReplyResult result;
    // Needs to list only the fields of interest, and is not looked at when the expected result is
    // FAILED.
    std::vector<Field> fields;
};

// Shows the command and the answer notation as the name of a failing case.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.command << " <- " << c.answer;
}

class PrclReplyTest : public PrclCommandSetK53Test,
                      public ::testing::WithParamInterface<ReplyCase> {};

// Takes the form instead of the pack so that tests holding a pack of a concrete type can use it
// too.
void ExpectFields(const PRCL::ReplyDefine& form, const std::vector<Field>& fields) {
    for (const Field& field : fields) {
        // Adds the field name to failures, since the comparisons below show only bytes.
        SCOPED_TRACE(field.name);
        if (field.isByte) {
            EXPECT_EQ(Hex(field.expected), ToHex(Bytes{form.GetObj(PrclByte(field.name)).value()}));
        } else {
            EXPECT_EQ(Hex(field.expected), ToHex(prcltest::ArrayBytes(form, field.name)));
        }
    }
}

TEST_P(PrclReplyTest, Transcript) {
    const ReplyCase& c = GetParam();
    std::unique_ptr<PackView> pack = MakePack(*spec_, c.command);
    EXPECT_EQ(c.result, pack->Parse(Wire(c.answer)));
    // A failed parse must leave no form behind, so there are no fields to read.
    if (c.result == ReplyResult::FAILED) {
        EXPECT_EQ(nullptr, pack->Matched());
        return;
    }
    ASSERT_NE(nullptr, pack->Matched());
    // The outcome comes from the form that matched: an NA or BUSY answer is a match with its own
    // result code and not a failure.
    EXPECT_EQ(c.result, pack->Matched()->Result());
    ExpectFields(*pack->Matched(), c.fields);
}

const ReplyResult kOK = ReplyResult::OK;
const ReplyResult kNA = ReplyResult::NA;
const ReplyResult kBUSY = ReplyResult::BUSY;
const ReplyResult kFAILED = ReplyResult::FAILED;

// The six extended commands answer "not available" in both forms.
std::vector<ReplyCase> NotAvailableCases() {
    std::vector<ReplyCase> cases;
    for (const char* command :
         {"ex001B_00", "ex011B_00", "ex011B_C0", "ex001E", "ex0140", "ex0136_10"}) {
        cases.push_back({command, "\"ex:NA\" T", kNA, {}});
    }
    // ex011B_00 is left out: with the header, its NA answer fits the data form first and reads as
    // OK, which the large table below covers. The two loops give 6 + 5 = 11 cases.
    for (const char* command : {"ex001B_00", "ex011B_C0", "ex001E", "ex0140", "ex0136_10"}) {
        cases.push_back({command, "H \"ex:NA\" T", kNA, {}});
    }
    return cases;
}

// Kept as its own instantiation because these cases come from a function; both suites run the same
// Transcript body.
INSTANTIATE_TEST_SUITE_P(NotAvailable, PrclReplyTest, ::testing::ValuesIn(NotAvailableCases()));

// Forms are tried in order and the first fit wins. In the shadowed ex011B_00 answer the bytes 4E
// 41 3B 0C, meant as NA and the terminator, fill mm1, mm2, mm3 and nL, and nH falls back to 00. An
// answer may stop between two elements, and the rest then reads as defaults; stopping inside an
// element fails. For ss the announced length must lead exactly to 3B 0C or to the end: 03 00
// accepts a field that itself holds 3B 0C, but 02 00 before three bytes fails.
INSTANTIATE_TEST_SUITE_P(
    Table, PrclReplyTest,
    ::testing::Values(
        // ECHO
        ReplyCase{"ECHO", "H \"??:abc\" T", kOK, {{"reply-chr-str", false, "\"abc\""}}},
        ReplyCase{"ECHO", "\"??:abc\" T", kFAILED, {}},
        // di
        ReplyCase{"di",
                  "\"@NJL\" 20 \"ID\" 0D 0A \"MFG:NUVEL;CMD:ESCPL2,D4;MDL:RX-K5300W;"
                  "CLS:PRINTER;DES:NUVEL\" 20 \"RX-K5300W Series;CID:K53;RID:10;DDS:0022;\" T",
                  kOK,
                  {{"commands", false, "\"ESCPL2,D4\""},
                   {"model", false, "\"RX-K5300W\""},
                   {"Model Name", false, "\"RX-K5300W Series\""},
                   {"cid", false, "\"K53\""},
                   {"rid", false, "\"10\""},
                   {"dds", false, "\"0022\""}}},
        ReplyCase{"di",
                  "\"@NJL\" 20 \"ID\" 0D 0A \"MFG:NUVEL;CMD:A;MDL:B;CLS:PRINTER;DES:NUVEL\" 20 "
                  "\"C;CID:D;RID:E;DDS:x;\" 0C",
                  kFAILED,
                  {}},
        ReplyCase{"di", "\"di:NA\" T", kNA, {}},
        // vi
        ReplyCase{"vi", "H \"vi:00:1.02\" T", kOK, {{"firmwareversion", false, "\"1.02\""}}},
        ReplyCase{"vi", "\"vi:00:1.02\" T", kOK, {{"firmwareversion", false, "\"1.02\""}}},
        ReplyCase{"vi", "\"vi:00:NA\" T", kOK, {{"firmwareversion", false, "\"NA\""}}},
        ReplyCase{"vi", "\"vi:NA\" T", kNA, {}}, ReplyCase{"vi", "H \"vi:NA\" T", kFAILED, {}},
        ReplyCase{"vi", "H \"vi:00:1.02\"", kOK, {{"firmwareversion", false, "\"1.02\""}}},
        // writes: only the bare confirmation
        ReplyCase{"ex001B_00", "\"ex:OK\" T", kOK, {}},
        ReplyCase{"ex001B_00", "H \"ex:OK\" T", kFAILED, {}},
        ReplyCase{"ex001E", "\"ex:OK\" T", kOK, {}},
        ReplyCase{"ex001E", "H \"ex:OK\" T", kFAILED, {}},
        ReplyCase{"ex011B_00", "\"ex:OK\" T", kFAILED, {}},
        ReplyCase{"ex011B_C0", "\"ex:OK\" T", kFAILED, {}},
        ReplyCase{"ex0140", "\"ex:OK\" T", kFAILED, {}},
        ReplyCase{"ex0136_10", "\"ex:OK\" T", kFAILED, {}},
        // ex011B_00: the header NA answer is shadowed by the data form
        ReplyCase{"ex011B_00",
                  "H \"ex:\" 00 05 00 05 00 01 02 03 04 05 T",
                  kOK,
                  {{"mm1", true, "00"},
                   {"mm2", true, "05"},
                   {"mm3", true, "00"},
                   {"nL", true, "05"},
                   {"nH", true, "00"},
                   {"replyField", false, "01 02 03 04 05"}}},
        ReplyCase{"ex011B_00",
                  "H \"ex:NA\" T",
                  kOK,
                  {{"mm1", true, "4E"},
                   {"mm2", true, "41"},
                   {"mm3", true, "3B"},
                   {"nL", true, "0C"},
                   {"nH", true, "00"},
                   {"replyField", false, ""}}},
        // ex011B_C0
        ReplyCase{
            "ex011B_C0",
            "H \"ex:\" 00 00 C0 12 00 00 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 02 01 T",
            kOK,
            {{"nLnH", false, "12 00"},
             {"replyField", false, "00 00 00 00 00 00 00 01 01 00 00 00 00 00 00 00 02 01"}}},
        ReplyCase{"ex011B_C0", "H \"ex:\" 00 00 C1 12 00 T", kFAILED, {}},
        // ex0140: no terminator in the data form
        ReplyCase{
            "ex0140", "H \"ex:00\" 02 11 22", kOK, {{"d0", true, "02"}, {"d", false, "11 22"}}},
        ReplyCase{"ex0140",
                  "H \"ex:00\" 02 11 22 T",
                  kOK,
                  {{"d0", true, "02"}, {"d", false, "11 22 3B 0C"}}},
        ReplyCase{"ex0140", "H \"ex:00\" 00", kOK, {{"d0", true, "00"}, {"d", false, ""}}},
        // ex0136_10: total 600, offset 254, chunk 254
        ReplyCase{"ex0136_10",
                  "H \"ex:\" 00 58 02 00 00 FE 00 00 00 FE 00 3A 5A*254",
                  kOK,
                  {{"m1", true, "00"},
                   {"s1-4", false, "58 02 00 00"},
                   {"o1-4", false, "FE 00 00 00"},
                   {"ndLndH", false, "FE 00"},
                   {"d", false, "5A*254"}}},
        ReplyCase{"ex0136_10", "H \"ex:\" 00 58 02 00 00 FE 00 00 00 FE 00 3B 5A", kFAILED, {}},
        // ti
        ReplyCase{"ti", "\"ti:OK\" T", kOK, {}}, ReplyCase{"ti", "\"ti:BUSY\" T", kBUSY, {}},
        ReplyCase{"ti", "H \"ti:NA\" T", kNA, {}}, ReplyCase{"ti", "\"ti:NA\" T", kNA, {}},
        ReplyCase{"ti", "H \"ti:OK\" T", kFAILED, {}},
        // ss: the length decides the field, SC_FF must follow or the answer end
        ReplyCase{
            "ss",
            "H \"ss:\" 01 05 03 00 41 42 43 T",
            kOK,
            {{"m2", true, "05"}, {"nLnH", false, "03 00"}, {"reply field", false, "41 42 43"}}},
        ReplyCase{
            "ss", "H \"ss:\" 01 05 03 00 3B 0C 43 T", kOK, {{"reply field", false, "3B 0C 43"}}},
        ReplyCase{
            "ss", "H \"ss:\" 01 05 03 00 41 42 43", kOK, {{"reply field", false, "41 42 43"}}},
        ReplyCase{"ss", "H \"ss:\" 01 05 09 00 41 42", kFAILED, {}},
        ReplyCase{"ss", "H \"ss:\" 01 05 02 00 41 42 43 T", kFAILED, {}},
        ReplyCase{"ss", "\"ss:NA\" T", kNA, {}}, ReplyCase{"ss", "H \"ss:NA\" T", kFAILED, {}},
        // truncated answers: ending at an element boundary still matches
        ReplyCase{"ECHO", "H \"??:abc\"", kOK, {{"reply-chr-str", false, "\"abc\""}}},
        ReplyCase{"ti", "\"ti:OK\"", kOK, {}}, ReplyCase{"ti", "\"ti:O\"", kFAILED, {}},
        ReplyCase{"vi", "H \"vi:0\"", kFAILED, {}}, ReplyCase{"ex001B_00", "\"ex:NA\"", kNA, {}},
        ReplyCase{"ex011B_C0",
                  "H \"ex:\" 00 00",
                  kOK,
                  {{"nLnH", false, "00 00"}, {"replyField", false, ""}}},
        ReplyCase{"ex011B_C0", "H \"ex:\" 00 00 C0 12", kFAILED, {}},
        ReplyCase{"ex0136_10", "H \"ex:\" 00 58 02", kFAILED, {}},
        ReplyCase{"ss", "H \"ss:\" 01 05 03", kFAILED, {}},
        // nothing at all
        ReplyCase{"vi", "", kFAILED, {}}, ReplyCase{"ti", "", kFAILED, {}}));

// Records whose bytes hold 3B 0C survive when the announced length says where they end.
struct HintCase {
    const char* command;
    std::string answer;
    // The bytes expected in the field, which are fewer than the answer carries when the announced
    // length does not fit.
    std::string replyField;
};

// Without this the parameter would be shown as raw memory, as for the other case types.
void PrintTo(const HintCase& c, std::ostream* os) {
    *os << c.command << " <- " << c.answer;
}

class PrclLengthHintTest : public PrclCommandSetK53Test,
                           public ::testing::WithParamInterface<HintCase> {};

// The result is OK in all cases, even where the length is wrong, so only the field content shows
// which way its end was found.
TEST_P(PrclLengthHintTest, ReplyField) {
    std::unique_ptr<PackView> pack = MakePack(*spec_, GetParam().command);
    // Fatal, because Matched is dereferenced next and is null after a failed parse.
    ASSERT_EQ(ReplyResult::OK, pack->Parse(Wire(GetParam().answer)));
    EXPECT_EQ(Hex(GetParam().replyField), ToHex(pack->Matched()->Get(PrclArray("replyField"))));
}

// Holds 3B 0C after two bytes, the same pair that closes an answer. As string literals, the two
// records join with their neighbours into one notation.
#define R1 "00 00 3B 0C 00 00 00 01 01"
#define R2 "00 00 00 00 00 00 00 02 01"

// The length is used only when it leads to the terminator. 12 00 is 18, two records of nine bytes,
// so both survive. With 0, 32 or 9 it does not, and the field ends at the first 3B 0C, leaving 00
// 00. In ex011B_00 the length 05 00 keeps all five bytes, while 0 and 05 01, which is 261, leave
// 01 02.
INSTANTIATE_TEST_SUITE_P(
    Table, PrclLengthHintTest,
    ::testing::Values(HintCase{"ex011B_C0", "H \"ex:\" 00 00 C0 12 00 " R1 " " R2 " T", R1 " " R2},
                      HintCase{"ex011B_C0", "H \"ex:\" 00 00 C0 00 00 " R1 " " R2 " T", "00 00"},
                      HintCase{"ex011B_C0", "H \"ex:\" 00 00 C0 20 00 " R1 " " R2 " T", "00 00"},
                      HintCase{"ex011B_C0", "H \"ex:\" 00 00 C0 09 00 " R1 " " R2 " T", "00 00"},
                      HintCase{"ex011B_00", "H \"ex:\" 00 05 00 05 00 01 02 3B 0C 09 T",
                               "01 02 3B 0C 09"},
                      HintCase{"ex011B_00", "H \"ex:\" 00 05 00 00 00 01 02 3B 0C 09 T", "01 02"},
                      HintCase{"ex011B_00", "H \"ex:\" 00 05 00 05 01 01 02 3B 0C 09 T", "01 02"}));

#undef R1
#undef R2

// One pack parses two answers in a row. The first fills every element with values that differ from
// the defaults in at least m1, the sizes and the data, so anything left over would be seen after
// the second.
TEST_F(PrclCommandSetK53Test, TruncatedAnswerReadsDefaultsNotTheEarlierAnswer) {
    PRCL::PrclPack<PRCL::D4Define> pack = spec_->ex0136_10();
    auto answer = [](const char* notation) {
        return printerIO::CommandVO(Wire(notation), Attr::Reply, Attr::plain);
    };
    // The length 02 00 covers 41 42, and m1 is 07.
    ASSERT_EQ(ReplyResult::OK,
              pack.Parse(answer("H \"ex:\" 07 58 02 00 00 FE 00 00 00 02 00 3A 41 42")));
    // Copied as a number because the form may change with the next Parse.
    const std::size_t elementCount = pack.ResultParams()->ElementCount();
    EXPECT_EQ(elementCount, pack.ResultParams()->MatchedElements());

    // Ends right after the fixed start, on an element boundary, so the form still matches although
    // no field was received.
    ASSERT_EQ(ReplyResult::OK, pack.Parse(answer("H \"ex:\"")));
    const PRCL::ReplyDefine* form = pack.ResultParams();
    ASSERT_NE(nullptr, form);
    // The only sign that the answer was cut short: the result is OK and the fields read like real
    // zeros, so a caller who cares has to compare these two counts.
    EXPECT_LT(form->MatchedElements(), elementCount);
    ExpectFields(*form, {{"m1", true, "00"},
                         {"s1-4", false, "00 00 00 00"},
                         {"o1-4", false, "00 00 00 00"},
                         {"ndLndH", false, "00 00"},
                         {"d", false, ""}});
}

// ---- factory ---------------------------------------------------------------------------------

TEST(PrclCommandFactoryTest, ServesExactNamesOnly) {
    // The name is compared as a whole: other letter case, a blank at either end or a missing first
    // word is enough to be refused.
    struct Row {
        const char* model;
        bool served;
    };
    const Row rows[] = {
        {"NUVEL RX-K5300W Series", true},
        {"NUVEL RX-J3900W Series", true},
        {"", true},
        {"nuvel rx-k5300w series", false},
        {"NUVEL RX-K5300W Series ", false},
        {" NUVEL RX-K5300W Series", false},
        {"NUVEL RX-K6200 Series", false},
        {"RX-K5300W Series", false},
    };
    for (const Row& row : rows) {
        // A refused name gives a null pointer and no exception. The quotes in the message make
        // blanks at the ends visible.
        EXPECT_EQ(row.served, PRCL::PrclCommandSpecFactory::Create(row.model) != nullptr)
            << '"' << row.model << '"';
    }
}

TEST(PrclCommandFactoryTest, EveryTableBuildsTheSameCommands) {
    auto sister = PRCL::PrclCommandSpecFactory::Create("NUVEL RX-J3900W Series");
    auto unknown = PRCL::PrclCommandSpecFactory::Create("");
    // Both must exist before they are dereferenced below.
    ASSERT_NE(nullptr, sister);
    ASSERT_NE(nullptr, unknown);
    // Compares the request bytes of one command without settings, as a sample for the whole table.
    EXPECT_EQ(ToHex(sister->ex0140().SendParams().CreateBinary().GetBytes()),
              ToHex(unknown->ex0140().SendParams().CreateBinary().GetBytes()));
}

}  // namespace
