#include "Utf8Resize.h"

namespace Vorlan {

namespace {

// Length of the character that `lead` starts, or 0 when it cannot start one.
std::size_t CharLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    if ((lead & 0xFC) == 0xF8) {
        return 5;
    }
    if ((lead & 0xFE) == 0xFC) {
        return 6;
    }
    return 0;
}

}  // namespace

std::string ResizeUTF8String(const std::string& text, uint32_t limit, const std::string& suffix) {
    if (text.size() <= limit) {
        return text;
    }
    const std::size_t budget = suffix.size() < limit ? limit - suffix.size() : 0;
    std::size_t kept = 0;
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] != '\0') {
        const std::size_t length = CharLength(static_cast<unsigned char>(text[pos]));
        if (length == 0) {
            // A stray byte stays only when a fitting character follows it.
            ++pos;
            continue;
        }
        if (pos + length > budget) {
            break;
        }
        pos += length;
        kept = pos;
    }
    return text.substr(0, kept) + suffix;
}

}  // namespace Vorlan
