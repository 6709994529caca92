/*
 * Defines the JSON key texts from one shared row list, included twice with different meanings of
 * KEY: first to count the rows, then to define a string for each.
 */
#include "VorlanDataKey.h"

#include <cstddef>

namespace PrinterLib {

namespace {

// Each row expands to +1, so the sum is known at compile time; adding or removing a row means
// changing the expected count too.
constexpr std::size_t kKeyCount = 0
#define KEY(name, literal) +1
#include "VorlanDataKeyList.h"
#undef KEY
    ;
static_assert(kKeyCount == 214, "the data key list must hold exactly 214 rows");

}  // namespace

// Built before the texts below, so it spells its names itself.
const std::map<IStatusReply::HEADER_CODE, std::string> KEY_STATUS_CODES = {
    {0x01, "statusRaw"},       {0x02, "error"},        {0x04, "warning"},
    {0x06, "paperPath"},       {0x0C, "cleaningInfo"}, {0x0D, "tanks"},
    {0x0E, "replaceCartInfo"}, {0x0F, "inkInfo"},      {0x13, "cancelCode"},
    {0x19, "jobName"},         {0x20, "nvID"},         {0x21, "paperRemain"},
    {0x24, "params2"},         {0x27, "inkSelect"},    {0x28, "printerInfo2"},
    {0x2C, "paperWidth"},      {0x2D, "paperType"},    {0x2E, "heater"},
    {0x40, "serial"},          {0x43, "replacements"}, {0x49, "mediaAmountUsed"},
};

#define KEY(name, literal) const std::string name = literal;
#include "VorlanDataKeyList.h"
#undef KEY

// A default-constructed picojson value is JSON null.
const picojson::value NULL_VALUE;

}  // namespace PrinterLib
