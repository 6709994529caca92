#pragma once

#include <cstdint>
#include <string>

namespace Vorlan {

// `text` cut between UTF-8 characters so that the kept prefix and `suffix` fit in `limit`
// bytes; a text within the limit is returned unchanged, without the suffix. A NUL byte
// ends the text. A suffix longer than the limit leaves no room: the result is the suffix.
std::string ResizeUTF8String(const std::string& text, uint32_t limit, const std::string& suffix);

}  // namespace Vorlan
