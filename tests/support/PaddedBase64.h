#pragma once

// Base64 with "=" padding, as property-list <data> elements carry it. Written independently of
// the library's encoder, so store fixtures do not test the reader with its own code.

#include <cstdint>
#include <string>

namespace testsupport {

inline std::string PaddedBase64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        n |= i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0;
        n |= i + 2 < bytes.size() ? static_cast<uint8_t>(bytes[i + 2]) : 0;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

}  // namespace testsupport
