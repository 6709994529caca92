#pragma once

#include <cstddef>
#include <string>

namespace db {

// Code points to native UTF-16; a value with no UTF-16 form (a surrogate, beyond
// 0x10FFFF) becomes "?".
std::u16string ToUTF16(const std::wstring& text);
// Native UTF-16 to code points; an unpaired surrogate becomes "?".
std::wstring FromUTF16(const char16_t* text, size_t length);

}  // namespace db
