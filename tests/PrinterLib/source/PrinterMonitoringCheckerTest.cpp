/*
 * Checks how a model-wide semaphore, a printer's lock file and a printer's counting semaphore
 * together decide whether monitoring may go on. The lock checker derives a semaphore name from the
 * model name, while the pair checker adds the serial number and may take one count of the
 * printer's semaphore. Prepare sets up the system objects for a case and returns their names, so
 * it has to run before a checker is built. A taken count stays with its checker until that checker
 * is destroyed, moved from or assigned over, which is why the tests use scopes and read the count
 * after each step.
 */
#include "PrinterMonitoringChecker.h"

#include <utility>

#include <gtest/gtest.h>

#include "CheckerFixture.h"
#include "PrinterModelLockChecker.h"

namespace {

using monitortest::CaseNames;
using monitortest::LockFile;
using monitortest::SemaphoreCount;
using PrinterLib::PrinterModelLockChecker;
using PrinterLib::PrinterMonitoringChecker;

// A leading "NUVEL " is dropped, " Comm Driver" is cut off if something precedes it, and at most
// 20 characters are kept after "_HelmAPI_". The prefix match is case-sensitive, so "nuvel
// RX-K5300W Series" keeps its first word and loses the final "es". With nothing left of the model,
// the semaphore name is empty and monitoring is refused.
TEST(PrinterModelLockCheckerNameTest, ModelNameGivesSemaphoreName) {
    const struct {
        const char* model;
        const char* name;
    } rows[] = {
        {"NUVEL RX-K5300W Series", "_HelmAPI_RX-K5300W Series"},
        {"NUVEL ABCDEFGHIJKLMNOPQRST", "_HelmAPI_ABCDEFGHIJKLMNOPQRST"},
        {"NUVEL ABCDEFGHIJKLMNOPQRSTU", "_HelmAPI_ABCDEFGHIJKLMNOPQRST"},
        {"NUVEL ABCDEFGHIJKLMNOPQRSTUVWXY", "_HelmAPI_ABCDEFGHIJKLMNOPQRST"},
        {"NUVEL X Comm Driver", "_HelmAPI_X"},
        {"NUVEL  Comm Driver", "_HelmAPI_ Comm Driver"},
        {"RX-K5300W Series", "_HelmAPI_RX-K5300W Series"},
        {"nuvel RX-K5300W Series", "_HelmAPI_nuvel RX-K5300W Seri"},
        {"", ""},
        {"NUVEL ", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        PrinterModelLockChecker checker(row.model);
        EXPECT_EQ(row.name, checker.GetSemaphoreName());
        if (checker.GetSemaphoreName().empty()) {
            EXPECT_FALSE(checker.IsAllowedMonitoring());
        }
    }
}

class PrinterMonitoringCheckerTest : public monitortest::CheckerFixture {};

TEST_F(PrinterMonitoringCheckerTest, ModelSemaphoreAllowsOnlyItsOwnModel) {
    const CaseNames names = Prepare(LockFile::Missing, false, -1, true);
    EXPECT_TRUE(PrinterModelLockChecker(names.modelName).IsAllowedMonitoring());
    EXPECT_TRUE(PrinterModelLockChecker(names.modelName + " Comm Driver").IsAllowedMonitoring());
    EXPECT_FALSE(PrinterModelLockChecker(names.modelName + "X").IsAllowedMonitoring());
    // sem_open refuses a further "/": counts as missing.
    EXPECT_FALSE(PrinterModelLockChecker(names.modelName + "/x").IsAllowedMonitoring());
    // Each expectation builds a new checker, so the removal shows in the next one and no earlier
    // answer is reused.
    EXPECT_EQ("ok", Sim().Do("remove"));
    EXPECT_FALSE(PrinterModelLockChecker(names.modelName).IsAllowedMonitoring());
}

// A default-built checker has no printer to ask about and permits monitoring; moving from it must
// keep that answer.
TEST_F(PrinterMonitoringCheckerTest, EmptyCheckerAllows) {
    PrinterMonitoringChecker empty;
    EXPECT_TRUE(empty.IsMonitoringOK());
    EXPECT_TRUE(empty.IsAllowedMonitoring());
    PrinterMonitoringChecker moved(std::move(empty));
    EXPECT_TRUE(moved.IsMonitoringOK());
}

// Without the model semaphore the printer's own objects decide; the lock checker is built
// first, so the printer semaphore is taken even when the model semaphore exists.
TEST_F(PrinterMonitoringCheckerTest, PairFollowsModelSemaphoreThenPrinterSemaphore) {
    const struct {
        const char* name;
        LockFile file;
        bool held;
        int count;
        bool ok;       // without the model semaphore
        bool allowed;  // without the model semaphore
        int alive;     // acquiring form, either way
    } rows[] = {
        {"missing file", LockFile::Missing, false, 1, false, false, 1},
        {"file not held", LockFile::Regular, false, 1, false, false, 1},
        {"directory", LockFile::Directory, false, 1, false, false, 1},
        {"held, no semaphore", LockFile::Regular, true, -1, false, false, -1},
        {"held, count 1", LockFile::Regular, true, 1, true, true, 0},
        {"held, count 0", LockFile::Regular, true, 0, false, true, 0},
    };
    // The model semaphore overrides both answers, but not the taking of the printer's count:
    // row.alive is the same in both passes.
    for (const bool modelSem : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (modelSem ? ", model semaphore" : ""));
            const CaseNames names = Prepare(row.file, row.held, row.count, modelSem);
            {
                PrinterMonitoringChecker checker(names.serial, names.modelName);
                EXPECT_EQ(modelSem || row.ok, checker.IsMonitoringOK());
                EXPECT_EQ(modelSem || row.allowed, checker.IsAllowedMonitoring());
                EXPECT_EQ(row.alive, SemaphoreCount(names.printerSem));

                // The first checker is still alive here, so this one sees the count already
                // lowered. With "held, count 1" that is 0, yet monitoring is allowed, and asking
                // leaves the count at 0.
                PrinterMonitoringChecker check(names.serial, names.modelName,
                                               PrinterMonitoringChecker::check_only);
                EXPECT_EQ(modelSem || row.allowed, check.IsAllowedMonitoring());
                EXPECT_EQ(row.alive, SemaphoreCount(names.printerSem));
            }
            // Both checkers are gone, so a taken count is back: "held, count 1" went from 1 to 0
            // and returns to 1. A checker that took nothing must not post, or "held, count 0"
            // would end at 1.
            EXPECT_EQ(row.count, SemaphoreCount(names.printerSem));
        }
    }
}

// The count goes from 2 to 0 as both checkers take one. The assignment returns the one a held and
// hands over b's, giving 1, and assigning an empty checker returns that too, giving 2.
TEST_F(PrinterMonitoringCheckerTest, MoveAssignmentGivesTheTargetsSemaphoreBackFirst) {
    const CaseNames names = Prepare(LockFile::Regular, true, 2);
    PrinterMonitoringChecker a(names.serial, names.modelName);
    PrinterMonitoringChecker b(names.serial, names.modelName);
    EXPECT_EQ(0, SemaphoreCount(names.printerSem));
    a = std::move(b);
    EXPECT_EQ(1, SemaphoreCount(names.printerSem));
    EXPECT_TRUE(a.IsMonitoringOK());
    { PrinterMonitoringChecker gone(std::move(b)); }
    // Destroying a checker built from the moved-from b must not give back the count that a now
    // owns.
    EXPECT_EQ(1, SemaphoreCount(names.printerSem));
    a = PrinterMonitoringChecker();
    EXPECT_EQ(2, SemaphoreCount(names.printerSem));
}

}  // namespace
