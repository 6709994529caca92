// The driver parameter list missing beside the program: an instance without parameters, so
// only PPDs marked "True" belong to a supported model.

#include <gtest/gtest.h>

#include "DriverFixtures.h"
#include "RDAPPDForSDK.h"
#include "RDAParameterForSDK.h"

namespace {

TEST(RDAParameterNoInfoTest, InstanceWithoutModelsAcceptsOnlyMarkedPpds) {
    auto parameters = printerIO::RDAParameterForSDK::sharedManager();
    ASSERT_NE(nullptr, parameters);
    EXPECT_EQ(nullptr, parameters->parameter());
    EXPECT_EQ(nullptr, parameters->getModels());
    EXPECT_EQ(nullptr, parameters->getRegionPopupButton());
    EXPECT_EQ(nullptr, parameters->getInkDutyRange("RX-K5300W"));

    auto reader = printerIO::RDAPPDForSDK::sharedManager();
    for (const char* fixture : {"z1-true.ppd", "k5300-false.ppd", "k5300-absent.ppd"}) {
        SCOPED_TRACE(fixture);
        auto ppd = driverfixtures::OpenPpd(fixture);
        ASSERT_NE(nullptr, ppd);
        EXPECT_EQ(std::string(fixture) == "z1-true.ppd", reader->isCorrespondingDock(ppd.get()));
    }
}

}  // namespace
