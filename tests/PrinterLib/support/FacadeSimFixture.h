#pragma once

// The facade against the simulated printers of SequenceFixture.h (the USB printer
// simtest::kPrinterName and the network printer seqtest::kNetPrinterName), through the real
// I/O path. Each case's printer carries the case's own serial (SequenceTest).
//
//   int main(int argc, char** argv) {
//       ::testing::InitGoogleTest(&argc, argv);
//       ::testing::AddGlobalTestEnvironment(new facadetest::FacadeEnvironment);
//       return RUN_ALL_TESTS();
//   }

#include <string>

#include "FacadeFixture.h"
#include "PrinterLibFacade.h"
#include "SequenceFixture.h"

namespace facadetest {

// The support folder and both simulated printers in the store.
class FacadeEnvironment : public seqtest::SequenceEnvironment {
  public:
    void SetUp() override {
        boost::filesystem::create_directories(SupportFolder());
        seqtest::SequenceEnvironment::SetUp();
    }
};

class FacadeSimTest : public seqtest::SequenceTest {
  protected:
    void TearDown() override {
        PrinterLib::PrinterLibFacade::Quit();
        seqtest::SequenceTest::TearDown();
    }

    // The case's printer (USB unless UseNetworkPrinter) registered with the case's serial and
    // the given model.
    PrinterLib::FacadeHandle CreateFacade(const std::string& model = PrinterLib::s_ModelName_K53,
                                          uint32_t attributes = 0) {
        const nuvel::String modelText(model);
        const nuvel::String serial(serial_);
        return PrinterLib::PrinterLibFacade::CreateInstance(nuvel::String(printerName_), &modelText,
                                                            &serial, attributes);
    }
};

}  // namespace facadetest
