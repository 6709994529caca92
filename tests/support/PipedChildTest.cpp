/*
 * Runs real child programs through PipedChild to check piped input, both outputs, exit status,
 * killing and a failed start, with a time limit on each wait so that a stuck child fails the test.
 */
#include "PipedChild.h"

#include <gtest/gtest.h>

namespace {

using testsupport::PipedChild;
constexpr std::chrono::milliseconds kWait(10000);

TEST(PipedChildTest, FeedsInputAndReadsBothOutputsAndTheStatus) {
    PipedChild child({"/bin/sh", "-c",
                      "while read line; do echo \"out $line\"; done; "
                      "echo gone >&2; exit 3"});
    ASSERT_TRUE(child.IsRunning());
    ASSERT_TRUE(child.Write("one\n"));
    EXPECT_TRUE(child.WaitForOutput("out one\n", kWait));
    ASSERT_TRUE(child.Write("two\n"));
    child.CloseInput();
    EXPECT_EQ(child.Wait(kWait), 3);
    EXPECT_EQ(child.Output(), "out one\nout two\n");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return child.Error() == "gone\n"; }, kWait));
}

TEST(PipedChildTest, KillEndsAChildThatIgnoresItsInput) {
    PipedChild child({"/bin/sleep", "600"});
    ASSERT_TRUE(child.IsRunning());
    // The child is still sleeping after 50 ms, so this wait runs out and gives -1.
    EXPECT_EQ(child.Wait(std::chrono::milliseconds(50)), -1);
    child.Kill();
    // Death by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    EXPECT_EQ(child.Wait(kWait), 128 + SIGKILL);
    EXPECT_FALSE(child.Write("late\n"));
}

TEST(PipedChildTest, AProgramThatCannotStartIsNotRunning) {
    PipedChild child({"/nonexistent/program"});
    EXPECT_FALSE(child.IsRunning());
    EXPECT_EQ(child.Wait(kWait), -1);
}

}  // namespace
