// The notification publisher against the test broker (runs in a private
// network). The publisher is a process-wide singleton: the cases run in the
// order written, and the one that quits it comes last.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/uuid/nil_generator.hpp>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "BrokerSim.h"
#include "SystemRoot.h"
#include "ZMAgentPublisher.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kWait(3000);
const uint8_t kAgency[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                             0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0xf0};
// The 16 bytes of kAgency in order, as hex in groups of 4, 2, 2, 2 and 6 bytes. The letters among
// the digits make the check sensitive to case.
const char* const kAgencyText = "00010203-0405-0607-0809-0a0b0c0d0ef0";

void WriteAgencyFile() {
    const std::string folder =
        nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/");
    boost::filesystem::create_directories(folder);
    // The file holds the 16 raw bytes, not the text form. The temporary stream closes at the end
    // of this statement, so the data is written before the function returns.
    std::ofstream(folder + "AgencyUuid.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(kAgency), sizeof(kAgency));
}

// The count goes up by one and wraps from the largest int32_t, 2147483647, to 0, so it does not
// turn negative or overflow.
TEST(ZMAgentPublisherSequenceTest, NextSequenceTable) {
    struct Case {
        int32_t from;
        int32_t to;
    };
    for (const Case& c :
         {Case{0, 1}, Case{41, 42}, Case{2147483646, 2147483647}, Case{2147483647, 0}}) {
        EXPECT_EQ(ZMAgentPublisher::NextSequence(c.from), c.to) << c.from;
    }
}

TEST(ZMAgentPublisherSequenceTest, AgencyTextIsLowerCaseGroups) {
    boost::uuids::uuid agency;
    std::copy(kAgency, kAgency + 16, agency.begin());
    const std::string text = ZMAgentPublisher::AgencyText(agency);
    EXPECT_EQ(text, kAgencyText);
    // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 8 + 5 = 13, 18 and 23.
    for (size_t hyphen : {8u, 13u, 18u, 23u}) {
        EXPECT_EQ(text[hyphen], '-');
    }
    EXPECT_EQ(ZMAgentPublisher::AgencyText(boost::uuids::nil_uuid()),
              "00000000-0000-0000-0000-000000000000");
}

// One broker for the suite: the publisher's socket stays connected to it.
class ZMAgentPublisherTest : public ::testing::Test {
  protected:
    // The agency file is written before any case publishes, because the notifications are expected
    // to carry its value.
    static void SetUpTestSuite() {
        WriteAgencyFile();
        broker_ = new brokersim::BrokerSim();
        std::string error;
        ASSERT_TRUE(broker_->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        delete broker_;
        broker_ = nullptr;
    }

    // Looks a notification up by its sequence text alone, which works because the count runs on
    // through the whole suite. found may be null when the content does not matter.
    static bool WaitSequence(const std::string& sequence, brokersim::Notification* found,
                             milliseconds timeout = kWait) {
        return broker_->WaitNotification(
            [&sequence](const brokersim::Notification& n) { return n.sequence == sequence; },
            timeout, found);
    }

    static brokersim::BrokerSim* broker_;
};

brokersim::BrokerSim* ZMAgentPublisherTest::broker_ = nullptr;

// Needs to be the first case that publishes, as it expects the count to start at 0. Both messages
// use the same socket and arrive in order, so waiting for "1" is enough to have both.
TEST_F(ZMAgentPublisherTest, FramesAndSequenceFromZero) {
    EXPECT_EQ(ZMAgentPublisher::Publish("{\"n\":0}", "NotifyStatus_P1"), 0);
    EXPECT_EQ(ZMAgentPublisher::Publish("{\"n\":1}", "NotifyStatus_P1"), 0);
    ASSERT_TRUE(WaitSequence("1", nullptr));
    const auto notifications = broker_->Notifications();
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[0].topic, "NotifyStatus_P1");
    EXPECT_EQ(notifications[0].agency, kAgencyText);
    EXPECT_EQ(notifications[0].sequence, "0");
    EXPECT_EQ(notifications[0].body, "{\"n\":0}");
    EXPECT_EQ(notifications[1].sequence, "1");
    EXPECT_TRUE(broker_->Violations().empty());
    EXPECT_TRUE(broker_->Losses().empty());
}

// Relies on 0 and 1 having been used by the case before. The refused publish must not use up a
// number, so the marker gets "2". Once the marker is in, a total of 3 shows that the empty topic
// was not merely late.
TEST_F(ZMAgentPublisherTest, EmptyTopicSendsNothingAndKeepsTheCount) {
    EXPECT_EQ(ZMAgentPublisher::Publish("{\"empty\":1}", ""), -1);
    EXPECT_EQ(ZMAgentPublisher::Publish("{}", "Marker"), 0);
    brokersim::Notification marker;
    ASSERT_TRUE(WaitSequence("2", &marker));
    EXPECT_EQ(marker.topic, "Marker");
    EXPECT_EQ(broker_->Notifications().size(), 3u);
}

TEST_F(ZMAgentPublisherTest, AfterQuitNothingIsSent) {
    ZMAgentPublisher::Quit();
    EXPECT_EQ(ZMAgentPublisher::Publish("{}", "NotifyStatus"), -1);
    // Quitting twice is allowed and does not revive the publisher.
    ZMAgentPublisher::Quit();
    EXPECT_EQ(ZMAgentPublisher::Publish("{}", "NotifyStatus"), -1);
    // "3" would be the next number. A passing run waits out the full time here, hence the 300 ms
    // instead of kWait.
    EXPECT_FALSE(WaitSequence("3", nullptr, milliseconds(300)));
}

}  // namespace
