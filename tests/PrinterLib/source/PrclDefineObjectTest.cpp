/*
 * Checks how printer commands are built from a list of elements, how answers are matched against
 * reply forms made of the same elements, and how a pack ties one command to its possible replies.
 * A definition mixes literals with named bytes, arrays and two-byte lengths; values are set by
 * name, and serialising fills in the lengths. Parsing goes the other way, walking the elements
 * over the answer and storing what it finds in the named ones. A pack tries its forms in order and
 * remembers the first that matches. Expected and given bytes are written in a transcript notation
 * of hex pairs or quoted text.
 */
#include "PrclDefineObject.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/PrclTranscript.h"

namespace {

using PRCL::Bytes;
using PRCL::D4Define;
using PRCL::PrclArray;
using PRCL::PrclByte;
using PRCL::PrclLength;
using PRCL::PrclPack;
using PRCL::RemoteDefine;
using PRCL::ReplyDefine;
using PRCL::ReplyResult;
using prcltest::Hex;
using prcltest::ToHex;
using prcltest::Wire;
using Attr = printerIO::CommandVO;

// Wraps transcript notation as a reply command, the form in which Parse takes its input.
printerIO::CommandVO Answer(const std::string& notation) {
    return printerIO::CommandVO(Wire(notation), printerIO::CommandVO::Reply, Attr::plain);
}

// Works on its own copy and returns it, so a table row can build a definition and fill one array
// in a single expression. An unknown name is reported as a test failure, but the definition is
// still returned.
D4Define WithArray(D4Define def, const char* name, const Bytes& bytes) {
    EXPECT_EQ(PIOErr::OK, def.Set(PrclArray(name), bytes));
    return def;
}

// Catches the framework's definition errors and returns "message/function".
template <typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const nuvel::implementation_error& e) {
        // function() may be null, and adding a null pointer to a std::string is undefined, so it
        // is replaced first.
        return std::string(e.what()) + "/" + (e.function() != nullptr ? e.function() : "(null)");
    }
    return "no error";
}

// ---- serialisation ---------------------------------------------------------------------------

struct SendCase {
    const char* label;
    // A factory and not a finished object, because serialising changes the definition and each run
    // needs a fresh one.
    std::function<D4Define()> make;
    std::string expected;  // transcript notation
};

class PrclSerialiseTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(PrclSerialiseTest, BytesMatch) {
    D4Define def = GetParam().make();
    // Runs before the size() and CreateRawBinary() checks below, because this call writes the
    // lengths that the raw form then repeats.
    printerIO::CommandVO command = def.CreateBinary();
    EXPECT_EQ(Hex(GetParam().expected), ToHex(command.GetBytes()));
    EXPECT_EQ(printerIO::CommandVO::D4, command.GetType());
    EXPECT_EQ(Attr::plain, command.GetAttributes());
    EXPECT_EQ(command.GetBytes().size(), def.size());
    EXPECT_EQ(ToHex(command.GetBytes()), ToHex(def.CreateRawBinary()));
}

// 65541 is 65536 + 5, so the low 16 bits of this length are 5.
const Bytes kLarge(65541, 0x5A);

// A length holds the number of bytes after it, low byte first. With 01 and "abc" behind it that is
// 1 + 3 = 4, written 04 00. In the row with two lengths, L1 counts 42, the two bytes of L2 and
// "CD", giving 5, and L2 counts only "CD", giving 2. Integers keep their low byte, so 0x123
// becomes 23, and a text literal ends at its first zero byte. A fixed array is cut or padded with
// zeros to its size.
INSTANTIATE_TEST_SUITE_P(
    Table, PrclSerialiseTest,
    ::testing::Values(
        SendCase{"length_counts_following_bytes",
                 [] {
                     return WithArray(
                         D4Define(Attr::plain, "ab", PrclLength("nLnH"), 1, PrclArray("v")), "v",
                         Wire("61 62 63"));
                 },
                 "61 62 04 00 01 61 62 63"},
        SendCase{"empty_variable_array",
                 [] { return D4Define(Attr::plain, "ab", PrclLength("nLnH"), 1, PrclArray("v")); },
                 "61 62 01 00 01"},
        SendCase{"earlier_length_counts_later_length",
                 [] {
                     return D4Define(Attr::plain, 0x41, PrclLength("L1"), 0x42, PrclLength("L2"),
                                     "CD");
                 },
                 "41 05 00 42 02 00 43 44"},
        SendCase{"integer_keeps_low_byte", [] { return D4Define(Attr::plain, 0x123); }, "23"},
        SendCase{"empty_literal_adds_nothing", [] { return D4Define(Attr::plain, ""); }, ""},
        SendCase{"lone_length", [] { return D4Define(Attr::plain, PrclLength("nLnH")); }, "00 00"},
        SendCase{"characters_and_SP",
                 [] { return D4Define(Attr::plain, 'x', PRCL::SP, PRCL::CR_LF, PRCL::SC_FF); },
                 "78 20 0D 0A 3B 0C"},
        SendCase{"literal_stops_at_zero_byte", [] { return D4Define(Attr::plain, "a\0b", 2); },
                 "61 02"},
        SendCase{
            "named_elements_default",
            [] { return D4Define(Attr::plain, PrclByte("b"), PrclArray("f", 3), PrclArray("v")); },
            "00 00 00 00"},
        SendCase{"fixed_array_cut",
                 [] {
                     return WithArray(D4Define(Attr::plain, PrclArray("s1-4", 4)), "s1-4",
                                      Wire("01 02 03 04 05 06"));
                 },
                 "01 02 03 04"},
        SendCase{"fixed_array_padded",
                 [] {
                     return WithArray(D4Define(Attr::plain, PrclArray("s1-4", 4)), "s1-4",
                                      Wire("01 02"));
                 },
                 "01 02 00 00"}),
    [](const ::testing::TestParamInfo<SendCase>& info) { return info.param.label; });

TEST(PrclDefineObjectTest, LengthWritesOnlyLow16Bits) {
    D4Define def =
        WithArray(D4Define(Attr::plain, PrclLength("nLnH"), PrclArray("v")), "v", kLarge);
    const Bytes bytes = def.CreateBinary().GetBytes();
    // All the data is written even though the length field can no longer express its size: the
    // field wraps while the array stays whole.
    ASSERT_EQ(2 + kLarge.size(), bytes.size());
    EXPECT_EQ("05 00", ToHex(Bytes(bytes.begin(), bytes.begin() + 2)));
    EXPECT_EQ(kLarge, Bytes(bytes.begin() + 2, bytes.end()));
}

TEST(PrclDefineObjectTest, CommandTypesAndAttributes) {
    // The class of the definition decides the command type, and the attribute given at
    // construction is passed on unchanged.
    RemoteDefine remote(Attr::hasReply, "??");
    printerIO::CommandVO r = remote.CreateBinary();
    EXPECT_EQ(printerIO::CommandVO::Remote, r.GetType());
    EXPECT_EQ(Attr::hasReply, r.GetAttributes());

    // A reply form takes its result code as first argument; Parse plays no part in it, so Result()
    // is available at once.
    ReplyDefine reply(ReplyResult::OK, Attr::plain, "ok");
    EXPECT_EQ(printerIO::CommandVO::Reply, reply.CreateBinary().GetType());
    EXPECT_EQ(ReplyResult::OK, reply.Result());
    EXPECT_EQ(Attr::plain, reply.attribute());
}

TEST(PrclDefineObjectTest, SerialisingKeepsWrittenLengths) {
    D4Define def = WithArray(D4Define(Attr::plain, "ab", PrclLength("nLnH"), 1, PrclArray("v")),
                             "v", Wire("61 62 63"));
    // The length is still zero here, because it is computed when serialising and not when the
    // array is set.
    EXPECT_EQ("00 00", ToHex(prcltest::ArrayBytes(def, "nLnH")));
    def.CreateBinary();
    // Serialising stores the computed length in the element itself. CreateRawBinary below
    // therefore returns 04 00 too, and SetCommandSize gives the total of 2 + 2 + 1 + 3 = 8 bytes.
    EXPECT_EQ("04 00", ToHex(prcltest::ArrayBytes(def, "nLnH")));
    EXPECT_EQ("61 62 04 00 01 61 62 63", ToHex(def.CreateRawBinary()));
    EXPECT_EQ(8u, def.SetCommandSize());
}

TEST(PrclDefineObjectTest, SetUnknownNameChangesNothing) {
    D4Define def(Attr::plain, "ab", PrclByte("m2"));
    // An unknown name is reported by the return value, not by an exception, and the definition
    // stays as it was. Callers have to check for PIOErr::OK.
    EXPECT_EQ(PIOErr::Sequence, def.Set(PrclByte("m1"), 0xF0));
    EXPECT_EQ(PIOErr::Sequence, def.Set(PrclArray("m1"), Wire("01")));
    EXPECT_EQ("61 62 00", ToHex(def.CreateBinary().GetBytes()));
    EXPECT_EQ(PIOErr::OK, def.Set(PrclByte("m2"), 0xF0));
    EXPECT_EQ("61 62 F0", ToHex(def.CreateBinary().GetBytes()));
}

TEST(PrclDefineObjectTest, SetOfAnotherKindThrowsBadAnyCast) {
    D4Define def(Attr::plain, PrclLength("nLnH"), PrclArray("arr"), PrclByte("b"));
    // The name is found first and its element is then cast to the requested kind. A known name of
    // the wrong kind therefore throws, unlike an unknown name, which returns PIOErr::Sequence.
    EXPECT_THROW(def.Set(PrclArray("nLnH"), Wire("01 02")), boost::bad_any_cast);
    EXPECT_THROW(def.Set(PrclByte("arr"), 1), boost::bad_any_cast);
    EXPECT_THROW(def.Set(PrclArray("b"), Wire("01")), boost::bad_any_cast);
}

TEST(PrclDefineObjectTest, AccessErrorsNameTheFunction) {
    const D4Define def(Attr::plain, PrclLength("nLnH"), PrclArray("arr"), PrclByte("b"));
    // Both failures have the same text and differ only in the function: GetAnyObj means that the
    // name does not exist, GetObj that it exists with another kind. Get reports through the same
    // two functions. Unlike Set, the read access throws for an unknown name.
    EXPECT_EQ("Parameter not found/GetAnyObj", ErrorOf([&] { def.GetAnyObj("zz"); }));
    EXPECT_EQ("Parameter not found/GetAnyObj", ErrorOf([&] { def.GetObj(PrclByte("zz")); }));
    EXPECT_EQ("Parameter not found/GetAnyObj", ErrorOf([&] { def.GetObj(PrclArray("zz")); }));
    EXPECT_EQ("Parameter not found/GetAnyObj", ErrorOf([&] { def.Get(PrclArray("zz")); }));
    // A length element is never taken for an array, nor an array for a byte.
    EXPECT_EQ("Parameter not found/GetObj", ErrorOf([&] { def.GetObj(PrclArray("nLnH")); }));
    EXPECT_EQ("Parameter not found/GetObj", ErrorOf([&] { def.Get(PrclArray("b")); }));
    EXPECT_EQ("Parameter not found/GetObj", ErrorOf([&] { def.GetObj(PrclByte("arr")); }));
    EXPECT_EQ("no error", ErrorOf([&] { def.GetObj(PrclByte("b")); }));
}

TEST(PrclDefineObjectTest, RepeatedNameIsADefineError) {
    // Names are compared by their characters. A separate string makes sure that the test does not
    // pass merely because equal literals share one address.
    const std::string second = "m1";  // equal text, another pointer
    // Duplicates are refused at construction, whatever the kinds of the two elements, since access
    // by name would be ambiguous.
    EXPECT_EQ("Printer command define error/Init",
              ErrorOf([] { D4Define(Attr::plain, PrclByte("m1"), 0, PrclByte("m1")); }));
    EXPECT_EQ("Printer command define error/Init",
              ErrorOf([&] { D4Define(Attr::plain, PrclByte("m1"), PrclArray(second.c_str())); }));
    EXPECT_EQ("Printer command define error/Init", ErrorOf([] {
                  ReplyDefine(ReplyResult::OK, Attr::plain, PrclLength("L"), PrclLength("L"));
              }));
    // Literal texts have no name: equal ones are fine.
    EXPECT_EQ("no error", ErrorOf([] { D4Define(Attr::plain, "ab", "ab", 1, 1); }));
}

TEST(PrclDefineObjectTest, MovedFromDefinitionIsEmpty) {
    D4Define from(Attr::plain, "ab", PrclByte("m1"), PrclLength("nLnH"));
    D4Define to(std::move(from));
    // The source gives up its elements, so its size is zero and Set no longer finds a name; it
    // returns an error code and does not throw.
    EXPECT_EQ(0u, from.ElementCount());
    EXPECT_EQ(0u, from.size());
    EXPECT_EQ(PIOErr::Sequence, from.Set(PrclByte("m1"), 1));
    EXPECT_EQ(3u, to.ElementCount());
    EXPECT_EQ(PIOErr::OK, to.Set(PrclByte("m1"), 7));
    // Names still work after the move. The length is 00 00 because nothing follows it.
    EXPECT_EQ("61 62 07 00 00", ToHex(to.CreateBinary().GetBytes()));

    D4Define assigned(Attr::plain);
    // Move assignment must transfer the value 7 as well as the structure.
    assigned = std::move(to);
    EXPECT_EQ(0u, to.ElementCount());
    EXPECT_EQ("61 62 07 00 00", ToHex(assigned.CreateBinary().GetBytes()));
}

// ---- element values --------------------------------------------------------------------------

TEST(PrclElementTest, NamedByteTakesOnlySameName) {
    // Holds the same text at another address, so the byte is accepted only if names are compared
    // by content.
    const std::string sameText = "m1";
    PrclByte a("m1");
    PrclByte b(sameText.c_str());
    // The cast picks the overload for a plain value, as opposed to the one that takes another
    // element.
    b.Set(static_cast<unsigned char>(5));
    a.Set(b);
    EXPECT_EQ(5, a.value());

    PrclByte other("m2");
    other.Set(static_cast<unsigned char>(9));
    // An element with another name is ignored without any error, so the value 5 from the earlier
    // call remains.
    a.Set(other);
    EXPECT_EQ(5, a.value());

    // A null name matches only another null name: the unnamed byte does not change "m1", but it
    // does set the second unnamed one below.
    PrclByte unnamed(nullptr);
    unnamed.Set(static_cast<unsigned char>(3));
    a.Set(unnamed);
    EXPECT_EQ(5, a.value());
    PrclByte unnamed2(nullptr);
    unnamed2.Set(unnamed);
    EXPECT_EQ(3, unnamed2.value());
    EXPECT_EQ(1u, a.size());
}

TEST(PrclElementTest, ArraySetFromItselfKeepsBytes) {
    PrclArray var("v");
    var.Set(Wire("01 02 03"));
    // The casts choose between the copy and the move form. In both, and when an array is given its
    // own value, source and target share one buffer, so clearing the target first would lose the
    // bytes.
    var.Set(static_cast<const PRCL::PrclValueElementBase<Bytes>&>(var));
    EXPECT_EQ("01 02 03", ToHex(var.value()));
    var.Set(static_cast<PRCL::PrclValueElementBase<Bytes>&&>(var));
    EXPECT_EQ("01 02 03", ToHex(var.value()));
    var.Set(var.value());
    EXPECT_EQ("01 02 03", ToHex(var.value()));
}

TEST(PrclElementTest, FixedArrayCutsAndPadsEveryForm) {
    PrclArray fixed("f", 3);
    EXPECT_TRUE(fixed.is_length_fixed());
    // A fixed array holds its full size in zeros from the start, so it adds that many bytes even
    // when it was never set.
    EXPECT_EQ("00 00 00", ToHex(fixed.value()));
    fixed.Set(Wire("01 02 03 04 05"));  // move form
    EXPECT_EQ("01 02 03", ToHex(fixed.value()));
    const Bytes shortValue = Wire("09");
    fixed.Set(shortValue);  // copy form
    // The old bytes 02 03 must not show behind the new 09: the rest is filled with zeros, not
    // kept.
    EXPECT_EQ("09 00 00", ToHex(fixed.value()));

    PrclArray source("f");
    source.Set(Wire("0A 0B 0C 0D"));
    // The source is variable and has four bytes; the target's own size of three decides what is
    // kept.
    fixed.Set(static_cast<const PRCL::PrclValueElementBase<Bytes>&>(source));
    EXPECT_EQ("0A 0B 0C", ToHex(fixed.value()));
    PrclArray otherName("g");
    otherName.Set(Wire("FF"));
    // The name check also applies to the move form, so the bytes of "g" are not taken.
    fixed.Set(static_cast<PRCL::PrclValueElementBase<Bytes>&&>(otherName));
    EXPECT_EQ("0A 0B 0C", ToHex(fixed.value()));

    PrclArray var("v");
    EXPECT_FALSE(var.is_length_fixed());
    EXPECT_EQ(0u, var.size());
    // A length element takes two bytes, whatever it counts.
    EXPECT_EQ(2u, PrclLength("L").size());
}

TEST(PrclElementTest, ValueOfTemporaryMovesBytesOut) {
    PrclArray var("v");
    var.Set(Wire("01 02"));
    // Calling value() on an rvalue hands the bytes over instead of returning a reference into an
    // object that may be about to end.
    Bytes taken = std::move(var).value();
    EXPECT_EQ("01 02", ToHex(taken));
}

// ---- matching one form -----------------------------------------------------------------------

struct Field {
    const char* name;
    // Selects the accessor. When false the field is read through ArrayBytes, which also works for
    // length elements such as "L".
    bool isByte;
    std::string expected;  // notation
};

struct MatchCase {
    const char* label;
    std::function<ReplyDefine()> form;
    std::string answer;
    bool matches;
    // Checked after Parse whatever its result; the rows that do not match leave it empty.
    std::vector<Field> fields;
};

class PrclMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PrclMatchTest, Transcript) {
    // Each row gets its own form, since parsing stores values in the elements.
    ReplyDefine form = GetParam().form();
    EXPECT_EQ(GetParam().matches, form.Parse(Answer(GetParam().answer)));
    for (const Field& field : GetParam().fields) {
        SCOPED_TRACE(field.name);
        if (field.isByte) {
            EXPECT_EQ(Hex(field.expected), ToHex(Bytes{form.GetObj(PrclByte(field.name)).value()}));
        } else {
            EXPECT_EQ(Hex(field.expected), ToHex(prcltest::ArrayBytes(form, field.name)));
        }
    }
}

// A variable array ended by a literal: it takes the bytes up to the first occurrence of that
// literal.
ReplyDefine VarThenFF() {
    return ReplyDefine(ReplyResult::OK, Attr::plain, "v:", PrclArray("v"), PRCL::SC_FF);
}
// Here the length before the array decides where it ends, so the data could contain the closing
// bytes.
ReplyDefine LengthForm() {
    return ReplyDefine(ReplyResult::OK, Attr::plain, "s:", PrclByte("b"), PrclLength("L"),
                       PrclArray("a"), PRCL::SC_FF);
}
// The first array ends at the first 3A. The second is the last element and takes the rest, further
// 3A bytes included.
ReplyDefine TwoVars() {
    return ReplyDefine(ReplyResult::OK, Attr::plain, PrclArray("a"), 0x3A, PrclArray("b"));
}

// An answer may stop between two elements and still match, provided at least one byte was there;
// the elements not reached keep their defaults. It may not stop inside a literal, a length or a
// fixed array: "6F" fails against "ok", while "6F 6B" matches "ok" followed by FF. Bytes after the
// last element are ignored. An empty literal never matches, but a form without elements accepts
// any answer that is not empty.
INSTANTIATE_TEST_SUITE_P(
    Table, PrclMatchTest,
    ::testing::Values(
        MatchCase{"literal_exact",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain, "ok"); },
                  "6F 6B",
                  true,
                  {}},
        MatchCase{"bytes_after_last_element_ignored",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain, "ok"); },
                  "6F 6B 61 79",
                  true,
                  {}},
        MatchCase{"literal_needs_all_bytes",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain, "ok"); },
                  "6F",
                  false,
                  {}},
        MatchCase{"answer_ends_at_boundary",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain, "ok", PRCL::SC_FF); },
                  "6F 6B",
                  true,
                  {}},
        MatchCase{"literal_byte_mismatch",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain, 0x41); },
                  "42",
                  false,
                  {}},
        MatchCase{"empty_answer",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain, "ok"); },
                  "",
                  false,
                  {}},
        MatchCase{"empty_form_matches_any_byte",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain); },
                  "00",
                  true,
                  {}},
        MatchCase{"empty_form_needs_a_byte",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain); },
                  "",
                  false,
                  {}},
        MatchCase{"empty_literal_never_matches",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain, ""); },
                  "61",
                  false,
                  {}},
        MatchCase{"var_up_to_terminator",
                  VarThenFF,
                  "76 3A 31 2E 30 3B 0C",
                  true,
                  {{"v", false, "31 2E 30"}}},
        MatchCase{"var_missing_terminator",
                  VarThenFF,
                  "76 3A 31 2E 30",
                  true,
                  {{"v", false, "31 2E 30"}}},
        MatchCase{"var_last_takes_rest",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain, "v:", PrclArray("v")); },
                  "76 3A 31 2E 30 3B 0C",
                  true,
                  {{"v", false, "31 2E 30 3B 0C"}}},
        MatchCase{"var_stops_at_first_byte",
                  TwoVars,
                  "61 3A 62 3A 63",
                  true,
                  {{"a", false, "61"}, {"b", false, "62 3A 63"}}},
        MatchCase{"var_terminator_at_once",
                  TwoVars,
                  "3A 62",
                  true,
                  {{"a", false, ""}, {"b", false, "62"}}},
        MatchCase{"length_then_array",
                  LengthForm,
                  "73 3A 05 03 00 41 42 43 3B 0C",
                  true,
                  {{"b", true, "05"}, {"L", false, "03 00"}, {"a", false, "41 42 43"}}},
        MatchCase{"length_beyond_answer", LengthForm, "73 3A 05 09 00 41 42", false, {}},
        MatchCase{"length_needs_two_bytes",
                  [] {
                      // After 01 a single byte is left for a two-byte length, so the form fails
                      // inside the element instead of ending at a boundary.
                      return ReplyDefine(ReplyResult::OK, Attr::plain, 0x01, PrclLength("L"),
                                         PrclArray("a"));
                  },
                  "01 05",
                  false,
                  {}},
        MatchCase{"length_then_fixed_array_pads",
                  [] {
                      // The length consumes two bytes, AA BB, and the array pads them to its four.
                      // The next literal is looked for after the two bytes read, not after four.
                      return ReplyDefine(ReplyResult::OK, Attr::plain, PrclLength("L"),
                                         PrclArray("a", 4), 0x3B);
                  },
                  "02 00 AA BB 3B",
                  true,
                  {{"a", false, "AA BB 00 00"}}},
        MatchCase{"length_then_fixed_array_cuts",
                  [] {
                      // Both counted bytes are consumed although the array keeps only one;
                      // otherwise BB would be compared with the literal 3B and the match would
                      // fail.
                      return ReplyDefine(ReplyResult::OK, Attr::plain, PrclLength("L"),
                                         PrclArray("a", 1), 0x3B);
                  },
                  "02 00 AA BB 3B",
                  true,
                  {{"a", false, "AA"}}},
        MatchCase{"fixed_array_does_not_fit",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain, "x", PrclArray("f", 3)); },
                  "78 01 02",
                  false,
                  {}},
        MatchCase{"fixed_array_takes_exactly_n",
                  [] {
                      // Without a length before it, a fixed array takes exactly its own size,
                      // which leaves 04 for the byte.
                      return ReplyDefine(ReplyResult::OK, Attr::plain, "x", PrclArray("f", 3),
                                         PrclByte("b"));
                  },
                  "78 01 02 03 04",
                  true,
                  {{"f", false, "01 02 03"}, {"b", true, "04"}}},
        MatchCase{"short_answer_leaves_defaults",
                  [] { return ReplyDefine(ReplyResult::OK, Attr::plain, "ok", PrclByte("b")); },
                  "6F 6B",
                  true,
                  {{"b", true, "00"}}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.label; });

TEST(PrclMatchErrorTest, UnmatchableFormsThrowWhenReached) {
    // Takes the form by value, so a temporary can be passed, and turns a thrown definition error
    // into text.
    auto parse = [](ReplyDefine form, const char* answer) {
        return ErrorOf([&] { form.Parse(Answer(answer)); });
    };
    // Nothing shows where the array ends: it has no length before it and a byte of unknown value
    // after it.
    const auto varThenByte = [] {
        return ReplyDefine(ReplyResult::OK, Attr::plain, PrclArray("v"), PrclByte("b"));
    };
    EXPECT_EQ("Printer command define error/ParseElement", parse(varThenByte(), "78"));
    // A length has to be followed directly by an array. Neither a length at the end nor one
    // followed by another length can be used, and this is found while parsing, not at
    // construction.
    EXPECT_EQ("Printer command define error/ParseElement",
              parse(ReplyDefine(ReplyResult::OK, Attr::plain, PrclLength("L")), "01 00"));
    EXPECT_EQ("Printer command define error/ParseElement",
              parse(ReplyDefine(ReplyResult::OK, Attr::plain, PrclLength("L"), PrclLength("L2"),
                                PrclArray("v")),
                    "01 00"));
    // Not reached: the first element already fails.
    EXPECT_EQ("no error",
              parse(ReplyDefine(ReplyResult::OK, Attr::plain, 0x01, PrclArray("v"), PrclByte("b")),
                    "02"));
}

TEST(PrclMatchTest, ParseStartsFromClearedElements) {
    ReplyDefine form(ReplyResult::OK, Attr::plain, "x", PrclByte("b"), PrclArray("f", 2),
                     PrclLength("L"), PrclArray("v"));
    // The bytes split into 78, b = 05, f = 01 02, L = 01 00 and v = AA, which makes five matched
    // elements.
    ASSERT_TRUE(form.Parse(Answer("78 05 01 02 01 00 AA")));
    EXPECT_EQ(5u, form.MatchedElements());
    EXPECT_EQ("AA", ToHex(form.Get(PrclArray("v"))));

    // The same form is used again with an answer that ends after the literal. Values from the
    // parse before must not remain, or a caller would take them for part of the new answer.
    ASSERT_TRUE(form.Parse(Answer("78")));
    EXPECT_EQ(1u, form.MatchedElements());
    EXPECT_EQ(0, form.GetObj(PrclByte("b")).value());
    EXPECT_EQ("00 00", ToHex(form.Get(PrclArray("f"))));
    EXPECT_EQ("00 00", ToHex(prcltest::ArrayBytes(form, "L")));
    EXPECT_EQ("", ToHex(form.Get(PrclArray("v"))));

    // A failed parse clears as well and reports how far it got.
    ASSERT_TRUE(form.Parse(Answer("78 05 01 02 01 00 AA")));
    // The first byte already differs, so the count is 0 and the 05 behind it is not stored.
    EXPECT_FALSE(form.Parse(Answer("79 05")));
    EXPECT_EQ(0u, form.MatchedElements());
    EXPECT_EQ(0, form.GetObj(PrclByte("b")).value());
}

TEST(PrclMatchTest, LengthHintLetsTerminatorBytesThrough) {
    auto form = [] {
        ReplyDefine f(ReplyResult::OK, Attr::plain, "h", PrclArray("n", 2), PrclArray("v"),
                      PRCL::SC_FF);
        // Names the array whose value gives the length of "v", low byte first. Without this link
        // "v" ends at the first terminator.
        f.SetLengthHint("v", "n");
        return f;
    };
    struct Row {
        const char* answer;
        const char* v;
    };
    // The hint counts only if the terminator stands exactly where it points. With 03 00 the value
    // is 01 3B 0C and 3B 0C follows, so the inner terminator is data. In each other row the hint
    // does not lead to a terminator, and the value ends at the first 3B 0C, or at the end of the
    // answer when there is none. A wrong hint thus never makes the match fail.
    const Row rows[] = {
        {"68 03 00 01 3B 0C 3B 0C", "01 3B 0C"},  // hinted
        {"68 00 00 01 3B 0C 3B 0C", "01"},        // T not at the hinted end: delimiter rule
        {"68 09 00 01 3B 0C 3B 0C", "01"},        // hint beyond the answer
        {"68 03 00 01 3B 0C", "01"},              // n fits but T does not follow
        {"68 01 00 01", "01"},                    // no terminator at all
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        ReplyDefine f = form();
        ASSERT_TRUE(f.Parse(Answer(row.answer)));
        EXPECT_EQ(Hex(row.v), ToHex(f.Get(PrclArray("v"))));
    }

    ReplyDefine bytes(ReplyResult::OK, Attr::plain, PrclByte("lo"), PrclByte("hi"), PrclArray("v"),
                      0x3B);
    // The form with two names reads the low and the high byte from separate elements: 02 00 means
    // two bytes, so the third 3B is the terminator.
    bytes.SetLengthHint("v", "lo", "hi");
    ASSERT_TRUE(bytes.Parse(Answer("02 00 3B 3B 3B")));
    EXPECT_EQ("3B 3B", ToHex(bytes.Get(PrclArray("v"))));

    // Without the hint the same form stops at the first terminator.
    ReplyDefine plainForm(ReplyResult::OK, Attr::plain, PrclByte("lo"), PrclByte("hi"),
                          PrclArray("v"), 0x3B);
    // Same answer as above, but now the first 3B ends the array at once and leaves it empty.
    ASSERT_TRUE(plainForm.Parse(Answer("02 00 3B 3B 3B")));
    EXPECT_EQ("", ToHex(plainForm.Get(PrclArray("v"))));
}

TEST(PrclMatchTest, LengthHintRefusesFormsItCannotServe) {
    // Builds a new form for every call, so a hint set by one check cannot influence the next.
    auto hint = [](std::function<void(ReplyDefine&)> set) {
        return ErrorOf([&] {
            ReplyDefine f(ReplyResult::OK, Attr::plain, PrclArray("n", 2), PrclByte("b"),
                          PrclArray("v"), 0x3B, PrclArray("w"), PrclArray("n3", 3));
            set(f);
        });
    };
    const std::string error = "Printer command define error/SetLengthHint";
    // The one accepted call: "v" is a variable array followed by a literal, and "n" is an array of
    // exactly two bytes. The checks below break one of these conditions at a time, and the refusal
    // comes when the hint is set, before any parsing.
    EXPECT_EQ("no error", hint([](ReplyDefine& f) { f.SetLengthHint("v", "n"); }));
    EXPECT_EQ(error, hint([](ReplyDefine& f) { f.SetLengthHint("zz", "n"); }));
    EXPECT_EQ(error, hint([](ReplyDefine& f) { f.SetLengthHint("v", "zz"); }));
    EXPECT_EQ(error, hint([](ReplyDefine& f) { f.SetLengthHint("w", "n"); }));   // last element
    EXPECT_EQ(error, hint([](ReplyDefine& f) { f.SetLengthHint("v", "b"); }));   // not an array
    EXPECT_EQ(error, hint([](ReplyDefine& f) { f.SetLengthHint("v", "n3"); }));  // not 2 bytes
    EXPECT_EQ(error, hint([](ReplyDefine& f) { f.SetLengthHint("b", "n"); }));   // not an array
    // The form with separate bytes needs both names to exist; a valid low byte alone is not
    // enough.
    EXPECT_EQ(error, hint([](ReplyDefine& f) { f.SetLengthHint("v", "b", "zz"); }));
}

// ---- pack ------------------------------------------------------------------------------------

PrclPack<D4Define> VersionPack() {
    // The order matters. The first form also matches an answer meant for the second, since "NA" is
    // a possible value of its array, so the more general form hides the special one.
    return PrclPack<D4Define>(
        D4Define(Attr::plain, "vi"),
        ReplyDefine(ReplyResult::OK, Attr::plain, "v:", PrclArray("v"), PRCL::SC_FF),
        ReplyDefine(ReplyResult::NA, Attr::plain, "v:NA", PRCL::SC_FF),
        ReplyDefine(ReplyResult::BUSY, Attr::plain, "busy"));
}

TEST(PrclPackTest, FirstMatchingFormWins) {
    PrclPack<D4Define> pack = VersionPack();
    // Before the first Parse there is no recorded form, and the code is FAILED.
    EXPECT_EQ(nullptr, pack.ResultParams());
    EXPECT_EQ(ReplyResult::FAILED, pack.ResultCode());
    // These bytes are "v:NA" and the terminator. The first form takes 4E 41 as its value, and the
    // NA form is not considered.
    EXPECT_EQ(ReplyResult::OK, pack.Parse(Answer("76 3A 4E 41 3B 0C")));
    ASSERT_NE(nullptr, pack.ResultParams());
    EXPECT_EQ("4E 41", ToHex(pack.ResultParams()->Get(PrclArray("v"))));
    EXPECT_EQ(ReplyResult::OK, pack.ResultCode());
}

TEST(PrclPackTest, LaterFormIsRecordedForBusy) {
    PrclPack<D4Define> pack = VersionPack();
    // The first two forms fail at their first byte, so the third is recorded. Any form that
    // matches is recorded, not only one with result OK.
    EXPECT_EQ(ReplyResult::BUSY, pack.Parse(Answer("\"busy\"")));
    ASSERT_NE(nullptr, pack.ResultParams());
    EXPECT_EQ(ReplyResult::BUSY, pack.ResultParams()->Result());
    EXPECT_EQ(ReplyResult::BUSY, pack.ResultCode());
}

TEST(PrclPackTest, SecondOfTwoMatchingFormsIsRecorded) {
    PrclPack<D4Define> pack(D4Define(Attr::plain, "x"),
                            ReplyDefine(ReplyResult::OK, Attr::plain, "zz"),
                            ReplyDefine(ReplyResult::NA, Attr::plain, "b", PrclArray("v")),
                            ReplyDefine(ReplyResult::OK, Attr::plain, "b"));
    // The first form fails. The second matches and stores 63; the third would match as well, since
    // extra bytes are ignored, but the search has ended by then.
    EXPECT_EQ(ReplyResult::NA, pack.Parse(Answer("62 63")));
    ASSERT_NE(nullptr, pack.ResultParams());
    EXPECT_EQ("63", ToHex(pack.ResultParams()->Get(PrclArray("v"))));
}

TEST(PrclPackTest, NoMatchClearsTheRecord) {
    PrclPack<D4Define> pack = VersionPack();
    ASSERT_EQ(ReplyResult::OK, pack.Parse(Answer("76 3A 31 3B 0C")));
    // A failed Parse drops the earlier result, so ResultParams() must be tested for null after
    // each call and not only after the first.
    EXPECT_EQ(ReplyResult::FAILED, pack.Parse(Answer("78")));
    EXPECT_EQ(nullptr, pack.ResultParams());
    EXPECT_EQ(ReplyResult::FAILED, pack.ResultCode());
    ASSERT_EQ(ReplyResult::OK, pack.Parse(Answer("76 3A 31 3B 0C")));
    // An empty answer matches none of the forms and clears the record in the same way.
    EXPECT_EQ(ReplyResult::FAILED, pack.Parse(Answer("")));
    EXPECT_EQ(nullptr, pack.ResultParams());
}

TEST(PrclPackTest, PackWithoutFormsIsNotDefined) {
    PrclPack<RemoteDefine> pack(RemoteDefine(Attr::plain, "CH"));
    EXPECT_EQ(0u, pack.ReplyCount());
    // Only the return value says NOT_DEFINED; the stored code stays FAILED. A caller that reads
    // ResultCode() alone cannot tell this case from an answer that did not fit.
    EXPECT_EQ(ReplyResult::NOT_DEFINED, pack.Parse(Answer("00")));
    EXPECT_EQ(ReplyResult::FAILED, pack.ResultCode());
    EXPECT_EQ(nullptr, pack.ResultParams());
    EXPECT_EQ("43 48", ToHex(pack.SendParams().CreateBinary().GetBytes()));
}

TEST(PrclPackTest, CopiedAndMovedPacksPointIntoTheirOwnForms) {
    PrclPack<D4Define> pack = VersionPack();
    ASSERT_EQ(ReplyResult::OK, pack.Parse(Answer("76 3A 31 3B 0C")));
    PrclPack<D4Define> copy(pack);
    ASSERT_NE(nullptr, copy.ResultParams());
    // The record refers to one of the pack's own forms. A copy must point at its own form, because
    // a pointer into the original would dangle once that is destroyed.
    EXPECT_NE(pack.ResultParams(), copy.ResultParams());
    EXPECT_EQ("31", ToHex(copy.ResultParams()->Get(PrclArray("v"))));

    PrclPack<D4Define> moved(std::move(pack));
    // The source loses its forms as well as its record, so a pointer kept there would refer to
    // something the pack no longer holds.
    EXPECT_EQ(nullptr, pack.ResultParams());
    EXPECT_EQ(ReplyResult::FAILED, pack.ResultCode());
    EXPECT_EQ(0u, pack.ReplyCount());
    ASSERT_NE(nullptr, moved.ResultParams());
    EXPECT_EQ("31", ToHex(moved.ResultParams()->Get(PrclArray("v"))));
    EXPECT_EQ(ReplyResult::OK, moved.ResultCode());

    // The target already has a record of its own, which has to be replaced together with the forms
    // it points into.
    copy = std::move(moved);
    EXPECT_EQ(nullptr, moved.ResultParams());
    ASSERT_NE(nullptr, copy.ResultParams());
    EXPECT_EQ("31", ToHex(copy.ResultParams()->Get(PrclArray("v"))));
}

// ---- log texts -------------------------------------------------------------------------------

TEST(PrclLogTextTest, ReplyResultTexts) {
    // Code 0 gives an empty text, and numbers without a name, such as 3 and -2, give "assert".
    // Callers may pass either a number or the enumerator.
    EXPECT_EQ("", PRCL::ReplyResultText(0));
    EXPECT_EQ("ReplyResult BUSY", PRCL::ReplyResultText(1));
    EXPECT_EQ("ReplyResult NA", PRCL::ReplyResultText(2));
    EXPECT_EQ("ReplyResult NOT_DEFINED", PRCL::ReplyResultText(1000));
    EXPECT_EQ("ReplyResult FAILED", PRCL::ReplyResultText(-1));
    EXPECT_EQ("assert", PRCL::ReplyResultText(3));
    EXPECT_EQ("assert", PRCL::ReplyResultText(-2));
    EXPECT_EQ("ReplyResult NA", PRCL::ReplyResultText(ReplyResult::NA));
}

TEST(PrclLogTextTest, ParseErrorTextCarriesBothExchangesInBase64) {
    const printerIO::CommandVO request(Wire("\"abc\""), printerIO::CommandVO::D4, Attr::plain);
    // The Base64 is written without padding: the single byte "a" appears as YQ, without the usual
    // two equals signs.
    EXPECT_EQ("Parse error ReplyResult FAILED. Request: YWJj Reply: YQ",
              PRCL::ParseErrorText(ReplyResult::FAILED, request, Answer("\"a\"")));
    // An empty answer leaves nothing after "Reply: ", and the trailing space stays.
    EXPECT_EQ("Parse error ReplyResult NA. Request: YWJj Reply: ",
              PRCL::ParseErrorText(ReplyResult::NA, request, Answer("")));
    // 7 is not a known result, so "assert" takes the place of the result text and the rest of the
    // line is built as usual.
    EXPECT_EQ("Parse error assert. Request: YWJj Reply: AQI",
              PRCL::ParseErrorText(7, request, Answer("01 02")));
}

}  // namespace
