/*
 * Exercises a locked map that creates shared objects on demand, over hashed and ordered containers
 * with several key types. Get returns the object stored under a key or builds it from the
 * remaining arguments, while Remove and Clear run an action on an object before its entry goes.
 * Standard exceptions from constructors and actions do not reach the caller but appear as "error:"
 * lines in the trace log, which the fixture reads back. Whether an entry was kept or rebuilt is
 * judged by comparing object addresses and by the static counters in Item, which SetUp resets. The
 * last cases cover scoped_finally and make_shared_p, the latter letting constructor exceptions
 * through.
 */
#include "LockedMapImpl.h"

#include "Logger.h"
#include "NVString.h"
#include "TraceLogMatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/functional/hash.hpp>
#include <boost/thread/barrier.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <boost/unordered_map.hpp>

#include <zmq.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using ::testing::HasSubstr;

// Counts constructions and destructions; kind 1 throws a standard exception,
// kind 2 an int.
struct Item {
    static std::atomic<int> built;
    static std::atomic<int> destroyed;
    // Delegates to the int constructor with kind 0, so default construction is counted as well.
    Item() : Item(0) {}
    explicit Item(int kind) {
        if (kind == 1) {
            throw std::runtime_error("boom");
        }
        if (kind == 2) {
            throw 7;
        }
        // Reached only when nothing was thrown, so built counts finished objects. A constructor
        // that throws here is not followed by ~Item, so destroyed does not count it either.
        ++built;
    }
    // Virtual, which makes the type polymorphic as boost::dynamic_pointer_cast requires.
    virtual ~Item() { ++destroyed; }
    int calls = 0;
};
std::atomic<int> Item::built{0};
std::atomic<int> Item::destroyed{0};

// Differs from Item only in its dynamic type, which is what the Get<T> case looks at.
struct DerivedItem : Item {};

using ItemPtr = boost::shared_ptr<Item>;
using ByString = nuvel::_LockedMapImpl<
    boost::unordered_map<const std::string, ItemPtr, boost::hash<const std::string>>, std::string,
    Item>;
using ByName = nuvel::_LockedMapImpl<std::map<const nuvel::String, ItemPtr>, nuvel::String, Item>;
using ByWide =
    nuvel::_LockedMapImpl<boost::unordered_map<const std::wstring, boost::shared_ptr<boost::mutex>,
                                               boost::hash<const std::wstring>>,
                          std::wstring, boost::mutex>;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Error lines of the map go to the trace log; each case reads its own file.
class LockedMapImplTest : public ::testing::Test {
  protected:
    // The old log is removed before the logger is pointed at the path, so a fresh file is opened
    // and counts start at zero. In the other order the logger could go on writing to a file that
    // no longer has a name.
    void SetUp() override {
        const fs::path dir = fs::current_path() / "LockedMapImplTest";
        fs::create_directories(dir);
        base_ = dir / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove(base_.string() + ".log");
        nuvel::Logger::GetLogger()->SetLogFilePath(base_);
        Item::built = 0;
        Item::destroyed = 0;
    }

    std::string Log() const { return ReadFile(base_.string() + ".log"); }

    // Number of lines "<function>:<n>\t<text>" in the log.
    int CountLines(const std::string& function, const std::string& text) const {
        return nuvel_test::CountTraceLines(Log(), function, text);
    }

    fs::path base_;
};

TEST_F(LockedMapImplTest, ConcurrentGetOfOneKeyBuildsOneObject) {
    struct Slow {
        // Takes the counter by reference. An atomic cannot be copied, so Get has to forward its
        // arguments as they are.
        explicit Slow(std::atomic<int>& count) {
            ++count;
            // Widens the window in which a second construction could start.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    nuvel::_LockedMapImpl<boost::unordered_map<const std::string, boost::shared_ptr<Slow>,
                                               boost::hash<const std::string>>,
                          std::string, Slow>
        map;
    std::atomic<int> constructions{0};
    const int kThreads = 8;
    // Holds the eight threads until all have arrived, so their Get calls start nearly together.
    boost::barrier start(kThreads);
    std::vector<boost::shared_ptr<Slow>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value because the loop changes it while threads run. Each thread writes
        // only its own slot of got, so the vector needs no lock.
        threads.emplace_back([&, i] {
            start.wait();
            got[i] = map.Get("key", constructions);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(constructions.load(), 1);
    for (const auto& p : got) {
        ASSERT_TRUE(p);
        EXPECT_EQ(p.get(), got[0].get());
    }
}

TEST_F(LockedMapImplTest, ThrowingConstructorGivesEmptyResultAndLeavesKeyAbsent) {
    struct Case {
        int kind;
        int errorLines;  // "error: boom" lines expected
    };
    // Kind 1 throws a standard exception and has to leave one line. Kind 2 throws an int, which
    // carries no message, and leaves none.
    const Case cases[] = {{1, 1}, {2, 0}};
    for (const auto& c : cases) {
        // Run again for each kind so that log lines and counters of the previous round are not
        // counted.
        SetUp();
        ByString map;
        EXPECT_FALSE(map.Get("k", c.kind)) << c.kind;
        EXPECT_EQ(CountLines("Get", "error: boom"), c.errorLines) << c.kind;
        EXPECT_EQ(nuvel_test::CountTraceLines(Log(), "Get", "", true), c.errorLines) << c.kind;
        // The key stayed absent: the next Get constructs.
        ItemPtr next = map.Get("k", 0);
        ASSERT_TRUE(next);
        // The failed attempt did not count, so this one object comes from the second Get.
        EXPECT_EQ(Item::built.load(), 1);
    }
}

TEST_F(LockedMapImplTest, ThrowingDefaultConstructorOfGetTIsLogged) {
    struct ThrowsOnDefault : Item {
        // The exception comes from the base class constructor, so the map meets it while
        // default-constructing the type named in Get<T>.
        ThrowsOnDefault() : Item(1) {}
    };
    ByString map;
    EXPECT_FALSE(map.Get<ThrowsOnDefault>("k"));
    EXPECT_EQ(CountLines("Get", "error: boom"), 1);
}

TEST_F(LockedMapImplTest, GetTStoresDerivedAndLaterGetReturnsIt) {
    ByName map;
    const nuvel::String name(L"printer\u00e9");
    ItemPtr first = map.Get<DerivedItem>(name);
    ASSERT_TRUE(first);
    EXPECT_TRUE(boost::dynamic_pointer_cast<DerivedItem>(first));
    EXPECT_EQ(map.Get(name).get(), first.get());
    // The type argument matters only when an object has to be built. For a key already present the
    // stored object comes back, so built stays at 1.
    EXPECT_EQ(map.Get<Item>(name).get(), first.get());  // whatever its dynamic type
    EXPECT_EQ(Item::built.load(), 1);
}

// Used this way the map hands out named locks: callers that ask for the same name share one mutex,
// and other names do not block them.
TEST_F(LockedMapImplTest, WideKeyedMutexTableGivesOneMutexPerName) {
    ByWide locks;
    boost::shared_ptr<boost::mutex> a = locks.Get<boost::mutex>(L"A");
    ASSERT_TRUE(a);
    EXPECT_EQ(locks.Get<boost::mutex>(L"A").get(), a.get());
    EXPECT_NE(locks.Get<boost::mutex>(L"B").get(), a.get());
}

TEST_F(LockedMapImplTest, RemoveOfMissingKeyDoesNothing) {
    ByString map;
    ItemPtr kept = map.Get("present");
    int calls = 0;
    // The action must not run, and the missing key must not be created just to be removed.
    map.Remove("absent", [&calls](Item&) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(map.Get("present").get(), kept.get());
}

TEST_F(LockedMapImplTest, RemoveCallsActionThenErases) {
    ByString map;
    ItemPtr item = map.Get("k");
    map.Remove("k", [](Item& i) { ++i.calls; });
    EXPECT_EQ(item->calls, 1);
    // item still owns the removed object, so its address cannot be reused and a different pointer
    // proves that Get built a new one.
    EXPECT_NE(map.Get("k").get(), item.get());
}

TEST_F(LockedMapImplTest, RemoveWithEmptyActionErases) {
    ByString map;
    ItemPtr item = map.Get("k");
    // A default-constructed Action asks for erasing alone, and the object sees no call.
    map.Remove("k", ByString::Action());
    EXPECT_EQ(item->calls, 0);
    EXPECT_NE(map.Get("k").get(), item.get());
}

TEST_F(LockedMapImplTest, RemoveWithThrowingActionKeepsEntry) {
    ByString map;
    ItemPtr item = map.Get("k");
    // The entry is erased only after its action has returned. An action that throws is logged, and
    // the same object stays available under the key.
    map.Remove("k", [](Item&) { throw std::runtime_error("no close"); });
    EXPECT_EQ(CountLines("Remove", "error: no close"), 1);
    EXPECT_EQ(map.Get("k").get(), item.get());
}

TEST_F(LockedMapImplTest, ClearGoesOnAfterThrowingActionAndEmptiesMap) {
    ByName map;
    std::vector<ItemPtr> items;
    for (const wchar_t* name : {L"a", L"b", L"c"}) {
        items.push_back(map.Get(nuvel::String(name)));
    }
    // The middle object throws, so a count of three shows that Clear did not stop there.
    const Item* thrower = items[1].get();
    int calls = 0;
    map.Clear([&](Item& i) {
        ++calls;
        if (&i == thrower) {
            throw std::runtime_error("quit failed");
        }
    });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(CountLines("Clear", "error: quit failed"), 1);
    for (size_t i = 0; i < items.size(); ++i) {
        // L'a' + i rebuilds the keys a, b and c. Unlike Remove, Clear also drops the entry whose
        // action threw, so all three lookups build new objects.
        EXPECT_NE(map.Get(nuvel::String(std::wstring(1, L'a' + i))).get(), items[i].get());
    }
}

TEST_F(LockedMapImplTest, ObjectHeldOnlyByMapIsDestroyedBeforeReturn) {
    ByString map;
    // The returned pointer is dropped at once, which leaves the map as the only owner. Remove then
    // destroys one object and Clear two more, 3 in all.
    map.Get("removed");
    map.Remove("removed", ByString::Action());
    EXPECT_EQ(Item::destroyed.load(), 1);
    map.Get("x");
    map.Get("y");
    map.Clear(ByString::Action());
    EXPECT_EQ(Item::destroyed.load(), 3);
}

TEST(ScopedFinallyTest, ActionRunsOnceOnNormalAndExceptionalExit) {
    int runs = 0;
    {
        nuvel::scoped_finally guard([&runs] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    // The guard exists before the throw, so unwinding the block runs its action for the second
    // time in this case.
    EXPECT_THROW(
        {
            nuvel::scoped_finally guard([&runs] { ++runs; });
            throw std::runtime_error("leave");
        },
        std::runtime_error);
    EXPECT_EQ(runs, 2);
}

// Calling an empty std::function throws std::bad_function_call, which would end the process if it
// escaped the guard's destructor.
TEST(ScopedFinallyTest, EmptyActionIsSkipped) {
    { nuvel::scoped_finally guard{std::function<void()>()}; }
    SUCCEED();
}

TEST(MakeSharedPTest, BuildsFromForwardedArguments) {
    const std::map<std::string, int> source{{"a", 1}};
    auto copy = nuvel::make_shared_p<std::map<std::string, int>>(source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, source);
    // A count of one shows that the caller is the sole owner and no hidden reference remains.
    EXPECT_EQ(copy.use_count(), 1);
}

TEST(MakeSharedPTest, InvalidZmqSocketTypeThrowsEinval) {
    zmq::context_t context;
    try {
        // 999 is not a ZeroMQ socket type, so the constructor throws. The context cannot be copied
        // and has to be forwarded by reference.
        auto socket = nuvel::make_shared_p<zmq::socket_t>(context, 999);
        ADD_FAILURE() << "no exception";
    } catch (const zmq::error_t& e) {
        EXPECT_EQ(e.num(), EINVAL);
    }
}

// In contrast to the map's Get, which logs the error and gives an empty pointer, the exception
// passes through here unchanged.
TEST(MakeSharedPTest, ConstructorExceptionReachesCaller) {
    EXPECT_THROW(nuvel::make_shared_p<Item>(1), std::runtime_error);
}

}  // namespace
