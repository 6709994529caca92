#pragma once

// Byte notation for command transcripts: tokens separated by blanks, each a hex byte ("3B"), a
// quoted ASCII text ("\"vi:00:\""), H for the reply header "@BDC PS\r\n", T for ";\f", or a
// repeated byte "AA*254".

#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<unsigned char> Wire(const std::string& notation) {
    std::vector<unsigned char> out;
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

}  // namespace testsupport
