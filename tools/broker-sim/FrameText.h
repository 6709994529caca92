#pragma once

#include <string>
#include <vector>

namespace brokersim {

// A frame as a double-quoted text: "\\" and "\"" escaped, bytes outside
// 0x20-0x7E as \xNN.
std::string QuoteFrame(const std::string& frame);

// The channel name and every frame quoted, separated by blanks.
std::string FormatMessageLine(const char* channel, const std::vector<std::string>& frames);

}  // namespace brokersim
