#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "NVString.h"
#include "PIOErr.h"
#include "PrinterVO.h"

namespace printerIO {

// Receives the printers one search found, on the searching thread.
using SearchPrintersCallback = std::function<void(std::vector<PrinterVO>&&)>;

// The printer search: ports of the I/O plug-in (local and at given network addresses), network
// printers followed by their hardware address over LNDP, the searched-printer store rewritten,
// and the print queues of the models in s_supportModels attached to their printers.
//
// Searches never overlap (s_searchlock, held for a whole search and by nothing else). Every
// search broadcasts one LNDP request and takes up to 5 s for the discovery.
class ISearchPrinter {
  public:
    // Model-name table: keys are "NUVEL " + plug-in printer name, and PPD model names of print
    // queues; values are unused. Replaced whole by SetSupportModels.
    using ModelTable = std::unordered_map<std::string, std::string>;

    // OK once the callback has had the list; BadArguments for an empty callback (nothing else
    // happens); NoFile without the supported-model list (store untouched, no callback); Fatal
    // when the search's own work throws. An exception of the callback propagates unchanged.
    // `first` and `second` are IPv4 address texts to probe; only `first` takes part in the
    // hardware-address bookkeeping. `targeted` limits the search to the given addresses.
    static PIOErr Search(const SearchPrintersCallback& callback,
                         const std::vector<std::string>& first,
                         const std::vector<std::string>& second, bool targeted);

    // The plug-in bundle path (ZPT_FILEPATH).
    static nuvel::String GetLibraryPath();

    // Replaces s_supportModels; takes s_supportModelsLock, never s_searchlock.
    static void SetSupportModels(ModelTable&& models);
    // A copy of s_supportModels.
    static ModelTable GetSupportModels();

    // Whether the UTF-8 queue name is one of the models whose USB printers may be monitored
    // without coordinating with the maker's other monitoring program. Exact and case-sensitive.
    static bool HasGENNV(const std::string& queueName);

    static std::mutex s_searchlock;         // one search at a time
    static std::mutex s_supportModelsLock;  // guards s_supportModels
    static ModelTable s_supportModels;      // guarded by s_supportModelsLock
};

}  // namespace printerIO
