/*
 * Checks the value behaviour of a return address made of three message frames, the conversion
 * between strings and messages, and an endpoint that has no socket. The address tests compare
 * frames as text through ExpectFrames, and they cover default, copied and moved objects. The
 * conversion tests go through both directions to show that length and zero bytes survive. No test
 * here opens a connection.
 */
#include <gtest/gtest.h>
#include <zmq.hpp>

#include <string>
#include <vector>

#include "ZMAgentBase.h"
#include "ZMCommon.h"
#include "ZMRequestInfo.h"

namespace {

std::string Text(const zmq::message_t& message) {
    return ZMCommon::Msg2String(message);
}

void ExpectFrames(const ZMRequestInfo& info, const std::string& identity,
                  const std::string& envelope1, const std::string& envelope2) {
    EXPECT_EQ(Text(info.GetIdentity()), identity);
    EXPECT_EQ(Text(info.GetEnvelope1()), envelope1);
    EXPECT_EQ(Text(info.GetEnvelope2()), envelope2);
}

TEST(ZMRequestInfoTest, DefaultHasThreeEmptyFrames) {
    ZMRequestInfo info;
    EXPECT_EQ(info.GetIdentity().size(), 0u);
    EXPECT_EQ(info.GetEnvelope1().size(), 0u);
    EXPECT_EQ(info.GetEnvelope2().size(), 0u);
}

TEST(ZMRequestInfoTest, CopyHasEqualBytesInItsOwnBuffers) {
    const ZMRequestInfo source("id", "a", "b");
    // The loop variable is itself copied from the list element, so the copy constructor runs in
    // both rounds, also on the result of Copy().
    for (ZMRequestInfo copy : {ZMRequestInfo(source), source.Copy()}) {
        ExpectFrames(copy, "id", "a", "b");
        EXPECT_NE(copy.GetEnvelope1().data(), source.GetEnvelope1().data());
        // The copy now reads "Yd" and "X". If it shared buffers with the source, the comparison
        // below would see these letters.
        static_cast<char*>(copy.GetEnvelope1().data())[0] = 'X';
        static_cast<char*>(copy.GetIdentity().data())[0] = 'Y';
        ExpectFrames(source, "id", "a", "b");
    }
}

TEST(ZMRequestInfoTest, MovedFromIsEmpty) {
    ZMRequestInfo source("id", "a", "b");
    ZMRequestInfo moved(std::move(source));
    ExpectFrames(moved, "id", "a", "b");
    // Reading a moved-from object is intended here: its three frames must be empty, not merely
    // unspecified.
    ExpectFrames(source, "", "", "");

    ZMRequestInfo assigned;
    assigned = std::move(moved);
    ExpectFrames(assigned, "id", "a", "b");
    ExpectFrames(moved, "", "", "");
}

TEST(ZMCommonTest, MessageBytesKeepZeroBytes) {
    const std::string bytes("a\0b", 3);
    zmq::message_t message = ZMCommon::String2Msg(bytes);
    EXPECT_EQ(message.size(), 3u);
    EXPECT_EQ(ZMCommon::Msg2String(message), bytes);
    EXPECT_EQ(ZMCommon::Msg2String(ZMCommon::String2Msg(std::string(4, '\0'))),
              std::string(4, '\0'));
    EXPECT_EQ(ZMCommon::String2Msg("").size(), 0u);
}

TEST(ZMCommonTest, VersionTextIsTheLinkedLibrary) {
    int major = 0;
    int minor = 0;
    int patch = 0;
    // Asks the library at run time, so the expected text follows the linked version and not the
    // header's macros.
    zmq_version(&major, &minor, &patch);
    EXPECT_EQ(ZMCommon::GetZMQVersionString(),
              std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch));
}

TEST(ZMCommonTest, AddressConstants) {
    EXPECT_STREQ(ZMCommon::REQUEST_IP, "tcp://localhost:30551");
    EXPECT_STREQ(ZMCommon::REPLY_IP, "tcp://localhost:30552");
    EXPECT_STREQ(ZMCommon::PUBLISH_IP, "tcp://localhost:30553");
}

// An endpoint that never makes a socket.
class NoSocketEndpoint : public ZMAgentBase {
  public:
    // Doing nothing here leaves the base class without a socket, the state the next test needs.
    void create_socket() override {}
};

TEST(ZMAgentBaseTest, WithoutSocketNothingIsTouched) {
    NoSocketEndpoint endpoint;
    EXPECT_EQ(endpoint.agent_poll(10), -1);
    const std::string payload = "x";
    EXPECT_FALSE(endpoint.agent_send(payload.begin(), payload.end()));
    ZMRequestInfo info("id", "a", "b");
    // Filled in beforehand, so a failed receive that cleared or overwrote its arguments would
    // show.
    std::string text = "kept";
    EXPECT_FALSE(endpoint.agent_recv(info, text));
    ExpectFrames(info, "id", "a", "b");
    EXPECT_EQ(text, "kept");
    // Closing must also work when there was never a socket; reaching the end of the test is the
    // check.
    endpoint.close_socket();
}

}  // namespace
