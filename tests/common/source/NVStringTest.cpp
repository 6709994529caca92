/*
 * Pins down how nuvel::String and the free text functions convert, compare, split and parse text.
 * A String holds wide code points, so the tests mostly build one, run an operation and compare its
 * content through Wide() or a byte form. Conversions come in two kinds: lenient ones put
 * replacement text where the input cannot be converted, strict ones throw std::range_error, whose
 * message RangeErrorText() hands back for comparison. Parameterised tables carry the decoding,
 * URL, integer and splitting cases; pointer ranges, moves and ordering have plain tests.
 */
#include "NVString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nuvel::String;

std::wstring Wide(const String& s) {
    return static_cast<std::wstring>(s);
}

// Uses the narrow stream operator, which writes '?' for a code point it cannot encode and does not
// throw.
std::string Narrow(const String& s) {
    std::ostringstream os;
    os << s;
    return os.str();
}

// Returns a marker text when nothing is thrown, so that the caller's comparison fails with a
// readable message. Exceptions of other types pass through and fail the test themselves.
template <class F>
std::string RangeErrorText(F&& f) {
    try {
        f();
    } catch (const std::range_error& e) {
        return e.what();
    }
    return "<no range_error>";
}

// ---- Decoding: lenient Set against strict FromUTF8String ----

struct DecodeCase {
    const char* name;
    std::string bytes;
    // Expected from the lenient forms, and from the strict one as well when strictThrows is false.
    std::wstring lenient;
    bool strictThrows;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, LenientAndStrictAgreeOnValidAndDifferOnInvalid) {
    const DecodeCase& c = GetParam();
    String s;
    s.Set(c.bytes);
    EXPECT_EQ(Wide(s), c.lenient);
    // The pointer-pair form decodes the same range.
    String fromRange(c.bytes.data(), c.bytes.data() + c.bytes.size());
    EXPECT_EQ(Wide(fromRange), c.lenient);
    // The free function takes its replacement from the caller; with "?" it must match what Set()
    // does by itself.
    EXPECT_EQ(nuvel::ToWideString(c.bytes, L"?"), c.lenient);
    if (c.strictThrows) {
        EXPECT_EQ(RangeErrorText([&] { String::FromUTF8String(c.bytes); }),
                  "wstring_convert: from_bytes error");
    } else {
        EXPECT_EQ(Wide(String::FromUTF8String(c.bytes)), c.lenient);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DecodeTest,
    ::testing::Values(
        DecodeCase{"Valid", "\x41\xC3\xA9\x42", L"A\u00E9B", false},
        DecodeCase{"OneBadByteSpoilsAll", "\x41\xC3\xA9\xFF\x42", L"A???B", true},
        DecodeCase{"OverlongNul", "\xC0\x80", L"??", true},
        DecodeCase{"LeadC1", "\xC1\xBF", L"??", true},
        DecodeCase{"OverlongE0", "\xE0\x9F\xBF", L"???", true},
        DecodeCase{"Surrogate", "\xED\xA0\x80", L"???", true},
        DecodeCase{"AboveMax", "\xF4\x90\x80\x80", L"????", true},
        DecodeCase{"OverlongF0", "\xF0\x8F\xBF\xBF", L"????", true},
        DecodeCase{"LeadF5", "\xF5\x80\x80\x80", L"????", true},
        DecodeCase{"CutShort", "\xE2\x82", L"??", true},
        DecodeCase{"LeadWithoutContinuation", "\xC3\x41", L"?A", true},
        DecodeCase{"StrayContinuation", "a\x80", L"a?", true},
        DecodeCase{"ByteOrderMarkKept", "\xEF\xBB\xBF\x41", L"\uFEFFA", false},
        DecodeCase{"NulKept", std::string("a\0b", 3), std::wstring(L"a\0b", 3), false},
        DecodeCase{"FourByteMax", "\xF4\x8F\xBF\xBF", std::wstring(1, wchar_t(0x10FFFF)), false},
        DecodeCase{"Empty", "", L"", false}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// ---- Encoding ----

class UnencodableTest : public ::testing::TestWithParam<wchar_t> {};

TEST_P(UnencodableTest, StrictThrowsWhileStreamWritesReplacement) {
    // The valid neighbours show that the lenient forms replace just the one code point and keep
    // the rest.
    const std::wstring text{L'a', GetParam(), L'b'};
    const String s(text);
    const char* expected = "wstring_convert: to_bytes error";
    EXPECT_EQ(RangeErrorText([&] { s.ToUTF8String(); }), expected);
    EXPECT_EQ(RangeErrorText([&] { static_cast<std::string>(s); }), expected);
    EXPECT_EQ(RangeErrorText([&] { s.ToSystemString(); }), expected);
    // The URL form is built from the UTF-8 bytes, so it fails with the same encoding error.
    EXPECT_EQ(RangeErrorText([&] { s.ToURLString(); }), expected);
    EXPECT_EQ(Narrow(s), "a?b");
    EXPECT_EQ(nuvel::ToByteString(text, "?"), "a?b");
    EXPECT_EQ(nuvel::ToSystemString(text, "?"), "a?b");
}

// The first and last surrogate, the first value above the Unicode range, and -1.
INSTANTIATE_TEST_SUITE_P(CodePoints, UnencodableTest,
                         ::testing::Values(wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000),
                                           wchar_t(-1)));

TEST(NVStringEncodeTest, EveryLengthEncodesAsUtf8) {
    // One code point for each UTF-8 length plus a NUL: 1 + 2 + 3 + 4 + 1 = 11 bytes. The 0x1F600
    // entry relies on a wchar_t wider than 16 bits.
    const std::wstring text{L'A', wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0x1F600), wchar_t(0)};
    const std::string expected("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\0", 11);
    EXPECT_EQ(String(text).ToUTF8String(), expected);
    EXPECT_EQ(nuvel::ToByteString(text, "?"), expected);
    EXPECT_EQ(Wide(String::FromUTF8String(expected)), text);
}

TEST(NVStringEncodeTest, WideStreamWritesCodePointsUnchanged) {
    std::wostringstream os;
    // Nothing is encoded on the way to a wide stream, so even a lone surrogate arrives as it is.
    os << String(std::wstring{L'a', wchar_t(0xD800)});
    EXPECT_EQ(os.str(), (std::wstring{L'a', wchar_t(0xD800)}));
}

TEST(NVStringEncodeTest, ReplacementTextStandsInOncePerUnit) {
    // Decoding counts in bytes, so the three bytes give three replacements even though the first
    // two form a valid character. Encoding counts in code points.
    EXPECT_EQ(nuvel::ToWideString(std::string("\xC3\xA9\xFF"), L"<>"), L"<><><>");
    EXPECT_EQ(nuvel::ToByteString(std::wstring{L'a', wchar_t(0xDC00), wchar_t(0x110000)}, "<>"),
              "a<><>");
}

// ---- Pointer pairs ----

TEST(NVStringPointerTest, BytePairs) {
    const char buffer[] = "abc";  // NUL after c
    const char* p = buffer;
    String s("x");
    // A null start gives an empty text whatever the end is. The old "x" must go, so an empty
    // result shows that Set() replaced it.
    s.Set(nullptr, p + 1);
    EXPECT_EQ(Wide(s), L"");
    // A null end means that the text runs to its NUL, unlike an end equal to the start, which is
    // an empty range.
    s.Set(p, nullptr);
    EXPECT_EQ(Wide(s), L"abc");
    s = "x";
    s.Set(p, p);
    EXPECT_EQ(Wide(s), L"");
    s = "x";
    // A start behind the end counts as empty; it is not swapped and not read.
    s.Set(p + 2, p);
    EXPECT_EQ(Wide(s), L"");
    s.Set(p, p + 2);
    EXPECT_EQ(Wide(s), L"ab");
    EXPECT_EQ(Wide(String(p, p)), L"");
    EXPECT_EQ(Wide(String(p)), L"abc");
    // The free functions differ from Set() here: a null end gives an empty result and is not taken
    // as a NUL-terminated text.
    EXPECT_EQ(nuvel::ToWideString(p, nullptr, L"?"), L"");
    EXPECT_EQ(nuvel::ToWideString(nullptr, p + 3, L"?"), L"");
}

TEST(NVStringPointerTest, EmptyRangeWithoutNulIsNotReadPastItsEnd) {
    // An empty frame: its buffer has no NUL, so (p, p) must not be read as a C text.
    std::vector<char> frame(1, 'z');
    String s("x");
    // The single element gives data() a real address; an empty vector may return null, which would
    // test the null case.
    s.Set(frame.data(), frame.data());
    EXPECT_EQ(Wide(s), L"");
}

// The wide overloads follow the rules of the byte pairs, including the difference between Set()
// and the free function on a null end.
TEST(NVStringPointerTest, WidePairs) {
    const wchar_t buffer[] = L"abc";
    const wchar_t* p = buffer;
    String s(L"x");
    s.Set(static_cast<const wchar_t*>(nullptr), p + 1);
    EXPECT_EQ(Wide(s), L"");
    s.Set(p, nullptr);
    EXPECT_EQ(Wide(s), L"abc");
    s = L"x";
    s.Set(p, p);
    EXPECT_EQ(Wide(s), L"");
    s = L"x";
    s.Set(p + 2, p);
    EXPECT_EQ(Wide(s), L"");
    s.Set(p, p + 2);
    EXPECT_EQ(Wide(s), L"ab");
    EXPECT_EQ(Wide(String(p)), L"abc");
    EXPECT_EQ(nuvel::ToByteString(p, nullptr, "?"), "");
    EXPECT_EQ(nuvel::ToByteString(nullptr, p + 3, "?"), "");
}

TEST(NVStringPointerTest, IteratorRangeOfOwnTextIsCopied) {
    String s(L"hello");
    const std::wstring source = L"hello";
    // The end is exclusive, so positions 1 and 2 are copied.
    s.Set(source.begin() + 1, source.begin() + 3);
    EXPECT_EQ(Wide(s), L"el");
}

// ---- Moves, copies, appending ----

TEST(NVStringValueTest, MovesLeaveTheSourceEmpty) {
    String a(L"abc");
    String b(std::move(a));
    EXPECT_EQ(Wide(b), L"abc");
    // The standard leaves a moved-from std::wstring valid but unspecified, so being empty
    // afterwards is a promise that String makes on its own.
    EXPECT_TRUE(String::NullOrEmpty(&a));  // NOLINT: checking the moved-from state

    String c;
    c.Set(std::move(b));
    EXPECT_EQ(Wide(c), L"abc");
    EXPECT_TRUE(String::NullOrEmpty(&b));  // NOLINT

    // Long text lives on the heap and short text usually inside the string object; the long one
    // here and "xyz" below check that both leave the source empty.
    std::wstring w = L"a long enough text to leave the small-string buffer";
    String d(std::move(w));
    EXPECT_TRUE(w.empty());  // NOLINT
    std::wstring w2 = L"xyz";
    d.Set(std::move(w2));
    EXPECT_TRUE(w2.empty());  // NOLINT
    EXPECT_EQ(Wide(d), L"xyz");

    String e;
    e = std::move(d);
    EXPECT_EQ(Wide(e), L"xyz");
    EXPECT_TRUE(String::NullOrEmpty(&d));  // NOLINT

    // Clearing the source after taking its text would wipe the text here, since source and target
    // are the same object.
    e.Set(std::move(e));  // self-move keeps the text
    EXPECT_EQ(Wide(e), L"xyz");
}

TEST(NVStringValueTest, AppendCopiesCodePoints) {
    String s(L"a");
    // Appending wide text does no validation, so the lone surrogate goes in unchanged.
    s += std::wstring{wchar_t(0xE9), wchar_t(0xD800)};
    s += L"b";
    // A null pointer appends nothing. The cast picks the pointer overload.
    s += static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(Wide(s), (std::wstring{L'a', wchar_t(0xE9), wchar_t(0xD800), L'b'}));
}

TEST(NVStringValueTest, EqualityAndOrderByCodePoint) {
    EXPECT_EQ(String(L"abc"), String("abc"));
    EXPECT_NE(String(L"abc"), String(L"abd"));
    // A text that is a prefix of another sorts before it.
    EXPECT_LT(String(L"ab"), String(L"abc"));
    EXPECT_LT(String(L"abc"), String(L"abd"));
    // The order follows code point values and no locale: 'Z' is 0x5A and 'a' is 0x61, and 'z' at
    // 0x7A comes before 0xE9.
    EXPECT_LT(String(L"Z"), String(L"a"));
    EXPECT_LT(String(L"z"), String(std::wstring(1, wchar_t(0xE9))));
    EXPECT_FALSE(String(L"abc") < String(L"abc"));
}

TEST(NVStringValueTest, NullOrEmpty) {
    EXPECT_TRUE(String::NullOrEmpty(nullptr));
    EXPECT_TRUE(String::NullOrEmpty(&String::emptyStr));
    const String s("x");
    EXPECT_FALSE(String::NullOrEmpty(&s));
}

TEST(NVStringValueTest, JoinToStreamTakesTheWholeStreamText) {
    std::wstringstream ws;
    // The stream formats the number, and String joins in through its wide stream operator.
    ws << L"a" << 12 << String(L"b");
    EXPECT_EQ(Wide(String::JoinToStream(ws)), L"a12b");
}

TEST(NVStringValueTest, SystemFormIsUtf8) {
    const std::string bytes("\xC3\xA9\xFF", 3);
    // Bytes that are already narrow pass through unchecked: FF is not valid UTF-8 but stays, and
    // the "?" in the next call is not used.
    EXPECT_EQ(nuvel::UTF8ToSystemString(bytes), bytes);
    EXPECT_EQ(nuvel::ToSystemString(bytes, "?"), bytes);
    EXPECT_EQ(String(L"\u00E9").ToSystemString(), "\xC3\xA9");
}

// ---- URL form ----

struct UrlEncodeCase {
    std::wstring text;
    std::string url;
};

class UrlEncodeTest : public ::testing::TestWithParam<UrlEncodeCase> {};

TEST_P(UrlEncodeTest, Encodes) {
    EXPECT_EQ(String(GetParam().text).ToURLString(), GetParam().url);
}

// Letters, digits and - . _ ~ stay as they are; other bytes become '%' and two lowercase hex
// digits. U+00E9 is first encoded as C3 A9 and so gives "%c3%a9". A space becomes "%20" and not
// '+'.
INSTANTIATE_TEST_SUITE_P(
    Texts, UrlEncodeTest,
    ::testing::Values(UrlEncodeCase{L"a b", "a%20b"}, UrlEncodeCase{L"\n", "%0a"},
                      UrlEncodeCase{L"\u00E9", "%c3%a9"}, UrlEncodeCase{L"/", "%2f"},
                      UrlEncodeCase{L"%+", "%25%2b"},
                      UrlEncodeCase{
                          L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~",
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"}));

TEST(NVStringUrlTest, NulByteEndsTheUrlForm) {
    // The length of the std::string does not count here: the 'b' behind the NUL is lost.
    EXPECT_EQ(String::ToURLString(std::string("a\0b", 3)), "a");
}

struct UrlDecodeCase {
    std::string url;
    std::wstring text;
};

class UrlDecodeTest : public ::testing::TestWithParam<UrlDecodeCase> {};

TEST_P(UrlDecodeTest, Decodes) {
    EXPECT_EQ(Wide(String::FromURLString(GetParam().url)), GetParam().text);
}

// The two characters after '%' are read as a hex number as far as they go: "%4g" gives 4, "%zz"
// gives 0, and a leading space is skipped. With fewer than two characters left, the '%' and the
// rest are copied as they are, so the '+' in "a%+" does not become a space, although it does in
// "a+b".
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlDecodeTest,
    ::testing::Values(UrlDecodeCase{"a+b%20c", L"a b c"}, UrlDecodeCase{"%C3%A9", L"\u00E9"},
                      UrlDecodeCase{"%c3%a9", L"\u00E9"},
                      UrlDecodeCase{"%zz", std::wstring(1, L'\0')},
                      UrlDecodeCase{"%4gA", std::wstring{wchar_t(4), L'A'}},
                      UrlDecodeCase{"% 4", std::wstring(1, wchar_t(4))},
                      UrlDecodeCase{"%414", L"A4"},  // only two characters are scanned
                      UrlDecodeCase{"a%", L"a%"}, UrlDecodeCase{"a%4", L"a%4"},
                      UrlDecodeCase{"a%+", L"a%+"}, UrlDecodeCase{"", L""}));

TEST(NVStringUrlTest, NonUtf8BytesThrow) {
    // The unescaped bytes are decoded strictly, so a lone FF throws where the lenient Set() would
    // put '?'.
    EXPECT_EQ(RangeErrorText([] { String::FromURLString("%FF"); }),
              "wstring_convert: from_bytes error");
}

// ---- Numbers ----

struct Int32Case {
    std::wstring text;
    int value;
};

class ToInt32Test : public ::testing::TestWithParam<Int32Case> {};

TEST_P(ToInt32Test, Reads) {
    EXPECT_EQ(String(GetParam().text).ToInt32(), GetParam().value);
}

// Leading space is skipped and reading stops at the first character that is no digit. Values
// outside the int range give 0 and do not wrap: 2147483648 would otherwise turn into INT_MIN. A
// result of 0 can therefore mean zero, no number or overflow.
INSTANTIATE_TEST_SUITE_P(
    Texts, ToInt32Test,
    ::testing::Values(Int32Case{L" 42abc", 42}, Int32Case{L"-7", -7}, Int32Case{L"x", 0},
                      Int32Case{L"", 0}, Int32Case{L"4294967296", 0},
                      Int32Case{L"2147483647", INT_MAX}, Int32Case{L"2147483648", 0},
                      Int32Case{L"-2147483648", INT_MIN}, Int32Case{L"-2147483649", 0},
                      Int32Case{L"99999999999999999999", 0}));

TEST(NVStringNumberTest, ToFloatPassesConversionErrorsThrough) {
    // Trailing text is ignored as in ToInt32(), but here text without a number and a value too
    // large for a float reach the caller as exceptions.
    EXPECT_FLOAT_EQ(String(L" 1.5x").ToFloat(), 1.5f);
    EXPECT_THROW(String(L"x").ToFloat(), std::invalid_argument);
    EXPECT_THROW(String(L"1e100").ToFloat(), std::out_of_range);
}

// ---- Split ----

struct MemberSplitCase {
    std::wstring text;
    wchar_t separator;
    std::vector<std::wstring> pieces;
};

class MemberSplitTest : public ::testing::TestWithParam<MemberSplitCase> {};

TEST_P(MemberSplitTest, DropsEmptyPieces) {
    std::vector<std::wstring> pieces;
    for (const String& piece : String(GetParam().text).Split(GetParam().separator)) {
        pieces.push_back(Wide(piece));
    }
    EXPECT_EQ(pieces, GetParam().pieces);
}

// Empty pieces vanish wherever they stand, so ",a,,b," gives two pieces and ",,," gives none.
// Positions in the result therefore do not tell which field was empty.
INSTANTIATE_TEST_SUITE_P(Texts, MemberSplitTest,
                         ::testing::Values(MemberSplitCase{L",a,,b,", L',', {L"a", L"b"}},
                                           MemberSplitCase{L"a,b", L',', {L"a", L"b"}},
                                           MemberSplitCase{L"abc", L',', {L"abc"}},
                                           MemberSplitCase{L"", L',', {}},
                                           MemberSplitCase{L",,,", L',', {}}));

TEST(NVStringSplitTest, DoubleQuoteSeparatorThrows) {
    try {
        // The separator itself is refused with an exception, even though the text could be cut at
        // it.
        String(L"a\"b").Split(L'"');
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "\" can't use Split");
    }
}

struct FreeSplitCase {
    std::string text;
    std::string separators;
    std::vector<std::string> pieces;
};

class FreeSplitTest : public ::testing::TestWithParam<FreeSplitCase> {};

TEST_P(FreeSplitTest, KeepsEmptyPiecesButTheLast) {
    const FreeSplitCase& c = GetParam();
    EXPECT_EQ(nuvel::Split(c.text, c.separators), c.pieces);
    // The wide form follows the same rules.
    const std::wstring wtext(c.text.begin(), c.text.end());
    const std::wstring wseps(c.separators.begin(), c.separators.end());
    std::vector<std::wstring> wide;
    for (const std::string& piece : c.pieces) {
        wide.emplace_back(piece.begin(), piece.end());
    }
    EXPECT_EQ(nuvel::Split(wtext, wseps), wide);
}

// Unlike the member Split(), leading and inner empty pieces stay and just an empty last one is
// dropped: "a,," gives "a" and "", not three pieces. The second argument is a set, so "a;b,c" is
// cut at both ';' and ','. An empty set leaves the text whole.
INSTANTIATE_TEST_SUITE_P(Texts, FreeSplitTest,
                         ::testing::Values(FreeSplitCase{",a,,b,", ",", {"", "a", "", "b"}},
                                           FreeSplitCase{"abc", "", {"abc"}},
                                           FreeSplitCase{"", ",", {}},
                                           FreeSplitCase{"a;b,c", ";,", {"a", "b", "c"}},
                                           FreeSplitCase{"a,,", ",", {"a", ""}}));

}  // namespace
