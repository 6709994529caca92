// A start directory that cannot be read: the plug-in path is empty and nothing is ever loaded
// from "/ZPTP.plugin". The start directory is taken before main, so the checks run in a probe
// program started inside a directory that is removed first.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "PrinterIOTestSupport.h"

namespace {

TEST(StartDirGoneTest, WithoutAStartDirectoryOpenIsNoFile) {
    ASSERT_EQ(0, piotest::WritePlistWithPython(
                     piotest::StorePath(), R"({"P": {"InfoAddress": b"a", "InfoIOXType": 4}})"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::mkdir("gone", 0700) != 0 || ::chdir("gone") != 0 || ::rmdir("../gone") != 0) {
            ::_exit(126);
        }
        ::execl(START_DIR_GONE_PROBE, "StartDirGoneProbe", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "probe status " << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the probe's first failed check";
}

}  // namespace
