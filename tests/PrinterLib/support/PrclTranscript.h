// Byte notation for command transcripts: tokens separated by blanks, each a hex byte ("3B"), a
// quoted ASCII text ("\"vi:00:\""), H for the reply header "@BDC PS\r\n", T for ";\f", or a
// repeated byte "AA*254".
#ifndef TESTS_PRINTERLIB_PRCLTRANSCRIPT_H
#define TESTS_PRINTERLIB_PRCLTRANSCRIPT_H

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "PrclDefineObject.h"

namespace prcltest {

using Bytes = std::vector<unsigned char>;

inline Bytes Wire(const std::string& notation) {
    Bytes out;
    std::size_t i = 0;
    while (i < notation.size()) {
        const char c = notation[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        if (c == '"') {
            const std::size_t end = notation.find('"', i + 1);
            if (end == std::string::npos) {
                throw std::invalid_argument("unterminated text in " + notation);
            }
            out.insert(out.end(), notation.begin() + i + 1, notation.begin() + end);
            i = end + 1;
            continue;
        }
        std::size_t end = notation.find(' ', i);
        if (end == std::string::npos) {
            end = notation.size();
        }
        const std::string token = notation.substr(i, end - i);
        i = end;
        if (token == "H") {
            const std::string header = "@BDC PS\r\n";
            out.insert(out.end(), header.begin(), header.end());
        } else if (token == "T") {
            out.push_back(0x3B);
            out.push_back(0x0C);
        } else {
            const std::size_t star = token.find('*');
            const unsigned long value = std::stoul(token.substr(0, star), nullptr, 16);
            const unsigned long count =
                star == std::string::npos ? 1 : std::stoul(token.substr(star + 1));
            if (value > 0xFF) {
                throw std::invalid_argument("not a byte: " + token);
            }
            out.insert(out.end(), count, static_cast<unsigned char>(value));
        }
    }
    return out;
}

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
