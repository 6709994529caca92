#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "NVString.h"

// Shared by the file library's units.
namespace filelibrary {

// The text in system form, "?" for what cannot be encoded.
std::string SystemText(const nuvel::String& text);
// The slot path library/category/name, or empty (logged under `function`) when the name
// is refused or a component is a symlink.
boost::filesystem::path SafeSlotPath(const char* function, const nuvel::String& category,
                                     const nuvel::String& name);
// "%%%%-%%%%-%%%%-%%%%" with random lower-case hexadecimal digits.
boost::filesystem::path UniqueName();
// A stamp padded with '0' to 14 characters when it is 13 or shorter.
std::string PadStamp(const std::string& stamp);
// The given stamp as UTF-8 ("?" when it cannot be converted), padded.
std::string StampText(const nuvel::String& stamp);
// The current local time as 14 digits.
std::string CurrentStamp();

}  // namespace filelibrary
