#pragma once

// Fixture files of the driver-side reader tests and a PPD opened for one case.

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <cups/ppd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace driverfixtures {

inline std::string FixturePath(const std::string& name) {
    const char* source = std::getenv("NUVEL_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") +
           "/tests/printer.io/02mac/ForDriver/fixtures/" + name;
}

struct PpdClose {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
using Ppd = std::unique_ptr<ppd_file_t, PpdClose>;

inline Ppd OpenPpd(const std::string& fixture) {
    return Ppd(ppdOpenFile(FixturePath(fixture).c_str()));
}

}  // namespace driverfixtures
