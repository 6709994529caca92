/*
 * Exercises the process-wide trace logger by pointing it at files in a folder per case, logging,
 * and comparing what is on disk with the expected lines. A base path stands for two files,
 * "<base>.log" for narrow text and "<base>w.log" for wide text. The logger is one shared object,
 * so its current file carries over from case to case until a case points it elsewhere. Cases that
 * need a process without a log file, or need process exit itself, run in a death-test child, and
 * the parent then reads the file the child left. The dump cases at the end stream byte vectors
 * into strings and touch no file.
 */
#include "Logger.h"

#include "TraceLogMatch.h"
#include "Utility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cxxabi.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using nuvel::Logger;
using ::testing::HasSubstr;
using ::testing::Not;

// A file that cannot be opened reads as "", so an expected "" holds both for an empty file and for
// a missing one.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces earlier content. The temporary stream is closed at the end of the statement, so the
// text is on disk before the next step reads it.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path.string(), std::ios::binary) << text;
}

// lstat does not follow a symlink, so a link would report its own mode and not its target's. The
// mask drops the file type bits: 0100600 becomes 0600.
mode_t ModeOf(const fs::path& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Each line logged through here carries function "F" and the line number of this helper, not the
// caller's, which is why the cases match on "F".
void Log(const std::string& text) {
    Logger::GetLogger()->LogTrace("F", __LINE__, text);
}

const std::string kPid = std::to_string(::getpid());

// True when `file` is exactly the given lines of this process, after `prefix`.
bool HasExactly(const std::string& file,
                std::initializer_list<std::pair<const char*, std::string>> lines,
                const std::string& prefix = "") {
    // A file shorter than the prefix also compares unequal, so it is rejected here.
    if (file.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    // ConsumeTraceLine moves pos past each line it accepts, so the lines have to follow one
    // another in the given order with nothing between them.
    size_t pos = prefix.size();
    for (const auto& line : lines) {
        if (!nuvel_test::ConsumeTraceLine(file, pos, kPid, line.first, line.second)) {
            return false;
        }
    }
    // Text left over after the last expected line, such as a line written twice, makes the match
    // fail.
    return pos == file.size();
}

// Waits until pred() holds, at most `limit`.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // The deadline is looked at only after pred() was false, so pred() is tried at least once. The
    // steady clock keeps the limit unaffected by changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Each case points the one logger at fresh files of its own folder.
class LoggerTest : public ::testing::Test {
  protected:
    // The folder is emptied first because the logger appends, and lines of an earlier run would
    // break the exact matches. A "threadsafe" death-test child runs the case again from the start,
    // this method included, so files made before EXPECT_EXIT do not survive into the child.
    void SetUp() override {
        dir_ = fs::current_path() / "LoggerTest" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    fs::path Base(const std::string& name) const { return dir_ / name; }
    // The suffix is appended to the string, so a base that already has a dot keeps its whole name:
    // "a.b" gives "a.b.log".
    static fs::path Narrow(const fs::path& base) { return base.string() + ".log"; }
    static fs::path Wide(const fs::path& base) { return base.string() + "w.log"; }
    static void Point(const fs::path& base) { Logger::GetLogger()->SetLogFilePath(base); }

    fs::path dir_;
};

TEST_F(LoggerTest, LineHasPidTimeFunctionLineAndText) {
    const char* const cases[] = {
        "hello",
        "two\nlines",  // continues on the next line, without a prefix
        "",
    };
    for (const auto& c : cases) {
        // c is a reference into the array, so the pointer difference is its index and the files
        // are line0, line1 and line2. Iterating by value would break this.
        const fs::path base = Base(std::string("line") + std::to_string(&c - cases));
        Point(base);
        Logger::GetLogger()->LogTrace("DoWork", 42, std::string(c));
        EXPECT_TRUE(HasExactly(ReadFile(Narrow(base)), {{"DoWork", c}})) << ReadFile(Narrow(base));
        EXPECT_EQ(ReadFile(Wide(base)), "");
    }
}

TEST_F(LoggerTest, TextIsWrittenByteForByte) {
    const fs::path base = Base("bytes");
    Point(base);
    // The length is given because the text holds a zero byte, where construction from a plain
    // literal would stop. The five bytes are 'a', 0, 'b', 0xff and a tab.
    const std::string text("a\0b\xff\t", 5);
    Log(text);
    const std::string file = ReadFile(Narrow(base));
    // Keeps the subtraction below from wrapping around when the file is shorter than the six bytes
    // of text and newline.
    ASSERT_GE(file.size(), text.size() + 1);
    EXPECT_EQ(file.substr(file.size() - text.size() - 1), text + "\n");
}

TEST_F(LoggerTest, WideLineGoesToCompanionAsUtf8WithReplacement) {
    const fs::path base = Base("wide");
    Point(base);
    // U+00E9 becomes the two bytes c3 a9 in UTF-8. The lone surrogate added next has no UTF-8 form
    // and is expected as a single '?'.
    std::wstring text = L"caf\u00e9 ";
    text += static_cast<wchar_t>(0xD800);  // cannot be encoded
    Logger::GetLogger()->LogTrace("WideF", 7, text);
    EXPECT_TRUE(HasExactly(ReadFile(Wide(base)), {{"WideF", "caf\xc3\xa9 ?"}}))
        << ReadFile(Wide(base));
    EXPECT_EQ(ReadFile(Narrow(base)), "");
}

TEST_F(LoggerTest, EmptyBaseChangesNothing) {
    const fs::path base = Base("kept");
    Point(base);
    Point(fs::path());
    Log("still here");
    EXPECT_THAT(ReadFile(Narrow(base)), HasSubstr("still here"));
}

TEST_F(LoggerTest, LineBeforeFirstPathIsInNoFile) {
    // A fresh process, so no file has been set yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path base = Base("first");
    EXPECT_EXIT(
        {
            Log("too early");
            Point(base);
            Log("in time");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // EXPECT_EXIT has waited for the child, so its file is complete by now.
    const std::string file = ReadFile(Narrow(base));
    EXPECT_THAT(file, HasSubstr("in time"));
    EXPECT_THAT(file, Not(HasSubstr("too early")));
}

// Logs while static objects are destroyed at exit.
struct LogsAtExit {
    // std::exit destroys static objects in reverse order of their construction, so this line is
    // logged after everything built later than the object is gone.
    ~LogsAtExit() { Logger::GetLogger()->LogTrace("~LogsAtExit", __LINE__, std::string("bye")); }
};

TEST_F(LoggerTest, LoggingFromStaticDestructorAtExitWorks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path base = Base("exit");
    EXPECT_EXIT(
        {
            static LogsAtExit
                logsAtExit;  // built before the logger, so destroyed after it would be
            Point(base);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Any pid: the line comes from the child.
    EXPECT_TRUE(nuvel_test::IsTraceLine(ReadFile(Narrow(base)), "", "~LogsAtExit", "bye"))
        << ReadFile(Narrow(base));
}

// Modes are tightened between two calls with the same base, so the 0777 found at the end can come
// only from the second call. The exact match also shows that reopening neither truncates the file
// nor repeats a line.
TEST_F(LoggerTest, SameBaseTwiceAppendsAndRestoresPermissions) {
    const fs::path base = Base("same");
    Point(base);
    Log("one");
    ASSERT_EQ(::chmod(Narrow(base).c_str(), 0600), 0);
    ASSERT_EQ(::chmod(Wide(base).c_str(), 0600), 0);
    Point(base);
    Log("two");
    const std::string file = ReadFile(Narrow(base));
    EXPECT_TRUE(HasExactly(file, {{"F", "one"}, {"F", "two"}})) << file;
    EXPECT_EQ(ModeOf(Narrow(base)), 0777u);
    EXPECT_EQ(ModeOf(Wide(base)), 0777u);
}

TEST_F(LoggerTest, DeletedFileIsCreatedAnew) {
    const fs::path base = Base("deleted");
    Point(base);
    Log("one");
    // On Unix an open descriptor outlives the name of its file. Without a check on the second
    // call, "two" would go to the removed file and never show up under this path.
    fs::remove(Narrow(base));
    Point(base);
    Log("two");
    const std::string file = ReadFile(Narrow(base));
    EXPECT_THAT(file, HasSubstr("two"));
    EXPECT_THAT(file, Not(HasSubstr("one")));
}

TEST_F(LoggerTest, ExistingFileUnderNewBaseBecomesCurrent) {
    const fs::path first = Base("day1");
    const fs::path second = Base("day2");
    Point(first);
    Log("first");
    WriteFile(Narrow(second), "old\n");
    Point(second);
    Log("second");
    // "old\n" is passed as the prefix: existing content has to stay, with the new line directly
    // after it.
    EXPECT_TRUE(HasExactly(ReadFile(Narrow(second)), {{"F", "second"}}, "old\n"))
        << ReadFile(Narrow(second));
    EXPECT_THAT(ReadFile(Narrow(first)), Not(HasSubstr("second")));
}

// Paths that cannot be opened: the reason goes to standard error and the
// previous file stays current.
TEST_F(LoggerTest, UnopenableBaseKeepsPreviousFile) {
    const fs::path outside = Base("outside.txt");
    WriteFile(outside, "secret\n");
    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
    fs::create_symlink(outside, Narrow(Base("link")));

    // One base lies in a folder that does not exist, the other has its ".log" name taken by a
    // symlink to a file outside the logger's control.
    const fs::path unopenable[] = {Base("missing") / "log", Base("link")};
    for (const auto& base : unopenable) {
        const fs::path previous = Base("previous");
        // Starting each round with a new "previous" file means the text found below was written in
        // this round.
        fs::remove(Narrow(previous));
        Point(previous);
        ::testing::internal::CaptureStderr();
        Point(base);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr(Narrow(base).string())) << base;
        Log("after " + base.filename().string());
        EXPECT_THAT(ReadFile(Narrow(previous)), HasSubstr("after " + base.filename().string()));
    }
    // The link must be turned down before anything is written to its target or its mode is
    // changed.
    EXPECT_EQ(ReadFile(outside), "secret\n");
    EXPECT_EQ(ModeOf(outside), 0600u);
}

TEST_F(LoggerTest, SymlinkReplacingCurrentFileIsRefused) {
    const fs::path base = Base("swapped");
    const fs::path outside = Base("outside.txt");
    WriteFile(outside, "secret\n");
    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
    Point(base);
    // Renaming leaves the logger's open file intact, so "after" is expected in moved.log once the
    // link at the old path has been refused.
    fs::rename(Narrow(base), Base("moved.log"));
    fs::create_symlink(outside, Narrow(base));
    ::testing::internal::CaptureStderr();
    Point(base);
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    Log("after");
    EXPECT_EQ(ReadFile(outside), "secret\n");
    EXPECT_EQ(ModeOf(outside), 0600u);
    EXPECT_THAT(ReadFile(Base("moved.log")), HasSubstr("after"));
}

TEST_F(LoggerTest, FailedStatusQueryIsReportedAndLoggingGoesOn) {
    // A parent folder replaced by a symlink loop makes lstat fail with ELOOP,
    // which is not the absence of the file.
    const fs::path sub = Base("sub");
    fs::create_directories(sub);
    const fs::path base = sub / "log";
    Point(base);
    fs::rename(sub, Base("sub.old"));
    // The relative target "sub" names the link itself, so resolving any path below it never ends.
    fs::create_symlink("sub", sub);
    ::testing::internal::CaptureStderr();
    Point(base);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("lstat"));
    Log("after");  // the mutex was released
    EXPECT_THAT(ReadFile(Base("sub.old") / "log.log"), HasSubstr("after"));
}

TEST_F(LoggerTest, LinesOfConcurrentThreadsNeverInterleave) {
    const fs::path base = Base("threads");
    Point(base);
    const int kThreads = 4;
    const int kLines = 500;
    const std::string text(200, 'x');  // long enough to show a torn write
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&text] {
            for (int i = 0; i < kLines; ++i) {
                Log(text);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    const std::string file = ReadFile(Narrow(base));
    size_t pos = 0;
    int lines = 0;
    // Stops at the first line that is not intact. A torn line would leave the count below 4 * 500
    // = 2000 and pos short of the end of the file.
    while (nuvel_test::ConsumeTraceLine(file, pos, kPid, "F", text)) {
        ++lines;
    }
    EXPECT_EQ(lines, kThreads * kLines);
    EXPECT_EQ(pos, file.size());
}

TEST_F(LoggerTest, CancelledLoggingThreadDoesNotSilenceLog) {
    const fs::path base = Base("cancel");
    Point(base);
    // Shared with the thread, which may still unwind after the test ends.
    struct Flags {
        std::atomic<bool> started{false};
        std::atomic<bool> ended{false};
    };
    auto flags = std::make_shared<Flags>();
    boost::thread logger([flags] {
        // Its destructor also runs during the forced unwind, so ended tells the test that the
        // thread has left the loop.
        struct SetEnded {
            Flags& f;
            ~SetEnded() { f.ended = true; }
        } setEnded{*flags};
        try {
            for (;;) {
                Logger::GetLogger()->LogTrace("operator()", __LINE__, std::string("loop"));
                // Set only after a line was logged, so the cancellation cannot come before the
                // thread has used the logger.
                flags->started = true;
                // A cancellation point that is reached in every round, even if logging itself
                // offers none.
                pthread_testcancel();
            }
        } catch (abi::__forced_unwind&) {
            // A forced unwind must be rethrown. Swallowing it in the catch-all below would make
            // the C++ runtime abort the process.
            throw;
        } catch (...) {
        }
    });
    ASSERT_TRUE(WaitFor([&flags] { return flags->started.load(); }));
    // The loop never ends by itself, so the one-second limit runs out and the thread is cancelled,
    // possibly in the middle of logging. A mutex left locked then would block the Log call below.
    nuvel::ForcedJoin(logger, 1);
    // A cancelled boost::thread never reports itself done, so join() would
    // block: wait for its guard instead, then let it go.
    ASSERT_TRUE(WaitFor([&flags] { return flags->ended.load(); }));
    logger.detach();
    Log("after cancel");
    // The last line; the file holds many thousands of "loop" lines before it.
    const std::string file = ReadFile(Narrow(base));
    ASSERT_GE(file.size(), 2u);
    // Searching from size - 2 skips the final newline and finds the one before the last line:
    // "a\nb\n" gives "b\n". If there is none, npos + 1 is 0 and the whole file is taken.
    const std::string last = file.substr(file.rfind('\n', file.size() - 2) + 1);
    EXPECT_TRUE(HasExactly(last, {{"F", "after cancel"}})) << last;
    fs::remove(Narrow(base));  // tens of megabytes
}

struct DumpCase {
    std::vector<unsigned char> bytes;
    std::string expected;
};

// A row holds a four-digit hex offset, up to sixteen bytes and their text. With 17 bytes the last
// one, 0x51, opens row 0010; a short row is not padded, and no bytes give no output at all.
TEST(LoggerDumpTest, BytesAreDumpedInRowsOfSixteen) {
    const DumpCase cases[] = {
        {{0x41, 0x42, 0x00}, "\n0000 :  41 42 00 : AB "},
        {{0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b, 0x4c, 0x4d, 0x4e, 0x4f,
          0x50, 0x51},
         "\n0000 :  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 : ABCDEFGHIJKLMNOP"
         "\n0010 :  51 : Q"},
        {{}, ""},
        {{0x0a, 0xff, 0x7e}, "\n0000 :  0a ff 7e :   ~"},
    };
    for (const auto& c : cases) {
        std::ostringstream os;
        // Called by its qualified name because both operands have std types, so argument-dependent
        // lookup would not search namespace nuvel.
        nuvel::operator<<(os, c.bytes);
        EXPECT_EQ(os.str(), c.expected);
    }
}

// The dump does not restore the stream's format: 10 printed with width 3 afterwards comes out as
// "00a". Code that goes on using the stream has to set its own base and fill.
TEST(LoggerDumpTest, StreamIsLeftInHexWithZeroFill) {
    std::ostringstream os;
    nuvel::operator<<(os, std::vector<unsigned char>{0x01});
    os << std::setw(3) << 10;
    EXPECT_EQ(os.str(), "\n0000 :  01 : " + std::string(" ") + "00a");
}

// Covers both ends of the printable range, 0x20 and 0x7E, and their outer neighbours 0x1F and
// 0x7F. 0x80 would be negative as a signed char, so a signed comparison could misjudge it.
TEST(LoggerDumpTest, HexToStrKeepsOnlyPrintableAscii) {
    const std::pair<unsigned char, char> cases[] = {
        {0x1F, ' '}, {0x7F, ' '}, {0x41, 'A'}, {0x20, ' '}, {0x7E, '~'}, {0x80, ' '}, {0x00, ' '}};
    for (const auto& c : cases) {
        EXPECT_EQ(nuvel::hex_to_str(c.first), c.second) << static_cast<int>(c.first);
    }
}

}  // namespace
