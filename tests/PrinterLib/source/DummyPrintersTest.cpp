// The dummy printers of the device search, read from "printers/dummy.dat" in the current
// directory and registered through the real facade registry.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "FacadeFixture.h"
#include "PrinterLibFacade.h"
#include "SearchedPrinterInfo.h"
#include "TraceLines.h"

namespace {

using PrinterLib::PrinterLibFacade;
using PrinterLib::SearchedPrinterInfo;

// The tests share one relative path, so each starts by deleting the folder, and two processes
// running in the same directory would disturb each other.
class DummyPrintersTest : public facadetest::FacadeTest {
  protected:
    // Also clears the directory that AMissingFileAddsNothing leaves at the file's path. A folder
    // that does not exist is no error.
    void SetUp() override { boost::filesystem::remove_all("printers"); }

    static std::vector<SearchedPrinterInfo> Read(const std::string& content) {
        boost::filesystem::create_directories("printers");
        // The temporary stream closes at the end of this statement, so the content is written
        // before the read below. Opening truncates, so a repeated call sees only its own content;
        // binary mode keeps "\r" and "\n" as given.
        std::ofstream("printers/dummy.dat", std::ios::binary) << content;
        std::vector<SearchedPrinterInfo> records;
        PrinterLibFacade::CreateDummyPrinterInfo(records);
        return records;
    }

    // Flattens a record so that one comparison covers it. The order is not that of the file:
    // serial (field 3) comes first, and field 1 comes last, twice, as name and agentID.
    static std::vector<std::string> Values(const SearchedPrinterInfo& r) {
        const PrinterLib::PrinterInfoValue& v = r.info;
        return {v.serial.ToUTF8String(), v.modelName.ToUTF8String(), v.IP.ToUTF8String(),
                v.IPv6.ToUTF8String(),   v.regionID.ToUTF8String(),  v.firmVersion.ToUTF8String(),
                r.name.ToUTF8String(),   r.agentID.ToUTF8String()};
    }
};

TEST_F(DummyPrintersTest, APrinterLineRegistersABoundDummyFacade) {
    const std::vector<SearchedPrinterInfo> records =
        Read("P1,RX-K5300W,SN1,1.00,10.0.0.2,,R1,TCP\n");
    ASSERT_EQ(1u, records.size());
    const SearchedPrinterInfo& r = records[0];
    EXPECT_EQ(
        (std::vector<std::string>{"SN1", "RX-K5300W", "10.0.0.2", "", "R1", "1.00", "P1", "P1"}),
        Values(r));
    EXPECT_EQ(0u, r.attributes);
    EXPECT_FALSE(r.online);
    EXPECT_FALSE(r.isNew);
    EXPECT_TRUE(r.queueNames.empty());

    PrinterLib::FacadeHandle facade = PrinterLibFacade::GetInstance(nuvel::String("P1"));
    ASSERT_TRUE(facade);
    EXPECT_EQ(21u, facade->GetAttributes());
    EXPECT_EQ("SN1", facade->GetInfo().serial.ToUTF8String());
    EXPECT_TRUE(facade->IsDummy());
    // Done last because it ends the dummy state that the check above relies on.
    facade->ClearParams(false);
    EXPECT_FALSE(facade->IsDummy());
}

TEST_F(DummyPrintersTest, LineTable) {
    struct Case {
        std::string line;
        std::vector<std::string> values;  // empty: skipped
        uint32_t word;
    };
    // Fields missing at the end repeat the last one present: "a,b,c" gives "c" from field 3 on. A
    // trailing empty field counts as missing, so "x,b," repeats "b", while empty fields in the
    // middle stay empty. A final "\r" is dropped before "TCP" is compared, and the comparison is
    // case-sensitive: "tcp" gets 38, not 21.
    const Case cases[] = {
        {"a,b,c", {"c", "b", "c", "c", "c", "c", "a", "a"}, 38},
        {"x,b,", {"b", "b", "b", "b", "b", "b", "x", "x"}, 38},
        {"#x", {}, 0},
        {"", {}, 0},
        {"\r", {}, 0},
        {"P2,M,S2,1,,,R,TCP\r", {"S2", "M", "", "", "R", "1", "P2", "P2"}, 21},
        {"P4,M,S4,1,,,R,tcp", {"S4", "M", "", "", "R", "1", "P4", "P4"}, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<SearchedPrinterInfo> records = Read(c.line + "\n");
        if (c.values.empty()) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(c.values, Values(records[0]));
        // Each kept row has its own name, so the lookup cannot find the facade of an earlier row.
        PrinterLib::FacadeHandle facade = PrinterLibFacade::GetInstance(records[0].name);
        ASSERT_TRUE(facade);
        EXPECT_EQ(c.word, facade->GetAttributes());
        EXPECT_EQ(records[0].info.serial, facade->GetInfo().serial);
        EXPECT_TRUE(facade->IsDummy());
    }
}

TEST_F(DummyPrintersTest, AnInvalidSerialBindsNothingAndIsLoggedOnce) {
    testsupport::TraceLines log;
    const std::vector<SearchedPrinterInfo> records = Read("P3,M,../x,1,,,R,TCP\n");
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("../x", records[0].info.serial.ToUTF8String()) << "the record keeps field 3";
    PrinterLib::FacadeHandle facade = PrinterLibFacade::GetInstance(nuvel::String("P3"));
    ASSERT_TRUE(facade);
    // The record and the facade differ here: the refused serial stays in the record but never
    // reaches the facade, which is still registered as a dummy.
    EXPECT_EQ("", facade->GetInfo().serial.ToUTF8String());
    EXPECT_TRUE(facade->IsDummy());
    EXPECT_EQ(1u, log.Count("CreateDummyPrinterInfo", "invalid serial number ignored: Li4veA"));
    EXPECT_EQ(1u, log.CountRaw("invalid serial number ignored"));
}

TEST_F(DummyPrintersTest, RecordsFollowTheFileAndAreAppended) {
    boost::filesystem::create_directories("printers");
    std::ofstream("printers/dummy.dat", std::ios::binary)
        << "# dummy printers\nD1,M,SD1,1,,,R,TCP\n\nD2,M,SD2,2,,,R,USB";
    // One record is present beforehand, so the expected size is 1 + 2; the comment line and the
    // blank line add nothing.
    std::vector<SearchedPrinterInfo> records(1);
    records[0].name = nuvel::String("earlier");
    PrinterLibFacade::CreateDummyPrinterInfo(records);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("earlier", records[0].name.ToUTF8String());
    EXPECT_EQ("D1", records[1].name.ToUTF8String());
    EXPECT_EQ("D2", records[2].name.ToUTF8String()) << "the last line needs no line feed";
}

TEST_F(DummyPrintersTest, AMissingFileAddsNothing) {
    std::vector<SearchedPrinterInfo> records;
    PrinterLibFacade::CreateDummyPrinterInfo(records);
    EXPECT_TRUE(records.empty());
    // A directory now occupies the path, so the path exists but cannot be read as a file.
    boost::filesystem::create_directories("printers/dummy.dat");
    PrinterLibFacade::CreateDummyPrinterInfo(records);
    EXPECT_TRUE(records.empty()) << "a folder at the path reads as no file";
}

}  // namespace
