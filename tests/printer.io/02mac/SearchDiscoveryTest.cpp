// The LNDP replies one search keeps: any LAN host may answer, so their number is bounded.
#include "SearchDiscovery.h"

#include <gtest/gtest.h>

namespace {

// The payload bytes count up from first, so Reply(0x20, 2) carries 0x20 and 0x21 in a packet of
// length 2.
LNDPDefine::LNDPPacket Reply(uint8_t first, int length = 6) {
    LNDPDefine::LNDPPacket packet;
    packet.type = LNDPDefine::REPLY_TYPE;
    packet.length = length;
    for (int i = 0; i < length; ++i) {
        packet.payload[i] = static_cast<uint8_t>(first + i);
    }
    return packet;
}

TEST(SearchDiscoveryTest, AtMost1024AddressesAndKnownOnesStillReplaced) {
    printerIO::SearchDiscovery discovery;
    for (int i = 0; i < 1100; ++i) {
        EXPECT_TRUE(discovery.Record(
            "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), Reply(1)));
    }
    auto replies = discovery.Replies();
    EXPECT_EQ(1024u, replies.size());
    EXPECT_EQ(0u, replies.count("10.0.4.0")) << "the 1025th address is dropped";
    discovery.Record("10.0.0.5", Reply(0x20, 2));
    replies = discovery.Replies();
    EXPECT_EQ((std::vector<uint8_t>{0x20, 0x21, 0, 0, 0, 0}), replies.at("10.0.0.5"))
        << "a known address takes the later reply, six bytes always";
    EXPECT_EQ(1024u, replies.size());
}

}  // namespace
