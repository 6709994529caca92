// The factory's handling of a table it cannot make. This executable replaces the global operator
// new so that one chosen allocation fails; keep other tests out of it.
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "Logger.h"
#include "PrclCommandSetK53.h"

namespace {

std::atomic<bool> g_failNextAllocation{false};

}  // namespace

void* operator new(std::size_t size) {
    if (g_failNextAllocation.exchange(false)) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

// The replaced operator new hands out malloc memory, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

std::string ReadLog() {
    std::ifstream in("trace.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PrclCommandSpecFactoryFailureTest : public ::testing::Test {
  protected:
    void SetUp() override { nuvel::Logger::GetLogger()->SetLogFilePath("trace"); }
};

TEST_F(PrclCommandSpecFactoryFailureTest, AllocationFailureIsLoggedAndGivesNoTable) {
    const std::string before = ReadLog();
    const std::string model = "NUVEL RX-K5300W Series";  // allocated before arming
    g_failNextAllocation = true;
    std::unique_ptr<PRCL::PrclCommandSpec> spec = PRCL::PrclCommandSpecFactory::Create(model);
    g_failNextAllocation = false;
    EXPECT_EQ(nullptr, spec);
    const std::string added = ReadLog().substr(before.size());
    EXPECT_NE(std::string::npos, added.find("\tCreate:")) << added;
    EXPECT_NE(std::string::npos,
              added.find("\tcommand spec create failed: NUVEL RX-K5300W Series\n"))
        << added;

    // The next call is served again.
    EXPECT_NE(nullptr, PRCL::PrclCommandSpecFactory::Create("NUVEL RX-K5300W Series"));
}

TEST_F(PrclCommandSpecFactoryFailureTest, UnservedNameIsNotLogged) {
    const std::string before = ReadLog();
    EXPECT_EQ(nullptr, PRCL::PrclCommandSpecFactory::Create("NUVEL RX-K6200 Series"));
    EXPECT_EQ(before, ReadLog());
}

}  // namespace
