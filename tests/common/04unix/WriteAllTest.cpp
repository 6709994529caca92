#include "WriteAll.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A pipe takes far less than this in one write, so the loop has to resume after short writes.
TEST(WriteAllTest, WritesEveryByteThroughShortWrites) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string data(1 << 20, 'x');
    std::string read;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
            read.append(buffer, static_cast<size_t>(n));
        }
    });
    EXPECT_EQ(nuvel::WriteAll(fds[1], data.data(), data.size()), 0);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(read, data);
}

TEST(WriteAllTest, GivesTheErrnoOfTheFailedWrite) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(nuvel::WriteAll(fds[1], "a", 1), EBADF);
    EXPECT_EQ(nuvel::WriteAll(fds[1], "", 0), 0);
}

}  // namespace
