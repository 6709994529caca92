/*
 * Checks how a configured value becomes a root prefix and how absolute paths are placed under it.
 */
#include "SystemRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SystemRootTest, ValueBecomesPrefix) {
    struct Case {
        const char* value;
        const char* root;
    } cases[] = {
        {nullptr, ""},          {"", ""}, {"/", ""}, {"/tmp/r", "/tmp/r"}, {"/tmp/r/", "/tmp/r"},
        {"/tmp/r//", "/tmp/r"},
    };
    // All trailing slashes go, so "/tmp/r//" gives "/tmp/r" and a lone "/" gives the same empty
    // prefix as null.
    for (const auto& c : cases) {
        EXPECT_EQ(nuvel::SystemRootFromValue(c.value), c.root) << (c.value ? c.value : "(null)");
    }
}

TEST(SystemRootTest, PathsGoUnderTheTestRoot) {
    const char* env = std::getenv("NUVEL_ROOT");
    ASSERT_NE(env, nullptr) << "CTest sets NUVEL_ROOT for every test";
    const std::string root = nuvel::SystemRootFromValue(env);
    EXPECT_EQ(nuvel::GetSystemRoot(), root);
    EXPECT_EQ(nuvel::SystemPath("/Library/X"), root + "/Library/X");
}

}  // namespace
