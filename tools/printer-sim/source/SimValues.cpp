/*
 * Converts between hex text, byte vectors and picojson values for the simulated printer. The typed
 * lookups go through Member and test the value's type before reading it, so a malformed state
 * yields null, an empty result or the caller's fallback. Pointers they return refer into the
 * object passed in and are valid only while that member exists unchanged. The append functions
 * extend the caller's buffer at its end, so a message is built front to back.
 */
#include "SimValues.h"

#include <cmath>

namespace printersim {

namespace {

// Returns -1 for a non-hex character, since 0 is itself a valid digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string ToHex(const uint8_t* bytes, std::size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string ToHex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

bool FromHex(const std::string& text, Bytes* out) {
    // Decoded bytes collect here and move to *out only on success, so a failure halfway leaves no
    // partial result.
    Bytes bytes;
    // The pending first digit of a pair, or -1 between bytes. "1B 40" decodes to two bytes, while
    // "1 B" fails because the blank arrives with a digit pending.
    int high = -1;
    for (char c : text) {
        if (c == ' ') {
            if (high >= 0) {
                return false;
            }
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0) {
            return false;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) {
        return false;
    }
    *out = std::move(bytes);
    return true;
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// `bytes` must not be `to` itself, because vector insert forbids a source range inside the target.
void Append(Bytes& to, const Bytes& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

void Append(Bytes& to, const std::string& text) {
    to.insert(to.end(), text.begin(), text.end());
}

// Bits above the low 16 are dropped: 0x12345 is written as 45 23.
void AppendLE16(Bytes& to, uint32_t value) {
    to.push_back(static_cast<uint8_t>(value & 0xFF));
    to.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void AppendLE32(Bytes& to, uint32_t value) {
    // Low word first, so 0x11223344 becomes 44 33 22 11.
    AppendLE16(to, value & 0xFFFF);
    AppendLE16(to, value >> 16);
}

bool AsInteger(const picojson::value& value, int64_t min, int64_t max, int64_t* out) {
    if (!value.is<double>()) {
        return false;
    }
    const double number = value.get<double>();
    // Checked before the cast, because converting a double that does not fit int64_t is undefined.
    if (!std::isfinite(number) || std::floor(number) != number ||
        number < static_cast<double>(min) || number > static_cast<double>(max)) {
        return false;
    }
    *out = static_cast<int64_t>(number);
    return true;
}

const picojson::value* Member(const picojson::object& object, const std::string& key) {
    auto it = object.find(key);
    return it != object.end() ? &it->second : nullptr;
}

const std::string* StringMember(const picojson::object& object, const std::string& key) {
    const picojson::value* value = Member(object, key);
    return value != nullptr && value->is<std::string>() ? &value->get<std::string>() : nullptr;
}

const picojson::object* ObjectMember(const picojson::object& object, const std::string& key) {
    const picojson::value* value = Member(object, key);
    return value != nullptr && value->is<picojson::object>() ? &value->get<picojson::object>()
                                                             : nullptr;
}

const picojson::array* ArrayMember(const picojson::object& object, const std::string& key) {
    const picojson::value* value = Member(object, key);
    return value != nullptr && value->is<picojson::array>() ? &value->get<picojson::array>()
                                                            : nullptr;
}

// `fallback` is not checked against the range, so a value outside it can mark an absent or refused
// member.
int64_t IntegerMember(const picojson::object& object, const std::string& key, int64_t min,
                      int64_t max, int64_t fallback) {
    const picojson::value* value = Member(object, key);
    int64_t number = 0;
    return value != nullptr && AsInteger(*value, min, max, &number) ? number : fallback;
}

bool BoolMember(const picojson::object& object, const std::string& key, bool fallback) {
    const picojson::value* value = Member(object, key);
    return value != nullptr && value->is<bool>() ? value->get<bool>() : fallback;
}

Bytes HexMember(const picojson::object& object, const std::string& key) {
    const std::string* text = StringMember(object, key);
    Bytes bytes;
    if (text != nullptr) {
        // The result can be ignored, as a failed FromHex leaves `bytes` empty.
        FromHex(*text, &bytes);
    }
    return bytes;
}

}  // namespace printersim
