// The fixed queue-name sets of the printer search.

#include <set>
#include <string>

#include "ISearchPrinter.h"

namespace printerIO {

// The whole name must match, case included: "NUVEL RX-J1600" without " Series" is not found, and
// "NUVEL RX-G70000Z Series" needs its " FpFy" or " LcLm" ending. "NUVEL TL-4100" is the one entry
// without " Series". An empty name gives false.
bool ISearchPrinter::HasGENNV(const std::string& queueName) {
    // Built once, on first use (thread-safe).
    static const std::set<std::string> names = {
        "NUVEL RX-J1600 Series",
        "NUVEL RX-J1600Q Series",
        "NUVEL RX-J1605 Series",
        "NUVEL RX-J2600 Series",
        "NUVEL RX-J2600Q Series",
        "NUVEL RX-J2605 Series",
        "NUVEL RX-K4200 Series",
        "NUVEL RX-K6200 Series",
        "NUVEL RX-K5300W Series",
        "NUVEL RX-G70000 Series",
        "NUVEL RX-G70000Z Series FpFy",
        "NUVEL RX-G70000Z Series LcLm",
        "NUVEL RX-N2700 Series",
        "NUVEL RX-N2700A Series",
        "NUVEL RX-G2100 Series",
        "NUVEL RX-J3900W Series",
        "NUVEL TL-4100",
    };
    return names.count(queueName) != 0;
}

}  // namespace printerIO
