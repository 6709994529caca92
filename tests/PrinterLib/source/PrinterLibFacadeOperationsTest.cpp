// The facade's request operations and poll entry points against the simulated printer: the
// invalidated facade, the changed flag, the first poll's "Updating" status, the monitoring
// bit, the poll's permission with the other monitoring program's stand-in, and one poll from
// start to end.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>

#include "CheckerFixture.h"
#include "FacadeSimFixture.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "PrinterLibFacade.h"
#include "StatusReplyK53.h"
#include "TraceLines.h"

namespace {

using PrinterLib::FacadeHandle;
using PrinterLib::PrinterLibFacade;

// picojson's parse returns an error text, empty on success. A malformed literal fails the test and
// prints the text but does not stop it; anything that is not an object becomes an empty object, so
// the operation under test then runs without arguments.
picojson::object Args(const std::string& text) {
    picojson::value value;
    EXPECT_TRUE(picojson::parse(value, text).empty()) << text;
    return value.is<picojson::object>() ? value.get<picojson::object>() : picojson::object();
}

// A picojson object is a std::map, so keys come out sorted and the text can be compared as a
// whole.
std::string Serialized(const picojson::object& object) {
    return picojson::value(object).serialize();
}

const char kClockArgs[] = R"({"year":2026,"month":12,"day":20,"hour":13,"minute":5,"second":9})";

// The fault set by FailOpens stays in force: PollContract calls it once and expects two polls in a
// row to fail. Call it after any step that needs a working open.
class FacadeOperationsTest : public facadetest::FacadeSimTest {
  protected:
    // Makes the next opens fail.
    void FailOpens() { Fault(R"({"on":"open","status":1})"); }
};

// --- An invalidated facade --------------------------------------------------------------------

struct Row {
    const char* name;
    // One signature for all operations. A lambda ignores the parameters its member does not take,
    // so those keep the caller's values.
    std::function<PIOErr(PrinterLibFacade&, bool&, picojson::object&)> run;
    // True for the operations with a changed parameter; these must write false into it even when
    // they are refused.
    bool setsChanged;
};

// Brings three member signatures into one table so that a single loop can drive them. Every
// operation gets an empty argument object, so the expected refusal must come before any check of
// the arguments.
std::vector<Row> Rows() {
    const picojson::object args;
    using F = PrinterLibFacade;
    // The member pointer is captured by value because the inner lambda outlives this call inside
    // the returned Row.
    auto set = [](PIOErr (F::*member)(const picojson::object&, bool&)) {
        return [member](F& f, bool& changed, picojson::object&) {
            return (f.*member)(picojson::object(), changed);
        };
    };
    // Hands the caller's object straight through, so the test can see whether a refused operation
    // wrote a partial reply.
    auto reply = [](PIOErr (F::*member)(const picojson::object&, picojson::object&)) {
        return [member](F& f, bool&, picojson::object& out) {
            return (f.*member)(picojson::object(), out);
        };
    };
    auto plain = [](PIOErr (F::*member)(const picojson::object&)) {
        return [member](F& f, bool&, picojson::object&) { return (f.*member)(picojson::object()); };
    };
    // The table holds 7 set, 14 reply and 6 plain operations. The test asserts the sum of 27, so a
    // row added or dropped here needs that number changed too.
    return {
        {"SetMasterPC", set(&F::SetMasterPC), true},
        {"SetPrinterFriendlyName", set(&F::SetPrinterFriendlyName), true},
        {"SetCurrentMedia", set(&F::SetCurrentMedia), true},
        {"SetMedia", set(&F::SetMedia), true},
        {"SetMediaUsage", set(&F::SetMediaUsage), true},
        {"SetMediaFeed", set(&F::SetMediaFeed), true},
        {"SetTime", set(&F::SetTime), true},
        {"GetDefaultMediaInfo", reply(&F::GetDefaultMediaInfo), false},
        {"GetMediaInfo", reply(&F::GetMediaInfo), false},
        {"GetMediaInfoISV", reply(&F::GetMediaInfoISV), false},
        {"GetStatus", reply(&F::GetStatus), false},
        {"GetHistoryInfo", reply(&F::GetHistoryInfo), false},
        {"GetCurrentMedia", reply(&F::GetCurrentMedia), false},
        {"ChargeInk", plain(&F::ChargeInk), false},
        {"CleanNozzle", plain(&F::CleanNozzle), false},
        {"CircurateInk", plain(&F::CircurateInk), false},
        {"CheckNozzle", plain(&F::CheckNozzle), false},
        {"PreheatHeater", plain(&F::PreheatHeater), false},
        {"GatherStatusSheet", reply(&F::GatherStatusSheet), false},
        {"GatherPrinterInfo", reply(&F::GatherPrinterInfo), false},
        {"GatherJobInfo", reply(&F::GatherJobInfo), false},
        {"GatherMonitoringInfo", reply(&F::GatherMonitoringInfo), false},
        {"GatherPrinterStaticInfo", reply(&F::GatherPrinterStaticInfo), false},
        {"GatherMediaInfo", reply(&F::GatherMediaInfo), false},
        {"GatherLongTermInfo", reply(&F::GatherLongTermInfo), false},
        {"Command", reply(&F::Command), false},
        {"Test", plain(&F::Test), false},
    };
}

TEST_F(FacadeOperationsTest, InvalidatedFacadeAnswersEveryRowWithoutPrinterIO) {
    FacadeHandle facade = CreateFacade();
    ASSERT_TRUE(facade);
    // The journal is cleared only after creation and invalidation, so whatever it holds later was
    // caused by the calls below.
    facade->Validate(false);
    ClearJournal();
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(27u, rows.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as true so that a false afterwards proves the operation wrote the flag.
        bool changed = true;
        picojson::object out;
        // Test gives NotImplemented on a valid facade as well, so its answer does not depend on
        // the valid flag.
        const PIOErr expected =
            std::string(row.name) == "Test" ? PIOErr::NotImplemented : PIOErr::PrinterNotExists;
        EXPECT_EQ(expected, row.run(*facade, changed, out));
        if (row.setsChanged) {
            EXPECT_FALSE(changed);
        }
        EXPECT_TRUE(out.empty());
    }
    picojson::object out;
    // A static function that takes the model and a media code instead of a facade, so the
    // invalidated facade cannot affect its answer.
    EXPECT_EQ(PIOErr::OK,
              PrinterLibFacade::GetAvailable3LayersMedia(nuvel::String(PrinterLib::s_ModelName_K53),
                                                         nuvel::String("20"), out));
    EXPECT_EQ(R"({"Available3LayersMedia":true})", Serialized(out));

    PrinterLibFacade::IOHolder io;
    int interval = 10;
    picojson::object status;
    EXPECT_FALSE(facade->PreUpdate(io, interval, status));
    // On an invalidated facade the holder stays empty. That differs from a failed open, after
    // which PreUpdate returns false but leaves the holder set.
    EXPECT_FALSE(io);
    EXPECT_TRUE(status.empty());
    EXPECT_EQ(10, interval);
    EXPECT_TRUE(Commands().empty()) << "the printer was reached";
    EXPECT_TRUE(JournalLines().empty());

    // The poll's permission and monitoring bit do not look at the valid flag.
    EXPECT_EQ(0x0101, facade->UpdateMonitoringAttribute());
    EXPECT_TRUE(facade->CreateMonitoringLock().IsMonitoringOK());
}

// --- Changed flag -----------------------------------------------------------------------------

TEST_F(FacadeOperationsTest, ChangedFlagOfSetOperations) {
    UseValidBanks();
    StoreIdle();
    FacadeHandle facade = CreateFacade();
    ASSERT_TRUE(facade);
    // Before each call the flag is set to the opposite of the expected result, so a value left
    // over from the previous call cannot pass.
    bool changed = true;
    // Success and change are separate results: setting the clock returns OK yet reports nothing
    // changed, while the media reset below reports a change.
    EXPECT_EQ(PIOErr::OK, facade->SetTime(Args(kClockArgs), changed));
    EXPECT_FALSE(changed);
    changed = false;
    EXPECT_EQ(PIOErr::OK, facade->SetMedia(Args(R"({"3":{"reset":true}})"), changed));
    EXPECT_TRUE(changed);
    changed = true;
    // An unsupported operation also clears the flag, so a caller may read it without looking at
    // the error first.
    EXPECT_EQ(PIOErr::PrinterNotSupported, facade->SetMasterPC({}, changed));
    EXPECT_FALSE(changed);
}

TEST_F(FacadeOperationsTest, OperationsOpenThePrinterAndCacheReadsDoNot) {
    FacadeHandle facade = CreateFacade();
    ASSERT_TRUE(facade);
    ClearJournal();
    picojson::object out;
    EXPECT_EQ(PIOErr::OK, facade->GetCurrentMedia({}, out));
    // No status was stored in this case, and the answer is still OK, with -1 for the bank instead
    // of an error or a missing key.
    EXPECT_EQ(R"({"currentBank":-1})", Serialized(out));
    // Puts a wrong value of another type under the key, to show that the next call overwrites an
    // existing entry and does not merely insert a missing one.
    out["currentBank"] = picojson::value("replaced");
    EXPECT_EQ(PIOErr::OK, facade->GetCurrentMedia({}, out));
    EXPECT_EQ(R"({"currentBank":-1})", Serialized(out));
    picojson::object status;
    EXPECT_EQ(PIOErr::OK, facade->GetStatus({}, status));
    EXPECT_FALSE(status.empty());
    EXPECT_TRUE(JournalLines().empty());

    // Command opens and closes, sending nothing; the stored status is untouched.
    EXPECT_EQ(PIOErr::OK, facade->Command({}, out));
    EXPECT_FALSE(CallLines("open").empty());
    // Command itself sends nothing, so this single status request belongs to opening the printer.
    EXPECT_EQ(std::vector<std::string>{"status"}, Commands());
    EXPECT_EQ(PIOErr::NotImplemented, facade->Test({}));
    EXPECT_EQ(PIOErr::PrinterNotSupported, facade->ChargeInk({}));
}

TEST_F(FacadeOperationsTest, PrinterOperationsWithoutBindingAnswerOffline) {
    Set({R"(serial="")"});
    FacadeHandle facade =
        PrinterLibFacade::CreateInstance(nuvel::String(printerName_), nullptr, nullptr, 0);
    ASSERT_TRUE(facade);
    // Without a bound serial, an operation that needs the printer answers PrinterOffline, while
    // the two reads below answer Sequence. On a bound facade GetCurrentMedia gives OK even before
    // any status is stored.
    EXPECT_EQ(PIOErr::PrinterOffline, facade->CleanNozzle({}));
    picojson::object out;
    EXPECT_EQ(PIOErr::Sequence, facade->GetDefaultMediaInfo({}, out));
    EXPECT_EQ(PIOErr::Sequence, facade->GetCurrentMedia({}, out));
    EXPECT_TRUE(out.empty());
}

// --- PreUpdate --------------------------------------------------------------------------------

class FacadePreUpdateTest : public FacadeOperationsTest {
  protected:
    // A copy of everything one PreUpdate call returned or wrote, taken before its holder goes
    // away.
    struct Poll {
        bool opened;
        int interval;
        picojson::object status;
        bool holder;
    };
    Poll PreUpdate(PrinterLibFacade& facade) {
        PrinterLibFacade::IOHolder io;
        // 77 matches none of the intervals the polls set (3 or 20), so finding 77 afterwards means
        // PreUpdate left the interval alone.
        Poll poll{false, 77, {}, false};
        poll.opened = facade.PreUpdate(io, poll.interval, poll.status);
        // Only the fact that the holder was filled is kept. The holder itself ends with this
        // function, so the next poll starts with a new one.
        poll.holder = static_cast<bool>(io);
        return poll;
    }
    // Gives an empty text both for a missing key and for a value that is not a string, so a wrong
    // reply shows up as a failed comparison and not as an exception.
    static std::string UIStatus(const picojson::object& status) {
        auto it = status.find("status");
        return it != status.end() && it->second.is<std::string>() ? it->second.get<std::string>()
                                                                  : "";
    }
};

TEST_F(FacadePreUpdateTest, FirstOpenBeforeAnyRecordAnnouncesUpdatingOnce) {
    FacadeHandle facade = CreateFacade();
    ASSERT_TRUE(facade);
    Poll first = PreUpdate(*facade);
    EXPECT_TRUE(first.opened);
    EXPECT_TRUE(first.holder);
    EXPECT_EQ("Updating", UIStatus(first.status));
    EXPECT_EQ(77, first.interval);
    // The placeholder is also written to the shared printer info, but IsEnable stays false:
    // "Updating" does not count as a received status.
    EXPECT_EQ("Updating", info_->GetStatus()->GetStatus4UI());
    EXPECT_FALSE(info_->GetStatus()->IsEnable());

    // The second poll still has no stored record, yet adds nothing, so the announcement depends on
    // having been made before and not only on the missing record.
    Poll second = PreUpdate(*facade);
    EXPECT_TRUE(second.opened);
    EXPECT_TRUE(second.status.empty());
}

TEST_F(FacadePreUpdateTest, StoredBodyAddsNothing) {
    // With a status stored before the facade is created, even the first poll has something to show
    // and skips "Updating".
    StoreIdle();
    FacadeHandle facade = CreateFacade();
    ASSERT_TRUE(facade);
    Poll poll = PreUpdate(*facade);
    EXPECT_TRUE(poll.opened);
    EXPECT_TRUE(poll.status.empty());
}

TEST_F(FacadePreUpdateTest, FailedOpenOfAnOnlinePrinterWritesTheOfflineStatus) {
    StoreIdle();
    FacadeHandle facade = CreateFacade();
    ASSERT_TRUE(facade);
    FailOpens();
    testsupport::TraceLines trace;
    Poll poll = PreUpdate(*facade);
    EXPECT_FALSE(poll.opened);
    // The holder is set although the open failed. Callers must go by the return value, not by the
    // holder, before they use the printer.
    EXPECT_TRUE(poll.holder);
    EXPECT_FALSE(poll.status.empty());
    // The interval goes from 77 to 20 together with the offline status; without a stored record
    // neither is written.
    EXPECT_EQ(20, poll.interval);
    EXPECT_EQ(1u, trace.Texts("PreUpdate").size()) << LogOf("PreUpdate");
    // rfind with position 0 returns 0 only when the text begins with the prefix. If no line was
    // traced, at(0) throws and the test fails there.
    EXPECT_EQ(0u, trace.Texts("PreUpdate").at(0).rfind("status error: ", 0));
}

TEST_F(FacadePreUpdateTest, FailedOpenBeforeAnyRecordKeepsTheInterval) {
    FacadeHandle facade = CreateFacade();
    ASSERT_TRUE(facade);
    // The same fault as in the case above, but with no stored status there is no online state to
    // turn into offline, so status, interval and trace stay untouched.
    FailOpens();
    testsupport::TraceLines trace;
    Poll poll = PreUpdate(*facade);
    EXPECT_FALSE(poll.opened);
    EXPECT_TRUE(poll.status.empty());
    EXPECT_EQ(77, poll.interval);
    EXPECT_TRUE(trace.Texts("PreUpdate").empty());
}

// No fault is needed here: a facade created without a serial cannot open its printer.
TEST_F(FacadePreUpdateTest, FailedOpenWithoutBindingAttemptsNoStatus) {
    FacadeHandle facade =
        PrinterLibFacade::CreateInstance(facadetest::NewName(), nullptr, nullptr, 0);
    ASSERT_TRUE(facade);
    testsupport::TraceLines trace;
    Poll poll = PreUpdate(*facade);
    EXPECT_FALSE(poll.opened);
    EXPECT_TRUE(poll.status.empty());
    EXPECT_EQ(77, poll.interval);
    EXPECT_TRUE(trace.Texts("PreUpdate").empty());
}

// --- Monitoring bit and permission ------------------------------------------------------------

TEST_F(FacadeOperationsTest, UpdateMonitoringAttributeReportsTheFirstPollOnce) {
    UseNetworkPrinter();
    FacadeHandle facade = CreateFacade();
    ASSERT_TRUE(facade);
    EXPECT_EQ(0x0101, facade->UpdateMonitoringAttribute());
    EXPECT_EQ(0x10u, facade->GetAttributes() & 0x10);
    // Clears the monitoring bit by hand. The next call sets it again but returns 0x0001, so the
    // 0x0100 mark of the first poll is remembered apart from bit 0x10.
    facade->SetAttributes(facade->GetAttributes() & ~0x10u);
    EXPECT_EQ(0x0001, facade->UpdateMonitoringAttribute());
    EXPECT_EQ(0x10u, facade->GetAttributes() & 0x10);
    EXPECT_EQ(0x0001, facade->UpdateMonitoringAttribute());  // still no body: never 0x0101

    const nuvel::String model("NUVEL UNLISTED Series");
    FacadeHandle usb =
        PrinterLibFacade::CreateInstance(facadetest::NewName(), &model, nullptr, 0x22);
    ASSERT_TRUE(usb);
    EXPECT_EQ(0x0101, usb->UpdateMonitoringAttribute());
    EXPECT_EQ(0x0001, usb->UpdateMonitoringAttribute());  // no serial: allowed
}

// The other monitoring program's stand-in decides for a coordinated USB printer.
class FacadePermissionTest : public monitortest::CheckerFixture {
  protected:
    // Quit empties the facade registry before the base class takes down what the case prepared, so
    // no registered facade is carried into the next case.
    void TearDown() override {
        PrinterLibFacade::Quit();
        monitortest::CheckerFixture::TearDown();
    }
    // A USB printer of the case's unlisted model: bit 0x20.
    FacadeHandle Coordinated(const monitortest::CaseNames& names, bool withSerial = true) {
        const nuvel::String model(names.modelName);
        const nuvel::String serial(names.serial);
        // With a serial the attributes are passed as 0 and creation must work out 0x22 itself;
        // without one the caller supplies 0x22.
        FacadeHandle facade = PrinterLibFacade::CreateInstance(
            facadetest::NewName(), &model, withSerial ? &serial : nullptr, withSerial ? 0 : 0x22);
        EXPECT_TRUE(facade);
        // The mask 0x23 also covers bit 0x01, so this checks that 0x02 and 0x20 are set and that
        // the bit used for the network printer is clear.
        EXPECT_EQ(0x22u, facade->GetAttributes() & 0x23);
        return facade;
    }
};

TEST_F(FacadePermissionTest, MonitoringAttributeFollowsTheStandIn) {
    const monitortest::CaseNames names = Prepare(monitortest::LockFile::Regular, true, 1);
    FacadeHandle facade = Coordinated(names);
    EXPECT_EQ(0x0101, facade->UpdateMonitoringAttribute());
    EXPECT_EQ(0x0001, facade->UpdateMonitoringAttribute());
    EXPECT_EQ(0x10u, facade->GetAttributes() & 0x10);
    EXPECT_EQ(1, monitortest::SemaphoreCount(names.printerSem));  // only asked
    ASSERT_EQ("ok", Sim().Do("unlock"));
    EXPECT_EQ(0x0000, facade->UpdateMonitoringAttribute());
    EXPECT_EQ(0u, facade->GetAttributes() & 0x10);
    ASSERT_EQ("ok", Sim().Do("lock"));
    EXPECT_EQ(0x0001, facade->UpdateMonitoringAttribute());
    EXPECT_EQ(0x10u, facade->GetAttributes() & 0x10);
}

TEST_F(FacadePermissionTest, MonitoringLockHoldsThePrinterSemaphoreForThePoll) {
    const monitortest::CaseNames names = Prepare(monitortest::LockFile::Regular, true, 1);
    FacadeHandle facade = Coordinated(names);
    {
        // The checker takes the semaphore from 1 to 0 and gives it back in its destructor. It must
        // therefore be a named object that lives through the poll; a temporary would release it at
        // the end of the statement.
        const PrinterLib::PrinterMonitoringChecker checker = facade->CreateMonitoringLock();
        EXPECT_TRUE(checker.IsMonitoringOK());
        EXPECT_EQ(0, monitortest::SemaphoreCount(names.printerSem));
    }
    EXPECT_EQ(1, monitortest::SemaphoreCount(names.printerSem));
}

TEST_F(FacadePermissionTest, MonitoringLockTouchesNoSemaphoreWhenNotCoordinated) {
    // No semaphore exists anywhere for these names.
    const monitortest::CaseNames names = Prepare(monitortest::LockFile::Missing, false, -1);
    FacadeHandle unserialed = Coordinated(names, false);
    EXPECT_TRUE(unserialed->CreateMonitoringLock().IsMonitoringOK());
    const nuvel::String serial(names.serial);
    FacadeHandle network =
        PrinterLibFacade::CreateInstance(facadetest::NewName(), nullptr, &serial, 0x1);
    ASSERT_TRUE(network);
    // Creation can add bits of its own, so the word is replaced to leave just 0x1.
    network->SetAttributes(0x1);
    EXPECT_TRUE(network->CreateMonitoringLock().IsMonitoringOK());
    // -1 stands for a semaphore that does not exist; seeing it again shows that neither lock
    // created one.
    EXPECT_EQ(-1, monitortest::SemaphoreCount(names.printerSem));
}

// --- One poll, start to end -------------------------------------------------------------------

TEST_F(FacadeOperationsTest, PollContract) {
    PrinterLibFacade::Init();
    FacadeHandle facade = CreateFacade();
    ASSERT_TRUE(facade);
    EXPECT_EQ(0x0101, facade->UpdateMonitoringAttribute());
    EXPECT_TRUE(facade->CreateMonitoringLock().IsMonitoringOK());

    int interval = 10;
    {
        // Declared before the holder, so it is destroyed after it: the monitoring permission lasts
        // until the poll has let go of the printer.
        const PrinterLib::PrinterMonitoringChecker checker = facade->CreateMonitoringLock();
        PrinterLibFacade::IOHolder io;
        picojson::object status;
        ASSERT_TRUE(facade->PreUpdate(io, interval, status));
        // Serializing a JSON string keeps its quotes, which is why the expected text contains
        // them.
        EXPECT_EQ(R"("Updating")", status.at("status").serialize());
        ASSERT_TRUE(io);
        picojson::object polled, media, history1, history2, staticInfo;
        EXPECT_EQ(PIOErr::OK,
                  facade->Update(*io, interval, polled, media, history1, history2, staticInfo));
        EXPECT_FALSE(polled.empty());
        EXPECT_EQ(10, interval);
        EXPECT_TRUE(history1.empty() && history2.empty());
    }
    // A printing record: 3 s.
    Set({R"(status.fields.7=[25,"00000000004A4F42"])"});
    {
        PrinterLibFacade::IOHolder io;
        picojson::object status, polled, media, history1, history2, staticInfo;
        // The interval carries over from the first poll as 10. PreUpdate leaves it alone after a
        // good open, and Update then lowers it to 3.
        ASSERT_TRUE(facade->PreUpdate(io, interval, status));
        EXPECT_TRUE(status.empty());
        ASSERT_TRUE(io);
        EXPECT_EQ(PIOErr::OK,
                  facade->Update(*io, interval, polled, media, history1, history2, staticInfo));
        EXPECT_EQ(3, interval);
    }
    // The code is Idle even after the poll that shortened the interval, so it does not tell by
    // itself that the printer is printing. A missing code becomes Undefined and fails the
    // comparison.
    EXPECT_EQ(PrinterLib::IStatusReply::Idle,
              facade->GetStatusCode().value_or(PrinterLib::IStatusReply::Undefined));

    // The open fails: the offline status and 20 s, once.
    FailOpens();
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first failure" : "repeat");
        PrinterLibFacade::IOHolder io;
        picojson::object status;
        int polledInterval = 10;
        EXPECT_FALSE(facade->PreUpdate(io, polledInterval, status));
        // The first pass turns the online printer offline and reports it; the second finds it
        // already offline and must add no status.
        EXPECT_EQ(first, !status.empty());
        if (first) {
            EXPECT_EQ(20, polledInterval);
        }
    }
    ClearJournal();
    picojson::object status, media;
    // After the failed opens the cached reads still answer OK, and the cleared journal shows that
    // they did not try the printer again.
    EXPECT_EQ(PIOErr::OK, facade->GetStatus({}, status));
    EXPECT_FALSE(status.empty());
    EXPECT_EQ(PIOErr::OK, facade->GetCurrentMedia({}, media));
    EXPECT_TRUE(media.count("currentBank"));
    EXPECT_TRUE(JournalLines().empty());
}

}  // namespace

// A main of its own is needed to register the environment before the tests run. GoogleTest takes
// ownership of that object, so it must not be deleted here.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new facadetest::FacadeEnvironment);
    return RUN_ALL_TESTS();
}
