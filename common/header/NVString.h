#pragma once

#include <iosfwd>
#include <sstream>
#include <string>
#include <vector>

namespace nuvel {

// Text of Unicode code points, one wchar_t (signed 32 bits) each. The byte form
// everywhere is UTF-8, which is also the system form on this platform.
//
// Setting from bytes is lenient: a range that is not valid UTF-8 as a whole keeps
// its ASCII bytes and turns every byte 0x80-0xFF into "?". The conversions to
// UTF-8 and FromUTF8String/FromURLString are strict and throw std::range_error.
// Writing into a narrow stream never fails ("?" for what cannot be encoded).
//
// Pointer-pair sources (byte and wide): a null first gives ""; a null end reads
// up to the NUL; first >= end gives ""; otherwise the range is used.
//
// Moves leave the source empty. No lock: one object may be read by several
// threads, but not changed while another thread uses it.
//
// The class converts implicitly to both std::string and std::wstring, so a call
// overloaded on both is ambiguous; build log texts with string_util::JoinString.
class String {
  public:
    // Shared empty text. A static: no other static initialiser may use it.
    static const String emptyStr;

    String() = default;
    String(const char* text);  // NOLINT: implicit on purpose, reads up to the NUL
    String(const char* first, const char* end);
    String(const std::string& bytes);  // NOLINT
    String(const wchar_t* text);       // NOLINT
    String(const wchar_t* first, const wchar_t* end);
    String(std::wstring::const_iterator first, std::wstring::const_iterator last);
    String(const std::wstring& text);      // NOLINT
    String(std::wstring&& text) noexcept;  // NOLINT
    String(const String& other) = default;
    String(String&& other) noexcept;
    virtual ~String() = default;

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);
    String& operator=(const std::string& bytes);
    String& operator=(const wchar_t* text);
    String& operator=(const std::wstring& text);
    String& operator=(std::wstring&& text) noexcept;

    void Set(const char* first, const char* end);
    void Set(const std::string& bytes);
    void Set(const wchar_t* first, const wchar_t* end);
    void Set(std::wstring::const_iterator first, std::wstring::const_iterator last);
    void Set(const std::wstring& text);
    void Set(std::wstring&& text) noexcept;
    void Set(const String& other);
    void Set(String&& other) noexcept;

    // Appends the code points unchanged; a null pointer appends nothing.
    String& operator+=(const std::wstring& text);
    String& operator+=(const wchar_t* text);

    // Strict UTF-8; throws std::range_error for D800-DFFF, > 10FFFF and negatives.
    std::string ToUTF8String() const;
    operator std::string() const;  // NOLINT
    std::string ToSystemString() const;
    operator std::wstring() const;  // NOLINT

    // URL form of ToUTF8String() (strict, may throw std::range_error).
    std::string ToURLString() const;
    // URL form of UTF-8 bytes: A-Z a-z 0-9 "-._~" unchanged, NUL ends the output,
    // every other byte "%" + two lower-case hex digits.
    static std::string ToURLString(const std::string& bytes);
    // "+" is a blank, "%xx" one byte, then strict UTF-8 (std::range_error).
    // A "%" with fewer than two characters after it is kept literally.
    static String FromURLString(const std::string& url);
    // Strict UTF-8 decoding; throws std::range_error, keeps no partial result.
    static String FromUTF8String(const std::string& bytes);

    // Base-10 value; 0 when nothing can be read or it does not fit in 32 bits.
    int ToInt32() const;
    // Throws std::invalid_argument / std::out_of_range like std::stof.
    float ToFloat() const;
    // Non-empty pieces between separators; '"' throws std::invalid_argument.
    std::vector<String> Split(wchar_t separator) const;

    // The whole text written so far into the stream.
    static String JoinToStream(const std::wstringstream& stream);
    static bool NullOrEmpty(const String* text);

    friend bool operator==(const String& a, const String& b) { return a.text_ == b.text_; }
    friend bool operator!=(const String& a, const String& b) { return a.text_ != b.text_; }
    // Lexicographic by code point; a proper prefix comes first.
    friend bool operator<(const String& a, const String& b) { return a.text_ < b.text_; }
    friend bool operator>(const String& a, const String& b) { return b.text_ < a.text_; }
    friend bool operator<=(const String& a, const String& b) { return !(b.text_ < a.text_); }
    friend bool operator>=(const String& a, const String& b) { return !(a.text_ < b.text_); }

    // Lenient UTF-8 with "?" for what cannot be encoded; never fails on content.
    friend std::ostream& operator<<(std::ostream& os, const String& text);
    // The code points unchanged.
    friend std::wostream& operator<<(std::wostream& os, const String& text);

  private:
    std::wstring text_;
};

std::ostream& operator<<(std::ostream& os, const String& text);
std::wostream& operator<<(std::wostream& os, const String& text);

// Lenient UTF-8 decoding: when the range is not valid UTF-8 as a whole, ASCII bytes
// stay and each byte 0x80-0xFF becomes `replacement`. Null first or end: "".
std::wstring ToWideString(const char* first, const char* end, const std::wstring& replacement);
std::wstring ToWideString(const std::string& bytes, const std::wstring& replacement);

// Lenient UTF-8 encoding: a code point that cannot be encoded becomes
// `replacement`. Null first or end: "".
std::string ToByteString(const wchar_t* first, const wchar_t* end, const std::string& replacement);
std::string ToByteString(const std::wstring& text, const std::string& replacement);

// The system form is UTF-8 here.
std::string ToSystemString(const std::wstring& text, const std::string& replacement);
std::string ToSystemString(const std::string& bytes, const std::string& replacement);
std::string UTF8ToSystemString(const std::string& bytes);

// Cuts at every character of `separators`. Empty pieces are kept, except the one
// after a trailing separator; an empty separator set gives the whole text.
std::vector<std::string> Split(const std::string& text, const std::string& separators);
std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separators);

}  // namespace nuvel
