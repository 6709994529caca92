/*
 * Renders message frames as one line of printable ASCII: FormatMessageLine passes each frame
 * through QuoteFrame, so a blank or newline inside a frame cannot be mistaken for a separator.
 */
#include "FrameText.h"

#include <cstdio>

namespace brokersim {

std::string QuoteFrame(const std::string& frame) {
    std::string out = "\"";
    for (unsigned char c : frame) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c < 0x20 || c > 0x7E) {
            // Holds four characters, such as \x0A for a newline, plus the NUL.
            char hex[5];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "\"";
    return out;
}

std::string FormatMessageLine(const char* channel, const std::vector<std::string>& frames) {
    std::string line = channel;
    for (const std::string& frame : frames) {
        line += " ";
        line += QuoteFrame(frame);
    }
    return line;
}

}  // namespace brokersim
