// The foundation's Base64 (the "Parse error" log lines and the stored identities). Any text
// that decodes must encode and decode to the same bytes; any bytes must encode and decode to
// themselves, and a part selected by offset and length encodes as that part alone.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "Base64.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<uint8_t> decoded = nuvel::DecodeFromBase64(text);
        FUZZ_CHECK(nuvel::DecodeFromBase64(nuvel::EncodeToBase64(decoded)) == decoded);
    } catch (const std::exception&) {
        // A character outside the alphabet.
    }

    const std::vector<uint8_t> bytes(data, data + size);
    const std::string plain = nuvel::EncodeToBase64(bytes);
    FUZZ_CHECK(nuvel::DecodeFromBase64(plain) == bytes);
    const std::string padded = nuvel::EncodeToBase64(bytes, 0, nullptr, true);
    FUZZ_CHECK(padded.size() % 4 == 0);
    FUZZ_CHECK(padded.compare(0, plain.size(), plain) == 0);

    if (size >= 2) {
        const unsigned offset = data[0] % (size + 1);
        unsigned length = data[1];
        const std::string part = nuvel::EncodeToBase64(bytes, offset, &length);
        const std::size_t available = size - offset;
        const std::size_t taken = data[1] < available ? data[1] : available;
        FUZZ_CHECK(length == (data[1] < available ? data[1] : available));
        FUZZ_CHECK(part == nuvel::EncodeToBase64(std::vector<uint8_t>(
                               bytes.begin() + offset, bytes.begin() + offset + taken)));
    }
    return 0;
}
