// The foundation's UTF-8 conversions. Bytes: strict and lenient decoding agree on valid input
// and strict decoding round-trips; on invalid input lenient decoding keeps ASCII and gives "?"
// for every other byte. Code points (first byte odd): strict and lenient encoding agree where
// strict succeeds, and decoding gives the code points back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "NVString.h"

namespace {

void FromBytes(const std::string& bytes) {
    const std::wstring lenient = nuvel::ToWideString(bytes, L"?");
    FUZZ_CHECK(std::wstring(nuvel::String(bytes)) == lenient);
    try {
        const nuvel::String strict = nuvel::String::FromUTF8String(bytes);
        FUZZ_CHECK(std::wstring(strict) == lenient);
        FUZZ_CHECK(strict.ToUTF8String() == bytes);
        FUZZ_CHECK(nuvel::ToByteString(lenient, "?") == bytes);
    } catch (const std::range_error&) {
        FUZZ_CHECK(lenient.size() == bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const unsigned char byte = static_cast<unsigned char>(bytes[i]);
            FUZZ_CHECK(lenient[i] == (byte < 0x80 ? static_cast<wchar_t>(byte) : L'?'));
        }
    }
    // Whatever lenient decoding gives can always be written as UTF-8.
    nuvel::String(lenient).ToUTF8String();
}

void FromCodePoints(const uint8_t* data, std::size_t size) {
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::memcpy(&text[0], data, text.size() * sizeof(wchar_t));
    const std::string lenient = nuvel::ToByteString(text, "?");
    try {
        const std::string strict = nuvel::String(text).ToUTF8String();
        FUZZ_CHECK(strict == lenient);
        FUZZ_CHECK(std::wstring(nuvel::String::FromUTF8String(strict)) == text);
    } catch (const std::range_error&) {
        // Lenient encoding of text strict encoding refuses is still valid UTF-8.
        nuvel::String::FromUTF8String(lenient);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        FromBytes(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        FromCodePoints(data + 1, size - 1);
    }
    return 0;
}
