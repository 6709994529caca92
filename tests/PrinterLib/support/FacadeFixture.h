#pragma once

// The printer library facade in a test program: the support folder that Init and the store
// lookups need, fresh serials and printer names (printer information and the registry are
// process-wide), and a fixture that leaves the registry empty. FacadeSimFixture.h adds the
// simulated printers.

#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "NVString.h"
#include "PrinterLibFacade.h"
#include "SystemRoot.h"

namespace facadetest {

inline std::string SupportFolder() {
    return nuvel::SystemPath("/Library/Application Support/Nuvel/Nuvel QuayWorks/");
}

// The support folder only: the store lookups end the process without it.
class SupportFolderEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { boost::filesystem::create_directories(SupportFolder()); }
};

// A serial no other case of the program uses.
inline std::string NewSerial(const std::string& prefix = "FAC") {
    static int cases = 0;
    return prefix + std::to_string(++cases);
}

// A printer name that is not in the store (a USB printer to InitInfo).
inline nuvel::String NewName(const std::string& prefix = "NOSTORE") {
    static int cases = 0;
    return nuvel::String(prefix + std::to_string(++cases) + ":RX-K5300W Series");
}

// Every case leaves the registry empty.
class FacadeTest : public ::testing::Test {
  protected:
    void TearDown() override { PrinterLib::PrinterLibFacade::Quit(); }
};

}  // namespace facadetest
