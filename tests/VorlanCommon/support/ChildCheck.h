#pragma once

// Checks inside a death-test child: a failed check names itself on standard error and ends
// the child with status 1, so EXPECT_EXIT(..., ExitedWithCode(0), "") shows what failed.

#include <cstdio>
#include <cstdlib>

#define CHILD_CHECK(cond)                                                                  \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::fflush(stderr);                                                           \
            std::_Exit(1);                                                                 \
        }                                                                                  \
    } while (0)

#define CHILD_DONE() std::_Exit(0)
