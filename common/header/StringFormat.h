#pragma once

#include <string>

namespace nuvel {

// printf-style formatting. The narrow result ends at the first NUL; "" when the
// format fails.
std::string stringFormatA(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Keeps embedded NULs. Retries with doubled capacity from 8 up to 524,288 wide
// characters, then gives "" (output too long, or a character not convertible).
std::wstring stringFormatW(const wchar_t* format, ...);

}  // namespace nuvel
