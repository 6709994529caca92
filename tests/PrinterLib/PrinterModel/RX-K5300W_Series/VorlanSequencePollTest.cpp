// The poll of the served model's sequence against the simulated printer: next interval, status
// output, error list and the commands each situation sends; SetOffline, Init and the factory.

#include <ctime>

#include "MediaIDManager.h"
#include "SequenceFixture.h"
#include "StatusReplyK53Json.h"
#include "VorlanCommon.h"
#include "VorlanSequencePoll.h"

namespace seqtest {
namespace {

using Names = std::vector<std::string>;
using PrinterLib::IStatusReply;
using PrinterLib::StatusReply;

// The ex0140 request in Base64, as the parse-error line writes it.
const char kErrorListRequest64[] = "ZXgGAAEAAABAAA";
// Faults are matched on request bytes, so these two let a test disturb the error list or the
// firmware read and leave the other commands alone.
const std::string kErrorListMatch = Hex("\"ex\" 06 00 01 00 00 00 40 00");
const std::string kFirmwareMatch = Hex("\"vi\" 01 00 00");

// Collects the outputs of one Update call. The 7 differs from the intervals the poll itself sets,
// 3, 10 and 20, so an untouched value can be recognised.
struct Poll {
    int interval = 7;  // a caller's value, kept by the rows that leave it alone
    picojson::object status, media, history1, history2, staticInfo;
};

class VorlanSequencePollTest : public SequenceTest {
  protected:
    Poll RunUpdate(int interval = 7) {
        Poll poll;
        poll.interval = interval;
        // Update returns 0 even when a read fails or a record is refused; the trouble shows in the
        // interval, the status and the log.
        EXPECT_EQ(0, sequence_->Update(IO(), *info_, *spec_, poll.interval, poll.status, poll.media,
                                       poll.history1, poll.history2, poll.staticInfo));
        return poll;
    }
    // A first poll, so that the stored reply is online; then an empty journal.
    void PollOnline() {
        RunUpdate();
        // A failed ASSERT leaves only this helper, and the test that called it runs on.
        ASSERT_TRUE(info_->GetStatus()->IsOnline());
        ClearJournal();
    }
    // A reply of the printer's media gathering so that the printing rows find media gathered.
    void MarkMediaGathered() {
        // One counter for each of the 30 banks, as a completed gathering would store.
        std::vector<picojson::value> counters(30, picojson::value(1.0));
        info_->SetCache("media_changed_info", counters);
    }
    // The poll fills the status object only when the status changed, so "(none)" stands for no
    // change and not for an empty status.
    static std::string UI(const Poll& poll) {
        const auto it = poll.status.find("status");
        return it != poll.status.end() ? it->second.to_str() : "(none)";
    }
    static std::string Errors(const Poll& poll) {
        const auto it = poll.status.find("error");
        return it != poll.status.end() ? it->second.serialize() : "(none)";
    }
    std::string StoredUI() const { return info_->GetStatus()->GetStatus4UI(); }

    // Job-name field 19 with a job (printing) or the unknown-job marker.
    void SetJob(const std::string& nameHex) {
        // Field 25 is 19 in hex. Five zero bytes go before the name, and "4A4F42" then makes the
        // printer count as printing.
        Set({"status.fields.7=[25,\"" + std::string("0000000000") + nameHex + "\"]"});
    }
};

// --- Poll table ---------------------------------------------------------------------------

TEST_F(VorlanSequencePollTest, IdlePrinterWritesItsStatusOnlyTheFirstTime) {
    const Poll first = RunUpdate();
    EXPECT_EQ(10, first.interval);
    EXPECT_EQ("Ready", UI(first));
    const Names firstSent = Commands();
    // The size is asserted first because the slice below would otherwise run past the end. Only
    // the opening commands are compared, since media commands may follow them.
    ASSERT_GE(firstSent.size(), 3u);
    EXPECT_EQ((Names{"vi", "status", "ex0140"}), Names(firstSent.begin(), firstSent.begin() + 3));
    ClearJournal();

    const Poll again = RunUpdate();
    EXPECT_EQ(10, again.interval);
    EXPECT_TRUE(again.status.empty()) << picojson::value(again.status).serialize();
    EXPECT_TRUE(again.staticInfo.empty());
    const Names sent = Commands();
    ASSERT_GE(sent.size(), 2u);
    // The firmware command is absent now: it is sent while the stored reply is offline, and the
    // first poll made it online.
    EXPECT_EQ((Names{"status", "ex0140"}), Names(sent.begin(), sent.begin() + 2));
}

TEST_F(VorlanSequencePollTest, OnlinePrinterInErrorGetsTenSeconds) {
    PollOnline();
    // Status code 0 is a valid reply that reports an error, so the printer stays online and the
    // error list is still asked for.
    Set({"status.code=0"});
    const Poll poll = RunUpdate();
    EXPECT_EQ(10, poll.interval);
    EXPECT_EQ("Error", UI(poll));
    EXPECT_EQ(0.0, poll.status.at("statusRaw").get<double>());
    EXPECT_EQ("status", Commands().at(0));
    EXPECT_EQ("ex0140", Commands().at(1));
}

TEST_F(VorlanSequencePollTest, PrintingWithMediaGatheredSendsNoMediaCommand) {
    PollOnline();
    // Together with the job this keeps the poll to two commands; a printing printer whose media
    // was not gathered would have its banks read.
    MarkMediaGathered();
    SetJob("4A4F42");  // "JOB"
    const Poll poll = RunUpdate();
    EXPECT_EQ(3, poll.interval);
    EXPECT_EQ("Printing", UI(poll));
    EXPECT_EQ((Names{"status", "ex0140"}), Commands());
}

TEST_F(VorlanSequencePollTest, BusyReadGivesOperatingOnceAndTwentySeconds) {
    UseNameSerial();
    PollOnline();
    // The USB device decides how a failed status read is taken. With it present the printer counts
    // as busy; the same fault without it gives Offline in the next test.
    Usb(true);
    Fault(R"({"on":"status","status":-65})");
    const Poll first = RunUpdate();
    EXPECT_EQ(20, first.interval);
    EXPECT_EQ("Operating", UI(first));
    EXPECT_EQ(-65280.0, first.status.at("statusRaw").get<double>());
    EXPECT_EQ(1u, LoggedPrefix("UpdatePrinterStatus", "printer is busy. error: PIOErr::"))
        << LogOf("UpdatePrinterStatus");
    // After a failed status read the poll stops and does not ask for the error list.
    EXPECT_EQ((Names{"status"}), Commands());
    EXPECT_TRUE(info_->GetStatus()->IsBusy());

    const Poll again = RunUpdate();
    EXPECT_EQ(20, again.interval);
    EXPECT_TRUE(again.status.empty()) << "an identical busy reply is no change";
    Usb(false);
}

TEST_F(VorlanSequencePollTest, FailedReadWithoutUsbDeviceGivesOffline) {
    PollOnline();
    Fault(R"({"on":"status","status":-65})");
    const Poll poll = RunUpdate();
    EXPECT_EQ(20, poll.interval);
    EXPECT_EQ("Offline", UI(poll));
    EXPECT_EQ(1u, LoggedPrefix("UpdatePrinterStatus", "status error: PIOErr::"))
        << LogOf("UpdatePrinterStatus");
    EXPECT_EQ((Names{"status"}), Commands()) << "no ex0140 after a failed read";
}

TEST_F(VorlanSequencePollTest, RecordLongerThanItsBytesIsRefusedAndPollsAgainInTwenty) {
    PollOnline();
    // The record announces 300 bytes more than it holds, so it must be rejected by length before
    // its fields are used.
    Fault(R"({"on":"status","record":{"lengthDelta":300}})");
    const Poll poll = RunUpdate();
    EXPECT_EQ(20, poll.interval);
    EXPECT_EQ(1u, Logged("UpdatePrinterStatus", "status parse failed"));
    // The refused record still changes the published status: the reply is replaced by one that is
    // not enabled, with the same raw value as an unreachable printer.
    EXPECT_FALSE(poll.status.empty());
    EXPECT_EQ(-65280.0, poll.status.at("statusRaw").get<double>());
    EXPECT_FALSE(info_->GetStatus()->IsEnable());
    EXPECT_EQ((Names{"status", "ex0140"}), Commands()) << "the read itself succeeded";
}

TEST_F(VorlanSequencePollTest, OfflinePrinterWhoseFirmwareReadFailsKeepsTheCallersInterval) {
    // No poll went before, so the stored reply is offline and the firmware read comes first. Its
    // failure ends the poll there: one command, the interval of 7 unchanged, and the model name as
    // the only static information.
    Fault(R"({"on":"controlExchange","match":")" + kFirmwareMatch + R"(","reply":")" +
          Hex("\"vi:NA\" T") + R"("})");
    const Poll poll = RunUpdate(7);
    EXPECT_EQ(7, poll.interval);
    EXPECT_TRUE(poll.status.empty());
    EXPECT_TRUE(poll.media.empty());
    EXPECT_EQ(1u, poll.staticInfo.size());
    EXPECT_EQ(1u, poll.staticInfo.count("modelName"));
    EXPECT_EQ((Names{"vi"}), Commands());
    EXPECT_EQ("Offline", StoredUI());
}

TEST_F(VorlanSequencePollTest, UpdatingCopyGoesOnAfterAFailedFirmwareRead) {
    auto updating = boost::make_shared<StatusReply>();
    updating->SetStatus4UI(IStatusReply::STATUS_CODE_UI::Updating);
    // The same fault as in the previous test, but the stored reply says Updating. In that state
    // the failed firmware read does not end the poll, and the printer is found Ready.
    info_->SetStatus(updating);
    Fault(R"({"on":"controlExchange","match":")" + kFirmwareMatch + R"(","reply":")" +
          Hex("\"vi:NA\" T") + R"("})");
    const Poll poll = RunUpdate(7);
    EXPECT_EQ(10, poll.interval);
    EXPECT_EQ("Ready", UI(poll));
    const Names sent = Commands();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ((Names{"vi", "status", "ex0140"}), Names(sent.begin(), sent.begin() + 3));
}

// --- Error list (ex0140) ------------------------------------------------------------------

TEST_F(VorlanSequencePollTest, ErrorListReplacesTheListOfTheNewReply) {
    PollOnline();
    Set({"status.code=0", "errors=[7,1]"});
    const Poll poll = RunUpdate();
    // The codes keep the order in which the printer lists them; they are not sorted.
    EXPECT_EQ("[7,1]", Errors(poll));
    EXPECT_EQ("Error", UI(poll));
}

TEST_F(VorlanSequencePollTest, EmptyErrorListLetsTheErrorFieldDecideTheUIStatus) {
    PollOnline();
    // The error list is left empty here, so the status falls back to the error field of the
    // record. Without that field, code 0 would show as Error.
    Set({"status.code=0", "status.fields.0=[2,\"07\"]"});
    const Poll poll = RunUpdate();
    EXPECT_EQ("[]", Errors(poll));
    EXPECT_EQ("Operating", UI(poll));
}

TEST_F(VorlanSequencePollTest, ErrorCountBeyondItsBytesTakesTheBytesThereAre) {
    PollOnline();
    Set({"status.code=0"});
    // The answer counts three codes but holds two. Reading stops at the end of the bytes, giving 7
    // and 1, with no code made up for the third.
    Fault(R"({"on":"controlExchange","match":")" + kErrorListMatch + R"(","reply":")" +
          Hex("H \"ex:00\" 03 07 01") + R"("})");
    EXPECT_EQ("[7,1]", Errors(RunUpdate()));
}

TEST_F(VorlanSequencePollTest, CountedCodesStopBeforeTheTerminator) {
    PollOnline();
    Set({"status.code=0"});
    // The count of 1 ends the list after 1A, which is 26, so the bytes of the terminator do not
    // appear as codes.
    Fault(R"({"on":"controlExchange","match":")" + kErrorListMatch + R"(","reply":")" +
          Hex("H \"ex:00\" 01 1A T") + R"("})");
    EXPECT_EQ("[26]", Errors(RunUpdate()));
}

TEST_F(VorlanSequencePollTest, NotAvailableErrorListIsLoggedAndLeavesTheListEmpty) {
    PollOnline();
    Set({"status.code=0"});
    Fault(R"({"on":"controlExchange","match":")" + kErrorListMatch + R"(","reply":")" +
          Hex("\"ex:NA\" T") + R"("})");
    const Poll poll = RunUpdate();
    EXPECT_EQ("[]", Errors(poll));
    // Request and reply are logged in Base64 without padding: the ten request bytes give 14
    // characters where padded text would have 16.
    EXPECT_EQ(1u,
              Logged("UpdatePrinterStatus", std::string("Parse error ReplyResult NA. Request: ") +
                                                kErrorListRequest64 + " Reply: ZXg6TkE7DA"))
        << LogOf("UpdatePrinterStatus");
}

TEST_F(VorlanSequencePollTest, FailedErrorListSendIsLogged) {
    PollOnline();
    Set({"status.code=0"});
    // The exchange itself fails here, unlike the NA answer above, and is logged with its own text.
    // In both cases the status already read is published with an empty list.
    Fault(R"({"on":"controlExchange","match":")" + kErrorListMatch + R"(","status":-1})");
    const Poll poll = RunUpdate();
    EXPECT_EQ("[]", Errors(poll));
    EXPECT_EQ(1u, LoggedPrefix("UpdatePrinterStatus", "ex0140 error PIOErr::"))
        << LogOf("UpdatePrinterStatus");
}

// --- Long-term stamp ----------------------------------------------------------------------

TEST(LongTermRenewal, RenewsOnlyAfterMoreThanSixtySeconds) {
    // The limit is strict: an age of exactly 60 seconds is not yet due.
    EXPECT_FALSE(PrinterLib::IsLongTermRenewalDue(1000.0, 940.0));  // exactly 60.0
    EXPECT_TRUE(PrinterLib::IsLongTermRenewalDue(1001.0, 940.0));   // 61.0
    // A missing stamp reads as 0, so its age is the whole current time and renewal is due without
    // a special case.
    EXPECT_TRUE(PrinterLib::IsLongTermRenewalDue(1000.0, 0.0));     // missing
}

TEST_F(VorlanSequencePollTest, LongTermStampFollowsItsAge) {
    PollOnline();
    struct Row {
        const char* name;
        bool stored;
        double age;
        bool renewed;
    };
    // The ages keep clear of the limit. Should the clock move on a second during the poll, 59
    // becomes 60, which is still not due.
    for (const Row& row : {Row{"59 s old", true, 59, false}, Row{"62 s old", true, 62, true},
                           Row{"missing", false, 0, true}}) {
        const double before = static_cast<double>(std::time(nullptr));
        double stamp = before - row.age;
        if (row.stored) {
            info_->SetCache("longterminfo_date", stamp);
        } else {
            // A value of another kind reads as missing (0).
            info_->SetCache("longterminfo_date", std::string("none"));
        }
        RunUpdate();
        const double after = static_cast<double>(std::time(nullptr));
        const double now = Cache<double>("longterminfo_date");
        if (row.renewed) {
            // The renewed stamp is the time of the poll, so it must lie between the clock reads on
            // either side of it.
            EXPECT_GE(now, before) << row.name;
            EXPECT_LE(now, after) << row.name;
        } else {
            // Exact equality of doubles is right here, because an untouched stamp is the very
            // value stored.
            EXPECT_EQ(stamp, now) << row.name;
        }
    }
}

TEST_F(VorlanSequencePollTest, OfflinePollLeavesTheLongTermStampAlone) {
    PollOnline();
    // A stamp of 5.0 is far older than 60 seconds and a successful poll would renew it, so its
    // survival shows that the failed read skipped the step.
    info_->SetCache("longterminfo_date", 5.0);
    Fault(R"({"on":"status","status":-65})");
    EXPECT_EQ(20, RunUpdate().interval);
    EXPECT_EQ(5.0, Cache<double>("longterminfo_date"));
}

// --- SetOffline ---------------------------------------------------------------------------

class VorlanSequenceSetOfflineTest : public VorlanSequencePollTest {
  protected:
    // The interval is a local copy that SetOffline changes by reference. It is returned so that a
    // test can see whether it became 20 or stayed at 7.
    int RunSetOffline(picojson::object& status, int interval = 7) {
        EXPECT_EQ(0, sequence_->SetOffline(IO(), *info_, interval, status));
        return interval;
    }
};

TEST_F(VorlanSequenceSetOfflineTest, OnlineReplyBecomesOffline) {
    PollOnline();
    // As the facade runs it: the open has failed.
    Fault(R"({"on":"open","status":-1})");
    // A facade of its own, whose open fails, takes the place of IO(): SetOffline must work with a
    // printer that could not be opened.
    printerIO::PrinterIOFacade unopened{nuvel::String(printerName_)};
    ASSERT_NE(0, unopened.Open());
    picojson::object status;
    int interval = 7;
    EXPECT_EQ(0, sequence_->SetOffline(unopened, *info_, interval, status));
    EXPECT_EQ(20, interval);
    EXPECT_EQ("Offline", status.at("status").get<std::string>());
    EXPECT_EQ(-65280.0, status.at("statusRaw").get<double>());
    EXPECT_EQ(IStatusReply::Offline, info_->GetStatus()->GetStatusCode());
    // With no USB device present the failed open is not taken for a busy printer.
    EXPECT_EQ(0u, Logged("SetOffline", "printer is busy."));
}

TEST_F(VorlanSequenceSetOfflineTest, OnlineReplyOfABusyUsbPrinterBecomesOperating) {
    UseNameSerial();
    PollOnline();
    // As in the poll, the USB device being present turns Offline into Operating.
    Usb(true);
    picojson::object status;
    EXPECT_EQ(20, RunSetOffline(status));
    EXPECT_EQ("Operating", status.at("status").get<std::string>());
    EXPECT_EQ(1u, Logged("SetOffline", "printer is busy."));
    EXPECT_TRUE(info_->GetStatus()->IsBusy());

    // The stored busy copy is acted on again.
    Usb(false);
    picojson::object next;
    // The busy reply stored by the first call does not count as already offline, so once the
    // device is gone a second call goes on to Offline.
    EXPECT_EQ(20, RunSetOffline(next));
    EXPECT_EQ("Offline", next.at("status").get<std::string>());
}

TEST_F(VorlanSequenceSetOfflineTest, OfflineReplyChangesNothing) {
    // No poll has run, so the stored reply is still the initial offline one.
    const PrinterLib::PrinterInfo::StatusPtr stored = info_->GetStatus();
    picojson::object status;
    EXPECT_EQ(7, RunSetOffline(status));
    EXPECT_TRUE(status.empty());
    // Compares the pointers: the stored reply is the same object, not an equal replacement.
    EXPECT_EQ(stored, info_->GetStatus());
}

TEST_F(VorlanSequencePollTest, StatusObjectIsTheLibrarysStatusObject) {
    PollOnline();
    const PrinterLib::PrinterInfo::StatusPtr stored = info_->GetStatus();
    picojson::object viaSequence, direct;
    EXPECT_EQ(0, sequence_->Status2Json(*stored, viaSequence));
    EXPECT_EQ(0, PrinterLib::Status2Json(*stored, direct));
    // Compared as serialised text, so a difference in any key or value shows.
    EXPECT_EQ(picojson::value(direct).serialize(), picojson::value(viaSequence).serialize());
    EXPECT_EQ("Ready", viaSequence.at("status").get<std::string>());
}

// --- Init and the factory -----------------------------------------------------------------

TEST_F(VorlanSequencePollTest, InitPreparesTheMediaIdentifierListOnce) {
    const boost::filesystem::path lock =
        Vorlan::GetTemporaryPath() / MEDIA_ID_FOLDER / (serial_ + "_Lock");
    picojson::object out;
    PrinterLib::PrinterInfo noSerial("");
    // Without a serial number Init fails with -10 before it touches storage, so no lock file
    // appears. The failure does not use up the one-time preparation either: the next call still
    // performs it.
    EXPECT_EQ(-10, sequence_->Init(IO(), noSerial, *spec_, picojson::object(), out));
    EXPECT_FALSE(boost::filesystem::exists(lock));

    EXPECT_EQ(0, sequence_->Init(IO(), *info_, *spec_, picojson::object(), out));
    EXPECT_TRUE(boost::filesystem::exists(lock));
    EXPECT_TRUE(out.empty());
    {
        MediaIDStorageReader reader{nuvel::String(serial_)};
        const int count = PrinterLib::s_MaxMediaCount.load();
        // A new list has one entry more than the media limit, all of them 0. The block around the
        // reader ends its life before Init is called again.
        EXPECT_EQ(std::vector<uint32_t>(static_cast<std::size_t>(count) + 1, 0), reader.Get());
    }

    // The count so far is remembered because the first successful Init may have logged reads; the
    // later one must add none.
    const size_t reads = LoggedPrefix("Init", "Read: ");
    EXPECT_EQ(0, sequence_->Init(IO(), *info_, *spec_, picojson::object(), out));
    EXPECT_EQ(reads, LoggedPrefix("Init", "Read: ")) << "a later Init touches no storage";
}

TEST_F(VorlanSequencePollTest, InitAfterASerialIsKnownSucceeds) {
    picojson::object out;
    PrinterLib::PrinterInfo noSerial("");
    auto fresh = PrinterLib::VorlanSequenceFactory::Create("");
    ASSERT_TRUE(fresh);
    // The same sequence object is used for both calls, so this shows that a refused Init leaves it
    // usable once a serial number is known.
    EXPECT_EQ(-10, fresh->Init(IO(), noSerial, *spec_, picojson::object(), out));
    EXPECT_EQ(0, fresh->Init(IO(), *info_, *spec_, picojson::object(), out));
}

TEST(VorlanSequenceFactoryTest, MakesASequenceOnlyForTheServedNamesAndLogsNothing) {
    testsupport::TraceLines trace;
    for (const char* name : {"", "NUVEL RX-K5300W Series", "NUVEL RX-J3900W Series"}) {
        EXPECT_TRUE(PrinterLib::VorlanSequenceFactory::Create(name)) << name;
    }
    // Names are compared exactly: lower case, a trailing space or a shortened name gives no
    // sequence.
    for (const char* name : {"nuvel rx-k5300w series", "NUVEL RX-K5300W Series ", "RX-K5300W"}) {
        EXPECT_FALSE(PrinterLib::VorlanSequenceFactory::Create(name)) << name;
    }
    EXPECT_TRUE(trace.Lines().empty());
}

}  // namespace
}  // namespace seqtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new seqtest::SequenceEnvironment);
    // The environment shared by the tests is set up within this call, so it must be registered
    // before it.
    return RUN_ALL_TESTS();
}
