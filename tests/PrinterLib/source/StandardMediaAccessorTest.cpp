/*
 * Checks how media settings for a printer model are found on disk, read from JSON and answered per
 * bank and region. Building an accessor picks a path, either the model's own file or the shared
 * fallback; the bounds and media questions then expose what was read from it. Each test writes its
 * files under a folder that SetUp empties, then compares the bounds as "min/max" and the media as
 * JSON text. An unreadable or unusable file shows as "0/0" and "{}", whereas a model object of the
 * wrong shape raises an exception.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <stdexcept>
#include <string>

#include <picojson.h>

#include "StandardMediaAccessor.h"
#include "SystemRoot.h"

namespace fs = boost::filesystem;

namespace {

// Used both as the stem of the model's file name and as the member looked up inside the JSON root,
// so the two have to agree.
const char kModel[] = "RX-K5300W Series";

// A model object of banks 31..33 for region "20": bank 31 complete, 32 without "region".
const char kValid[] = R"({"RX-K5300W Series": {"min": 31, "max": 33,
    "31": {"MediaID": 1001, "Name": "bank", "Both": "bank", "readonly": false,
           "region": {"20": {"Both": "region", "Extra": 1}, "30": {"Other": 2}}},
    "32": {"MediaID": 7},
    "33": {"No": 5, "region": {"20": {}}}}})";

class StandardMediaAccessorTest : public ::testing::Test {
  protected:
    // Starting from an emptied folder matters because a leftover model file would take precedence
    // over the fallback a test writes.
    void SetUp() override {
        fs::remove_all(Dock());
        fs::create_directories(Dock() + "StandardMedia");
    }

    static std::string Dock() {
        return nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel MediaDock/");
    }
    static std::string ModelFile() { return Dock() + "StandardMedia/" + kModel + ".dat"; }
    static std::string Fallback() { return Dock() + "StandardMedia_1.dat"; }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    static StandardMediaAccessor Make(const std::string& model = kModel,
                                      const std::string& base = Dock()) {
        return StandardMediaAccessor(nuvel::String(base), nuvel::String(model),
                                     nuvel::String("20"));
    }
    static std::string Bounds(StandardMediaAccessor& accessor) {
        return std::to_string(accessor.GetMinBank()) + "/" + std::to_string(accessor.GetMaxBank());
    }
    // picojson keeps object members in a sorted map, so the expected texts list names
    // alphabetically, not in file order.
    static std::string Media(StandardMediaAccessor& accessor, int bank) {
        return picojson::value(accessor.GetMedia(bank)).serialize();
    }
};

// The blocks build on each other's files: the second removes the model file, the third the
// fallback, and the fourth puts a folder where the model file was. A new accessor is built in
// each, after the files are in place.
TEST_F(StandardMediaAccessorTest, ChoosesTheModelFileThenTheFallback) {
    {
        Write(ModelFile(), kValid);
        Write(Fallback(), "not json");
        StandardMediaAccessor accessor = Make();
        EXPECT_EQ("31/33", Bounds(accessor)) << "model file read, fallback never touched";
    }
    {
        fs::remove(ModelFile());
        Write(Fallback(), kValid);
        StandardMediaAccessor accessor = Make();
        EXPECT_EQ("31/33", Bounds(accessor)) << "fallback read";
    }
    {
        fs::remove(Fallback());
        StandardMediaAccessor accessor = Make();
        EXPECT_EQ("0/0", Bounds(accessor));
        EXPECT_EQ("{}", Media(accessor, 31));
    }
    {
        // Anything at the model path keeps it, a folder too: the read fails, no fallback.
        Write(Fallback(), kValid);
        fs::create_directory(ModelFile());
        StandardMediaAccessor accessor = Make();
        EXPECT_EQ("0/0", Bounds(accessor));
    }
}

// With an empty base the path is just "StandardMedia/<model>.dat", relative to the current
// directory.
TEST_F(StandardMediaAccessorTest, EmptyBaseResolvesAgainstTheWorkingDirectory) {
    const fs::path work = fs::current_path() / "cwd-relative";
    fs::create_directories(work / "StandardMedia");
    Write((work / "StandardMedia" / (std::string(kModel) + ".dat")).string(), kValid);
    const fs::path before = fs::current_path();
    fs::current_path(work);
    std::string bounds;
    {
        StandardMediaAccessor accessor = Make(kModel, "");
        // The bounds are fetched while the working directory is still changed, because a relative
        // path must resolve there at the time of reading. The comparison waits until the old
        // directory is restored, so a failed expectation can't affect later tests.
        bounds = Bounds(accessor);
    }
    fs::current_path(before);
    EXPECT_EQ("31/33", bounds);
}

// The link points at itself, so the path can't be resolved. That is an error rather than a plain
// "not there", and it comes out of construction instead of leading to the fallback.
TEST_F(StandardMediaAccessorTest, SymlinkLoopOnThePathRaises) {
    fs::create_symlink(ModelFile(), ModelFile());
    EXPECT_THROW(Make(), fs::filesystem_error);
}

TEST_F(StandardMediaAccessorTest, UnsafeModelNamesReadNoFile) {
    // A valid file at every place a traversal could reach, holding the unsafe names too.
    std::string all = R"({"RX-K5300W Series": {"min": 31, "max": 33}})";
    for (const char* name : {"../x", "a/b", ".", "..", ""}) {
        // Removing the root's closing brace reopens the object for one more member; the appended
        // text ends in two braces and closes it again.
        all.pop_back();
        all += std::string(", \"") + name + R"(": {"min": 31, "max": 33}})";
    }
    Write(Fallback(), all);
    Write(Dock() + "x.dat", all);
    // These names are what "." , ".." and the empty name give once ".dat" is appended. With
    // readable files there, a "0/0" answer comes from refusing the name, not from a missing file.
    Write(Dock() + "StandardMedia/..dat", all);
    Write(Dock() + "StandardMedia/...dat", all);
    Write(Dock() + "StandardMedia/.dat", all);
    fs::create_directories(Dock() + "StandardMedia/a");
    Write(Dock() + "StandardMedia/a/b.dat", all);
    for (const char* name : {"../x", "a/b", ".", "..", ""}) {
        StandardMediaAccessor accessor = Make(name);
        EXPECT_EQ("0/0", Bounds(accessor)) << name;
        EXPECT_EQ("{}", Media(accessor, 31)) << name;
    }
    StandardMediaAccessor safe = Make();
    EXPECT_EQ("31/33", Bounds(safe)) << "the same fallback serves a safe name";
}

TEST_F(StandardMediaAccessorTest, AnswersMergeBankAndRegion) {
    Write(ModelFile(), kValid);
    StandardMediaAccessor accessor = Make();
    // On a clash the bank's member wins over the region's, so "Both" stays "bank", while "Extra"
    // is added from the region. "readonly" is forced to true although the bank says false, and
    // "No" is filled in with 31 because neither side has it.
    EXPECT_EQ(R"({"Both":"bank","Extra":1,"MediaID":1001,"Name":"bank","No":31,"readonly":true})",
              Media(accessor, 31));
    EXPECT_EQ(R"({"No":32,"readonly":true})", Media(accessor, 32)) << "no region: minimal answer";
    // The empty region entry still counts as present, so the bank's own "No" of 5 is kept instead
    // of the bank number.
    EXPECT_EQ(R"({"No":5,"readonly":true})", Media(accessor, 33));
    // 30 and 34 lie just outside the inclusive range 31 to 33 and get an empty object, not the
    // minimal answer.
    EXPECT_EQ("{}", Media(accessor, 30));
    EXPECT_EQ("{}", Media(accessor, 34));

    StandardMediaAccessor otherRegion(nuvel::String(Dock()), nuvel::String(kModel),
                                      nuvel::String("99"));
    EXPECT_EQ(R"({"No":31,"readonly":true})", Media(otherRegion, 31));
}

// Fractional bounds are truncated, so 31.9 and 40.2 give 31 and 40, and a bank in range without an
// entry gets the minimal answer. With the bounds swapped to 40 and 31 no bank fits, even though
// "35" has an entry. Text after the root object is ignored, and a bank that is a number instead of
// an object is treated like one without a region.
TEST_F(StandardMediaAccessorTest, ContentTable) {
    struct Row {
        const char* text;
        const char* bounds;
        int bank;
        const char* media;
    } rows[] = {
        {R"({"RX-K5300W Series": {"min": 31.9, "max": 40.2}})", "31/40", 35,
         R"({"No":35,"readonly":true})"},
        {R"({"RX-K5300W Series": {"min": 40, "max": 31, "35": {}}})", "40/31", 35, "{}"},
        {R"({"RX-K5300W Series": {"min": 31, "max": 31,
             "31": {"No": 5, "region": {"20": {}}}}} trailing text)",
         "31/31", 31, R"({"No":5,"readonly":true})"},
        // Without a region entry the bank's own members are not answered.
        {R"({"RX-K5300W Series": {"min": 31, "max": 31, "31": {"No": 5, "A": 1}}})", "31/31", 31,
         R"({"No":31,"readonly":true})"},
        {R"({"RX-K5300W Series": {"min": 31, "max": 31, "31": 3}})", "31/31", 31,
         R"({"No":31,"readonly":true})"},
    };
    for (const Row& row : rows) {
        Write(ModelFile(), row.text);
        StandardMediaAccessor accessor = Make();
        EXPECT_EQ(row.bounds, Bounds(accessor)) << row.text;
        EXPECT_EQ(row.media, Media(accessor, row.bank)) << row.text;
    }
}

// An empty object, an array and cut-off JSON don't settle the accessor's state. The same accessor
// reads the file again at the next question, so 0/0 becomes 31/33 without building a new one.
TEST_F(StandardMediaAccessorTest, UnusableRootsLeaveItUnreadUntilTheFileIsReplaced) {
    for (const char* text : {"{}", "[]", "{\"RX-K5300W Series\": "}) {
        Write(ModelFile(), text);
        StandardMediaAccessor accessor = Make();
        EXPECT_EQ("0/0", Bounds(accessor)) << text;
        Write(ModelFile(), kValid);
        EXPECT_EQ("31/33", Bounds(accessor)) << "read again after " << text;
    }
}

TEST_F(StandardMediaAccessorTest, DeeplyNestedFileReadsAsInvalidInsteadOfCrashing) {
    const int depth = 60000;
    std::string text = R"({"RX-K5300W Series": {"min": 31, "max": 33, "x": )";
    for (int i = 0; i < depth; ++i) {
        text += "{\"a\":";
    }
    // As many braces are closed as were opened, plus two for the model object and the root. The
    // text is therefore well-formed JSON, and its nesting alone makes it unacceptable.
    text += "1" + std::string(depth, '}') + "}}";
    Write(ModelFile(), text);
    StandardMediaAccessor accessor = Make();
    EXPECT_EQ("0/0", Bounds(accessor));
    EXPECT_EQ("{}", Media(accessor, 31));
}

// Here the root is a non-empty object, but the model's part can't be used: a bound is text,
// missing or too large for an int, the model is an array, or its member is absent. Unlike an empty
// root, this raises.
TEST_F(StandardMediaAccessorTest, MistypedModelObjectRaisesFromInit) {
    for (const char* text : {R"({"RX-K5300W Series": {"min": "31", "max": 80}})",
                             R"({"RX-K5300W Series": {"min": 1e300, "max": 80}})",
                             R"({"RX-K5300W Series": {"min": 31, "max": -1e300}})",
                             R"({"RX-K5300W Series": {"min": 31}})",
                             R"({"RX-K5300W Series": [31, 80]})", R"({"Other": {}})"}) {
        Write(ModelFile(), text);
        // Construction stays outside the expectation because it must succeed; the exception
        // belongs to the first question.
        StandardMediaAccessor accessor = Make();
        EXPECT_THROW(accessor.GetMinBank(), std::runtime_error) << text;
    }
}

}  // namespace
