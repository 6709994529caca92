// The test broker's own parts: frame texts, policies, and the program run by
// hand against a real request receiver (in a private network).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BrokerSim.h"
#include "ChildRun.h"
#include "FrameText.h"
#include "TraceLines.h"
#include "ZMAgentReceiver.h"
#include "ZMAgentReplier.h"
#include "ZMCommon.h"

namespace {

using std::chrono::milliseconds;

// Quotes and backslashes gain a backslash, and bytes outside printable ASCII become \x with two
// upper-case hex digits, so a frame with any bytes stays on one output line. The last row passes
// its length of 4 because the text starts with a zero byte, at which a plain C string would end.
TEST(BrokerSimTextTest, FramesAreQuoted) {
    struct Case {
        std::string frame;
        std::string quoted;
    };
    for (const Case& c :
         {Case{"", "\"\""}, Case{"P1", "\"P1\""},
          Case{"{ \"ack\": null }", "\"{ \\\"ack\\\": null }\""}, Case{"a\\b", "\"a\\\\b\""},
          Case{std::string("\0\n\x7f\xff", 4), "\"\\x00\\x0A\\x7F\\xFF\""}}) {
        EXPECT_EQ(brokersim::QuoteFrame(c.frame), c.quoted);
    }
    // The leading word stays bare while each frame is quoted, with single spaces between them. The
    // program tests further down compare printed lines with this exact form.
    EXPECT_EQ(brokersim::FormatMessageLine("request", {"P1", "broker-sim", "3", "x"}),
              "request \"P1\" \"broker-sim\" \"3\" \"x\"");
}

TEST(BrokerSimTextTest, AckPolicies) {
    struct Case {
        const char* text;
        bool valid;
        brokersim::AckPolicy::Kind kind;
        int value;
    };
    // The refused rows sit at the edges: a zero size or count, a missing number, a negative delay,
    // an unknown word, and 16777217, which is one more than 2^24. Their kind and value are fillers
    // that are not compared.
    for (const Case& c : {Case{"now", true, brokersim::AckPolicy::kNow, 0},
                          Case{"never", true, brokersim::AckPolicy::kNever, 0},
                          Case{"late:200", true, brokersim::AckPolicy::kLate, 200},
                          Case{"frames:2", true, brokersim::AckPolicy::kFrames, 2},
                          Case{"empty", true, brokersim::AckPolicy::kEmpty, 0},
                          Case{"bytes:1048576", true, brokersim::AckPolicy::kBytes, 1048576},
                          Case{"bad-utf8", true, brokersim::AckPolicy::kBadUtf8, 0},
                          Case{"bytes:0", false, brokersim::AckPolicy::kNow, 0},
                          Case{"bytes:16777217", false, brokersim::AckPolicy::kNow, 0},
                          Case{"frames:0", false, brokersim::AckPolicy::kNow, 0},
                          Case{"late:", false, brokersim::AckPolicy::kNow, 0},
                          Case{"late:-1", false, brokersim::AckPolicy::kNow, 0},
                          Case{"soon", false, brokersim::AckPolicy::kNow, 0}}) {
        brokersim::AckPolicy policy;
        EXPECT_EQ(brokersim::AckPolicy::Parse(c.text, policy), c.valid) << c.text;
        // After a refused text only the return value counts; what Parse leaves in the policy is
        // not part of the check.
        if (c.valid) {
            EXPECT_EQ(policy.kind, c.kind) << c.text;
            EXPECT_EQ(policy.value, c.value) << c.text;
        }
    }
}

// Line ends are stripped and empty lines kept. A file that can't be opened gives an empty list, so
// callers check the number of lines before they index into it.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The broker's own checks, driven by raw sockets that break the rules on purpose.
TEST(BrokerSimChecksTest, MalformedNotificationsAreViolationsAndGapsAreLosses) {
    brokersim::BrokerSim broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    zmq::context_t context;
    zmq::socket_t publisher(context, zmq::socket_type::pub);
    // Without a zero linger, closing the context at the end of the test could wait for messages
    // that were not yet sent.
    publisher.set(zmq::sockopt::linger, 0);
    publisher.connect("tcp://127.0.0.1:30553");
    // All frames but the last carry sndmore, so the broker sees one multipart message, however
    // wrong the number of frames is.
    auto publish = [&publisher](const brokersim::Frames& frames) {
        for (size_t i = 0; i < frames.size(); ++i) {
            publisher.send(zmq::buffer(frames[i]), i + 1 < frames.size() ? zmq::send_flags::sndmore
                                                                         : zmq::send_flags::none);
        }
    };
    const std::string probe = "00000000-0000-0000-0000-00000000000a";
    const std::string agency = "00010203-0405-0607-0809-0a0b0c0d0ef0";
    // Until the subscription has arrived, notifications are dropped: probe with another
    // agency text, whose gaps are expected.
    int sequence = 0;
    // Each round publishes once and waits 20 ms for any probe to be recorded. If the first three
    // are dropped, the first one seen has number 3, which is why the probe needs an agency text of
    // its own.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            publish({"Probe", probe, std::to_string(sequence++), "{}"});
            return broker.WaitNotification(
                [&probe](const brokersim::Notification& n) { return n.agency == probe; },
                milliseconds(20), nullptr);
        },
        milliseconds(5000)));
    // Taken after probing, so that the count below measures only what the table adds.
    const size_t violationsBefore = broker.Violations().size();

    struct Case {
        const char* name;
        brokersim::Frames frames;
        bool violation;
    };
    // Six of the eight rows are violations. The valid rows carry 0 and 2, and the malformed ones
    // between them must not pass for number 1, so one gap remains. The agency without hyphens is
    // 36 characters long, the same as a hyphenated one, so checking the length alone would let it
    // through.
    const std::vector<Case> cases = {
        {"first", {"NotifyStatus_P1", agency, "0", "{}"}, false},
        {"three frames", {"NotifyStatus_P1", agency, "1"}, true},
        {"empty topic", {"", agency, "1", "{}"}, true},
        {"upper-case agency", {"T", "00010203-0405-0607-0809-0A0B0C0D0EF0", "1", "{}"}, true},
        {"agency without hyphens", {"T", "000102030405060708090a0b0c0d0ef0ab12", "1", "{}"}, true},
        {"leading zero", {"T", agency, "01", "{}"}, true},
        {"sign", {"T", agency, "+1", "{}"}, true},
        {"gap", {"NotifyStatus_P1", agency, "2", "{\"last\":1}"}, false},
    };
    size_t violations = violationsBefore;
    for (const Case& c : cases) {
        publish(c.frames);
        violations += c.violation ? 1 : 0;
    }
    // Messages of one publisher arrive in order on its connection, so once this last body has been
    // recorded, the rows before it have been handled too and the counts can be compared.
    ASSERT_TRUE(broker.WaitNotification(
        [](const brokersim::Notification& n) { return n.body == "{\"last\":1}"; },
        milliseconds(5000), nullptr));
    EXPECT_EQ(broker.Violations().size(), violations);
    size_t agencyLosses = 0;
    // Gaps in the probe's numbers may have been recorded as well, so only losses that name the
    // tested agency are counted.
    for (const std::string& loss : broker.Losses()) {
        agencyLosses += loss.find(agency) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(agencyLosses, 1u);  // 1 never came
}

// One peer goes through the life of three requests: "one" gets an acknowledgement with the wrong
// envelope, "two" gets a new announcement instead of an acknowledgement, and "three" is
// acknowledged properly after two bad messages. That makes three violations and one loss.
TEST(BrokerSimChecksTest, RequestChannelRecordsViolationsAndLosses) {
    brokersim::BrokerSim broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    // A DEALER plays the agent's REQ socket, delimiter included, so it can break the rules.
    zmq::context_t context;
    zmq::socket_t agent(context, zmq::socket_type::dealer);
    agent.set(zmq::sockopt::linger, 0);
    // The routing id is the name under which the broker knows this peer, and it has to be set
    // before connect to take effect on the connection.
    agent.set(zmq::sockopt::routing_id, "P9");
    agent.set(zmq::sockopt::rcvtimeo, 5000);
    agent.connect("tcp://127.0.0.1:30551");
    // The empty frame sent first is the delimiter that a REQ socket would add by itself.
    auto send = [&agent](const brokersim::Frames& frames) {
        agent.send(zmq::message_t(), zmq::send_flags::sndmore);
        for (size_t i = 0; i < frames.size(); ++i) {
            agent.send(zmq::buffer(frames[i]),
                       i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
        }
    };
    // Collects one whole multipart message. The delimiter is kept, so expected lists start with an
    // empty frame. After 5 seconds without a message recv gives no value, and the result is empty
    // instead of the test hanging.
    auto receive = [&agent] {
        brokersim::Frames frames;
        zmq::message_t frame;
        do {
            if (!agent.recv(frame)) {
                break;
            }
            frames.push_back(frame.to_string());
        } while (frame.more());
        return frames;
    };

    send({"", "", brokersim::kAnnouncementText});
    ASSERT_TRUE(broker.WaitAnnouncements("P9", 1, milliseconds(5000)));
    // The returned text is the request's second envelope, which the acknowledgement has to repeat.
    const std::string first = broker.SendRequest("P9", "one");
    EXPECT_EQ(receive(), (brokersim::Frames{"", "broker-sim", first, "one"}));
    // An acknowledgement carrying other envelopes than the request in flight.
    send({"other", first, brokersim::kAckText});
    const std::string second = broker.SendRequest("P9", "two");
    // "two" goes out although the acknowledgement of "one" was wrong: the mismatch is recorded as
    // the first violation, but it still ends the wait for "one".
    EXPECT_EQ(receive(), (brokersim::Frames{"", "broker-sim", second, "two"}));
    // A new announcement while "two" is unacknowledged: "two" was lost.
    send({"broker-sim", second, brokersim::kAnnouncementText});
    const std::string third = broker.SendRequest("P9", "three");
    EXPECT_EQ(receive(), (brokersim::Frames{"", "broker-sim", third, "three"}));
    // Two frames, then an unexpected payload.
    send({"broker-sim", brokersim::kAckText});
    // The count includes the wrong envelope from before. Waiting here makes sure that the
    // two-frame message was judged by itself before the next bad one is sent.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return broker.Violations().size() == 2; },
                                       milliseconds(5000)));
    send({"broker-sim", third, "hello"});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return broker.Violations().size() == 3; },
                                       milliseconds(5000)));
    // Neither of them answered "three", which is still in flight.
    send({"broker-sim", third, brokersim::kAckText});
    // Also serves as a barrier: the acknowledgement was sent last, so the totals below are final
    // once it has been seen.
    EXPECT_TRUE(broker.WaitAck("P9", "broker-sim", third, milliseconds(5000)));

    EXPECT_EQ(broker.Violations().size(), 3u);
    EXPECT_EQ(broker.Losses().size(), 1u);
    // A zero wait only looks at what is already recorded. The mismatched acknowledgement must be
    // stored neither under the envelope it carried nor under the one that was expected.
    EXPECT_FALSE(broker.WaitAck("P9", "other", first, milliseconds(0)));
    EXPECT_FALSE(broker.WaitAck("P9", "broker-sim", first, milliseconds(0)));
    EXPECT_EQ(broker.AnnouncementCount("P9"), 2u);
}

// A broker stopped and started again binds the same ports and forgets its connections: the
// peer must announce itself again before a queued request goes out; the records stay.
TEST(BrokerSimChecksTest, RestartedBrokerWaitsForANewAnnouncement) {
    brokersim::BrokerSim broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    zmq::context_t context;
    // A REQ socket adds and strips the delimiter itself, so the frames received here start with
    // the envelope, unlike those of the DEALER in the previous test.
    auto connect = [&context] {
        auto agent = std::make_unique<zmq::socket_t>(context, zmq::socket_type::req);
        agent->set(zmq::sockopt::linger, 0);
        agent->set(zmq::sockopt::routing_id, "P9");
        agent->set(zmq::sockopt::rcvtimeo, 5000);
        agent->connect("tcp://127.0.0.1:30551");
        return agent;
    };
    // Two empty envelopes and then the text: an announcement that answers no earlier request.
    auto announce = [](zmq::socket_t& agent) {
        agent.send(zmq::message_t(), zmq::send_flags::sndmore);
        agent.send(zmq::message_t(), zmq::send_flags::sndmore);
        agent.send(zmq::str_buffer("server replier ready.."), zmq::send_flags::none);
    };
    auto receive = [](zmq::socket_t& agent) {
        brokersim::Frames frames;
        zmq::message_t frame;
        do {
            if (!agent.recv(frame)) {
                break;
            }
            frames.push_back(frame.to_string());
        } while (frame.more());
        return frames;
    };
    auto agent = connect();
    announce(*agent);
    ASSERT_TRUE(broker.WaitAnnouncements("P9", 1, milliseconds(5000)));
    const std::string first = broker.SendRequest("P9", "one");
    EXPECT_EQ(receive(*agent), (brokersim::Frames{"broker-sim", first, "one"}));

    broker.Stop();
    // Restarting the same object is the point here: its records carry over while its connections
    // don't.
    ASSERT_TRUE(broker.Start(error)) << error;
    // "one" was never acknowledged: lost with the old broker.
    EXPECT_EQ(broker.Losses().size(), 1u);
    // Queued while no peer has announced itself to the restarted broker. It has to wait for the
    // announcement below.
    const std::string second = broker.SendRequest("P9", "two");
    agent = connect();
    announce(*agent);
    // The count runs on across the restart, so the second announcement in total is the first one
    // to the new broker.
    ASSERT_TRUE(broker.WaitAnnouncements("P9", 2, milliseconds(5000)));
    EXPECT_EQ(receive(*agent), (brokersim::Frames{"broker-sim", second, "two"}));
    // Both recorded messages are announcements, since the peer acknowledges neither "one" nor
    // "two".
    EXPECT_EQ(broker.RequestMessages().size(), 2u);
    EXPECT_TRUE(broker.Violations().empty());
}

// Malformed acknowledgements of the reply channel: what the agent's replier makes of them.
TEST(BrokerSimChecksTest, AcknowledgementPolicies) {
    brokersim::BrokerSim broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    const ZMRequestInfo address("P1", "tag", "1");
    struct Case {
        const char* policy;
        int result;
    };
    // What the acknowledgement holds does not matter to the replier in these rows: empty, 1048576
    // bytes long or invalid UTF-8, it still gives ZMR_OK. One, two or four frames give
    // ZMR_BAD_ACK. The closing "now" row shows that a good exchange still works after the bad
    // ones.
    for (const Case& c :
         {Case{"empty", ZMR_OK}, Case{"bytes:1048576", ZMR_OK}, Case{"bad-utf8", ZMR_OK},
          Case{"frames:1", ZMR_BAD_ACK}, Case{"frames:2", ZMR_BAD_ACK},
          Case{"frames:4", ZMR_BAD_ACK}, Case{"now", ZMR_OK}}) {
        brokersim::AckPolicy policy;
        ASSERT_TRUE(brokersim::AckPolicy::Parse(c.policy, policy)) << c.policy;
        // Set before the reply is sent, because the broker answers as soon as the reply comes in.
        broker.SetAckPolicy("P1", policy);
        EXPECT_EQ(ZMAgentReplier::Reply(c.policy, address, ZMQ_TIMEOUT{2000, 0}), c.result)
            << c.policy;
    }
    // The replier holds its socket between calls, so it is shut down here and does not carry over
    // into the next test.
    ZMAgentReplier::Quit();
    // One reply for each of the seven rows, so a bad acknowledgement did not make the replier send
    // again.
    EXPECT_EQ(broker.Replies().size(), 7u);
    EXPECT_TRUE(broker.Violations().empty());
}

// A late acknowledgement still pending when a newer reply of the same identity arrives is
// dropped: the re-created REQ socket would otherwise take it for the answer to that reply.
TEST(BrokerSimChecksTest, PendingLateAcknowledgementIsDroppedByANewerReply) {
    brokersim::BrokerSim broker;
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    const ZMRequestInfo address("P1", "tag", "1");
    broker.SetAckPolicy("P1", brokersim::AckPolicy{brokersim::AckPolicy::kLate, 1000});
    // The acknowledgement falls due after 1000 ms but the wait ends after 500, so it is still
    // pending when the next reply is sent.
    EXPECT_EQ(ZMAgentReplier::Reply("first", address, ZMQ_TIMEOUT{500, 0}), ZMR_NO_ACK);
    // On a new socket, well before the first acknowledgement falls due.
    broker.SetAckPolicy("P1", brokersim::AckPolicy{});
    EXPECT_EQ(ZMAgentReplier::Reply("second", address, ZMQ_TIMEOUT{500, 0}), ZMR_OK);
    // On the same socket: only the dropped acknowledgement could answer this one.
    broker.SetAckPolicy("P1", brokersim::AckPolicy{brokersim::AckPolicy::kNever, 0});
    // This wait starts about 500 ms into the test and lasts 1500, so it spans the moment at 1000
    // ms when the first acknowledgement was due. Had the broker kept it, the result would be
    // ZMR_OK.
    EXPECT_EQ(ZMAgentReplier::Reply("third", address, ZMQ_TIMEOUT{1500, 0}), ZMR_NO_ACK);
    ZMAgentReplier::Quit();
    EXPECT_EQ(broker.Replies().size(), 3u);
}

TEST(BrokerSimProgramTest, SendsFileLinesAndPrintsWhatItReceives) {
    // The middle line is empty and is not sent: only two texts arrive, numbered 1 and 2. The last
    // line has a quote and a backslash to take the quoting through a whole run.
    std::ofstream("requests.txt") << "hello\n\na\"b\\c\n";
    // NUVEL_BIN_DIR must be set to the directory that holds the built program.
    const std::string program = std::string(std::getenv("NUVEL_BIN_DIR")) + "/broker-sim";
    // RunChild returns only when the program has ended, so it runs on its own thread while this
    // test plays the agent that the program talks to.
    auto run = std::async(std::launch::async, [&program] {
        return testsupport::RunChild({program, "P1", "requests.txt", "--idle-exit=1"},
                                     milliseconds(15000), "out.txt");
    });

    ZMAgentReceiver receiver(ZMCommon::String2Msg("P1"));
    std::mutex mutex;
    std::vector<std::string> texts;
    auto loop = std::async(std::launch::async, [&] {
        return receiver.agent_request_poll_recv(
            [&](const ZMRequestInfo& info, const std::string& text) {
                // The reply comes before the text is stored, so when two texts are counted, both
                // replies have been through their exchange.
                ZMAgentReplier::Reply(text, info);
                std::lock_guard<std::mutex> lock(mutex);
                texts.push_back(text);
            },
            ZMQ_TIMEOUT{100, -1});
    });
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return texts.size() == 2;
        },
        milliseconds(10000)));
    // Must precede loop.get(): with these timeout values the loop is ended by Quit, and get would
    // otherwise keep waiting.
    receiver.Quit();
    EXPECT_EQ(loop.get(), ZMR_QUIT);
    ZMAgentReplier::Quit();
    // Nothing stops the program from here; it ends by its own idle limit once the traffic is over.
    const auto result = run.get();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 0);

    const auto lines = ReadLines("out.txt");
    // Requests and replies use different channels, so the order of their lines is not fixed and a
    // set is compared. The total of five lines at the end rules out extra and repeated ones, which
    // a set would hide.
    const std::set<std::string> printed(lines.begin(), lines.end());
    for (const char* expected : {"request \"P1\" \"\" \"\" \"server replier ready..\"",
                                 "request \"P1\" \"broker-sim\" \"1\" \"{ \\\"ack\\\": null }\"",
                                 "reply \"P1\" \"broker-sim\" \"1\" \"hello\"",
                                 "request \"P1\" \"broker-sim\" \"2\" \"{ \\\"ack\\\": null }\"",
                                 "reply \"P1\" \"broker-sim\" \"2\" \"a\\\"b\\\\c\""}) {
        EXPECT_EQ(printed.count(expected), 1u) << expected;
    }
    EXPECT_EQ(lines.size(), 5u);
}

TEST(BrokerSimProgramTest, FaultPoliciesReachTheAgent) {
    std::ofstream("one.txt") << "hello\n";
    const std::string program = std::string(std::getenv("NUVEL_BIN_DIR")) + "/broker-sim";
    // A two-frame request: the agent drops it and announces itself again.
    {
        auto run = std::async(std::launch::async, [&program] {
            return testsupport::RunChild(
                {program, "P1", "one.txt", "--request-frames=2", "--idle-exit=1"},
                milliseconds(15000), "frames.txt");
        });
        ZMAgentReceiver receiver(ZMCommon::String2Msg("P1"));
        int calls = 0;
        // Runs on this thread, since here the loop gives up by itself with ZMR_IDLE_LIMIT. The
        // callback must not run, because the two-frame request never becomes a text.
        EXPECT_EQ(receiver.agent_request_poll_recv(
                      [&calls](const ZMRequestInfo&, const std::string&) { ++calls; },
                      ZMQ_TIMEOUT{300, 4}),
                  ZMR_IDLE_LIMIT);
        receiver.close_socket();
        EXPECT_EQ(calls, 0);
        ASSERT_TRUE(run.get().finished);
        const auto lines = ReadLines("frames.txt");
        // Both lines come from the request channel, so their order is fixed and they can be
        // compared by index.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "request \"P1\" \"\" \"\" \"server replier ready..\"");
        // The new announcement carries what the failed read left: [e2][text].
        EXPECT_EQ(lines[1], "request \"P1\" \"1\" \"hello\" \"server replier ready..\"");
    }
    // Replies that are never acknowledged.
    {
        auto run = std::async(std::launch::async, [&program] {
            return testsupport::RunChild({program, "P1", "one.txt", "--ack=never", "--idle-exit=1"},
                                         milliseconds(15000), "never.txt");
        });
        ZMAgentReceiver receiver(ZMCommon::String2Msg("P1"));
        std::string text;
        ZMRequestInfo address;
        ASSERT_EQ(receiver.Receive(text, address), 0);
        // The request itself was received normally; only the reply goes unanswered, so the failure
        // shows in Reply and not in Receive.
        EXPECT_EQ(ZMAgentReplier::Reply(text, address), ZMR_NO_ACK);
        receiver.close_socket();
        ASSERT_TRUE(run.get().finished);
        const auto lines = ReadLines("never.txt");
        // The announcement, the acknowledgement of the request, and then the reply, which is sent
        // only after Receive has returned.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], "reply \"P1\" \"broker-sim\" \"1\" \"hello\"");
    }
}

TEST(BrokerSimProgramTest, RefusesBadArguments) {
    const std::string program = std::string(std::getenv("NUVEL_BIN_DIR")) + "/broker-sim";
    // A missing name, an unknown policy, a zero frame count and an unknown option. The first row
    // spells out its type, because the element type of the list can't be deduced from bare braces.
    for (const std::vector<std::string>& args : {std::vector<std::string>{program},
                                                 {program, "P1", "--ack=soon"},
                                                 {program, "P1", "--request-frames=0"},
                                                 {program, "P1", "--bogus"}}) {
        const auto result = testsupport::RunChild(args, milliseconds(5000), "usage.txt");
        // A program that accepted the arguments and went on serving would run into the 5 second
        // limit and fail here, before its exit status is looked at.
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, 2);
    }
}

}  // namespace
