// UI status, SetOffline, copies, moves and comparison of the model status reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StatusReplyK53.h"
#include "StatusReplyTestUtil.h"

using PrinterLib::IStatusReply;
using PrinterLib::StatusReply;
using namespace nuvel_test;

namespace {

// Five leading bytes precede the job name in field 19, so the text starts at index 5.
const Bytes kUnknownJob = {0x00, 0x00, 0x00, 0x00, 0x00, 'u', 'n', 'k', 'n', 'o', 'w', 'n'};
const Bytes kJobAB = {0x00, 0x00, 0x00, 0x00, 0x00, 'A', 'B'};

enum class Job { None, AB, Marker };

// Builds a record from optional parts. A negative status or errorField leaves that field out
// entirely, which differs from sending a 0: status 0 is the Error code, while a missing field 01
// reads as Offline.
StatusRecordBuilder Record(int status, Job job = Job::None, int errorField = -1) {
    StatusRecordBuilder b;
    if (status >= 0) {
        b.Status(static_cast<uint8_t>(status));
    }
    if (errorField >= 0) {
        b.Field(0x02, {static_cast<uint8_t>(errorField)});
    }
    if (job == Job::AB) {
        b.Field(0x19, kJobAB);
    } else if (job == Job::Marker) {
        b.Field(0x19, kUnknownJob);
    }
    return b;
}

// ---- UI status matrix ----------------------------------------------------------------------

struct UiCase {
    const char* name;
    int status;  // -1: no field 01
    Job job;
    int errorField;  // -1: no field 02
    std::vector<int32_t> errors;
    PIOErr result;
    const char* ui;
};

class StatusReplyK53UiTest : public ::testing::TestWithParam<UiCase> {};

TEST_P(StatusReplyK53UiTest, Derives) {
    const UiCase& c = GetParam();
    StatusReply reply;
    // The result code is stored along with the record, because the UI status depends on both:
    // status 4 gives Ready with OK but Offline with PrinterBusy.
    ASSERT_TRUE(Fill(reply, Record(c.status, c.job, c.errorField), c.result));
    // The error list has to be in place before GetStatus4UI, since the first question fixes the
    // answer.
    reply.SetAllError(c.errors);
    EXPECT_EQ(c.ui, reply.GetStatus4UI());
}

// With status 0, a list holding just 7 or just 1 counts as Operating, and field 02 is consulted
// when the list is empty. Field 7 with list {5} is therefore Error, and so is the pair {7, 1}. For
// status 2, 3 and 4 a known job turns the answer into Printing; the unknown-job marker does not,
// so status 4 stays Ready. Status 5 remains Operating even with a job.
INSTANTIATE_TEST_SUITE_P(
    Matrix, StatusReplyK53UiTest,
    ::testing::Values(UiCase{"ErrorOnlySeven", 0, Job::None, -1, {7}, PIOErr::OK, "Operating"},
                      UiCase{"ErrorOnlyOne", 0, Job::None, -1, {1}, PIOErr::OK, "Operating"},
                      UiCase{"ErrorFieldSeven", 0, Job::None, 7, {}, PIOErr::OK, "Operating"},
                      UiCase{"ErrorFieldOne", 0, Job::None, 1, {}, PIOErr::OK, "Operating"},
                      UiCase{"ErrorSevenAndOne", 0, Job::None, 7, {7, 1}, PIOErr::OK, "Error"},
                      UiCase{"ErrorNoFieldNoList", 0, Job::None, -1, {}, PIOErr::OK, "Error"},
                      UiCase{"ErrorFieldOther", 0, Job::None, 5, {}, PIOErr::OK, "Error"},
                      UiCase{"ErrorListWinsOverField", 0, Job::None, 7, {5}, PIOErr::OK, "Error"},
                      UiCase{"SelfPrinting", 1, Job::None, -1, {}, PIOErr::OK, "Operating"},
                      UiCase{"CannotPrint", 5, Job::AB, -1, {}, PIOErr::OK, "Operating"},
                      UiCase{"InkStirring", 18, Job::None, -1, {}, PIOErr::OK, "Operating"},
                      UiCase{"Code20", 20, Job::None, -1, {}, PIOErr::OK, "Operating"},
                      UiCase{"Code255", 255, Job::None, -1, {}, PIOErr::OK, "Operating"},
                      UiCase{"BusyPrinting", 2, Job::AB, -1, {}, PIOErr::OK, "Printing"},
                      UiCase{"BusyNoJob", 2, Job::None, -1, {}, PIOErr::OK, "Operating"},
                      UiCase{"WaitPrinting", 3, Job::AB, -1, {}, PIOErr::OK, "Printing"},
                      UiCase{"WaitNoJob", 3, Job::None, -1, {}, PIOErr::OK, "Operating"},
                      UiCase{"IdlePrinting", 4, Job::AB, -1, {}, PIOErr::OK, "Printing"},
                      UiCase{"IdleNoJob", 4, Job::None, -1, {}, PIOErr::OK, "Ready"},
                      UiCase{"IdleUnknownJob", 4, Job::Marker, -1, {}, PIOErr::OK, "Ready"},
                      UiCase{"NWStandby", 19, Job::None, -1, {}, PIOErr::OK, "Sleeping"},
                      UiCase{"NoStatusField", -1, Job::None, -1, {}, PIOErr::OK, "Offline"},
                      UiCase{
                          "ResultOffline", 4, Job::None, -1, {}, PIOErr::PrinterOffline, "Offline"},
                      UiCase{"ResultBusy", 4, Job::None, -1, {}, PIOErr::PrinterBusy, "Offline"}),
    [](const ::testing::TestParamInfo<UiCase>& info) { return info.param.name; });

// An explicitly set UI status takes precedence: status 4 without a job would otherwise derive
// Ready.
TEST(StatusReplyK53UiStateTest, SetStatusIsKept) {
    StatusReply reply;
    ASSERT_TRUE(Fill(reply, Record(4)));
    reply.SetStatus4UI(IStatusReply::STATUS_CODE_UI::Updating);
    EXPECT_EQ("Updating", reply.GetStatus4UI());
}

TEST(StatusReplyK53UiStateTest, DerivedOnceThenKept) {
    StatusReply reply;
    ASSERT_TRUE(Fill(reply, Record(0)));
    EXPECT_EQ("Error", reply.GetStatus4UI());
    // The error list set after the first question no longer changes the answer.
    reply.SetAllError({7});
    EXPECT_EQ("Error", reply.GetStatus4UI());
}

// IsBusy looks at the status code as well as the UI status. After SetOffline with Busy the code is
// Offline and the UI status Operating, which counts as busy; an Offline UI status does not.
TEST(StatusReplyK53UiStateTest, IsBusy) {
    StatusReply previous;
    ASSERT_TRUE(Fill(previous, Record(4)));
    StatusReply busy;
    busy.SetOffline(previous, IStatusReply::Busy);
    EXPECT_TRUE(busy.IsBusy());
    StatusReply offline;
    offline.SetOffline(previous, IStatusReply::Offline);
    EXPECT_FALSE(offline.IsBusy());
    // Idle is never busy, whatever the UI status says.
    StatusReply idle;
    ASSERT_TRUE(Fill(idle, Record(4)));
    idle.SetStatus4UI(IStatusReply::STATUS_CODE_UI::Operating);
    EXPECT_FALSE(idle.IsBusy());
}

// ---- SetOffline ----------------------------------------------------------------------------

struct OfflineCase {
    IStatusReply::STATUS_CODE code;
    const char* ui;
};

class StatusReplyK53SetOfflineTest : public ::testing::TestWithParam<OfflineCase> {};

// The body survives going offline, so job AB can still be read although status and result now say
// offline. The code passed in affects the UI status alone; GetStatusCode gives Offline for each
// row.
TEST_P(StatusReplyK53SetOfflineTest, FromReplyWithBody) {
    const OfflineCase& c = GetParam();
    StatusReply previous;
    ASSERT_TRUE(Fill(previous, Record(4, Job::AB)));
    StatusReply reply;
    EXPECT_TRUE(reply.SetOffline(previous, c.code));
    EXPECT_EQ(c.ui, reply.GetStatus4UI());
    EXPECT_EQ(IStatusReply::Offline, reply.GetStatusCode());
    EXPECT_EQ(PIOErr::PrinterOffline, reply.GetResultCode());
    EXPECT_EQ(BodyOf(previous), BodyOf(reply));
    std::string job;
    EXPECT_EQ(PIOErr::OK, reply.GetJobName(job));
    EXPECT_EQ("AB", job);
}

// Without a body there is nothing to copy, but the call still succeeds and sets the UI status. The
// result code stays Sequence, the value of a reply that was not filled, instead of PrinterOffline.
TEST_P(StatusReplyK53SetOfflineTest, FromReplyWithoutBody) {
    const OfflineCase& c = GetParam();
    StatusReply previous, reply;
    EXPECT_TRUE(reply.SetOffline(previous, c.code));
    EXPECT_EQ(c.ui, reply.GetStatus4UI());
    EXPECT_EQ(IStatusReply::Offline, reply.GetStatusCode());
    EXPECT_EQ(PIOErr::Sequence, reply.GetResultCode());
    EXPECT_FALSE(reply.IsEnable());
}

// Code 20 maps to Offline here, whereas a received status byte of 20 derives Operating in the
// matrix above. The two mappings are separate and must not be merged.
INSTANTIATE_TEST_SUITE_P(Codes, StatusReplyK53SetOfflineTest,
                         ::testing::Values(OfflineCase{IStatusReply::Error, "Error"},
                                           OfflineCase{IStatusReply::Busy, "Operating"},
                                           OfflineCase{IStatusReply::Idle, "Ready"},
                                           OfflineCase{IStatusReply::Shutdown, "Offline"},
                                           OfflineCase{IStatusReply::InkStirring, "Operating"},
                                           OfflineCase{IStatusReply::NWStandby, "Sleeping"},
                                           OfflineCase{static_cast<IStatusReply::STATUS_CODE>(20),
                                                       "Offline"},
                                           OfflineCase{IStatusReply::Offline, "Offline"},
                                           OfflineCase{IStatusReply::Undefined, "Offline"}));

TEST(StatusReplyK53OfflineCopyTest, CarriesAddedValues) {
    StatusReply previous;
    ASSERT_TRUE(Fill(previous, Record(4)));
    previous.SetAllError({3, 4});
    previous.SetRemainingTimeToCleaning(50);
    previous.SetElapsedTime(20);
    picojson::object media;
    media["MediaName"] = picojson::value("A");
    previous.SetCurrentMedia(picojson::value(media));
    StatusReply reply;
    reply.SetOffline(previous, IStatusReply::Busy);
    EXPECT_EQ((std::vector<int32_t>{3, 4}), reply.GetAllError());
    EXPECT_EQ(50u, reply.GetRemainingTimeToCleaning());
    // The elapsed time of 20 is left behind and reads 0, while the remaining time of 50 is carried
    // over.
    EXPECT_EQ(0u, reply.GetElapsedTime());
    EXPECT_EQ("A", reply.GetMediaName());
}

// ---- copies and moves ----------------------------------------------------------------------

// A reply with every added value set, and a job, a warning and paper information.
void FillRich(StatusReply& reply) {
    // 49 bytes are one leading byte plus three blocks of 16. Block 1 covers indexes 1 to 16, which
    // puts its bank at 1 + 9 = 10 and its flag at 1 + 15 = 16.
    Bytes paper(49, 0);
    paper[1] = 0x03;   // path 3
    paper[10] = 0x05;  // bank 5
    paper[16] = 0x01;  // flag of block 1
    // A failed ASSERT in this helper leaves the helper, not the test that called it, so the test
    // would carry on with a partly filled reply.
    ASSERT_TRUE(Fill(reply, Record(4, Job::AB).Field(0x04, {0x10}).Field(0x3F, paper)));
    // Loading a record does not set path and bank; they stay at 0 and -1 until this call decodes
    // field 3F.
    ASSERT_EQ(PIOErr::OK, reply.UpdatePaperInformation());
    reply.SetAllError({9});
    reply.SetRemainingTimeToCleaning(11);
    reply.SetElapsedTime(12);
    picojson::object media;
    media["MediaName"] = picojson::value("M");
    reply.SetCurrentMedia(picojson::value(media));
    // Besides checking the count, this fills the warning cache, so the copy and move tests start
    // from a source that already holds cached values.
    ASSERT_EQ(1u, reply.GetWarning().size());
}

// The source was not asked for its UI status beforehand, so Printing in the copy has to come from
// the source's status and job. The single inequality afterwards is due to the elapsed time, 12
// against 0; setting 12 in the copy makes the two equal.
TEST(StatusReplyK53CopyTest, CopyForm) {
    StatusReply source;
    FillRich(source);
    StatusReply copy;
    ASSERT_TRUE(copy.SetReply(source, PIOErr::OK));
    EXPECT_EQ(BodyOf(source), BodyOf(copy));
    EXPECT_EQ(source.GetAllError(), copy.GetAllError());
    EXPECT_EQ("Printing", copy.GetStatus4UI());
    EXPECT_EQ(11u, copy.GetRemainingTimeToCleaning());
    EXPECT_EQ(0u, copy.GetElapsedTime());
    EXPECT_EQ("M", copy.GetMediaName());
    EXPECT_EQ(3, copy.GetPaperPath());
    EXPECT_EQ(5, copy.GetCurrentBankNo());
    // The copy decodes its own body.
    std::string job;
    EXPECT_EQ(PIOErr::OK, copy.GetJobName(job));
    EXPECT_EQ("AB", job);
    EXPECT_EQ(1u, copy.GetWarning().size());
    // The elapsed time is compared but not copied.
    EXPECT_FALSE(source == copy);
    copy.SetElapsedTime(12);
    EXPECT_TRUE(source == copy);
}

// Source and target are the same object, so clearing the target before reading the source would
// lose everything. Just the result code changes.
TEST(StatusReplyK53CopyTest, CopyFromItself) {
    StatusReply reply;
    FillRich(reply);
    ASSERT_TRUE(reply.SetReply(reply, PIOErr::PrinterBusy));
    EXPECT_EQ(PIOErr::PrinterBusy, reply.GetResultCode());
    EXPECT_EQ(IStatusReply::Idle, reply.GetStatusCode());
    EXPECT_EQ("M", reply.GetMediaName());
    EXPECT_EQ((std::vector<int32_t>{9}), reply.GetAllError());
}

TEST(StatusReplyK53CopyTest, MoveLeavesSourceEmpty) {
    StatusReply a;
    FillRich(a);
    // Saved before the move, because the source has no body left to compare with afterwards.
    const Bytes body = BodyOf(a);
    StatusReply b;
    ASSERT_TRUE(b.SetReply(std::move(a), PIOErr::OK));
    EXPECT_EQ(body, BodyOf(b));
    EXPECT_EQ((std::vector<int32_t>{9}), b.GetAllError());
    EXPECT_EQ("M", b.GetMediaName());
    EXPECT_EQ(5, b.GetCurrentBankNo());
    std::string job;
    EXPECT_EQ(PIOErr::OK, b.GetJobName(job));
    EXPECT_EQ("AB", job);

    // The moved-from reply is questioned on purpose: it must act like an emptied one, with no
    // cached warnings and no field index that still refers to the body now owned by the target.
    EXPECT_EQ(0, a.GetSize());
    EXPECT_EQ(PIOErr::PrinterReply, a.GetJobName(job));
    EXPECT_TRUE(a.GetAllError().empty());
    EXPECT_TRUE(a.GetCurrentMedia().is<picojson::null>());
    EXPECT_TRUE(a.GetWarning().empty());
    EXPECT_EQ(IStatusReply::Offline, a.GetStatusCode());
}

// The cast selects the overload for the base type. Even by that route the source's index and
// warning cache must go, or its getters would look up fields in a body it no longer has.
TEST(StatusReplyK53CopyTest, MoveThroughBaseFormClearsSourceIndex) {
    StatusReply a;
    FillRich(a);
    StatusReply b;
    ASSERT_TRUE(b.SetReply(static_cast<IStatusReply&&>(a), PIOErr::OK));
    EXPECT_EQ(IStatusReply::Idle, b.GetStatusCode());
    std::string job;
    EXPECT_EQ(PIOErr::PrinterReply, a.GetJobName(job));
    EXPECT_TRUE(a.GetWarning().empty());
    EXPECT_EQ(IStatusReply::Offline, a.GetStatusCode());
}

// The target takes the source's UI status as the source would derive it from its own record and
// error list. With a result code other than 0 the target never derives it itself, so a status
// derived after the move (from an emptied source) would show as "Offline".
TEST(StatusReplyK53CopyTest, CopyAndMoveCarryTheUndecidedUiStatus) {
    const struct {
        const char* name;
        int status;
        Job job;
        std::vector<int32_t> errors;
        const char* ui;
    } cases[] = {
        {"printing", 4, Job::AB, {}, "Printing"},
        {"ready", 4, Job::None, {}, "Ready"},
        {"error seven only", 0, Job::None, {7}, "Operating"},
        {"error", 0, Job::None, {5}, "Error"},
    };
    for (const auto& c : cases) {
        // Each case runs once as a copy and once as a move, with a fresh source every time because
        // the move empties it.
        for (const bool move : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (move ? " (move)" : " (copy)"));
            StatusReply source;
            ASSERT_TRUE(Fill(source, Record(c.status, c.job)));
            source.SetAllError(c.errors);
            StatusReply target;
            // The conditional operator evaluates one branch, so the source is moved from just in
            // the move pass. PrinterBusy keeps the target from deriving a status: printing would
            // otherwise turn into Offline.
            ASSERT_TRUE(move ? target.SetReply(std::move(source), PIOErr::PrinterBusy)
                             : target.SetReply(source, PIOErr::PrinterBusy));
            EXPECT_EQ(c.ui, target.GetStatus4UI());
        }
    }
}

// Moving a reply into itself must not run the step that empties the source, since that would wipe
// the target too. The new result code is still taken over.
TEST(StatusReplyK53CopyTest, SelfMoveKeepsEverything) {
    StatusReply a;
    FillRich(a);
    const Bytes body = BodyOf(a);
    ASSERT_TRUE(a.SetReply(std::move(a), PIOErr::PrinterBusy));
    EXPECT_EQ(body, BodyOf(a));
    EXPECT_EQ(PIOErr::PrinterBusy, a.GetResultCode());
    EXPECT_EQ((std::vector<int32_t>{9}), a.GetAllError());
    EXPECT_EQ("M", a.GetMediaName());
    std::string job;
    EXPECT_EQ(PIOErr::OK, a.GetJobName(job));
    EXPECT_EQ(1u, a.GetWarning().size());
}

// Copying an empty reply succeeds and drops the body and field index, but the OK passed in is not
// stored: the target keeps its earlier PrinterBusy.
TEST(StatusReplyK53CopyTest, CopyFromEmptyReplyEmptiesTarget) {
    StatusReply target;
    ASSERT_TRUE(Fill(target, Record(4, Job::AB), PIOErr::PrinterBusy));
    StatusReply empty;
    ASSERT_TRUE(target.SetReply(empty, PIOErr::OK));
    EXPECT_FALSE(target.IsEnable());
    EXPECT_EQ(PIOErr::PrinterBusy, target.GetResultCode());
    EXPECT_FALSE(target.IsPrinting());
    EXPECT_EQ(IStatusReply::Offline, target.GetStatusCode());
}

// ---- comparison ----------------------------------------------------------------------------

picojson::value Media(const char* key, picojson::value v) {
    picojson::object media;
    media[key] = std::move(v);
    return picojson::value(media);
}

TEST(StatusReplyK53CompareTest, EqualCases) {
    StatusReply a;
    FillRich(a);
    EXPECT_TRUE(a == a);
    EXPECT_FALSE(a != a);

    // Two replies that were not filled are equal, although an unfilled one differs from a filled
    // one.
    StatusReply never1, never2;
    EXPECT_TRUE(never1 == never2);

    // Differences in warnings, time stamp and result code do not count.
    StatusReply x, y;
    ASSERT_TRUE(Fill(x, Record(4).Field(0x04, {0x10})));
    ASSERT_TRUE(Fill(y, Record(4).Field(0x04, {0x10})));
    x.GetWarning();  // x has filled its warning cache, y has not
    EXPECT_TRUE(x == y);
    StatusReply z;
    ASSERT_TRUE(Fill(z, Record(4).Field(0x04, {0x10}), PIOErr::PrinterBusy));
    // The result code is ignored in comparisons but the UI status is not. With PrinterBusy, z
    // would derive Offline against Ready in x, so Ready is set by hand to leave the result code as
    // the difference under test.
    z.SetStatus4UI(IStatusReply::STATUS_CODE_UI::Ready);
    EXPECT_TRUE(x == z);

    // Media numbers compare to one decimal.
    x.SetCurrentMedia(Media("x", picojson::value(0.95)));
    y.SetCurrentMedia(Media("x", picojson::value(1.0)));
    EXPECT_TRUE(x == y);
    EXPECT_FALSE(x != y);
}

// Each pair differs in one input: filled or not, media, error list, status byte, remaining
// cleaning time. The first pair is compared both ways round, so the result cannot depend on which
// side is empty.
TEST(StatusReplyK53CompareTest, DifferentCases) {
    StatusReply never, filled;
    ASSERT_TRUE(Fill(filled, Record(4)));
    EXPECT_FALSE(never == filled);
    EXPECT_FALSE(filled == never);
    EXPECT_TRUE(filled != never);

    StatusReply a, b;
    ASSERT_TRUE(Fill(a, Record(4)));
    ASSERT_TRUE(Fill(b, Record(4)));
    a.SetCurrentMedia(Media("MediaName", picojson::value("A")));
    b.SetCurrentMedia(Media("MediaName", picojson::value("B")));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);

    StatusReply c, d;
    ASSERT_TRUE(Fill(c, Record(4)));
    ASSERT_TRUE(Fill(d, Record(4)));
    c.SetAllError({1});
    EXPECT_FALSE(c == d);

    StatusReply e, f;
    ASSERT_TRUE(Fill(e, Record(4)));
    ASSERT_TRUE(Fill(f, Record(2)));
    EXPECT_FALSE(e == f);

    StatusReply g, h;
    ASSERT_TRUE(Fill(g, Record(4)));
    ASSERT_TRUE(Fill(h, Record(4)));
    h.SetRemainingTimeToCleaning(5);
    EXPECT_FALSE(g == h);
}

// The bodies are identical throughout. After the first update a has bank 2 while b still has -1,
// so they differ; decoding b as well makes them equal. Comparing replies is thus meaningful when
// both or neither have had their paper information updated.
TEST(StatusReplyK53CompareTest, DifferentBank) {
    Bytes paper(49, 0);
    paper[10] = 0x02;
    StatusReply a, b;
    ASSERT_TRUE(Fill(a, Record(4).Field(0x3F, paper)));
    ASSERT_TRUE(Fill(b, Record(4).Field(0x3F, paper)));
    ASSERT_EQ(PIOErr::OK, a.UpdatePaperInformation());
    EXPECT_FALSE(a == b);
    ASSERT_EQ(PIOErr::OK, b.UpdatePaperInformation());
    EXPECT_TRUE(a == b);
}

// The records match and a would derive Ready, so the explicitly set Updating in b is the sole
// difference.
TEST(StatusReplyK53CompareTest, DifferentUiStatus) {
    StatusReply a, b;
    ASSERT_TRUE(Fill(a, Record(4)));
    ASSERT_TRUE(Fill(b, Record(4)));
    b.SetStatus4UI(IStatusReply::STATUS_CODE_UI::Updating);
    EXPECT_FALSE(a == b);
}

}  // namespace
