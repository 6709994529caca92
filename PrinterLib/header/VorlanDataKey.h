#pragma once

#include <map>
#include <string>

#include <picojson.h>

#include "IStatusReply.h"

// Names of the members of the JSON objects exchanged with the host (status, media, history,
// attributes, request arguments). The names are frozen: the host reads and writes them.
//
// All constants are built by the static initialisation of VorlanDataKey.cpp. No static
// initialiser of another unit may read them; tables built from them are function-local
// statics. Immutable afterwards, so any thread reads them without a lock.
namespace PrinterLib {

// Status-record field code -> member name of the status object carrying that field.
extern const std::map<IStatusReply::HEADER_CODE, std::string> KEY_STATUS_CODES;

#define KEY(name, literal) extern const std::string name;
#include "VorlanDataKeyList.h"
#undef KEY

// The JSON null, for members whose information is not available.
extern const picojson::value NULL_VALUE;

}  // namespace PrinterLib
