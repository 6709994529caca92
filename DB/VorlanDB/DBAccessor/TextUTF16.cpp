/*
 * Converts between wide strings holding one code point per wchar_t and the UTF-16 that SQLite's
 * 16-bit calls use, putting "?" where a value has no valid counterpart.
 */
#include "TextUTF16.h"

namespace db {

std::u16string ToUTF16(const std::wstring& text) {
    std::u16string result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        uint32_t code = static_cast<uint32_t>(c);
        if (code < 0x10000) {
            if (code >= 0xD800 && code <= 0xDFFF) {
                result += u'?';
            } else {
                result += static_cast<char16_t>(code);
            }
        } else if (code <= 0x10FFFF) {
            // U+1F600 leaves 0xF600, whose top bits give 0xD83D and low ten bits 0xDE00.
            code -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (code >> 10));
            result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            result += u'?';
        }
    }
    return result;
}

// `length` counts 16-bit units, not bytes. Each unpaired surrogate becomes one "?".
std::wstring FromUTF16(const char16_t* text, size_t length) {
    std::wstring result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Advancing `i` here consumes the low half, so the loop does not see it again as
            // unpaired.
            uint32_t low = text[++i];
            result += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            result += L'?';
        } else {
            result += static_cast<wchar_t>(unit);
        }
    }
    return result;
}

}  // namespace db
