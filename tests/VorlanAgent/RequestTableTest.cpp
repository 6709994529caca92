/*
 * Builds the request table from one agent and two runners and compares it with a written-out list
 * of names. A name must have the listed priority and refer to the right runner: the status runner
 * for GetStatus and GetAttributes, the main runner for the others. A request added to the table
 * needs an entry here as well, because the sizes are compared before the rows.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "RequestTable.h"

namespace {

// Every request name with its priority and whether it runs on the status runner.
TEST(RequestTableTest, EveryNameHasItsPriorityAndRunner) {
    VorlanAgent agent("P1", "P1", 0);
    Vorlan::AgentRequestRunner mainRunner;
    Vorlan::AgentRequestRunner statusRunner;
    const Vorlan::AgentRequestFuncs table = MakeRequestTable(agent, mainRunner, statusRunner);

    constexpr int urgent = Vorlan::PRIORITY_URGENT;
    constexpr int normal = Vorlan::PRIORITY_NORMAL;
    const std::map<std::string, std::pair<int, bool>> expected{
        {"exit", {urgent, false}},
        {"StartPrinter", {urgent, false}},
        {"EndPrinter", {urgent, false}},
        {"SetMasterPC", {normal, false}},
        {"SetPrinterFriendlyName", {normal, false}},
        {"SetCurrentMedia", {normal, false}},
        {"SetMedia", {normal, false}},
        {"SetMediaRemain", {normal, false}},
        {"SetMediaUsage", {normal, false}},
        {"SetMediaFeed", {normal, false}},
        {"SetTime", {normal, false}},
        {"GetDefaultMediaInfo", {normal, false}},
        {"GetMediaInfo", {normal, false}},
        {"GetMediaInfoISV", {normal, false}},
        {"GetStatus", {normal, true}},
        {"GetHistoryInfo", {normal, false}},
        {"GetAttributes", {normal, true}},
        {"GetAvailable3LayersMedia", {normal, false}},
        {"ChargeInk", {normal, false}},
        {"CleanNozzle", {normal, false}},
        {"CircurateInk", {normal, false}},
        {"CheckNozzle", {normal, false}},
        {"PreheatHeater", {normal, false}},
        {"GatherStatusSheet", {normal, false}},
        {"GatherPrinterInfo", {normal, false}},
        {"Command", {normal, false}},
        {"S-Command", {urgent, false}},
        {"bad_command", {urgent, false}},
        {"timeout", {urgent, false}},
    };
    ASSERT_EQ(table.Rows().size(), expected.size());
    for (const auto& [name, want] : expected) {
        const Vorlan::AgentFuncAndPriority* row = table.Find(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(static_cast<int>(row->priority), want.first) << name;
        // Compares addresses, not contents: a row refers to the runner that was passed in, so both
        // runners must outlive the table.
        EXPECT_EQ(&row->runner, want.second ? &statusRunner : &mainRunner) << name;
        // The row for "exit" carries no handler, so code that takes a row from the table has to
        // test the handler before calling it.
        EXPECT_EQ(static_cast<bool>(row->handler), name != "exit") << name;
    }
}

}  // namespace
