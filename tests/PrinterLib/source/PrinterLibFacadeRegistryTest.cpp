// The facade registry and its handles: lookups by name and serial, the instance mutex held by
// a handle, removal while a handle lives, and many threads asking for one printer at once.

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FacadeFixture.h"
#include "PrinterInfo.h"
#include "PrinterLibFacade.h"

namespace {

using facadetest::NewName;
using facadetest::NewSerial;
using PrinterLib::FacadeHandle;
using PrinterLib::PrinterLibFacade;

class FacadeRegistryTest : public facadetest::FacadeTest {};

// Whether another thread could lock the facade at once.
bool LockableElsewhere(const nuvel::String& name) {
    // The async policy forces a real second thread, so the try never runs on the thread that may
    // hold the handle. A handle it obtains is released before the result is returned. False can
    // also mean that the name is not registered.
    return std::async(std::launch::async,
                      [&] { return static_cast<bool>(PrinterLibFacade::TryGetInstance(name)); })
        .get();
}

FacadeHandle Create(const nuvel::String& name, const std::string& serial) {
    const nuvel::String text(serial);
    // An empty serial is passed as a null pointer, which leaves the facade unbound. The local text
    // has to live until the call returns.
    return PrinterLibFacade::CreateInstance(name, nullptr, serial.empty() ? nullptr : &text, 0);
}

struct SerialCase {
    const char* label;
    bool bound;  // bound to serial "A"
    // A letter, not a real serial: "A" stands for the serial generated for this row, "B" for
    // another one.
    const char* given;
    bool handle;
};

TEST_F(FacadeRegistryTest, GetInstanceBySerial) {
    const SerialCase cases[] = {
        {"bound none, given A", false, "A", true},
        {"bound A, given none", true, "", true},
        {"bound A, given A", true, "A", true},
        {"bound A, given B", true, "B", false},
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.label);
        const nuvel::String name = NewName();
        const std::string a = NewSerial("A");
        // "A" must reuse the value bound below; generating a second serial would turn the matching
        // row into a mismatch.
        const std::string given = std::string(c.given) == "A"   ? a
                                  : std::string(c.given) == "B" ? NewSerial("B")
                                                                : "";
        // The handle is dropped at once because it holds the instance mutex, which the lookup on
        // the next line has to take on this same thread.
        Create(name, c.bound ? a : "").reset();
        FacadeHandle handle = PrinterLibFacade::GetInstance(name, nuvel::String(given));
        EXPECT_EQ(c.handle, static_cast<bool>(handle));
        if (!c.handle) {
            // Not left locked.
            EXPECT_TRUE(LockableElsewhere(name));
        }
    }
}

TEST_F(FacadeRegistryTest, UnknownNamesGiveEmptyHandles) {
    const nuvel::String name = NewName();
    EXPECT_FALSE(PrinterLibFacade::GetInstance(name));
    EXPECT_FALSE(PrinterLibFacade::GetInstance(name, nuvel::String("A")));
    EXPECT_FALSE(PrinterLibFacade::TryGetInstance(name));
    // Lookups never register the name.
    EXPECT_FALSE(PrinterLibFacade::GetInstance(name));
}

TEST_F(FacadeRegistryTest, TryGetInstanceWhileHeldIsEmptyAtOnce) {
    const nuvel::String name = NewName();
    FacadeHandle held = Create(name, "");
    ASSERT_TRUE(held);
    EXPECT_FALSE(LockableElsewhere(name));
    held.reset();
    EXPECT_TRUE(LockableElsewhere(name));
}

TEST_F(FacadeRegistryTest, SecondCreateInstanceReturnsTheFacadeUnchanged) {
    const nuvel::String name = NewName();
    const nuvel::String model("NUVEL RX-K5300W Series");
    const nuvel::String serial(NewSerial());
    // Kept only to compare addresses. The inner block ends the first handle so that the second
    // CreateInstance can lock the facade.
    PrinterLibFacade* first = nullptr;
    {
        FacadeHandle handle = PrinterLibFacade::CreateInstance(name, &model, &serial, 0x200);
        ASSERT_TRUE(handle);
        first = handle.get();
    }
    const nuvel::String otherModel("NUVEL RX-J3900W Series");
    const nuvel::String otherSerial(NewSerial());
    FacadeHandle again = PrinterLibFacade::CreateInstance(name, &otherModel, &otherSerial, 0x1);
    ASSERT_TRUE(again);
    EXPECT_EQ(first, again.get());
    EXPECT_EQ(model, again->GetModelName());
    EXPECT_EQ(serial, again->GetInfo().serial);
    // 0x202 is the 0x200 from the first call plus bit 0x02 added at creation. The 0x1 of the
    // second call is ignored, like its model and serial.
    EXPECT_EQ(0x202u, again->GetAttributes());  // USB, model in the set: 0x20 clear
}

TEST_F(FacadeRegistryTest, RemovedFacadeLivesUntilItsLastHandle) {
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "Quit" : "RemoveInstance");
        const nuvel::String name = NewName();
        FacadeHandle handle = Create(name, NewSerial());
        ASSERT_TRUE(handle);
        if (quit) {
            // Both ways of removal run while this thread holds the handle, so neither may wait for
            // the instance mutex.
            PrinterLibFacade::Quit();
        } else {
            PrinterLibFacade::RemoveInstance(name);
        }
        EXPECT_FALSE(PrinterLibFacade::TryGetInstance(name));
        handle->SetAttributes(0x10);
        EXPECT_EQ(0x10u, handle->GetAttributes());
        EXPECT_FALSE(handle->GetInfo().serial.ToUTF8String().empty());
        // A new registration is a new facade.
        FacadeHandle fresh = Create(name, "");
        ASSERT_TRUE(fresh);
        // The old facade is still alive through its handle, so the new one cannot have been given
        // the same address and the comparison is reliable.
        EXPECT_NE(handle.get(), fresh.get());
    }
}

TEST_F(FacadeRegistryTest, MovingOntoTheLastHandleOfARemovedFacade) {
    const nuvel::String removed = NewName();
    const nuvel::String kept = NewName();
    FacadeHandle target = Create(removed, "");
    FacadeHandle source = Create(kept, "");
    ASSERT_TRUE(target && source);
    PrinterLibFacade* keptFacade = source.get();
    // From here on the target handle is the only owner of the removed facade, so the move below
    // also destroys it.
    PrinterLibFacade::RemoveInstance(removed);
    // The removed facade is unlocked before it is destroyed (ASan and TSan watch this).
    target = std::move(source);
    EXPECT_FALSE(source);
    EXPECT_EQ(keptFacade, target.get());
    // The lock moved along with the handle: the kept facade stays locked throughout, and only
    // assigning an empty handle frees it.
    EXPECT_FALSE(LockableElsewhere(kept));
    target = FacadeHandle();
    EXPECT_TRUE(LockableElsewhere(kept));
}

TEST_F(FacadeRegistryTest, ClearCacheForgetsBindingAndWord) {
    const nuvel::String name = NewName();
    const nuvel::String model("NUVEL RX-K5300W Series");
    const nuvel::String serial(NewSerial());
    PrinterLibFacade::CreateInstance(name, &model, &serial, 0x200).reset();
    PrinterLibFacade::ClearCache(name);
    // The name is still registered after ClearCache. The facade remains and only its contents are
    // reset, including the attribute bits added at creation.
    FacadeHandle handle = PrinterLibFacade::GetInstance(name);
    ASSERT_TRUE(handle);
    EXPECT_EQ(0u, handle->GetAttributes());
    EXPECT_TRUE(handle->GetInfo().serial.ToUTF8String().empty());
    EXPECT_TRUE(handle->GetModelName().ToUTF8String().empty());
    EXPECT_FALSE(handle->IsInited());
    PrinterLibFacade::ClearCache(NewName());  // not registered: nothing happens
}

// Threads of the agent (two runners, the monitor's check thread) create, look up and try the
// same printer at once: one facade, and no two handles ever overlap.
TEST_F(FacadeRegistryTest, ConcurrentHandlesNeverOverlap) {
    const nuvel::String name = NewName();
    const nuvel::String serial(NewSerial());
    constexpr int kThreads = 6;
    constexpr int kRounds = 200;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<PrinterLibFacade*> seen{nullptr};
    std::atomic<bool> other{false};
    long counter = 0;  // guarded only by the facade's instance mutex
    auto work = [&](int kind) {
        for (int i = 0; i < kRounds; ++i) {
            FacadeHandle handle;
            // Shifts the kind of access each round: thread 0 starts with create, thread 1 with
            // lookup, thread 2 with try, so the three kinds meet in changing combinations.
            switch ((kind + i) % 3) {
                case 0:
                    handle = PrinterLibFacade::CreateInstance(name, nullptr, &serial, 0);
                    break;
                case 1:
                    handle = PrinterLibFacade::GetInstance(name, serial);
                    break;
                default:
                    handle = PrinterLibFacade::TryGetInstance(name);
                    break;
            }
            // An empty handle is normal here: a lookup may come before the first creation, and a
            // try fails while another thread holds the facade.
            if (!handle) {
                continue;
            }
            PrinterLibFacade* expected = nullptr;
            // The first thread stores its pointer. For later ones the exchange fails and puts the
            // stored pointer into expected, so a difference means that a second facade exists for
            // the name.
            if (!seen.compare_exchange_strong(expected, handle.get()) && expected != handle.get()) {
                other = true;
            }
            // fetch_add returns the count before the addition, so anything but 0 means another
            // thread is between here and the fetch_sub.
            if (inside.fetch_add(1) != 0) {
                overlapped = true;
            }
            ++counter;
            handle->SetAttributes(handle->GetAttributes() | 0x10);
            inside.fetch_sub(1);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(work, t);
    }
    for (std::thread& thread : threads) {
        // The joins must come before the checks, since counter is a plain variable that is read
        // below without the facade's mutex.
        thread.join();
    }
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(other);
    // Of the 1200 rounds 400 are creations, which wait for the mutex and return a handle, so 200
    // is a cautious lower bound however many lookups and tries come back empty.
    EXPECT_GE(counter, kRounds);
    FacadeHandle handle = PrinterLibFacade::GetInstance(name);
    ASSERT_TRUE(handle);
    EXPECT_EQ(serial, handle->GetInfo().serial);
}

}  // namespace

// The environment is registered before the run so that its setup precedes the first test;
// GoogleTest owns and deletes it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new facadetest::SupportFolderEnvironment);
    return RUN_ALL_TESTS();
}
