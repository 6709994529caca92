// The search's entry checks and its store file: an empty callback, a missing supported-model
// list, a store path that cannot be written, and the atomic replacement of the store.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "PrinterIOFacade.h"
#include "SearchTestSupport.h"
#include "SearchedPrinterStore.h"

namespace {

namespace fs = boost::filesystem;
using searchtest::Port;

class SearchEntryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        piotest::StartLog();
        piotest::InstallPluginBundle();
    }
    void SetUp() override {
        if (!searchtest::AddSourceAddresses({"192.0.2.20"})) {
            GTEST_SKIP() << "no private network";
        }
        piotest::Port()->Reset();
        piotest::Script([](TestPortScript& s) {
            s.localPorts = searchtest::ListXml({{"192.0.2.30", "NEW", 4, "\x01", "192.0.2.30"}});
        });
    }
};

// One process: the store is read once, so the cases run in this order.
TEST_F(SearchEntryTest, EntryChecksThenStoreWrites) {
    const std::string store = piotest::StorePath();
    ASSERT_EQ(0, piotest::WritePlistWithPython(
                     store, R"({"OLD": {"InfoAddress": b"old", "InfoIOXType": 4}})"));
    const std::string before = searchtest::ReadAll(store);
    ASSERT_EQ(1u, printerIO::store::AllPrintersInfo()->AsDict()->size()) << "read once, now";
    testsupport::LndpResponder responder({searchtest::QuickReply()});
    ASSERT_TRUE(responder.IsBound());

    // An empty callback: nothing happens at all.
    EXPECT_EQ(BadArguments, printerIO::ISearchPrinter::Search(printerIO::SearchPrintersCallback(),
                                                              {"192.0.2.30"}, {}, false));
    std::vector<printerIO::PrinterVO> untouched(1);
    untouched[0].agentID = nuvel::String("keep");

    // No supported-model list: NoFile after the discovery stopped; the store stays.
    const searchtest::Outcome noList = searchtest::Search({}, {}, false);
    EXPECT_EQ(NoFile, noList.result);
    EXPECT_EQ(0, noList.callbacks);
    EXPECT_EQ(NoFile, printerIO::PrinterIOFacade::SearchPrinters(untouched));
    ASSERT_EQ(1u, untouched.size()) << "the caller's vector is untouched on failure";
    EXPECT_EQ("keep", untouched[0].agentID.ToUTF8String());
    EXPECT_EQ(before, searchtest::ReadAll(store));
    EXPECT_EQ(2u, responder.Requests().size()) << "the discovery starts before the list is read";
    EXPECT_TRUE(piotest::Calls("enumerate").empty());

    // A store path that cannot be replaced: OK all the same, one log line, and the in-memory
    // store has the new printer.
    searchtest::WriteSupportList();
    fs::remove(store);
    fs::create_directories(store + "/inside");
    const searchtest::Outcome unwritable = searchtest::Search({}, {}, false);
    EXPECT_EQ(OK, unwritable.result);
    EXPECT_EQ(1, unwritable.callbacks);
    EXPECT_TRUE(piotest::HasLogLine("Search", "store write failed: " + store));
    std::vector<uint8_t> address;
    EXPECT_TRUE(printerIO::store::CopyPrinterAddress("192.0.2.30:NEW", &address, nullptr));
    EXPECT_EQ(piotest::Text("addr"), address);
    EXPECT_NE(nullptr, searchtest::Find(unwritable, "OLD"))
        << "the earlier entry is still reported";

    // A symlink at the store path is replaced, its target untouched; no temporary file stays.
    fs::remove_all(store);
    const std::string target = (fs::current_path() / "elsewhere.plist").string();
    std::ofstream(target) << "keep";
    fs::create_symlink(target, store);
    std::vector<printerIO::PrinterVO> found;
    EXPECT_EQ(OK, printerIO::PrinterIOFacade::SearchPrinters(found));
    EXPECT_NE(nullptr, searchtest::Find(searchtest::Outcome{OK, 1, found}, "192.0.2.30:NEW"));
    EXPECT_FALSE(fs::is_symlink(store));
    EXPECT_EQ("keep", searchtest::ReadAll(target));
    for (const fs::directory_entry& e : fs::directory_iterator(piotest::SupportFolder())) {
        EXPECT_EQ("com.nuvel.SearchedPrinterList.plist", e.path().filename().string())
            << "left in the support folder";
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(store.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777u);
    EXPECT_EQ(0, searchtest::CheckStoreWithPython(
                     "e = s['192.0.2.30:NEW']\n"
                     "assert isinstance(e['InfoAddress'], bytes), e\n"
                     "assert type(e['InfoIOXType']) is int and e['InfoIOXType'] == 4, e\n"
                     "assert type(e['QWAgencyInfoPrinterAttributes']) is int, e\n"
                     "assert e['QWAgencyInfoPrinterAttributes'] == 9, e\n"
                     "assert e['InfoPrinterName'] == 'NUVEL NEW', e\n"
                     "assert e['InfoTargetName'] == '192.0.2.30:NEW', e\n"
                     "assert isinstance(s['QWAgencyInfoIP_MACAddress'], dict), s\n"
                     "assert 'OLD' in s, s\n"));

    // An exception of the caller's callback reaches the caller; the search lock is released.
    EXPECT_THROW(printerIO::ISearchPrinter::Search(
                     [](std::vector<printerIO::PrinterVO>&&) { throw std::runtime_error("host"); },
                     {}, {}, false),
                 std::runtime_error);
    EXPECT_EQ(OK, searchtest::Search({}, {}, false).result);
}

}  // namespace
