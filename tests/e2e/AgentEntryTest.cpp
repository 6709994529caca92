// The agent binary's program entry: command line, start-up order, the standard-input loop
// and shutdown, each case with a broker and an agent of its own.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

#include "AgentHarness.h"

namespace {

using agente2e::AgentLog;
using agente2e::AgentProcess;
using agente2e::Broker;

namespace fs = boost::filesystem;

// No separator is added here, so the support folder's text has to end in one.
std::string LogRoot() {
    return agente2e::SupportFolder() + "log";
}

class AgentEntryTest : public ::testing::Test {
  protected:
    // Each case starts from a prepared root. The checks that no log folder exists, and those that
    // count log lines exactly, depend on it.
    void SetUp() override { agente2e::PrepareRoot(); }
};

TEST_F(AgentEntryTest, MissingArgumentsEndAtOnceWithoutTrace) {
    // Tries no argument and then the name alone; the second argument is required as well.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"P1"}}) {
        AgentProcess agent(arguments);
        // An exit status keeps eight bits, so a program that ends with -1 is seen as 255.
        EXPECT_EQ(agent.Wait(), 255) << arguments.size();
        // Without a log folder the process must have ended before it opened its log.
        EXPECT_FALSE(fs::exists(LogRoot()));
        EXPECT_EQ(agent.Child().Output(), "");
        EXPECT_EQ(agent.Child().Error(), "");
    }
}

TEST_F(AgentEntryTest, NameOrIdentityThatIsNotUtf8EndsLikeAMissingArgument) {
    // %FF is a byte that never occurs in UTF-8. %C3 opens a two-byte sequence, but %28 is not a
    // continuation byte, which would lie between 80 and BF. The second row has a good name, so it
    // is the identity that is refused.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"%FF", "0"}, std::vector<std::string>{"P1", "0", "%C3%28"}}) {
        AgentProcess agent(arguments);
        EXPECT_EQ(agent.Wait(), 255) << arguments[0];
        EXPECT_FALSE(fs::exists(LogRoot()));
        EXPECT_EQ(agent.Child().Output(), "");
        EXPECT_EQ(agent.Child().Error(), "");
    }
}

TEST_F(AgentEntryTest, MissingSupportFolderIsReportedOnStandardError) {
    // Replaces the root made by SetUp with one that has no support folder.
    agente2e::PrepareRoot(false);
    AgentProcess agent({"P1", "0"});
    EXPECT_EQ(agent.Wait(), 255);
    EXPECT_EQ(agent.Child().Error(), agente2e::SupportFolder() + " does not exists.\n");
    EXPECT_EQ(agent.Child().Output(), "");
}

TEST_F(AgentEntryTest, NormalRunLogsStartAndStopInOrderAndAnnouncesItself) {
    Broker broker;
    AgentProcess agent({"P1", "0", "ID1"});
    // The third argument is the identity towards the broker; without it the printer's name is
    // used, as the other cases show.
    ASSERT_TRUE(broker.Sim().WaitAnnouncements("ID1", 1, agente2e::kWait));
    // The log goes by the printer's name even when the identity differs.
    const AgentLog log("P1");
    ASSERT_TRUE(log.WaitFor("main", "VorlanAgent start"));
    EXPECT_EQ(agent.Stop(), 0);

    const auto messages = broker.Sim().RequestMessages();
    ASSERT_FALSE(messages.empty());
    // The announcement has to be the very first message, with two empty frames where a later
    // message carries the client and the request number.
    EXPECT_EQ(messages[0].frames, (brokersim::Frames{"ID1", "", "", "server replier ready.."}));
    EXPECT_EQ(log.Count("main", "VorlanAgent P1 accept request in ID1"), 1u);
    // Positions in the log are compared because finding each line alone would not prove the order.
    const long accept = log.Index("main", "VorlanAgent P1 accept request in ID1");
    const long start = log.Index("main", "VorlanAgent start");
    const long exit = log.Index("main", "exit");
    const long quitting = log.Index("main", "VorlanAgent quiting...");
    const long end = log.Index("main", "VorlanAgent end");
    EXPECT_LT(accept, start);
    EXPECT_LT(start, exit);
    EXPECT_LT(exit, quitting);
    EXPECT_LT(quitting, end);
    EXPECT_EQ(agent.Child().Output(), "");
    EXPECT_EQ(agent.Child().Error(), "");
    broker.ExpectClean();
}

TEST_F(AgentEntryTest, DecodedNameNamesTheLogFolderAndTheIdentity) {
    // Both %20 and + decode to a space, as in form data.
    AgentProcess agent({"Printer%20A+B", "0"});
    const AgentLog log("Printer A B");
    ASSERT_TRUE(log.WaitFor("main", "VorlanAgent start"));
    EXPECT_TRUE(fs::is_directory(LogRoot() + "/Printer A B"));
    EXPECT_EQ(log.Count("main", "VorlanAgent Printer A B accept request in Printer A B"), 1u);
    EXPECT_EQ(agent.Stop(), 0);
}

TEST_F(AgentEntryTest, NameThatClimbsStaysInsideTheLogFolder) {
    // %2F decodes to a slash, so the name becomes ../x only after decoding.
    AgentProcess agent({"..%2Fx", "0"});
    const AgentLog log("../x");
    ASSERT_TRUE(log.WaitFor("main", "VorlanAgent start"));
    EXPECT_EQ(agent.Stop(), 0);
    // canonical() resolves dots and links, so this proves that the folder really is a direct child
    // of the log root.
    EXPECT_EQ(fs::canonical(fs::path(log.File()).parent_path()).parent_path(),
              fs::canonical(LogRoot()));
    // This is where log/../x would have ended up if the name had been joined to the path
    // unchanged.
    EXPECT_FALSE(fs::exists(agente2e::SupportFolder() + "x"));
}

TEST_F(AgentEntryTest, EmptyNameLogsIntoTheLogFolderAndServesStandardInputOnly) {
    // The broker is there only to show that nothing reaches it: an empty name leaves no identity
    // to announce.
    Broker broker;
    AgentProcess agent({"", "0"});
    const AgentLog log("");
    ASSERT_TRUE(log.WaitFor("main", "VorlanAgent start"));
    EXPECT_EQ(agent.Stop(), 0);
    EXPECT_EQ(fs::path(log.File()).parent_path(), fs::path(LogRoot()));
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find("accept request in"), std::string::npos) << line.text;
    }
    EXPECT_TRUE(broker.Sim().RequestMessages().empty());
}

TEST_F(AgentEntryTest, StopWordInAnyLetterCaseStops) {
    for (const char* word : {"EXIT\n", "eXiT\n"}) {
        AgentProcess agent({"P1", "0"});
        const AgentLog log("P1");
        ASSERT_TRUE(log.WaitFor("main", "VorlanAgent start"));
        agent.Write(word);
        EXPECT_EQ(agent.Wait(), 0) << word;
        EXPECT_EQ(log.Count("main", "exit"), 1u) << word;
        // A new root for the next word; otherwise its count would also find the "exit" line of
        // this round.
        agente2e::PrepareRoot();
    }
}

// "exit " and "exit\r" are request texts; end of input stops without the "exit" line.
TEST_F(AgentEntryTest, NearStopWordsAreBadRequestsAndEndOfInputStops) {
    AgentProcess agent({"P1", "0"});
    const AgentLog log("P1");
    ASSERT_TRUE(log.WaitFor("main", "VorlanAgent start"));
    // Three lines: one with a trailing space, an empty one, and one with a carriage return before
    // the line feed. None equals the stop word.
    agent.Write("exit \n\nexit\r\n");
    // Both errors must be logged before the input is closed, so that shutdown cannot overtake the
    // parsing.
    ASSERT_TRUE(log.WaitFor("ParseAndRun", "error: bad request ", 2));
    agent.Child().CloseInput();
    EXPECT_EQ(agent.Wait(), 0);
    EXPECT_EQ(log.Count("main", "exit"), 0u);
    EXPECT_EQ(log.Count("main", "VorlanAgent end"), 1u);
}

// A raw "exit" from the broker ends the parser only: later requests are acknowledged, never
// answered, and the process still stops normally.
TEST_F(AgentEntryTest, RawExitFromTheBrokerStopsTheParserOnly) {
    Broker broker;
    AgentProcess agent({"P1", "0"});
    ASSERT_TRUE(broker.Sim().WaitAnnouncements("P1", 1, agente2e::kWait));
    // The bare word, not a JSON request of type "exit", which would stop the main runner instead.
    const std::string raw = broker.Send("P1", "exit");
    const std::string status = broker.Send("P1", agente2e::RequestText("GetStatus"));
    const AgentLog log("P1");
    ASSERT_TRUE(log.WaitFor("ParseAndRun", "request parser stopped by exit"));
    EXPECT_TRUE(log.WaitFor("operator()", "recv: " + agente2e::RequestText("GetStatus")));
    EXPECT_EQ(agent.Stop(), 0);
    // The agent has ended by now, so waiting longer could not bring a reply.
    EXPECT_EQ(broker.ReplyTo(raw, std::chrono::milliseconds(0)), "<no reply>");
    EXPECT_EQ(broker.ReplyTo(status, std::chrono::milliseconds(0)), "<no reply>");
    EXPECT_EQ(log.Count("ParseAndRun", "request parser stopped by exit"), 1u);
    broker.ExpectClean();
}

// Standard input is a request channel without a return address: the request is carried out
// and its notification published, but no reply leaves the process.
TEST_F(AgentEntryTest, StandardInputRequestsPublishButAreNotAnswered) {
    Broker broker;
    AgentProcess agent({"P1", "0"});
    ASSERT_TRUE(broker.Sim().WaitAnnouncements("P1", 1, agente2e::kWait));
    agent.Write(agente2e::RequestText("GetAttributes", "{}", "stdin1") + "\n");
    EXPECT_TRUE(broker.WaitNotification("NotifyAttributes_P1", "monitoringRawBit"));
    EXPECT_EQ(agent.Stop(), 0);
    // The notification seen above proves that the request was carried out, so an empty list means
    // unanswered and not unhandled.
    EXPECT_TRUE(broker.Sim().Replies().empty());
    broker.ExpectClean();
}

TEST_F(AgentEntryTest, DuplicatePrinterRowsAreLoggedOnceAtStart) {
    // Prepared again with other arguments, because this case creates its own store with two rows
    // of the same name.
    agente2e::PrepareRoot(true, false);
    ASSERT_EQ(hostdb::Create(hostdb::DefaultPath(), hostdb::Variant::kDuplicateNames), "");
    AgentProcess agent({"P1", "0"});
    const AgentLog log("P1");
    ASSERT_TRUE(log.WaitFor("main", "VorlanAgent start"));
    EXPECT_EQ(agent.Stop(), 0);
    EXPECT_EQ(log.Count("get", "error: more than one row in printers for name P1"), 1u);
}

}  // namespace
