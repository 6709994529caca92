/*
 * Drives the printer facade against a scripted plug-in and checks its per-printer lock, its device
 * ID parsing, its sending of job files and its argument checks. A test scripts the plug-in's
 * answers, calls the facade, then reads the plug-in's journal to see which calls arrived and in
 * what order. The script and journal are shared by the whole process, so the fixture resets them
 * before each test. A facade holds its printer's lock until it is closed or destroyed, so tests
 * that reuse a printer depend on object lifetimes.
 */
#include "PrinterIOFacade.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "CancelledThread.h"
#include "PrinterIOTestSupport.h"

namespace {

using piotest::B;
using piotest::Bytes;
using piotest::Calls;
using piotest::Port;
using printerIO::CommandVO;
using printerIO::PrinterIOFacade;

// Registered during static initialization, so the store and the plug-in are in place before the
// first test runs. The test framework owns and deletes the environment.
const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new piotest::StandardEnvironment);

class PrinterIOFacadeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Port()->Reset();
        piotest::Script([](TestPortScript& s) { s.statusBuffer = piotest::StatusRecord(4); });
    }

    // Returns the position of the zero-based nth match, or names.size() when there is none. The
    // count drops only on a match, because && skips nth-- for other names.
    static size_t IndexOf(const std::vector<std::string>& names, const std::string& name,
                          size_t nth) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name && nth-- == 0) {
                return i;
            }
        }
        return names.size();
    }
};

TEST_F(PrinterIOFacadeTest, SecondOpenOfAPrinterWaitsForTheFirstClose) {
    // Slows each status read, so the three reads below give the other thread time to reach its
    // Open while the lock is held.
    piotest::Script([](TestPortScript& s) { s.statusDelayMs = 50; });
    PrinterIOFacade a(nuvel::String("P"));
    ASSERT_EQ(OK, a.Open());
    // Drops the calls made by the first Open, so that journal index 0 is the first status read.
    piotest::ClearJournal();
    std::atomic<bool> bOpened{false};
    std::thread b([&] {
        PrinterIOFacade facade(nuvel::String("P"));
        EXPECT_EQ(OK, facade.Open());
        bOpened = true;
    });
    CommandVO status;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(OK, a.GetStatus(&status));
        EXPECT_FALSE(bOpened);
    }
    // Must come before the join: the other thread's Open returns only once this lock is released,
    // so joining first would deadlock.
    a.Close();
    b.join();
    auto names = piotest::CallNames();
    // Every call of A (three status reads and its close) comes before B's port is even made.
    EXPECT_LT(IndexOf(names, "close", 0), IndexOf(names, "execute", 0));
    EXPECT_EQ(3u, IndexOf(names, "close", 0));
}

TEST_F(PrinterIOFacadeTest, TryOpenOfAHeldPrinterIsBusyAtOnce) {
    PrinterIOFacade a(nuvel::String("P"));
    ASSERT_EQ(OK, a.Open());
    piotest::ClearJournal();
    std::thread b([] {
        PrinterIOFacade facade(nuvel::String("P"));
        EXPECT_EQ(PrinterBusy, facade.TryOpen());
    });
    b.join();
    // The empty journal shows that the refusal comes before any call to the plug-in.
    EXPECT_TRUE(piotest::CallNames().empty());
}

TEST_F(PrinterIOFacadeTest, OtherPrintersNeverWait) {
    PrinterIOFacade a(nuvel::String("P"));
    ASSERT_EQ(OK, a.Open());
    std::thread b([] {
        PrinterIOFacade facade(nuvel::String("Q"));
        EXPECT_EQ(OK, facade.Open());
    });
    b.join();  // would hang (and time out) if Q waited for P
    // Names are exact: "p" is another printer (and not in the store).
    PrinterIOFacade lower(nuvel::String("p"));
    // NotOpen rather than PrinterBusy shows that "p" does not share the lock still held for "P".
    EXPECT_EQ(NotOpen, lower.TryOpen());
}

// A failed Open still keeps the lock, so others get PrinterBusy until the object is destroyed.
// After the reset, the second facade gets the lock and fails with NotOpen for itself.
TEST_F(PrinterIOFacadeTest, FailedOpenHoldsTheLockUntilDestruction) {
    auto a = std::make_unique<PrinterIOFacade>(nuvel::String("Missing"));
    EXPECT_EQ(NotOpen, a->Open());
    PrinterIOFacade b(nuvel::String("Missing"));
    EXPECT_EQ(PrinterBusy, b.TryOpen());
    EXPECT_EQ(PrinterBusy, b.TryOpen());
    a.reset();
    EXPECT_EQ(NotOpen, b.TryOpen());
}

TEST_F(PrinterIOFacadeTest, OpeningTwiceKeepsOneLock) {
    PrinterIOFacade a(nuvel::String("P"));
    EXPECT_EQ(OK, a.Open());
    EXPECT_EQ(OK, a.Open());
    EXPECT_EQ(OK, a.TryOpen()) << "a facade that owns the lock never refuses itself";
    PrinterIOFacade other(nuvel::String("P"));
    EXPECT_EQ(PrinterBusy, other.TryOpen());
    // One Close undoes all three opens, since the lock is not counted, and a second Close is
    // harmless.
    EXPECT_EQ(OK, a.Close());
    EXPECT_EQ(OK, a.Close());
    EXPECT_EQ(OK, other.TryOpen());
}

// Neither Close nor the destructor of a refused facade may release a lock that another facade
// owns. The inner scope makes both run before the third facade tries.
TEST_F(PrinterIOFacadeTest, CloseWithoutLockOnlyClosesTheBackEnd) {
    PrinterIOFacade holder(nuvel::String("P"));
    ASSERT_EQ(OK, holder.Open());
    {
        PrinterIOFacade refused(nuvel::String("P"));
        EXPECT_EQ(PrinterBusy, refused.TryOpen());
        EXPECT_EQ(OK, refused.Close());
    }
    PrinterIOFacade third(nuvel::String("P"));
    EXPECT_EQ(PrinterBusy, third.TryOpen()) << "the holder still holds the lock";
}

// The text is compared only when the expected result is OK.
struct DeviceIDCase {
    Bytes id;
    PIOErr result;
    std::string text;
};

// A value ends at a semicolon or at the end of the ID. An empty value counts only with its
// semicolon: "DES:;" gives OK and an empty text, while a trailing "DES:" gives PrinterReply. The
// byte 0xFF comes out as a question mark.
TEST_F(PrinterIOFacadeTest, DescriptionFieldOfTheDeviceID) {
    const DeviceIDCase cases[] = {
        {piotest::Text("MFG:x;CMD:y;DES:abc;"), OK, "abc"},
        {piotest::Text("MFG:x;DES:abc"), OK, "abc"},
        {piotest::Text("DES:;"), OK, ""},
        {piotest::Text("MFG:x;DES:"), PrinterReply, ""},
        {piotest::Text("DES:"), PrinterReply, ""},
        {piotest::Text("MFG:x;"), PrinterReply, ""},
        {piotest::Text("DES"), PrinterReply, ""},
        {B({'D', 'E', 'S', ':', 'a', 0xFF, 'b', ';'}), OK, "a?b"},
    };
    for (const DeviceIDCase& c : cases) {
        piotest::Script([&](TestPortScript& s) { s.deviceID = c.id; });
        // Lives for one iteration only; its destructor frees P, without which the next Open would
        // wait forever.
        PrinterIOFacade facade(nuvel::String("P"));
        ASSERT_EQ(OK, facade.Open());
        nuvel::String text("unchanged");
        const std::string shown(c.id.begin(), c.id.end());
        EXPECT_EQ(c.result, facade.GetDeviceIDString(&text)) << shown;
        if (c.result == OK) {
            EXPECT_EQ(c.text, text.ToUTF8String()) << shown;
        }
    }
}

// The tag is found even inside a longer one: in "XRID:r;RID:s;" the first "RID:" sits within
// "XRID:", so the result is "r", not "s".
TEST_F(PrinterIOFacadeTest, RegionFieldMatchesAnywhereFirstWins) {
    const DeviceIDCase cases[] = {
        {piotest::Text("XRID:r;RID:s;"), OK, "r"},
        {piotest::Text("MFG:x;RID:EU"), OK, "EU"},
        {piotest::Text("RID:;"), OK, ""},
        {piotest::Text("MFG:x;RID:"), PrinterReply, ""},
        {piotest::Text("MFG:x;"), PrinterReply, ""},
    };
    for (const DeviceIDCase& c : cases) {
        piotest::Script([&](TestPortScript& s) { s.deviceID = c.id; });
        PrinterIOFacade facade(nuvel::String("P"));
        ASSERT_EQ(OK, facade.Open());
        nuvel::String text;
        const std::string shown(c.id.begin(), c.id.end());
        EXPECT_EQ(c.result, facade.GetDeviceRegionString(&text)) << shown;
        if (c.result == OK) {
            EXPECT_EQ(c.text, text.ToUTF8String()) << shown;
        }
    }
}

// For "WithID" the stored ID holds "DES:Stored;", which gives "Stored". An empty stored ID and a
// missing one both give PrinterReply, and the printer is not asked instead.
TEST_F(PrinterIOFacadeTest, StaticDeviceIDReadsOnlyTheStore) {
    nuvel::String text;
    EXPECT_EQ(OK, PrinterIOFacade::GetDeviceIDString(nuvel::String("WithID"), &text));
    EXPECT_EQ("Stored", text.ToUTF8String());
    EXPECT_EQ(PrinterReply, PrinterIOFacade::GetDeviceIDString(nuvel::String("EmptyID"), &text));
    EXPECT_EQ(PrinterReply, PrinterIOFacade::GetDeviceIDString(nuvel::String("P"), &text));
    EXPECT_TRUE(piotest::CallNames().empty());

    PrinterIOFacade notOpen(nuvel::String("WithID"));
    EXPECT_EQ(Sequence, notOpen.GetDeviceIDString(&text)) << "the instance form needs a port";
}

class SendSpoolerTest : public PrinterIOFacadeTest {
  protected:
    void SetUp() override {
        // The base set-up must run first: it resets the plug-in, which would otherwise wipe state
        // after the port is open.
        PrinterIOFacadeTest::SetUp();
        facade_ = std::make_unique<PrinterIOFacade>(nuvel::String("P"));
        ASSERT_EQ(OK, facade_->Open());
        // Leaves only the calls of SendSpooler itself in the journal.
        piotest::ClearJournal();
    }

    std::unique_ptr<PrinterIOFacade> facade_;
};

TEST_F(SendSpoolerTest, UnusableFilesAreRefusedAndNothingIsWritten) {
    std::ofstream("empty.prn").close();
    boost::filesystem::create_directory("folder.prn");
    EXPECT_EQ(NoFile, facade_->SendSpooler("missing.prn"));
    EXPECT_EQ(NoFile, facade_->SendSpooler("empty.prn"));
    EXPECT_EQ(NoFile, facade_->SendSpooler("folder.prn"));
    EXPECT_EQ(NoFile, facade_->SendSpooler(""));
    EXPECT_TRUE(piotest::CallNames().empty());
}

TEST_F(SendSpoolerTest, FileOverTwoGigabytesIsRefusedUnread) {
    int fd = ::open("huge.prn", O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The size is 2147483648 bytes, one more than a signed 32-bit integer can hold. The cast makes
    // the shift 64 bits wide.
    ASSERT_EQ(0, ::ftruncate(fd, int64_t(1) << 31));  // sparse: no disk, no read
    ::close(fd);
    EXPECT_EQ(TooLarge, facade_->SendSpooler("huge.prn"));
    EXPECT_TRUE(piotest::CallNames().empty());
    ::unlink("huge.prn");
}

// A runner cancelled by its forced join while reading the job unwinds; nothing is sent.
TEST_F(SendSpoolerTest, CancelledCallerUnwindsWithoutSending) {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream("job.prn", std::ios::binary) << "data";
    EXPECT_TRUE(testsupport::RunWithPendingCancel([&] { facade_->SendSpooler("job.prn"); }));
    EXPECT_TRUE(piotest::CallNames().empty());
}

TEST_F(SendSpoolerTest, ContentGoesOutAsItIsThenFlush) {
    // Includes a zero, 0xFF and line-end bytes, which would show any text handling or stop at a
    // terminator.
    const Bytes content = B({0x1B, 0x40, 0x00, 0xFF, 0x0A, 0x0D});
    std::ofstream("job.prn", std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), content.size());
    EXPECT_EQ(OK, facade_->SendSpooler("job.prn"));
    EXPECT_EQ((std::vector<std::string>{"write", "flush"}), piotest::CallNames());
    EXPECT_EQ(content, Calls("write")[0].in);
    EXPECT_EQ(0, Calls("flush")[0].number);

    // The plug-in's error codes reach the caller translated: -65 from write becomes
    // PrinterOffline, and -23 from flush becomes NotOpen even though the data was written.
    piotest::Script([](TestPortScript& s) { s.queued["write"] = {-65}; });
    EXPECT_EQ(PrinterOffline, facade_->SendSpooler("job.prn")) << "failure is not success";
    piotest::Script([](TestPortScript& s) { s.queued["flush"] = {-23}; });
    EXPECT_EQ(NotOpen, facade_->SendSpooler("job.prn"));
}

}  // namespace

namespace {

TEST_F(PrinterIOFacadeTest, NullOutputsAreBadArguments) {
    // With a valid device ID and an open port, the null pointer is the only reason left for the
    // calls to fail.
    piotest::Script([](TestPortScript& s) { s.deviceID = piotest::Text("DES:x;"); });
    PrinterIOFacade facade(nuvel::String("P"));
    ASSERT_EQ(OK, facade.Open());
    EXPECT_EQ(BadArguments, facade.GetDeviceIDString(nullptr));
    EXPECT_EQ(BadArguments, facade.GetDeviceRegionString(nullptr));
    EXPECT_EQ(BadArguments, facade.GetStatus(nullptr));
    EXPECT_EQ(BadArguments, facade.SendMultiCommands({}, nullptr));
    EXPECT_EQ(BadArguments, PrinterIOFacade::GetIPAddressString(nuvel::String("P"), nullptr));
}

}  // namespace

namespace {

// The sum t + i picks the printer and the way of opening: multiples of 3 use Q, even sums wait in
// Open, odd ones use TryOpen. For t = 1 and i = 2 the sum is 3, so that round tries Q without
// waiting. Each round's facade is destroyed at its end, also on continue, which frees the printer
// for the others.
TEST_F(PrinterIOFacadeTest, ManyThreadsNeverOpenOnePrinterTwice) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; ++i) {
                PrinterIOFacade facade(nuvel::String((t + i) % 3 == 0 ? "Q" : "P"));
                if ((t + i) % 2 == 0) {
                    EXPECT_EQ(OK, facade.Open());
                } else if (facade.TryOpen() != OK) {
                    continue;  // busy: someone else has the printer
                }
                CommandVO status;
                EXPECT_EQ(OK, facade.GetStatus(&status));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Helpers such as Calls and Script take this same mutex, so calling them while it is held
    // would deadlock.
    std::lock_guard<std::mutex> lock(Port()->mutex);
    EXPECT_EQ(1, Port()->mostOpenPorts);
    // Open ports are counted by the store's InfoAddress, not by printer name. Zero here and in
    // portRefs means every round gave its port back.
    EXPECT_EQ(0, Port()->openPorts["addr-P"]);
    EXPECT_EQ(0, Port()->portRefs);
}

}  // namespace
