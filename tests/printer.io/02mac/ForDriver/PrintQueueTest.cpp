// Print queues through a private scheduler (tests/support/private-cupsd), with the fixture
// driver parameter list beside the program (model DeviceID "RX-K5300W"): the queue list, the
// queue ports (ZPTPortMaker) and their cache (EnumPrinters), over the fake connection-address
// framework.

#include <dlfcn.h>

#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "DriverFixtures.h"
#include "EnumPrinters.h"
#include "FakeKnoSupport.h"
#include "PrivateCupsd.h"
#include "RDAPrinterListForSDK.h"
#include "ZPTPortMaker.h"

namespace {

namespace fs = boost::filesystem;
using printerIO::plist::Value;
using printerIO::plist::ValuePtr;

// These are the DeviceID texts expected in the queue list; the first also serves as the series
// filter for ports and printers.
const char kGoodModel[] = "NUVEL RX-K5300W Series";
const char kMarkedModel[] = "NUVEL RX-Z1 Series";

// TMPDIR points here, so a PPD copy left behind shows up as a file in an otherwise empty folder.
std::string PpdTempFolder() {
    return privatecupsd::Root() + "/ppd-tmp";
}

// Set and deleted by SchedulerEnvironment; the tests use it to count the requests the scheduler
// received.
privatecupsd::Scheduler* g_scheduler = nullptr;

// One scheduler for the program, with these queues:
//   NoPpd (no PPD), Unsupported (a model not in the list), NoModel (no model name),
//   Good ("Good Queue", the listed model) with the lpoptions instance Good/copies,
//   Marked (another model, marked as a supported one by its PPD).
class SchedulerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The folders and both variables must be in place before the scheduler and lpoptions
        // start, because child processes take over the environment as it is at that moment.
        fs::create_directories(privatecupsd::Root() + "/home");
        fs::create_directories(PpdTempFolder());
        ::setenv("HOME", (privatecupsd::Root() + "/home").c_str(), 1);
        ::setenv("TMPDIR", PpdTempFolder().c_str(), 1);
        g_scheduler = new privatecupsd::Scheduler();
        status_ = g_scheduler->Start();
        if (status_ == 77) {
            // CTest's skip status: a scheduler that cannot run here is never a pass.
            std::fprintf(stderr, "no private scheduler can run here; skipping\n");
            std::exit(77);
        }
        // ASSERT macros return from SetUp at the first failure, so queues are added only to a
        // scheduler that started.
        ASSERT_EQ(0, status_);
        using driverfixtures::FixturePath;
        ASSERT_EQ(0, g_scheduler->AddQueue("NoPpd", "", ""));
        ASSERT_EQ(0, g_scheduler->AddQueue("Unsupported", FixturePath("z1-absent.ppd"), ""));
        ASSERT_EQ(0, g_scheduler->AddQueue("NoModel", FixturePath("no-model.ppd"), ""));
        ASSERT_EQ(0, g_scheduler->AddQueue("Good", FixturePath("k5300-absent.ppd"), "Good Queue"));
        ASSERT_EQ(0, g_scheduler->AddQueue("Marked", FixturePath("z1-true.ppd"), ""));
        // The instance is saved under the private HOME, which the next check confirms. The list
        // test still expects a single record for Good, so an instance must not count as a queue of
        // its own.
        ASSERT_EQ(0,
                  privatecupsd::Run("lpoptions -h " + privatecupsd::Quote(g_scheduler->Socket()) +
                                    " -p Good/copies -o copies=2 >/dev/null"));
        ASSERT_TRUE(fs::exists(privatecupsd::Root() + "/home/.cups/lpoptions"));
    }
    void TearDown() override {
        delete g_scheduler;
        g_scheduler = nullptr;
    }
    static int status_;
};
// Stays -1 until Start has returned, so a test cannot mistake an environment that never ran for a
// started scheduler.
int SchedulerEnvironment::status_ = -1;

// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the environment and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SchedulerEnvironment);

std::string Text(const ValuePtr& dict, const char* key) {
    const Value* member = printerIO::plist::Member(dict.get(), key);
    return member != nullptr && member->AsString() != nullptr ? *member->AsString() : "<none>";
}

// The same for data members: the bytes are taken over one to one, without any decoding.
std::string DataText(const ValuePtr& dict, const char* key) {
    const Value* member = printerIO::plist::Member(dict.get(), key);
    return member != nullptr && member->AsData() != nullptr
               ? std::string(member->AsData()->begin(), member->AsData()->end())
               : "<none>";
}

// RTLD_NOLOAD gives a handle only if the library is already loaded, so asking does not load it.
// The handle still adds a reference, and without the dlclose the check itself would keep the
// framework mapped.
bool FrameworkMapped() {
    void* handle = dlopen(fakekno::Executable().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
        return true;
    }
    return false;
}

// Each test starts without the fake framework and with an empty call record; a test that needs
// addresses installs the framework and writes its map itself.
class PrintQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(0, SchedulerEnvironment::status_);
        fakekno::Remove();
        fakekno::ClearCalls();
    }

    // "name|target|printer|address" of every port of a list.
    static std::set<std::string> PortsOf(const ValuePtr& list) {
        // A set makes the comparison independent of the order of the ports. A null list or one
        // without an InfoPrinterList array gives the empty set.
        std::set<std::string> ports;
        const Value* array = printerIO::plist::Member(list.get(), "InfoPrinterList");
        if (array != nullptr && array->AsArray() != nullptr) {
            for (const ValuePtr& port : *array->AsArray()) {
                ports.insert(Text(port, "InfoTargetName") + "|" + Text(port, "InfoPrinterName") +
                             "|" + DataText(port, "InfoAddress"));
            }
        }
        return ports;
    }
};

// Of the five queues two remain. Good shows the description it was added with, while Marked was
// added with an empty one and shows its queue name instead.
TEST_F(PrintQueueTest, OnlyQueuesOfSupportedModelsAreListed) {
    printerIO::RDAPrinterListForSDK queues;
    ValuePtr list = queues.getPrinterList();
    ASSERT_NE(nullptr, list);
    ASSERT_NE(nullptr, list->AsArray());
    std::vector<std::string> records;
    for (const ValuePtr& record : *list->AsArray()) {
        records.push_back(Text(record, "PrinterID") + "|" + Text(record, "QueueName") + "|" +
                          Text(record, "DeviceID"));
    }
    // Sorted because the test does not depend on the order in which the queues are listed.
    std::sort(records.begin(), records.end());
    EXPECT_EQ((std::vector<std::string>{"Good|Good Queue|" + std::string(kGoodModel),
                                        "Marked|Marked|" + std::string(kMarkedModel)}),
              records);
    // Every PPD copy the scheduler handed out is gone.
    EXPECT_TRUE(fs::is_empty(PpdTempFolder()));
}

TEST_F(PrintQueueTest, QueuePortsCarryTheFrameworkAddress) {
    fakekno::Install();
    fakekno::WriteMap({{"Good", "sim:/good"}, {"Marked", "sim:/marked"}});
    struct Case {
        const char* name;
        std::set<std::string> series;
        std::set<std::string> ports;
    };
    // An empty series set means no filter, while a set that matches no queue gives a list without
    // ports.
    const Case cases[] = {
        {"every model",
         {},
         {"Good Queue|NUVEL RX-K5300W Series|sim:/good", "Marked|NUVEL RX-Z1 Series|sim:/marked"}},
        {"one model", {kGoodModel}, {"Good Queue|NUVEL RX-K5300W Series|sim:/good"}},
        {"no such model", {"NUVEL RX-Q1 Series"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        ValuePtr seen;
        {
            // The maker lives in its own block so that the checks after it see the state once it
            // is destroyed: the callback ran exactly once, the list outlives the maker and the
            // framework is no longer mapped.
            printerIO::ZPTPortMaker maker("/plugin/ZPTP.plugin", c.series,
                                          [&](const ValuePtr& list) {
                                              ++calls;
                                              seen = list;
                                          });
            EXPECT_EQ(seen, maker.GetList());
        }
        EXPECT_EQ(1, calls);
        EXPECT_EQ(c.ports, PortsOf(seen));
        EXPECT_FALSE(FrameworkMapped());
    }

    // A queue the framework has no address for is no port.
    fakekno::WriteMap({{"Good", "sim:/good"}});
    // GetList is not called here, so the callback must have delivered the list by the time the
    // constructor returns.
    ValuePtr seen;
    printerIO::ZPTPortMaker maker("/plugin/ZPTP.plugin", {},
                                  [&](const ValuePtr& list) { seen = list; });
    EXPECT_EQ((std::set<std::string>{"Good Queue|NUVEL RX-K5300W Series|sim:/good"}),
              PortsOf(seen));

    // Without a plug-in path nothing happens.
    int calls = 0;
    // An empty path gives a null list and no callback, unlike a filter that matches nothing, which
    // still calls back once.
    printerIO::ZPTPortMaker none("", {}, [&](const ValuePtr&) { ++calls; });
    EXPECT_EQ(0, calls);
    EXPECT_EQ(nullptr, none.GetList());
}

TEST_F(PrintQueueTest, EnumPrintersListsOnceButRetriesAnEmptyAnswer) {
    // No framework yet: no addresses, nothing cached.
    printerIO::EnumPrinters printers({kGoodModel}, "/plugin/ZPTP.plugin");
    // The scheduler is shared by all tests of the program, so requests are counted relative to
    // this value.
    const int before = g_scheduler->CountRequests("CUPS-Get-Printers");
    // This call asks the scheduler but finds no addresses. The empty answer is not kept, so the
    // next call asks again (before + 2).
    EXPECT_TRUE(printers.printers().empty());
    EXPECT_EQ(before + 1, g_scheduler->CountRequests("CUPS-Get-Printers"));

    fakekno::Install();
    fakekno::WriteMap({{"Good", "sim:/good"}, {"Marked", "sim:/marked"}});
    const auto& found = printers.printers();
    EXPECT_EQ(before + 2, g_scheduler->CountRequests("CUPS-Get-Printers"));
    // Marked has an address too, but the series filter given to the constructor leaves only Good.
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(kGoodModel, found[0].series());
    EXPECT_EQ("Good Queue", found[0].queueName());
    EXPECT_EQ("sim:/good", std::string(found[0].zptAddr().begin(), found[0].zptAddr().end()));
    EXPECT_EQ("", found[0].serialNo());

    // The answer now has an entry and is served from the cache: the request count stays at before
    // + 2.
    EXPECT_EQ(1u, printers.printers().size());
    EXPECT_EQ(before + 2, g_scheduler->CountRequests("CUPS-Get-Printers"));
}

}  // namespace
