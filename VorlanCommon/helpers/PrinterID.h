#pragma once

#include <picojson.h>

#include "NVString.h"

namespace Vorlan {

// The identity of one printer inside a message, written in JSON as
// {"printerID":{"name":...,"serial":...}}. A plain value type.
class PrinterID {
  public:
    nuvel::String serial;  // "serial"
    nuvel::String name;    // "name"

    // {"printerID":{"name":<name>,"serial":<serial>}}, both always present. Throws
    // std::range_error when a field holds a code point that UTF-8 cannot carry.
    picojson::object ToJson() const;

    // Reads `object`'s "printerID". False, and nothing changed, when it is not an object or
    // its "serial" is not a string; a non-string "name" keeps the old name. Bytes are decoded
    // leniently ("?" for what is not UTF-8).
    bool FromJson(const picojson::object& object);

    // An empty identity filled by FromJson; its result is not reported.
    static PrinterID CreateFromJson(const picojson::object& object);

    // True when serial and name are both empty.
    bool Empty() const;
};

}  // namespace Vorlan
