/*
 * Tests how PrinterLockChecker decides whether a printer may be polled, from a lock file and a
 * counting semaphore. Prepare sets up both for one case and returns the names; the checker is then
 * built from the serial, and SemaphoreCount shows from outside what it took or gave back. The
 * acquiring form takes one count in its constructor and posts it on destruction, while the
 * check-only form leaves the count alone. The two table tests share kRows; the others cover moves,
 * empty checkers and another program competing for the printer.
 */
#include "PrinterLockChecker.h"

#include <utility>

#include <gtest/gtest.h>

#include "CheckerFixture.h"

namespace {

using monitortest::CaseNames;
using monitortest::LockFile;
using monitortest::SemaphoreCount;
using PrinterLib::PrinterLockChecker;

struct Row {
    const char* name;
    LockFile file;
    bool held;       // the stand-in holds the lock file exclusively
    int count;       // printer semaphore count; -1: missing
    PIOErr result;   // of GetSemaphore
    bool allowed;    // IsAllowedMonitoring of the acquiring form
    bool ok;         // IsMonitoringOK of the acquiring form
    int alive;       // count while the acquiring checker lives
    int after;       // count after it is destroyed
    bool checkOnly;  // IsAllowedMonitoring of the check-only form
};

// The lock file is judged first: unless it is a regular file held by the other side, monitoring is
// refused and a count of 1 stays 1. Only then does the semaphore matter. With count 1 it is taken,
// 1 to 0, and returned at the end; with count 0 monitoring is allowed but not OK, because nothing
// could be taken.
const Row kRows[] = {
    {"missing file", LockFile::Missing, false, 1, NoFile, false, false, 1, 1, false},
    {"file not held", LockFile::Regular, false, 1, FileAlreadyExists, false, false, 1, 1, false},
    {"directory", LockFile::Directory, false, 1, NotOpen, false, false, 1, 1, false},
    {"symlink to a file", LockFile::Symlink, false, 1, NotOpen, false, false, 1, 1, false},
    {"fifo", LockFile::Fifo, false, 1, NotOpen, false, false, 1, 1, false},
    {"held, no semaphore", LockFile::Regular, true, -1, NotOpen, false, false, -1, -1, false},
    {"held, count 1", LockFile::Regular, true, 1, OK, true, true, 0, 1, true},
    {"held, count 0", LockFile::Regular, true, 0, Fatal, true, false, 0, 0, true},
};

class PrinterLockCheckerTest : public monitortest::CheckerFixture {};

TEST_F(PrinterLockCheckerTest, AcquiringFormFollowsLockFileAndSemaphore) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const CaseNames names = Prepare(row.file, row.held, row.count);
        {
            // The inner block destroys the checker before the final count is read.
            PrinterLockChecker checker(names.serial);
            EXPECT_EQ(row.allowed, checker.IsAllowedMonitoring());
            EXPECT_EQ(row.ok, checker.IsMonitoringOK());
            EXPECT_EQ(row.alive, SemaphoreCount(names.printerSem));
            // The same outcome again, as a result code: give back, then take anew.
            EXPECT_EQ(OK, checker.CloseSemaphore());
            // For the row with count 1 the close raised the count to 1 and this call lowers it to
            // 0 again. In the other rows nothing is held, and the close still reports OK.
            EXPECT_EQ(row.result, checker.GetSemaphore());
            EXPECT_EQ(row.alive, SemaphoreCount(names.printerSem));
        }
        EXPECT_EQ(row.after, SemaphoreCount(names.printerSem));
    }
}

TEST_F(PrinterLockCheckerTest, CheckOnlyFormNeverTakesOrHolds) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const CaseNames names = Prepare(row.file, row.held, row.count);
        {
            PrinterLockChecker checker(names.serial, PrinterLockChecker::check_only);
            EXPECT_EQ(row.checkOnly, checker.IsAllowedMonitoring());
            EXPECT_FALSE(checker.IsMonitoringOK());
            // A missing semaphore stays at -1, so checking does not create one.
            EXPECT_EQ(row.count, SemaphoreCount(names.printerSem));
        }
        EXPECT_EQ(row.count, SemaphoreCount(names.printerSem));
    }
}

TEST_F(PrinterLockCheckerTest, HeldSemaphoreIsPostedExactlyOnce) {
    // Two counts let both checkers hold one each, 2 to 1 to 0, so a lost or doubled post shows in
    // the count.
    const CaseNames names = Prepare(LockFile::Regular, true, 2);
    auto a = std::make_unique<PrinterLockChecker>(names.serial);
    EXPECT_EQ(1, SemaphoreCount(names.printerSem));
    auto b = std::make_unique<PrinterLockChecker>(names.serial);
    EXPECT_EQ(0, SemaphoreCount(names.printerSem));

    *a = std::move(*b);  // a posts its own first
    // The assignment gives back the count a held and hands over b's, so exactly one is still held.
    EXPECT_EQ(1, SemaphoreCount(names.printerSem));
    EXPECT_TRUE(b->IsMonitoringOK());  // moved-from: empty and allowed
    EXPECT_TRUE(b->IsAllowedMonitoring());
    EXPECT_EQ(Sequence, b->GetSemaphore());
    b.reset();
    // b no longer owns a count; a post here would give 2.
    EXPECT_EQ(1, SemaphoreCount(names.printerSem));

    EXPECT_EQ(Sequence, a->GetSemaphore());  // already held
    EXPECT_EQ(1, SemaphoreCount(names.printerSem));
    EXPECT_EQ(OK, a->CloseSemaphore());
    // The second close also returns OK but posts nothing, or the count would reach 3.
    EXPECT_EQ(OK, a->CloseSemaphore());
    EXPECT_EQ(2, SemaphoreCount(names.printerSem));
    a.reset();
    EXPECT_EQ(2, SemaphoreCount(names.printerSem));
}

TEST_F(PrinterLockCheckerTest, EmptyCheckerAllowsAndHoldsNothing) {
    PrinterLockChecker empty;
    EXPECT_TRUE(empty.IsMonitoringOK());
    EXPECT_TRUE(empty.IsAllowedMonitoring());
    EXPECT_EQ(Sequence, empty.GetSemaphore());
    EXPECT_EQ(Sequence, empty.CloseSemaphore());

    // The braces matter: with parentheses this line would declare a function instead of an object.
    // Unlike the default-constructed checker, this one is not OK to monitor.
    PrinterLockChecker noSerial(std::string{});
    EXPECT_FALSE(noSerial.IsMonitoringOK());
    EXPECT_EQ(Sequence, noSerial.GetSemaphore());
}

// The other program giving the printer back lets the next poll take it.
TEST_F(PrinterLockCheckerTest, OtherProgramTakingThePrinterRefusesThePoll) {
    const CaseNames names = Prepare(LockFile::Regular, true, 1);
    // Takes the only count, 1 to 0, before the checker tries.
    ASSERT_EQ("ok", Sim().Do("take"));
    {
        // This checker took nothing, so its destruction must not post; the count stays 0 until the
        // other program posts.
        PrinterLockChecker checker(names.serial);
        EXPECT_FALSE(checker.IsMonitoringOK());
        EXPECT_TRUE(checker.IsAllowedMonitoring());
    }
    ASSERT_EQ("ok", Sim().Do("post"));
    PrinterLockChecker checker(names.serial);
    EXPECT_TRUE(checker.IsMonitoringOK());
    // The other program sees 0 as well, which confirms that the new checker took the count just
    // posted.
    EXPECT_EQ("ok 0", Sim().Do("value"));
}

}  // namespace
