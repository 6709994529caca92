// The foundation's URL form (command-line printer names and identities). Any text that decodes
// must encode and decode to the same text; any UTF-8 bytes must encode and decode to the same
// bytes (up to a NUL, where the encoded form ends).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "NVString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        const nuvel::String decoded = nuvel::String::FromURLString(input);
        const std::string bytes = decoded.ToUTF8String();
        if (bytes.find('\0') == std::string::npos) {
            const std::string encoded = decoded.ToURLString();
            FUZZ_CHECK(encoded == nuvel::String::ToURLString(bytes));
            FUZZ_CHECK(nuvel::String::FromURLString(encoded) == decoded);
        }
    } catch (const std::range_error&) {
    }

    const std::string upToNul = input.substr(0, input.find('\0'));
    const std::string encoded = nuvel::String::ToURLString(input);
    FUZZ_CHECK(encoded == nuvel::String::ToURLString(upToNul));
    for (const char c : encoded) {
        FUZZ_CHECK(c != '+' && static_cast<unsigned char>(c) < 0x80);
    }
    try {
        const nuvel::String decoded = nuvel::String::FromURLString(encoded);
        FUZZ_CHECK(decoded.ToUTF8String() == upToNul);
    } catch (const std::range_error&) {
        // Only bytes that are not UTF-8 may fail to decode.
        bool valid = true;
        try {
            nuvel::String::FromUTF8String(upToNul);
        } catch (const std::range_error&) {
            valid = false;
        }
        FUZZ_CHECK(!valid);
    }
    return 0;
}
