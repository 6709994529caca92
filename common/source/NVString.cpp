/*
 * Keeps text as a wide string with one code point per element and converts it to and from UTF-8,
 * URL escapes and numbers. Constructors and assignments from bytes are lenient: they go through
 * Set and ToWideString, which put "?" in place of what cannot be decoded. FromUTF8String and
 * ToUTF8String are strict and throw std::range_error instead. Both ways rest on the same two
 * helpers, DecodeUtf8 and EncodeCodePoint, so they agree on what is valid.
 */
#include "NVString.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace nuvel {

namespace {

const char kFromBytesError[] = "wstring_convert: from_bytes error";
const char kToBytesError[] = "wstring_convert: to_bytes error";

// Strict RFC 3629 decoding of [p, end) into `out`. False on the first violation.
bool DecodeUtf8(const unsigned char* p, const unsigned char* end, std::wstring& out) {
    // On failure `out` keeps the characters decoded so far, so a caller that goes on must clear
    // it.
    out.clear();
    // A code point takes at least one byte, so the byte count is an upper bound for the result.
    out.reserve(static_cast<size_t>(end - p));
    while (p < end) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++p;
            continue;
        }
        int trail;
        uint32_t cp;
        unsigned low = 0x80;   // allowed range of the first continuation byte,
        unsigned high = 0xBF;  // narrowed to reject overlongs, surrogates and > 10FFFF
        // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) {
                // E0 80 to E0 9F would encode values below 0x800, which have a shorter form.
                low = 0xA0;
            } else if (lead == 0xED) {
                // ED A0 80 would be D800, the first surrogate.
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) {
                // F0 8F BF BF would be FFFF, which fits in three bytes.
                low = 0x90;
            } else if (lead == 0xF4) {
                // F4 90 80 80 would be 110000, just past the last code point.
                high = 0x8F;
            }
        } else {
            return false;  // stray continuation byte, C0, C1, F5-FF
        }
        // Checked before the loop, so p[i] stays inside the range.
        if (end - p - 1 < trail) {
            return false;  // cut short at the end
        }
        for (int i = 1; i <= trail; ++i) {
            const unsigned b = p[i];
            if (b < low || b > high) {
                return false;
            }
            // The narrowed range holds for the first continuation byte; later ones may be anything
            // from 80 to BF.
            low = 0x80;
            high = 0xBF;
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        out.push_back(static_cast<wchar_t>(cp));
        p += trail + 1;
    }
    return true;
}

// Appends the UTF-8 form of one code point; false (nothing appended) when it has none.
bool EncodeCodePoint(wchar_t c, std::string& out) {
    // Surrogates and values outside 0 to 10FFFF have no UTF-8 form. The test for negative values
    // matters where wchar_t is signed.
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return false;
    }
    const uint32_t cp = static_cast<uint32_t>(c);
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // For example, E9 gives C3 A9: the top bits (3) join C0 and the low six (29) join 80.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // For example, 1F600 gives F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return true;
}

// One code point without a UTF-8 form fails the whole text; no partial result is returned.
std::string EncodeUtf8Strict(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (!EncodeCodePoint(c, out)) {
            throw std::range_error(kToBytesError);
        }
    }
    return out;
}

std::wstring DecodeUtf8Strict(const std::string& bytes) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!DecodeUtf8(p, p + bytes.size(), out)) {
        throw std::range_error(kFromBytesError);
    }
    return out;
}

// Compares ASCII ranges directly, so the locale has no influence on what gets escaped.
bool IsUrlUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Value of the two characters after a "%", read as sscanf's "%x" reads them
// (white space and a sign allowed, stops at a non-digit, unreadable counts as 0).
// Only these two characters are scanned, so "%414" is 0x41 followed by "4".
unsigned char UrlEscapeValue(char c1, char c2) {
    // For example, "4G" gives 4, "zz" gives 0, and "-1" wraps to all ones and is cut to FF.
    const char digits[3] = {c1, c2, '\0'};
    unsigned value = 0;
    if (std::sscanf(digits, "%x", &value) != 1) {
        value = 0;
    }
    return static_cast<unsigned char>(value & 0xFF);
}

// Each character of `separators` splits by itself. Empty pieces at the start and in the middle are
// kept, but one after a final separator is not: "a,,b," with "," gives "a", "" and "b".
// String::Split differs by dropping all empty pieces.
template <class StringT>
std::vector<StringT> SplitString(const StringT& text, const StringT& separators) {
    std::vector<StringT> pieces;
    if (text.empty()) {
        return pieces;
    }
    typename StringT::size_type pos = 0;
    for (;;) {
        const auto found = text.find_first_of(separators, pos);
        if (found == StringT::npos) {
            if (pos < text.size()) {
                pieces.push_back(text.substr(pos));
            }
            break;
        }
        pieces.push_back(text.substr(pos, found - pos));
        pos = found + 1;
    }
    return pieces;
}

}  // namespace

const String String::emptyStr;

// A null text gives an empty String, as in the other constructors taking a C text.
String::String(const char* text) {
    Set(text, nullptr);
}

String::String(const char* first, const char* end) {
    Set(first, end);
}

String::String(const std::string& bytes) {
    Set(bytes);
}

String::String(const wchar_t* text) {
    Set(text, nullptr);
}

String::String(const wchar_t* first, const wchar_t* end) {
    Set(first, end);
}

String::String(std::wstring::const_iterator first, std::wstring::const_iterator last)
    : text_(first, last) {}

String::String(const std::wstring& text) : text_(text) {}

// The source is emptied explicitly so that callers can rely on its state after the move.
String::String(std::wstring&& text) noexcept : text_(std::move(text)) {
    text.clear();
}

String::String(String&& other) noexcept : text_(std::move(other.text_)) {
    other.text_.clear();
}

String& String::operator=(const String& other) {
    Set(other);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    Set(std::move(other));
    return *this;
}

String& String::operator=(const char* text) {
    Set(text, nullptr);
    return *this;
}

String& String::operator=(const std::string& bytes) {
    Set(bytes);
    return *this;
}

String& String::operator=(const wchar_t* text) {
    Set(text, nullptr);
    return *this;
}

String& String::operator=(const std::wstring& text) {
    Set(text);
    return *this;
}

String& String::operator=(std::wstring&& text) noexcept {
    Set(std::move(text));
    return *this;
}

void String::Set(const char* first, const char* end) {
    // ToWideString treats a null end as "nothing", so measure a NUL-terminated text
    // here. An empty range (first >= end) must not be read as a C text: an empty
    // frame's buffer has no NUL.
    if (first == nullptr) {
        text_.clear();
        return;
    }
    if (end == nullptr) {
        end = first + std::strlen(first);
    }
    if (first >= end) {
        text_.clear();
        return;
    }
    text_ = ToWideString(first, end, L"?");
}

void String::Set(const std::string& bytes) {
    // The end comes from the size, not from a NUL, so embedded NULs are kept.
    text_ = ToWideString(bytes.data(), bytes.data() + bytes.size(), L"?");
}

// Wide input is stored unchecked. A surrogate or out-of-range value shows up later, when the text
// is encoded: ToUTF8String throws, stream output writes "?".
void String::Set(const wchar_t* first, const wchar_t* end) {
    if (first == nullptr) {
        text_.clear();
        return;
    }
    if (end == nullptr) {
        end = first + std::wcslen(first);
    }
    if (first >= end) {
        text_.clear();
        return;
    }
    text_.assign(first, end);
}

void String::Set(std::wstring::const_iterator first, std::wstring::const_iterator last) {
    // Build first: the range may point into text_ itself.
    std::wstring copy(first, last);
    text_.swap(copy);
}

void String::Set(const std::wstring& text) {
    text_ = text;
}

void String::Set(std::wstring&& text) noexcept {
    // Without this check a self-move would reach the clear below and lose the text.
    if (&text == &text_) {
        return;
    }
    text_ = std::move(text);
    text.clear();  // a moved-from wstring is only "valid but unspecified"
}

void String::Set(const String& other) {
    text_ = other.text_;
}

void String::Set(String&& other) noexcept {
    // The same guard as for a moved wstring: clearing `other` would empty this object.
    if (&other == this) {
        return;
    }
    text_ = std::move(other.text_);
    other.text_.clear();
}

String& String::operator+=(const std::wstring& text) {
    text_ += text;
    return *this;
}

String& String::operator+=(const wchar_t* text) {
    // A null pointer appends nothing.
    if (text != nullptr) {
        text_ += text;
    }
    return *this;
}

// Throws std::range_error when the text holds a surrogate or a value outside Unicode. Use the
// stream operator or ToByteString where a "?" is acceptable.
std::string String::ToUTF8String() const {
    return EncodeUtf8Strict(text_);
}

String::operator std::string() const {
    return ToUTF8String();
}

// The system encoding is taken to be UTF-8, so this throws under the same conditions.
std::string String::ToSystemString() const {
    return ToUTF8String();
}

String::operator std::wstring() const {
    return text_;
}

std::string String::ToURLString() const {
    return ToURLString(ToUTF8String());
}

// Escapes byte by byte with lowercase digits: a space becomes "%20", "+" becomes "%2b", and E9 in
// UTF-8 becomes "%c3%a9". Output stops at the first NUL, so what follows it is lost.
std::string String::ToURLString(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // A plain char may be negative, which would index kHex out of bounds.
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) {
            break;
        }
        if (IsUrlUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

// Unescapes into bytes first and decodes afterwards, because one character may be spread over
// several escapes. The decoding is strict: "%c3%a9" works, but "%e9" alone throws
// std::range_error.
String String::FromURLString(const std::string& url) {
    std::string bytes;
    bytes.reserve(url.size());
    const size_t size = url.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = url[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c == '%') {
            // In "a%4" the "%" has one character after it, so "%4" is copied unchanged.
            if (size - i < 3) {
                // Too short to be an escape: keep the rest as it is, read nothing beyond.
                bytes.append(url, i, std::string::npos);
                break;
            }
            bytes.push_back(static_cast<char>(UrlEscapeValue(url[i + 1], url[i + 2])));
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    return FromUTF8String(bytes);
}

String String::FromUTF8String(const std::string& bytes) {
    return String(DecodeUtf8Strict(bytes));
}

// Leading white space and a sign are accepted and trailing text is ignored, so "12abc" gives 12.
// Text without a number and values outside 32 bits, such as "3000000000", give 0, which callers
// cannot tell from a real zero.
int String::ToInt32() const {
    const wchar_t* begin = text_.c_str();
    wchar_t* stop = nullptr;
    // wcstol sets errno on overflow but does not reset it on success, so an old ERANGE would spoil
    // the check.
    errno = 0;
    const long value = std::wcstol(begin, &stop, 10);
    // long has 64 bits here, so the 32-bit range needs its own check.
    if (stop == begin || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return 0;
    }
    return static_cast<int>(value);
}

// Unlike ToInt32 this throws: std::invalid_argument when no number starts the text,
// std::out_of_range when it does not fit a float.
float String::ToFloat() const {
    return std::stof(text_);
}

// Splits at one character and drops empty pieces, so "a,,b" gives "a" and "b". A double quote is
// refused as separator.
std::vector<String> String::Split(wchar_t separator) const {
    if (separator == L'"') {
        throw std::invalid_argument("\" can't use Split");
    }
    std::vector<String> pieces;
    std::wstring::size_type pos = 0;
    while (pos <= text_.size()) {
        auto found = text_.find(separator, pos);
        if (found == std::wstring::npos) {
            // The last piece runs to the end; `pos` then becomes size + 1, which ends the loop.
            found = text_.size();
        }
        if (found > pos) {
            pieces.emplace_back(text_.substr(pos, found - pos));
        }
        pos = found + 1;
    }
    return pieces;
}

// Takes the stream's whole buffer, whatever has already been read from it.
String String::JoinToStream(const std::wstringstream& stream) {
    return String(stream.str());
}

bool String::NullOrEmpty(const String* text) {
    return text == nullptr || text->text_.empty();
}

// Lenient, so logging a String with unencodable content writes "?" instead of throwing.
std::ostream& operator<<(std::ostream& os, const String& text) {
    return os << ToByteString(text.text_, "?");
}

std::wostream& operator<<(std::wostream& os, const String& text) {
    return os << text.text_;
}

std::wstring ToWideString(const char* first, const char* end, const std::wstring& replacement) {
    std::wstring out;
    if (first == nullptr || end == nullptr || first >= end) {
        return out;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(first);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    if (DecodeUtf8(p, e, out)) {
        return out;
    }
    // Not UTF-8 as a whole: no byte above 0x7F is trusted, not even those of
    // well-formed characters.
    out.clear();
    for (; p < e; ++p) {
        if (*p < 0x80) {
            out.push_back(static_cast<wchar_t>(*p));
        } else {
            out += replacement;
        }
    }
    return out;
}

std::wstring ToWideString(const std::string& bytes, const std::wstring& replacement) {
    return ToWideString(bytes.data(), bytes.data() + bytes.size(), replacement);
}

std::string ToByteString(const wchar_t* first, const wchar_t* end, const std::string& replacement) {
    std::string out;
    if (first == nullptr || end == nullptr || first >= end) {
        return out;
    }
    // Encoding each code point by itself gives the strict result whenever the
    // whole text is encodable, so one pass serves both steps.
    out.reserve(static_cast<size_t>(end - first));
    for (; first < end; ++first) {
        if (!EncodeCodePoint(*first, out)) {
            // The replacement is appended as given, without a check that it is UTF-8.
            out += replacement;
        }
    }
    return out;
}

std::string ToByteString(const std::wstring& text, const std::string& replacement) {
    return ToByteString(text.data(), text.data() + text.size(), replacement);
}

std::string ToSystemString(const std::wstring& text, const std::string& replacement) {
    return ToByteString(text, replacement);
}

// Bytes count as being in the system encoding already, so invalid sequences pass through and the
// replacement goes unused.
std::string ToSystemString(const std::string& bytes, const std::string& /*replacement*/) {
    return bytes;
}

std::string UTF8ToSystemString(const std::string& bytes) {
    return bytes;
}

std::vector<std::string> Split(const std::string& text, const std::string& separators) {
    return SplitString(text, separators);
}

std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separators) {
    return SplitString(text, separators);
}

}  // namespace nuvel
