// PPD reading with the driver parameter list of the fixture beside the program (model
// DeviceID "RX-K5300W"), and the queue list against a scheduler that is not there.

#include <gtest/gtest.h>

#include "DriverFixtures.h"
#include "RDAPPDForSDK.h"
#include "RDAPrinterListForSDK.h"

namespace {

using driverfixtures::OpenPpd;
using printerIO::RDAPPDForSDK;

TEST(DriverPpdTest, CorrespondingDockTable) {
    struct Case {
        const char* fixture;
        bool corresponding;
    };
    const Case cases[] = {
        {"z1-true.ppd", true},                                // "True" whatever the model
        {"k5300-false.ppd", true},                            // "False": the model decides
        {"k5300-absent.ppd", true},                           // no attribute: the model decides
        {"z1-absent.ppd", false},   {"z1-lower.ppd", false},  // only "True" exactly
    };
    auto reader = RDAPPDForSDK::sharedManager();
    ASSERT_NE(nullptr, reader);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto ppd = OpenPpd(c.fixture);
        ASSERT_NE(nullptr, ppd);
        EXPECT_EQ(c.corresponding, reader->isCorrespondingDock(ppd.get()));
    }
}

TEST(DriverPpdTest, AttributeValues) {
    auto reader = RDAPPDForSDK::sharedManager();
    auto ppd = OpenPpd("z1-true.ppd");
    ASSERT_NE(nullptr, ppd);
    EXPECT_EQ("two", reader->getAttributeValue(ppd.get(), "NVIJSpec", "Beta").value_or("-"));
    EXPECT_EQ("one", reader->getAttributeValue(ppd.get(), "NVIJSpec", "Alpha").value_or("-"));
    EXPECT_FALSE(reader->getAttributeValue(ppd.get(), "NVIJSpec", "Gamma"));
    EXPECT_FALSE(reader->getAttributeValue(ppd.get(), "NoSuchAttribute", nullptr));
    // Latin-1 bytes are no UTF-8 text.
    EXPECT_FALSE(reader->getAttributeValue(ppd.get(), "NVIJNote", nullptr));
    EXPECT_FALSE(reader->getAttributeValue(nullptr, "ModelName", nullptr));
    EXPECT_FALSE(reader->getAttributeValue(ppd.get(), nullptr, nullptr));

    auto k5300 = OpenPpd("k5300-false.ppd");
    ASSERT_NE(nullptr, k5300);
    EXPECT_EQ("(RX-K5300W Series)",
              reader->getAttributeValue(k5300.get(), "Product", nullptr).value_or("-"));
}

TEST(DriverPpdTest, WithoutSchedulerNothingIsListedAndTheLastReadStays) {
    auto reader = RDAPPDForSDK::sharedManager();
    reader->setModelName(std::string("kept"));
    reader->setCorrespondence(true);
    EXPECT_FALSE(reader->readWithPrinterID("Q1"));
    EXPECT_EQ("kept", reader->modelName().value_or("-"));
    EXPECT_TRUE(reader->correspondence());

    printerIO::RDAPrinterListForSDK queues;
    auto list = queues.getPrinterList();
    ASSERT_NE(nullptr, list);
    ASSERT_NE(nullptr, list->AsArray());
    EXPECT_TRUE(list->AsArray()->empty());
    EXPECT_FALSE(queues.readPPD(""));
}

}  // namespace
