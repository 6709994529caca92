// A datagram on the discovery port, read as a discovery packet. A packet that reads must write
// back to the bytes it was read from (its header and payload) and read again to the same
// fields; one that does not read leaves its payload as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "LNDPDefine.h"

namespace {

using LNDPDefine::LNDPPacket;

bool SameFields(const LNDPPacket& a, const LNDPPacket& b) {
    return a.id == b.id && a.type == b.type && a.code1 == b.code1 && a.code2 == b.code2 &&
           a.word1 == b.word1 && a.word2 == b.word2 && a.length == b.length &&
           std::memcmp(a.payload, b.payload, sizeof(a.payload)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly sized, so that AddressSanitizer sees a read past the datagram.
    const std::vector<uint8_t> datagram(data, data + size);
    LNDPPacket packet;
    std::memset(packet.payload, 0xA5, sizeof(packet.payload));
    const bool read = packet.setBinary(datagram.data(), static_cast<int>(datagram.size()));
    if (!read) {
        if (size < LNDPDefine::HEADER_SIZE) {
            for (uint8_t byte : packet.payload) {
                FUZZ_CHECK(byte == 0xA5);
            }
        }
        return 0;
    }
    FUZZ_CHECK(packet.length >= 0 && packet.length <= LNDPDefine::PAYLOAD_SIZE);
    FUZZ_CHECK(static_cast<std::size_t>(LNDPDefine::HEADER_SIZE + packet.length) <= size);

    std::vector<uint8_t> buffer(LNDPDefine::HEADER_SIZE + LNDPDefine::PAYLOAD_SIZE);
    int written = static_cast<int>(buffer.size());
    FUZZ_CHECK(packet.createBinary(buffer.data(), written));
    FUZZ_CHECK(written == LNDPDefine::HEADER_SIZE + packet.length);
    FUZZ_CHECK(std::memcmp(buffer.data(), datagram.data(), written) == 0);

    LNDPPacket again;
    FUZZ_CHECK(again.setBinary(buffer.data(), written));
    FUZZ_CHECK(SameFields(packet, again));
    return 0;
}
