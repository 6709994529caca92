// The LNDP packet: serialising the request and reading replies.
#include "LNDPDefine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What a default-constructed packet serialises to: five id bytes, the type, two code bytes, then
// word1, word2 and length as 16-bit values with the high byte first, 14 bytes in all.
const Bytes kRequest = {0x4E, 0x55, 0x56, 0x45, 0x4C, 0x50, 0x02,
                        0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};

// A reply header (id "NUVEL", type 0x70) with the given length field, then `body` bytes.
Bytes Reply(int lengthField, size_t body, int word2 = 0) {
    // The length field and the real body size are separate arguments so that a datagram can
    // contradict itself.
    Bytes d = {'N', 'U', 'V', 'E', 'L', 0x70, 0x02, 0xFF, 0x00, 0x01};
    d.push_back(static_cast<uint8_t>(word2 >> 8));
    d.push_back(static_cast<uint8_t>(word2));
    d.push_back(static_cast<uint8_t>(lengthField >> 8));
    d.push_back(static_cast<uint8_t>(lengthField));
    for (size_t i = 0; i < body; ++i) {
        // Counting from 1 keeps copied payload bytes distinct from the zeros of an unused payload.
        d.push_back(static_cast<uint8_t>(i + 1));
    }
    return d;
}

TEST(LNDPDefineTest, CreateBinary) {
    LNDPDefine::LNDPPacket request;
    Bytes buffer(512, 0xEE);
    // size goes in as the buffer's capacity and comes out as the packet's size, also when the call
    // returns false.
    int size = 512;
    EXPECT_TRUE(request.createBinary(buffer.data(), size));
    EXPECT_EQ(14, size);
    EXPECT_EQ(kRequest, Bytes(buffer.begin(), buffer.begin() + 14));

    LNDPDefine::LNDPPacket three;
    three.length = 3;
    Bytes small(100, 0xEE);
    size = 100;
    // The packet needs 14 + 3 = 17 bytes, yet a capacity of 100 is refused: room for the packet
    // alone is not enough.
    EXPECT_FALSE(three.createBinary(small.data(), size));
    EXPECT_EQ(17, size);
    EXPECT_EQ(Bytes(100, 0xEE), small) << "buffer untouched";
    size = 512;
    EXPECT_FALSE(three.createBinary(nullptr, size));
    EXPECT_EQ(17, size);

    // Never more than the payload array, whatever `length` says; a negative length is 0.
    LNDPDefine::LNDPPacket huge;
    huge.length = 100000;
    Bytes big(2048, 0);
    size = 2048;
    EXPECT_TRUE(huge.createBinary(big.data(), size));
    EXPECT_EQ(14 + 512, size);
    // The header carries the clamped length, 0x0200 = 512, and not the 100000 set in the field, so
    // it agrees with the bytes written.
    EXPECT_EQ(0x02, big[12]);
    EXPECT_EQ(0x00, big[13]);
    LNDPDefine::LNDPPacket negative;
    negative.length = -5;
    size = 512;
    EXPECT_TRUE(negative.createBinary(big.data(), size));
    EXPECT_EQ(14, size);
    size = 100;
    EXPECT_FALSE(negative.createBinary(big.data(), size));
    EXPECT_EQ(14, size);
}

TEST(LNDPDefineTest, SetBinary) {
    struct Case {
        const char* what;
        Bytes datagram;
        bool accepted;
    };
    // A datagram must hold the whole header and at least as many payload bytes as its length field
    // states, and that length may not exceed 512. The 513 row carries all its bytes and still
    // fails; surplus bytes, as in Reply(2, 10), do no harm.
    const std::vector<Case> cases = {
        {"13 bytes", Bytes(kRequest.begin(), kRequest.begin() + 13), false},
        {"14 bytes with length 1", Reply(1, 0), false},
        {"length 513 in 527 bytes", Reply(513, 513), false},
        {"length 512 in 526 bytes", Reply(512, 512), true},
        {"valid reply", Reply(6, 6), true},
        {"bytes behind the payload", Reply(2, 10), true},
    };
    for (const Case& c : cases) {
        LNDPDefine::LNDPPacket packet;
        EXPECT_EQ(c.accepted,
                  packet.setBinary(c.datagram.data(), static_cast<int>(c.datagram.size())))
            << c.what;
    }
    EXPECT_FALSE(LNDPDefine::LNDPPacket().setBinary(nullptr, 14));

    // A refused length still fills the header fields.
    LNDPDefine::LNDPPacket filled;
    // The header is complete but promises one payload byte that is not there, so parsing fails
    // only after the fields are read.
    const Bytes shortOne = Reply(1, 0, 0x1234);
    EXPECT_FALSE(filled.setBinary(shortOne.data(), 14));
    EXPECT_EQ("NUVEL", filled.id);
    EXPECT_EQ(0x70, filled.type);
    EXPECT_EQ(0x02, filled.code1);
    EXPECT_EQ(0xFF, filled.code2);
    EXPECT_EQ(0x0001, filled.word1);
    EXPECT_EQ(0x1234, filled.word2);
    EXPECT_EQ(1, filled.length);

    LNDPDefine::LNDPPacket reply;
    const Bytes valid = Reply(6, 6);
    ASSERT_TRUE(reply.setBinary(valid.data(), static_cast<int>(valid.size())));
    EXPECT_EQ(6, reply.length);
    EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 6}), Bytes(reply.payload, reply.payload + 6));
    // A shorter payload read into the same packet leaves no earlier byte behind.
    const Bytes two = Reply(2, 2);
    // Reuses the packet that held 1 to 6; without clearing, positions 2 to 5 would still read 3,
    // 4, 5, 6.
    ASSERT_TRUE(reply.setBinary(two.data(), static_cast<int>(two.size())));
    EXPECT_EQ(Bytes({1, 2, 0, 0, 0, 0}), Bytes(reply.payload, reply.payload + 6));
}

}  // namespace
