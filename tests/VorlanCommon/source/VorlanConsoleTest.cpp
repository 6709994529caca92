// The console holder wired to the real endpoints and the test broker (runs
// in a private network). The holder is process-wide: one case drives it
// through its whole life.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <string>

#include "BrokerSim.h"
#include "SystemRoot.h"
#include "TraceLines.h"
#include "VorlanConsole.h"
#include "ZMCommon.h"

namespace {

using std::chrono::milliseconds;

// Upper bound for messages that must arrive; the waits end as soon as the broker has seen them.
constexpr milliseconds kWait(3000);

picojson::value Event(double n) {
    picojson::object object;
    object["n"] = picojson::value(n);
    return picojson::value(object);
}

TEST(VorlanConsoleTest, StartPublishReplyQuitDelete) {
    boost::filesystem::create_directories(
        nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/"));
    // The trace must be collected before the first Start, because the version lines that Start
    // logs are counted further down.
    testsupport::TraceLines trace;
    brokersim::BrokerSim broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;

    Vorlan::VorlanConsole::Start("Agent::");
    const auto publisher = Vorlan::VorlanConsole::GetPublisher();
    const auto replier = Vorlan::VorlanConsole::GetReplier();
    ASSERT_TRUE(publisher);
    ASSERT_TRUE(replier);
    // A second Start keeps the existing publisher and replier, yet still logs the version line,
    // hence the count of 2 below.
    Vorlan::VorlanConsole::Start("Agent::");
    EXPECT_EQ(Vorlan::VorlanConsole::GetPublisher(), publisher);
    EXPECT_EQ(Vorlan::VorlanConsole::GetReplier(), replier);
    EXPECT_EQ(
        trace.Count("Start", "Vorlan Current 0MQ version is " + ZMCommon::GetZMQVersionString()),
        2u);

    // A topic is the message name, an underscore and the printer name; an empty printer name gives
    // the bare "NotifyStatus" without the underscore.
    Vorlan::VorlanConsole::PublishJson("NotifyStatus", nuvel::String("P1"), Event(0));
    Vorlan::VorlanConsole::PublishJson("NotifyMedia", nuvel::String("P1"), Event(1));
    Vorlan::VorlanConsole::PublishJson("NotifyStatus", nuvel::String(""), Event(2));
    // Sequence numbers start at 0 and grow by one per publication, so the arrival of "2" means the
    // third message is in and the list can be checked for exactly three.
    ASSERT_TRUE(broker.WaitNotification(
        [](const brokersim::Notification& n) { return n.sequence == "2"; }, kWait, nullptr));
    const auto notifications = broker.Notifications();
    ASSERT_EQ(notifications.size(), 3u);
    EXPECT_EQ(notifications[0].topic, "NotifyStatus_P1");
    EXPECT_EQ(notifications[0].body, "{\"n\":0}");
    EXPECT_EQ(notifications[1].topic, "NotifyMedia_P1");
    EXPECT_EQ(notifications[1].sequence, "1");
    EXPECT_EQ(notifications[2].topic, "NotifyStatus");
    EXPECT_TRUE(broker.Violations().empty());

    ZMRequestInfo address("P1", "tag", "7");
    // ReplyJson consumes the address: identity and first envelope are empty afterwards, so a
    // ZMRequestInfo serves for one reply. The broker finds the reply by the tag and "7" it was
    // built with.
    Vorlan::VorlanConsole::ReplyJson(std::move(address), Event(3));
    EXPECT_EQ(address.GetIdentity().size(), 0u);
    EXPECT_EQ(address.GetEnvelope1().size(), 0u);
    brokersim::Reply reply;
    ASSERT_TRUE(broker.WaitReply("tag", "7", kWait, &reply));
    EXPECT_EQ(reply.identity, "P1");
    EXPECT_EQ(reply.text, "{\"n\":3}");

    Vorlan::VorlanConsole::Quit();
    Vorlan::VorlanConsole::Delete();
    EXPECT_FALSE(Vorlan::VorlanConsole::GetPublisher());
    EXPECT_FALSE(Vorlan::VorlanConsole::GetReplier());
    // After Delete, publishing must do nothing and must not crash. A message that still got out
    // would carry the next sequence number, "3". The wait is short because this check passes only
    // by running out its full time.
    Vorlan::VorlanConsole::PublishJson("NotifyStatus", nuvel::String("P1"), Event(4));
    EXPECT_FALSE(
        broker.WaitNotification([](const brokersim::Notification& n) { return n.sequence == "3"; },
                                milliseconds(300), nullptr));
}

}  // namespace
