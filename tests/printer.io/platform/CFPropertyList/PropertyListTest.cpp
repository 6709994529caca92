// The property-list layer: input that would hang, abort or overflow the stack is refused before
// libplist sees it, well-formed lists still read, and written lists read back unchanged.
#include "PropertyList.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "PrinterIOTestSupport.h"
#include "PropertyListScan.h"
#include "PropertyListWriter.h"
#include "SearchedPrinterStore.h"

namespace {

namespace fs = boost::filesystem;
namespace plist = printerIO::plist;
using piotest::Bytes;

// Reads two hex digits per byte, so "3c73" gives the bytes 0x3C and 0x73. The bound i + 1 < size
// drops an odd last digit, and a pair without any hex digit makes std::stoi throw, which fails the
// test that uses it.
Bytes Hex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// A refused input answers null; a caller that also wants the reason passes `failure`, which the
// table tests compare word for word.
plist::ValuePtr Parse(const Bytes& bytes, std::string* failure = nullptr) {
    return plist::ParseBytes(bytes.data(), bytes.size(), failure);
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Opens `depth` tags and then closes them all. Inside a dict a value needs a key before it, so
// each dict but the innermost gets one, and the innermost stays empty: depth 2 gives
// <dict><key>k</key><dict></dict></dict>. Without the keys the dict cases would be malformed for a
// second reason besides their depth.
std::string Nested(const std::string& tag, int depth) {
    std::string xml = "<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) {
        xml += "<" + tag + ">" + (tag == "dict" && i + 1 < depth ? "<key>k</key>" : "");
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</" + tag + ">";
    }
    return xml + "</plist>";
}

// A binary list: `depth` arrays, each holding the next, the last one empty. `loopTo` >= 0 makes
// the last array refer back to that object instead.
Bytes BinaryChain(uint32_t depth, int64_t loopTo = -1) {
    // The layout is the 8-byte magic, the objects, the offset table and a 32-byte trailer. For
    // depth 2 the first array takes bytes 8 to 12 and the empty one byte 13, the table starts at
    // 14 with two 4-byte entries, and the trailer starts at 22, so the list has 54 bytes.
    Bytes bytes = piotest::Text("bplist00");
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < depth; ++i) {
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        const bool last = i + 1 == depth;
        if (last && loopTo < 0) {
            // The high half of the marker byte means array and the low half is its element count,
            // so 0xA0 is an empty array and ends the chain without a reference.
            bytes.push_back(0xA0);
            continue;
        }
        // References are object indexes, not byte offsets: array i points to object i + 1, and the
        // last one to `loopTo`, which need not exist.
        const uint32_t ref = last ? static_cast<uint32_t>(loopTo) : i + 1;
        bytes.push_back(0xA1);
        // References are big-endian and 4 bytes wide; this width has to agree with the reference
        // size in the trailer.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(ref >> shift));
        }
    }
    // Taken before the table is appended, because from then on bytes.size() no longer marks where
    // the table starts.
    const uint64_t table = bytes.size();
    for (uint32_t offset : offsets) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(offset >> shift));
        }
    }
    Bytes trailer(32, 0);
    trailer[6] = 4;  // offset size
    trailer[7] = 4;  // reference size
    // Fills two big-endian 64-bit fields: the object count at byte 8 and the table's position at
    // byte 24. The field between them, the index of the top object, stays 0, so reading starts at
    // the first array of the chain.
    for (int i = 0; i < 8; ++i) {
        trailer[8 + i] = static_cast<uint8_t>(uint64_t{depth} >> (56 - 8 * i));
        trailer[24 + i] = static_cast<uint8_t>(table >> (56 - 8 * i));
    }
    return piotest::Cat(bytes, trailer);
}

// Runs `body` in a child process (the store is read once per process) and answers its exit
// status, or -1 when it did not end within 10 s or died by a signal.
int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it runs neither the exit handlers nor the static
    // destructors it inherited from the test process, and never returns into the test runner.
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    // Polls 1000 times with 10 ms between, about 10 s. A blocking waitpid would hang the whole run
    // together with the child; after the last poll the child is killed and then reaped, so no
    // zombie stays behind.
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // A child that died by a signal has no exit status. It answers -1, which differs from
            // the 0 a passing body returns.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// Reproducers libplist aborts on: a NUL inside a string value or key.
const char* const kXmlNulValue = "3c737472696e673e003c2f737472696e673e";
const char* const kBinaryNulValue =
    "62706c6973743030620061000008000000000000010100000000000000010000000000000000000000000000000d";
const char* const kBinaryNulKey =
    "62706c6973743030d1010262006100005178080b1000000000000001010000000000000003000000000000000000"
    "00000000000012";

class PropertyListTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { piotest::StartLog(); }
};

TEST_F(PropertyListTest, HarmfulInputIsRefusedBeforeLibplistSeesIt) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    // The 65-level cases here and the 64-level ones in WellFormedListsStillRead pin the limit from
    // both sides. BinaryChain(3, 0) runs through objects 0, 1, 2 and back to 0, BinaryChain(1, 0)
    // is an array that holds itself, and BinaryChain(2, 7) names object 7 in a list of two
    // objects.
    const std::vector<Case> cases = {
        {"XML value with NUL", Hex(kXmlNulValue), "NUL byte in XML text"},
        {"binary value with U+0000", Hex(kBinaryNulValue), "NUL character in a string"},
        {"binary key with U+0000", Hex(kBinaryNulKey), "NUL character in a string"},
        {"175000 nested XML arrays", piotest::Text(Nested("array", 175000)),
         "nesting deeper than 64"},
        {"65 nested XML dicts", piotest::Text(Nested("dict", 65)), "nesting deeper than 64"},
        {"binary chain of 300000", BinaryChain(300000), "nesting deeper than 64"},
        {"binary chain of 65", BinaryChain(65), "nesting deeper than 64"},
        {"binary cycle", BinaryChain(3, 0), "reference cycle"},
        {"binary self reference", BinaryChain(1, 0), "reference cycle"},
        {"binary reference out of range", BinaryChain(2, 7), "reference out of range"},
    };
    // The exact reason is compared, because a null result alone would also come from input that
    // was turned down for something else, such as a mistake in the builders above.
    for (const Case& c : cases) {
        std::string failure;
        EXPECT_EQ(nullptr, Parse(c.bytes, &failure)) << c.what;
        EXPECT_EQ(std::string("not a property list (") + c.reason + ")", failure) << c.what;
    }

    // The trailer is the last 32 bytes, so the byte just before it is the low byte of the last
    // table entry. With depth 2 that entry goes from 13 to 255, while the whole list has only 54
    // bytes. For these damaged lists only the refusal is checked, not its reason.
    Bytes badOffset = BinaryChain(2);
    badOffset[badOffset.size() - 32 - 1] = 0xFF;  // last offset-table entry points past the end
    EXPECT_EQ(nullptr, Parse(badOffset));
    Bytes badTrailer = BinaryChain(2);
    badTrailer[badTrailer.size() - 32 + 6] = 0;  // offset size 0
    EXPECT_EQ(nullptr, Parse(badTrailer));
    // A 2.4 MB chain is still below the size limit; 5 MiB of text is not.
    EXPECT_EQ(nullptr, Parse(Bytes(5u << 20, ' ')));
}

TEST_F(PropertyListTest, WellFormedListsStillRead) {
    EXPECT_NE(nullptr, Parse(piotest::Text(Nested("array", 64))));
    EXPECT_NE(nullptr, Parse(piotest::Text(Nested("dict", 64))));
    EXPECT_NE(nullptr, Parse(BinaryChain(64)));
    // The escaped < must not be taken for a tag, and the <array> inside the comment is never
    // closed, so a scan that counted it would see unbalanced nesting.
    EXPECT_NE(nullptr,
              Parse(piotest::Text("<plist><string>a&lt;b</string><!-- <array> --></plist>")));

    // The store fixture of the I/O tests, written by plistlib in both forms.
    for (bool binary : {false, true}) {
        const std::string path = binary ? "fixture.bin.plist" : "fixture.xml.plist";
        ASSERT_EQ(0, piotest::WritePlistWithPython(fs::absolute(path).string(),
                                                   piotest::kStandardStore, binary));
        plist::ValuePtr store = plist::ReadFile(path, false);
        ASSERT_NE(nullptr, store) << path;
        const plist::Value* address = plist::Member(plist::Member(store.get(), "P"), "InfoAddress");
        ASSERT_NE(nullptr, address);
        EXPECT_EQ(piotest::Text("addr-P"), *address->AsData());
    }
    // The test plug-in's Info.plist, and shared (uniqued) objects of a binary list.
    EXPECT_NE(nullptr,
              plist::ReadFile(std::string(TEST_PORT_BUNDLE) + "/Contents/Info.plist", false));
    // In binary form the outer array refers 40 times to one inner array, which refers 40 times to
    // one string. Reaching an object again by another path is not a cycle, so a check that merely
    // remembers visited objects would wrongly refuse this list.
    ASSERT_EQ(0, piotest::WritePlistWithPython(fs::absolute("shared.plist").string(),
                                               R"([["same"] * 40] * 40)", true));
    EXPECT_NE(nullptr, plist::ReadFile("shared.plist", false));
}

TEST_F(PropertyListTest, FilesThatAreNoListAnswerAtOnceWithTheirReason) {
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The reader therefore has to find out the file type without such an open, or this test hangs.
    ASSERT_EQ(0, ::mkfifo("fifo.plist", 0600));
    fs::create_directories("folder.plist");
    WriteBytes(fs::absolute("empty.plist").string(), {});
    WriteBytes(fs::absolute("nul.plist").string(), Hex(kXmlNulValue));
    // The link leads to a file that is refused for its NUL byte. Getting "a symlink" as the reason
    // in the table below shows that with noFollow the link is turned down before its target's
    // content is judged.
    fs::create_symlink("nul.plist", "link.plist");
    struct Case {
        const char* path;
        bool noFollow;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"missing.plist", false, "missing"},
        {"fifo.plist", false, "not a regular file"},
        {"folder.plist", false, "not a regular file"},
        {"empty.plist", false, "empty"},
        {"nul.plist", false, "not a property list (NUL byte in XML text)"},
        {"link.plist", true, "a symlink"},
    };
    for (const Case& c : cases) {
        std::string failure;
        EXPECT_EQ(nullptr, plist::ReadFile(c.path, c.noFollow, &failure)) << c.path;
        EXPECT_EQ(c.failure, failure) << c.path;
    }
}

// Looks for a line that names the function as "<tab>function:" and ends in a tab plus exactly
// `text`. With function F and text "bad", "<tab>F:<tab>bad" matches but "<tab>F:<tab>bad: more"
// does not. A log file that does not exist reads as no lines and answers false.
bool LogHas(const std::string& file, const std::string& function, const std::string& text) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("\t" + function + ":") != std::string::npos &&
            line.size() >= text.size() + 1 &&
            line.compare(line.size() - text.size() - 1, std::string::npos, "\t" + text) == 0) {
            return true;
        }
    }
    return false;
}

// The store is read inside a one-time initialisation, so a FIFO there would block every later
// lookup of the process; each case runs in its own child, with a log of its own.
TEST_F(PropertyListTest, AStoreThatIsNoListIsReadAsEmptyAndItsReasonLogged) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
        const char* logged;  // null: nothing logged
        size_t entries;
    };
    // `entries` is the size of the dictionary the store must load as. It is 0 for an unusable
    // file, but 2 for {"A": 1, "B": {}}: the entry that is no dictionary is logged and still kept.
    const std::vector<Case> cases = {
        {"FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file", 0},
        {"folder", [](const std::string& p) { fs::create_directories(p); }, "not a regular file",
         0},
        {"NUL value", [](const std::string& p) { WriteBytes(p, Hex(kXmlNulValue)); },
         "not a property list (NUL byte in XML text)", 0},
        {"binary NUL value", [](const std::string& p) { WriteBytes(p, Hex(kBinaryNulValue)); },
         "not a property list (NUL character in a string)", 0},
        {"binary NUL key", [](const std::string& p) { WriteBytes(p, Hex(kBinaryNulKey)); },
         "not a property list (NUL character in a string)", 0},
        {"array", [](const std::string& p) { piotest::WritePlistWithPython(p, "[1]"); },
         "not a dictionary", 0},
        {"entry kept, reason logged",
         [](const std::string& p) { piotest::WritePlistWithPython(p, R"({"A": 1, "B": {}})"); },
         "entry not a dictionary: A", 2},
        {"missing", [](const std::string&) {}, nullptr, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string store = piotest::StorePath();
        // Each case plants its file at the same path, so whatever the case before left there, be
        // it a FIFO, a folder or a file, has to go first.
        fs::remove_all(store);
        c.plant(store);
        const std::string log = "store-" + std::to_string(++n);
        const size_t entries = c.entries;
        // This process must not have read the store before the fork, since a child would inherit
        // the finished initialisation and see the old result. A read that blocks on the FIFO ends
        // as status -1 instead of stopping the run.
        const int status = InChild([log, entries] {
            // The path is given without its extension; the log is looked up below as `log` plus
            // ".log".
            nuvel::Logger::GetLogger()->SetLogFilePath(log);
            plist::ValuePtr loaded = printerIO::store::AllPrintersInfo();
            return loaded->AsDict() != nullptr && loaded->AsDict()->size() == entries ? 0 : 1;
        });
        EXPECT_EQ(0, status) << c.what;
        if (c.logged != nullptr) {
            EXPECT_TRUE(LogHas(log + ".log", "AllPrintersInfo",
                               std::string("searched-printer store unreadable: ") + c.logged))
                << c.what;
        } else {
            // Passes both when the child wrote no log at all and when its log lacks this message.
            EXPECT_FALSE(fs::exists(log + ".log") &&
                         LogHas(log + ".log", "AllPrintersInfo",
                                "searched-printer store unreadable: missing"))
                << "a missing store is no fault";
        }
    }
}

TEST_F(PropertyListTest, WrittenListsReadBackUnchanged) {
    plist::Dict entry;
    // The explicit length 3 keeps the NUL, where a plain C string would end after "a". A NUL is
    // refused in strings but is legal in data, so printer addresses may contain it.
    entry["InfoAddress"] =
        std::make_shared<const plist::Value>(piotest::Text(std::string("a\0b", 3)));
    entry["InfoIOXType"] = std::make_shared<const plist::Value>(plist::Value::Integer{4});
    // Does not fit a signed 32-bit integer, so a writer that narrowed it would bring it back as
    // -1.
    entry["Big"] = std::make_shared<const plist::Value>(plist::Value::Integer{0xFFFFFFFFu});
    // Mixes UTF-8 with the characters <, > and &, which have to be escaped in the XML and restored
    // on reading.
    entry["Name"] = std::make_shared<const plist::Value>(std::string("B\xc3\xbcro <1> & 2"));
    entry["When"] = std::make_shared<const plist::Value>(plist::Value::Date{700000000, 0});
    entry["Flag"] = std::make_shared<const plist::Value>(true);
    entry["Ratio"] = std::make_shared<const plist::Value>(0.5);
    entry["List"] = std::make_shared<const plist::Value>(
        plist::Array{std::make_shared<const plist::Value>(std::string("x"))});
    // A default-constructed value holds nothing that can be written. Inside a dict its key is left
    // out along with it, and as the root it gives an empty text; both are checked below.
    entry["Skipped"] = std::make_shared<const plist::Value>();
    const plist::Value root(plist::Dict{{"P", std::make_shared<const plist::Value>(entry)}});

    const std::string xml = plist::ToXml(root);
    plist::ValuePtr back = Parse(piotest::Text(xml));
    ASSERT_NE(nullptr, back) << xml;
    const plist::Value* e = plist::Member(back.get(), "P");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(piotest::Text(std::string("a\0b", 3)), *plist::Member(e, "InfoAddress")->AsData());
    EXPECT_EQ(4u, plist::Member(e, "InfoIOXType")->AsInteger()->bits);
    EXPECT_EQ(0xFFFFFFFFu, plist::Member(e, "Big")->AsInteger()->bits);
    EXPECT_EQ("B\xc3\xbcro <1> & 2", *plist::Member(e, "Name")->AsString());
    ASSERT_NE(nullptr, plist::Member(e, "When")->AsDate()) << "a date is kept as a date";
    EXPECT_EQ(700000000, plist::Member(e, "When")->AsDate()->seconds);
    EXPECT_TRUE(*plist::Member(e, "Flag")->AsBool());
    EXPECT_EQ(0.5, *plist::Member(e, "Ratio")->AsReal());
    EXPECT_EQ("x", *plist::Member(e, "List")->AsArray()->front()->AsString());
    EXPECT_EQ(nullptr, plist::Member(e, "Skipped"));
    EXPECT_EQ("", plist::ToXml(plist::Value()));

    // A date read from a file survives a rewrite.
    ASSERT_EQ(0, piotest::WritePlistWithPython(
                     fs::absolute("dated.plist").string(),
                     "{'D': __import__('datetime').datetime(2020, 1, 2, 3, 4, 5)}"));
    plist::ValuePtr dated = plist::ReadFile("dated.plist", false);
    ASSERT_NE(nullptr, dated);
    ASSERT_NE(nullptr, plist::Member(dated.get(), "D")->AsDate());
    // Compares a date read from a file with the same date after writing and parsing, so it needs
    // no fixed number of seconds and holds whatever the epoch is.
    plist::ValuePtr again = Parse(piotest::Text(plist::ToXml(*dated)));
    EXPECT_EQ(plist::Member(dated.get(), "D")->AsDate()->seconds,
              plist::Member(again.get(), "D")->AsDate()->seconds);
}

TEST_F(PropertyListTest, AtomicWriteReplacesTheFileOrNothing) {
    fs::create_directories("out");
    const plist::Value value(
        plist::Dict{{"K", std::make_shared<const plist::Value>(std::string("v"))}});
    ::umask(077);
    ASSERT_TRUE(plist::WriteFileAtomic("out/a.plist", value));
    struct stat st {};
    ASSERT_EQ(0, ::stat("out/a.plist", &st));
    // The umask of 077 set above would reduce 0644 to 0600 on a normally created file. Finding
    // 0644 shows that the writer sets the mode itself and does not depend on the umask of the
    // calling process.
    EXPECT_EQ(0644u, st.st_mode & 0777u) << "readable by agents of other users";
    EXPECT_EQ("v", *plist::Member(plist::ReadFile("out/a.plist", false).get(), "K")->AsString());

    // A symlink at the path is replaced; its target stays as it was.
    WriteBytes(fs::absolute("target.txt").string(), piotest::Text("keep"));
    fs::create_symlink(fs::absolute("target.txt"), "out/b.plist");
    ASSERT_TRUE(plist::WriteFileAtomic("out/b.plist", value));
    EXPECT_FALSE(fs::is_symlink("out/b.plist"));
    std::ifstream target("target.txt");
    EXPECT_EQ("keep", std::string(std::istreambuf_iterator<char>(target), {}));

    // A folder at the path, a missing folder and a value with nothing to write fail.
    fs::create_directories("out/dir.plist");
    EXPECT_FALSE(plist::WriteFileAtomic("out/dir.plist", value));
    EXPECT_FALSE(plist::WriteFileAtomic("nowhere/c.plist", value));
    EXPECT_FALSE(plist::WriteFileAtomic("out/d.plist", plist::Value()));
    // Lists what all the writes above left in the folder. d.plist must be missing, because a value
    // with nothing to write may not even create an empty file, and dir.plist is the folder that
    // could not be replaced.
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator("out")) {
        left.push_back(e.path().filename().string());
    }
    // The order of a directory iterator is unspecified, so the names are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"a.plist", "b.plist", "dir.plist"}), left)
        << "no temporary file is left";
}

}  // namespace
