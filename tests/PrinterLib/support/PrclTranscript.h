// Command transcripts in the byte notation of ByteNotation.h.
#ifndef TESTS_PRINTERLIB_PRCLTRANSCRIPT_H
#define TESTS_PRINTERLIB_PRCLTRANSCRIPT_H

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteNotation.h"
#include "PrclDefineObject.h"

namespace prcltest {

using Bytes = std::vector<unsigned char>;

using testsupport::Wire;

inline std::string ToHex(const Bytes& bytes) {
    std::string out;
    char buffer[4];
    for (unsigned char b : bytes) {
        std::snprintf(buffer, sizeof(buffer), "%02X", b);
        if (!out.empty()) {
            out += ' ';
        }
        out += buffer;
    }
    return out;
}

// Canonical hex of a notation, for readable comparisons.
inline std::string Hex(const std::string& notation) {
    return ToHex(Wire(notation));
}

// Bytes of a named array or length element of a definition. A length element is not an array
// for GetObj, so it is read from its slot.
inline Bytes ArrayBytes(const PRCL::PrclDefineObjectBase& definition, const char* name) {
    const boost::any& slot = definition.GetAnyObj(name);
    if (const PRCL::PrclLength* length = boost::any_cast<PRCL::PrclLength>(&slot)) {
        return length->value();
    }
    return definition.Get(PRCL::PrclArray(name));
}

}  // namespace prcltest

#endif  // TESTS_PRINTERLIB_PRCLTRANSCRIPT_H
