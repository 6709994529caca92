/*
 * Expands a word of state bits into a JSON object with one boolean per named bit and a summary
 * "ok".
 */
#include "UnitState.h"

namespace PrinterLib {

picojson::object UNIT_STATE::ToJson() const {
    struct Row {
        const char* key;
        uint64_t bit;
    };
    // Frozen JSON names of the state bits.
    static constexpr Row kRows[] = {
        {"low", NearEnd},
        {"end", End},
        {"unlock", Unlock},
        {"unknown", Unknown},
        {"error", Error},
        {"cleaning", Cleaning},
        {"plain", Plain},
        {"low2", NearEnd2},
        {"standby", Standby},
        {"nongenuine", Nongenuine},
        {"initializer", Initializer},
    };
    picojson::object json;
    for (const Row& row : kRows) {
        // Clear bits are written as false, so the keys are present in every answer.
        json[row.key] = picojson::value((bits_ & row.bit) != 0);
    }
    // Tested on the mask, not on the rows above, so a masked bit without a row would still clear
    // "ok".
    json["ok"] = picojson::value((bits_ & NotOkMask) == 0);
    return json;
}

}  // namespace PrinterLib
