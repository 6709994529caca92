/*
 * Strips the maker prefix from model names and looks the short names up in fixed tables. The table
 * entries carry no prefix, so a name must pass FormatModelID first; the matches are exact and
 * case-sensitive.
 */
#include <map>
#include <set>

#include "ModelID.h"

namespace Vorlan {

namespace {

const std::string kMakerPrefix = "NUVEL ";  // strNUVEL

}  // namespace

std::string FormatModelID(const std::string& modelName) {
    // A name shorter than the prefix simply compares unequal; "NUVEL RX-K4200 Series" becomes
    // "RX-K4200 Series".
    if (modelName.compare(0, kMakerPrefix.size(), kMakerPrefix) == 0) {
        return modelName.substr(kMakerPrefix.size());
    }
    return modelName;
}

std::string ReplaceNotPreparedQMFModel(const std::string& modelID) {
    // Models whose standard-media data is installed under another model's name.
    static const std::map<std::string, std::string> table = {
        {"RX-V71400A Series", "RX-V71400 Series"},
        {"RX-V52400A Series", "RX-V52400 Series"},
        {"RX-K4200 Series", "RX-K6200 Series"},
        {"RX-N2700A Series", "RX-N2700 Series"},
    };
    const auto it = table.find(modelID);
    return it == table.end() ? modelID : it->second;
}

bool IsSoloSupportModel(const std::string& modelID) {
    // RX-K4200 and its replacement RX-K6200 are both listed, so ReplaceNotPreparedQMFModel does
    // not change the answer.
    static const std::set<std::string> models = {
        "RX-K4200 Series",
        "RX-K6200 Series",
        "RX-K5300W Series",
        "RX-J3900W Series",
    };
    return models.count(modelID) != 0;
}

}  // namespace Vorlan
