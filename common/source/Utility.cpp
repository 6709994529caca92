/*
 * Formats local times, converts bytes to and from Base64, carries an error's message and strips an
 * XML declaration. These groups work independently of each other. The time methods all pass
 * through fixed-size buffers, with the format chosen by whether milliseconds are present. The
 * Base64 encoder looks characters up in a table, and the decoder computes the same positions by
 * arithmetic.
 */
#include "Utility.h"

#include <boost/archive/iterators/dataflow_exception.hpp>

#include <cstdio>
#include <cwchar>

namespace nuvel {

namespace {

// Base64Index relies on this order: capitals from 0, small letters from 26, digits from 52.
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Index of `c` in the alphabet; "=" left inside the text counts as 0; -1 outside.
int Base64Index(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    if (c == '=') {
        return 0;
    }
    return -1;
}

// The longest built-in form, "2024-01-02 03:04:05.678", needs 24 characters with its NUL.
const size_t kTimeBufferSize = 32;
// Two separators and four digits leave room for a year of up to eight characters plus the NUL.
const size_t kDateBufferSize = 15;

}  // namespace

// tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. It has no
// milliseconds, so none are set here.
Time::Time(const tm& local)
    : year(local.tm_year + 1900),
      month(local.tm_mon + 1),
      day(local.tm_mday),
      hour(local.tm_hour),
      minute(local.tm_min),
      second(local.tm_sec) {}

// Both formats receive the same int arguments in this fixed order, year first and milliseconds
// last. A format may stop early, since surplus arguments are ignored, but it cannot reorder them.
std::string Time::ToString(const char* format, const char* formatMilli) const {
    // snprintf cuts a long result off instead of overflowing the fixed buffer.
    char buffer[kTimeBufferSize] = {};
    std::snprintf(buffer, sizeof buffer, hasMillisecond ? formatMilli : format, year, month, day,
                  hour, minute, second, millisecond);
    return std::string(buffer);
}

std::wstring Time::ToStringW(const wchar_t* format, const wchar_t* formatMilli) const {
    wchar_t buffer[kTimeBufferSize] = {};
    std::swprintf(buffer, kTimeBufferSize, hasMillisecond ? formatMilli : format, year, month, day,
                  hour, minute, second, millisecond);
    // swprintf reports an error instead of a cut length when the text does not fit; the forced NUL
    // keeps the read inside the buffer.
    buffer[kTimeBufferSize - 1] = L'\0';
    return std::wstring(buffer);
}

std::string Time::ToString() const {
    return ToString("%d-%02d-%02d %02d:%02d:%02d", "%d-%02d-%02d %02d:%02d:%02d.%03d");
}

std::wstring Time::ToStringW() const {
    return ToStringW(L"%d-%02d-%02d %02d:%02d:%02d", L"%d-%02d-%02d %02d:%02d:%02d.%03d");
}

// Gives digits without separators, such as "20240102030405", or "20240102030405678" with
// milliseconds, so equally formed four-digit-year stamps sort by time.
std::string Time::ToTimestamp() const {
    return ToString("%d%02d%02d%02d%02d%02d", "%d%02d%02d%02d%02d%02d%03d");
}

std::wstring Time::ToTimestampW() const {
    return ToStringW(L"%d%02d%02d%02d%02d%02d", L"%d%02d%02d%02d%02d%02d%03d");
}

std::string Time::ToDateString(char separator) const {
    char buffer[kDateBufferSize] = {};
    std::snprintf(buffer, sizeof buffer, "%d%c%02d%c%02d", year, separator, month, separator, day);
    return std::string(buffer);
}

std::wstring Time::ToDateStringW(wchar_t separator) const {
    wchar_t buffer[kDateBufferSize] = {};
    // %lc expects a wint_t, hence the casts of the separator.
    std::swprintf(buffer, kDateBufferSize, L"%d%lc%02d%lc%02d", year,
                  static_cast<wint_t>(separator), month, static_cast<wint_t>(separator), day);
    buffer[kDateBufferSize - 1] = L'\0';
    return std::wstring(buffer);
}

std::string EncodeToBase64(const std::vector<uint8_t>& data, unsigned offset, unsigned* length,
                           bool pad) {
    // An offset past the end selects nothing; size - offset must not wrap.
    const size_t available = offset < data.size() ? data.size() - offset : 0;
    size_t count = available;
    // `length` is both limit and result: a smaller value limits the bytes taken, a larger one is
    // lowered to what is available. Null takes everything from the offset on.
    if (length != nullptr) {
        if (*length < available) {
            count = *length;
        } else {
            *length = static_cast<unsigned>(available);
        }
    }
    std::string out;
    if (count == 0) {
        return out;
    }
    // Four characters for every started group of three bytes: 4 bytes need 8.
    out.reserve((count + 2) / 3 * 4);
    const uint8_t* p = data.data() + offset;
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        // Three bytes become four 6-bit indexes: 4D 61 6E gives 19, 22, 5 and 46, which is "TWFu".
        const uint32_t bits = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out.push_back(kBase64Alphabet[(bits >> 18) & 0x3F]);
        out.push_back(kBase64Alphabet[(bits >> 12) & 0x3F]);
        out.push_back(kBase64Alphabet[(bits >> 6) & 0x3F]);
        out.push_back(kBase64Alphabet[bits & 0x3F]);
    }
    const size_t rest = count - i;
    if (rest == 1) {
        // One byte left fills two characters, the second padded with zero bits: 4D gives "TQ", or
        // "TQ==" with padding.
        const uint32_t bits = uint32_t(p[i]) << 16;
        out.push_back(kBase64Alphabet[(bits >> 18) & 0x3F]);
        out.push_back(kBase64Alphabet[(bits >> 12) & 0x3F]);
        if (pad) {
            out += "==";
        }
    } else if (rest == 2) {
        // Two bytes left fill three characters: 4D 61 gives "TWE", or "TWE=" with padding.
        const uint32_t bits = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        out.push_back(kBase64Alphabet[(bits >> 18) & 0x3F]);
        out.push_back(kBase64Alphabet[(bits >> 12) & 0x3F]);
        out.push_back(kBase64Alphabet[(bits >> 6) & 0x3F]);
        if (pad) {
            out += "=";
        }
    }
    return out;
}

std::vector<uint8_t> DecodeFromBase64(const std::string& text) {
    std::vector<uint8_t> out;
    size_t size = text.size();
    if (size == 0) {
        return out;
    }
    // Up to two closing "=" are removed; they are optional, so unpadded text decodes as well.
    if (text[size - 1] == '=') {
        if (size >= 2 && text[size - 2] == '=') {
            size -= 2;
        } else {
            size -= 1;
        }
    }
    out.reserve(size / 4 * 3 + 2);
    uint32_t bits = 0;
    int pending = 0;  // bits collected but not yet written
    for (size_t i = 0; i < size; ++i) {
        const int index = Base64Index(text[i]);
        if (index < 0) {
            using boost::archive::iterators::dataflow_exception;
            // White space and line breaks end up here too, and the bytes decoded so far are
            // discarded.
            throw dataflow_exception(dataflow_exception::invalid_base64_character);
        }
        // Old bits shift out at the top unmasked, which does no harm because at most 12 low bits
        // are in use. "TQ" gives 19, then 0x4D0 with 12 bits pending; shifting right by 4 writes
        // 4D.
        bits = (bits << 6) | static_cast<uint32_t>(index);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out.push_back(static_cast<uint8_t>((bits >> pending) & 0xFF));
        }
    }
    // Fewer than 8 bits left over make no byte; one lone character is dropped.
    return out;
}

implementation_error::implementation_error(const std::string& message) : message_(message) {}

implementation_error::implementation_error(const std::string& message, const char* function,
                                           int line)
    : message_(message), function_(function), line_(line) {}

const char* implementation_error::what() const noexcept {
    // The pointer refers to the exception's own string, so it must not be used after the exception
    // is gone.
    return message_.c_str();
}

bool RemoveXmlDeclaration(std::string& text) {
    static const std::string declaration =
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + "\n";
    // The match is exact, so a declaration with single quotes or a carriage return stays. A text
    // that is nothing but the declaration stays too, so removal cannot leave an empty text.
    if (text.size() > declaration.size() && text.compare(0, declaration.size(), declaration) == 0) {
        text.erase(0, declaration.size());
        return true;
    }
    return false;
}

}  // namespace nuvel
